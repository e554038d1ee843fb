/*
 * Builds the platform services one after another, each inside a guard that logs a failure and lets
 * the next one start. The file dialogs come first because the image picker and the share facility
 * keep references to them. Afterwards platform() lends out plain pointers, while takeStore() gives
 * the preference store away.
 */
#include "platform/platform_services.h"

#include "platform/in_memory_preference_store.h"
#include "platform/qt_date_picker.h"
#include "platform/qt_file_dialogs.h"
#include "platform/qt_image_picker.h"
#include "platform/qt_share_sheet.h"
#include "utils/kinfolio_error.h"

#include <QStandardPaths>
#include <QtDebug>

namespace {

// Each service on its own: one that fails is logged and the others still come up.
template <typename Make> void guarded(const char* name, Make make)
{
    try {
        make();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Kinfolio: could not register %1: %2. The application may not work as "
                                             "expected.")
                                  .arg(QString::fromLatin1(name), errorText(std::current_exception()));
    }
}

} // namespace

PlatformServices::PlatformServices(std::function<std::unique_ptr<PreferenceStore>()> makeStore)
{
    guarded("the file dialogs", [this] { m_fileDialogs = std::make_unique<QtFileDialogs>(); });
    guarded("the image picker", [this] {
        // After a failed dialog set-up the pointer is null; throwing here gives a logged failure
        // instead of a null dereference.
        if (!m_fileDialogs)
            throw KinfolioError(QStringLiteral("it needs the file dialogs"));
        m_imagePicker = std::make_unique<QtImagePicker>(*m_fileDialogs);
    });
    guarded("the date picker", [this] { m_datePicker = std::make_unique<QtDatePicker>(); });
    guarded("the share facility", [this] {
        if (!m_fileDialogs)
            throw KinfolioError(QStringLiteral("it needs the file dialogs"));
        m_shareSheet = std::make_unique<QtShareSheet>(*m_fileDialogs);
    });
    // Nothing is kept from this lookup; it only reports a missing folder at start-up.
    guarded("the documents folder lookup", [] {
        if (QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).isEmpty())
            throw KinfolioError(QStringLiteral("the system names no documents folder"));
    });
    guarded("the preference store", [this, &makeStore] { m_store = makeStore(); });
}

PlatformServices::~PlatformServices() = default;

Platform PlatformServices::platform() const
{
    // The pointers stay owned by this object, so it must outlive whoever uses them.
    return {m_fileDialogs.get(), m_imagePicker.get(), m_datePicker.get(), m_shareSheet.get()};
}

std::unique_ptr<PreferenceStore> PlatformServices::takeStore()
{
    if (!m_store)
        return std::make_unique<InMemoryPreferenceStore>();
    // The move leaves m_store null, so a second call would get a new, empty in-memory store.
    return std::move(m_store);
}
