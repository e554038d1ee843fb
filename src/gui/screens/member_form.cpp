/*
 * Builds the input form of a member and hands back what it holds as cleaned values; it writes
 * nothing to the database itself. The text fields are read on demand, while the region code and
 * the photo live in members of their own, so that stored values the widgets cannot show survive an
 * edit. A new photo goes from the picker to a worker thread for scaling and encoding, then through
 * setPhoto(), which keeps the picture, the Remove button and listeners in step. While that work
 * runs, an overlay blocks the surrounding dialog card.
 */
#include "screens/member_form.h"

#include "platform/image_picker.h"
#include "screens/member_address_field.h"
#include "screens/member_code.h"
#include "screens/member_photo_box.h"
#include "services/workbook/backup_limits.h"
#include "theme/theme.h"
#include "utils/image_utils.h"
#include "utils/off_thread.h"
#include "widgets/busy_overlay.h"
#include "widgets/divider.h"
#include "widgets/drop_down_field.h"
#include "widgets/form_fields.h"
#include "widgets/material_icon.h"
#include "widgets/modal_dialog.h"
#include "widgets/text_field.h"

#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Turns blank input into "no value": "  " gives none, " a " gives "a".
OptionalText trimmedOrNull(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? OptionalText() : OptionalText(t);
}

} // namespace

MemberForm::MemberForm(std::optional<Member> existing, QList<Region> regions, ImagePicker* picker, QWidget* parent)
    : QWidget(parent)
    , m_existing(std::move(existing))
    , m_regions(std::move(regions))
    , m_picker(picker)
{
    setObjectName(QStringLiteral("memberForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(14);
    column->addLayout(buildPhotoRow());
    buildFields(column);
    // The widgets must exist by now, as this writes straight into them.
    fillFrom(m_existing);

    m_choosePhoto->setEnabled(m_picker != nullptr);
    m_photoBox->setEnabled(m_picker != nullptr);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without it.
    connect(m_photoBox, &MemberPhotoBox::clicked, this, [this] { pickAndReport(); });
    connect(m_choosePhoto, &QPushButton::clicked, this, [this] { pickAndReport(); });
    connect(m_removePhoto, &QPushButton::clicked, this, &MemberForm::removePhoto);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &MemberForm::restyle);
    restyle();
    // fillFrom() has only stored the photo text; this call decodes and shows it and sets whether
    // Remove is visible. The signal it emits reaches no outside listener, since none can be
    // connected yet.
    setPhoto(m_photo);
}

QHBoxLayout* MemberForm::buildPhotoRow()
{
    // The box, and beside it the buttons and the note.
    auto* photoRow = new QHBoxLayout;
    photoRow->setSpacing(16);
    m_photoBox = new MemberPhotoBox(this);
    photoRow->addWidget(m_photoBox, 0, Qt::AlignTop);
    auto* photoActions = new QVBoxLayout;
    photoActions->setSpacing(4);
    m_choosePhoto = new QPushButton(QStringLiteral("Choose Photo"), this);
    m_choosePhoto->setObjectName(QStringLiteral("choosePhoto"));
    m_choosePhoto->setProperty("kfRole", QStringLiteral("outlined"));
    m_choosePhoto->setCursor(Qt::PointingHandCursor);
    m_removePhoto = new QPushButton(QStringLiteral("Remove Photo"), this);
    m_removePhoto->setObjectName(QStringLiteral("removePhoto"));
    m_removePhoto->setProperty("kfRole", QStringLiteral("danger"));
    m_removePhoto->setCursor(Qt::PointingHandCursor);
    m_photoNote = new QLabel(QStringLiteral("Auto-resized to max 500px"), this);
    m_photoNote->setObjectName(QStringLiteral("photoNote"));
    m_photoNote->setProperty("kfRole", QStringLiteral("secondary"));
    m_photoNote->setFont(Theme::font(FontSize::small));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_choosePhoto);
    buttons->addWidget(m_removePhoto);
    buttons->addStretch(1);
    // This stretch and the one below the note centre the buttons and the note vertically beside
    // the photo box.
    photoActions->addStretch(1);
    photoActions->addLayout(buttons);
    photoActions->addWidget(m_photoNote);
    photoActions->addStretch(1);
    photoRow->addLayout(photoActions, 1);
    return photoRow;
}

void MemberForm::buildFields(QVBoxLayout* column)
{
    m_code = FormFields::textField(QStringLiteral("memberCode"), QStringLiteral("Member Code *"), this);
    m_code->setInputHints(Qt::ImhFormattedNumbersOnly);
    m_name = FormFields::textField(QStringLiteral("memberName"), QStringLiteral("Member Name *"), this);
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(12);
    // The stretch factors give the name about twice the width of the code. Top alignment keeps
    // both inputs level although the code field has a note below it.
    codeRow->addWidget(m_code, 1, Qt::AlignTop);
    codeRow->addWidget(m_name, 2, Qt::AlignTop);
    column->addLayout(codeRow);

    m_familyName = FormFields::textField(
        QStringLiteral("memberFamilyName"), QStringLiteral("Family Name (e.g. House Name)"), this);
    column->addWidget(m_familyName);

    m_phone = FormFields::textField(QStringLiteral("phoneNumber"), QStringLiteral("Phone Number"), this);
    m_phone->setInputHints(Qt::ImhDialableCharactersOnly);
    m_email = FormFields::textField(QStringLiteral("email"), QStringLiteral("Email"), this);
    m_email->setInputHints(Qt::ImhEmailCharactersOnly);
    auto* contactRow = new QHBoxLayout;
    contactRow->setSpacing(12);
    contactRow->addWidget(m_phone, 1, Qt::AlignTop);
    contactRow->addWidget(m_email, 1, Qt::AlignTop);
    column->addLayout(contactRow);

    m_address = new MemberAddressField(QStringLiteral("Address"), this);
    // Set before fillFrom() runs, so a stored address over the limit is cut from its end as it is
    // loaded.
    m_address->setMaxLength(BackupLimits::maxTextLength);
    m_address->setObjectName(QStringLiteral("address"));
    column->addWidget(m_address);

    m_region = FormFields::dropDownField(QStringLiteral("region"), QStringLiteral("Region"), this);
    for (const Region& region : std::as_const(m_regions))
        m_region->addItem(region.regionName + QStringLiteral(" (") + region.regionCode + u')', region.regionCode);
    // Nothing to choose from: the list stays shut rather than opening empty.
    m_region->setEnabled(!m_regions.isEmpty());
    column->addWidget(m_region);
    // The code is taken over when the person picks an entry. values() reads m_regionCode and not
    // the list, which may have nothing selected while the member still has a code.
    connect(
        m_region, &DropDownField::activated, this, [this](int) { m_regionCode = m_region->currentData().toString(); });
}

void MemberForm::fillFrom(const std::optional<Member>& existing)
{
    if (existing) {
        const Member& m = *existing;
        m_code->setText(QString::number(m.memberCode));
        m_code->setNote(QStringLiteral("Cannot be changed"));
        m_code->setEnabled(false);
        m_name->setText(m.memberName);
        m_familyName->setText(m.memberFamilyName.value_or(QString()));
        m_phone->setText(m.phoneNumber.value_or(QString()));
        m_email->setText(m.email.value_or(QString()));
        m_address->setText(m.address.value_or(QString()));
        m_regionCode = m.regionCode;
        m_photo = m.familyPhotoBase64;
    } else {
        m_code->setNote(QStringLiteral("Unique number"));
    }
    // A code that names no loaded region (a deleted one) selects nothing, and the member keeps it
    // unless the person chooses another.
    m_region->setCurrentData(m_regionCode ? QVariant(*m_regionCode) : QVariant());
}

// The code of an existing member comes from the record, not from its disabled field. For a new
// member it is parsed: " 007 " gives 7, "12a" gives none. Neither a missing code nor an empty name
// is refused here, so the caller has to check both.
MemberFormValues MemberForm::values() const
{
    MemberFormValues v;
    v.code = m_existing ? std::optional<qint64>(m_existing->memberCode) : parseMemberCode(m_code->text());
    v.name = m_name->text().trimmed();
    v.familyName = trimmedOrNull(m_familyName->text());
    v.phoneNumber = trimmedOrNull(m_phone->text());
    v.email = trimmedOrNull(m_email->text());
    v.address = trimmedOrNull(m_address->text());
    v.regionCode = m_regionCode;
    v.photo = m_photo;
    return v;
}

// `stored` may refer to m_photo itself, as in the constructor; the conditional builds a separate
// value before the assignment. From there on m_photo is used, not the argument.
void MemberForm::setPhoto(const OptionalText& stored)
{
    // An empty text is no photo, as in the table; keep one form for "none".
    m_photo = stored && !stored->isEmpty() ? stored : OptionalText();
    // A text that cannot be decoded gives the box empty bytes, yet m_photo keeps it and the photo
    // can still be removed.
    m_photoBox->setImageBytes(ImageUtils::decode(m_photo).value_or(QByteArray()));
    m_removePhoto->setVisible(m_photo.has_value());
    Q_EMIT photoChanged();
}

void MemberForm::removePhoto()
{
    setPhoto(std::nullopt);
}

// Reports the end of a pick even when it was cancelled or gave no usable picture, so a listener
// must not take the signal to mean that the photo changed.
QCoro::Task<void> MemberForm::pickAndReport()
{
    QPointer<MemberForm> self(this);
    QCoro::Task<void> picking = pickPhoto();
    co_await picking;
    if (self)
        Q_EMIT photoPickFinished();
}

QCoro::Task<void> MemberForm::pickPhoto()
{
    if (!m_picker || m_converting)
        co_return;
    QPointer<MemberForm> self(this);
    std::optional<QByteArray> bytes = co_await m_picker->pickImage();
    // The form may have been deleted, or another pick may have begun converting, while the picker
    // was open. `self` is tested first because m_converting must not be read from a deleted form.
    if (!self || !bytes || m_converting)
        co_return;
    // A camera photo of 50 megapixels takes a second or more to decode and scale: never on the UI thread.
    std::optional<QString> stored;
    {
        // The scope object lives just within these braces, so it is gone before setPhoto()
        // announces the new picture.
        const BusyScope busy = converting();
        // The worker owns the image bytes and knows nothing of the form, so closing the form
        // meanwhile does not disturb it; the result is then dropped.
        QFuture<std::optional<QString>> conversion
            = runOffThread([data = std::move(*bytes)] { return ImageUtils::resizeAndEncode(data); });
        stored = co_await conversion;
        if (!self)
            co_return;
    }
    // A picture that could not be converted leaves the earlier photo in place.
    if (stored)
        setPhoto(*stored);
}

BusyScope MemberForm::converting()
{
    // Made at the first conversion rather than in the constructor, when the form may not be inside
    // its dialog yet. Later conversions reuse the same overlay.
    if (!m_overlay) {
        // Cover the whole dialog card, buttons included, so the form cannot be saved half-way; the
        // layer keeps the card's rounded corners.
        QWidget* target = this;
        // The nearest enclosing dialog wins; without one the overlay covers the form alone.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* dialog = qobject_cast<ModalDialog*>(w)) {
                target = dialog->card();
                m_overlay = new BusyOverlay(target);
                m_overlay->setCornerRadius(ModalDialog::cardRadius);
                break;
            }
        }
        if (!m_overlay)
            m_overlay = new BusyOverlay(target);
        m_overlay->setObjectName(QStringLiteral("photoBusy"));
    }
    return BusyScope(this, [this](bool on) {
        // The flag changes before the signal goes out, so a slot that starts a pick already meets
        // the new state.
        m_converting = on;
        m_overlay->setBusy(on, on ? QStringLiteral("Preparing photo…") : QString());
        Q_EMIT convertingPhotoChanged(on);
    });
}

void MemberForm::restyle()
{
    // Icons are painted in fixed colours, so they have to be made again whenever the theme
    // changes.
    const ThemeColors& c = Theme::current();
    m_choosePhoto->setIcon(MaterialIcon::icon(QStringLiteral("photo_camera"), c.primary, 18));
    m_removePhoto->setIcon(MaterialIcon::icon(QStringLiteral("delete_outline"), c.error, 18));
}

// Appends below the fields and replaces nothing: a second call with entries would add a second
// history block.
void MemberForm::setHistory(const QList<HistoryEntry>& entries)
{
    if (entries.isEmpty())
        return;
    QStringList lines;
    // Times are shown in the local zone, which can move the day: 22:30 UTC reads as 04:00 of the
    // next day at UTC+5:30.
    for (const HistoryEntry& entry : entries)
        lines.append(entry.timeUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("  ")
            + entry.summary());
    // The cast holds because the constructor installs a QVBoxLayout; another layout type there
    // would break it.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addWidget(labelledDivider(tr("History"), QStringLiteral("historyDivider"), this));
    auto* history = new QLabel(lines.join(u'\n'), this);
    history->setObjectName(QStringLiteral("memberHistory"));
    history->setProperty("kfRole", QStringLiteral("secondary"));
    history->setFont(Theme::font(FontSize::small));
    // As plain text, a name holding "<b>" shows as typed, and the line breaks between entries are
    // kept.
    history->setTextFormat(Qt::PlainText);
    history->setWordWrap(true);
    history->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(history);
}
