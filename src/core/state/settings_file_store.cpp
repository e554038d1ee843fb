/*
 * Keeps preferences in a JSON file by registering a custom format with QSettings. Reads and writes
 * both go through settings(), which opens the file at first use and throws if QSettings reports an
 * error. The getters check the stored type instead of converting it. The writes finish before they
 * return, and their outcome, success or exception, travels in a future that is already complete.
 */
#include "state/settings_file_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QStandardPaths>

namespace {

// Called by QSettings to parse the file; returning false makes it report a format error, which
// settings() turns into an exception.
bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    // An empty or blank file counts as a store without keys, although it is not valid JSON.
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    // toVariant() keeps the JSON type, so true arrives as a boolean and "true" as text, which the
    // type checks in the getters rely on.
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    // The static makes the registration happen once; each further call to registerFormat would use
    // up another of the limited custom format slots.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

// The future shares the promise's state, so it stays valid after the local promise is gone. An
// exception given here is rethrown when the caller awaits the future.
QFuture<void> finished(std::exception_ptr error = nullptr)
{
    QPromise<void> promise;
    promise.start();
    if (error)
        promise.setException(error);
    promise.finish();
    return promise.future();
}

} // namespace

SettingsFileStore::SettingsFileStore(QString path)
    : m_path(std::move(path))
{
}

SettingsFileStore::~SettingsFileStore() = default;

QString SettingsFileStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.json");
}

QSettings& SettingsFileStore::settings()
{
    if (!m_settings) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        m_settings = std::make_unique<QSettings>(m_path, jsonFormat());
    }
    // Checked at every call, not just on opening: QSettings keeps the first error it met, so after
    // a failed read or write later calls throw here as well.
    if (m_settings->status() != QSettings::NoError)
        throw PreferenceError(QStringLiteral("The preference store \"%1\" cannot be read").arg(m_path));
    return *m_settings;
}

std::optional<QString> SettingsFileStore::getString(const QString& key)
{
    const QVariant value = settings().value(key);
    if (!value.isValid())
        return std::nullopt;
    // Without this check QVariant would convert: a stored true would come back as the text "true".
    // An absent key has already returned as empty above.
    if (value.typeId() != QMetaType::QString)
        throw PreferenceError(QStringLiteral("The preference \"%1\" does not hold text").arg(key));
    return value.toString();
}

std::optional<bool> SettingsFileStore::getBool(const QString& key)
{
    const QVariant value = settings().value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() != QMetaType::Bool)
        throw PreferenceError(QStringLiteral("The preference \"%1\" does not hold a boolean").arg(key));
    return value.toBool();
}

QFuture<void> SettingsFileStore::setString(const QString& key, const QString& value)
{
    return write(key, value);
}

QFuture<void> SettingsFileStore::setBool(const QString& key, bool value)
{
    return write(key, value);
}

QFuture<void> SettingsFileStore::write(const QString& key, const QVariant& value)
{
    // Catches everything, including what settings() throws, so that callers meet a failure in the
    // future and not at the call.
    try {
        QSettings& s = settings();
        s.setValue(key, value);
        // setValue() only changes the copy in memory; sync() writes the file, and only after it
        // can status() tell whether that worked.
        s.sync();
        if (s.status() != QSettings::NoError)
            throw PreferenceError(QStringLiteral("The preference store \"%1\" cannot be written").arg(m_path));
        return finished();
    } catch (...) {
        return finished(std::current_exception());
    }
}
