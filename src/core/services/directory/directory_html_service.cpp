#include "services/directory/directory_html_service.h"

#include "services/directory/directory_editions.h"

#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "services/directory/directory_source.h"
#include "utils/atomic_write.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QStringEncoder>

#include <cstring>

namespace {

const QStringList s_htmlOnly{QStringLiteral("html")};

/// Thrown when the destination takes no more: the page stops there, and the destination (an atomic
/// write) reports why in its own words.
struct WriteRefused
{
};

HtmlPage::Write writeTo(QIODevice& out)
{
    return [&out](const char* data, qsizetype size) {
        if (out.write(data, size) != size)
            throw WriteRefused{};
    };
}

QCoro::Task<std::optional<QString>> generate(std::shared_ptr<AppDatabase> database, QString orgName,
    FileDialogs& dialogs, DirectoryVariant variant, PublishOptions options, std::optional<QString> passphrase)
{
    if (passphrase) {
        const QString problem = PageKey::passphraseProblem(*passphrase);
        if (!problem.isEmpty())
            throw KinfolioError(problem);
    }
    QFuture<DirectoryData> loading = DirectorySource::loadWithoutPhotos(*database);
    DirectoryData data = co_await loading;
    HtmlPageSettings settings{orgName, variant, DirectoryClock::now(), options, std::nullopt};
    // The page is written while it is made, so the file-name stamp comes from the same moment as
    // the footer date.
    QString baseName = DirectoryRules::htmlBaseName(orgName, variant, settings.generatedAt);
    QCoro::Task<std::optional<QString>> asking = DirectoryHtmlService::_askForPath(baseName, dialogs);
    std::optional<QString> path = co_await asking;
    if (!path)
        co_return std::nullopt;
    QString target = *path;
    QFuture<void> writing = runOffThread([database, data = std::move(data), settings = std::move(settings),
                                             passphrase = std::move(passphrase), target]() mutable {
        // The key derivation is deliberate work: here, off the caller's thread.
        if (passphrase) {
            settings.lock = PageKey::derive(*passphrase);
            passphrase.reset();
        }
        DatabasePhotoSource photos(database);
        AtomicWrite::write(
            target, [&](QIODevice& out) { DirectoryHtmlService::writePage(out, data, &photos, settings); });
    });
    co_await writing;
    QCoro::Task<void> recording = DirectoryEditions::recordSaved(database, DirectoryEditions::htmlKind(),
        variant == DirectoryVariant::Regionwise ? QStringLiteral("regionwise") : QStringLiteral("whole"));
    co_await recording;
    co_return path;
}

} // namespace

QCoro::Task<std::optional<QString>> DirectoryHtmlService::generateWholeOrganization(
    std::shared_ptr<AppDatabase> database, QString orgName, FileDialogs& dialogs, PublishOptions options,
    std::optional<QString> passphrase)
{
    return generate(std::move(database), std::move(orgName), dialogs, DirectoryVariant::WholeOrganization, options,
        std::move(passphrase));
}

QCoro::Task<std::optional<QString>> DirectoryHtmlService::generateRegionwise(std::shared_ptr<AppDatabase> database,
    QString orgName, FileDialogs& dialogs, PublishOptions options, std::optional<QString> passphrase)
{
    return generate(
        std::move(database), std::move(orgName), dialogs, DirectoryVariant::Regionwise, options, std::move(passphrase));
}

void DirectoryHtmlService::writePage(
    QIODevice& out, const DirectoryData& data, PhotoSource* photos, const HtmlPageSettings& settings)
{
    try {
        HtmlPage::write(data, photos, settings, writeTo(out));
    } catch (const WriteRefused&) {
        // `out` knows why; nothing more is written.
    }
}

QByteArray DirectoryHtmlService::buildPage(const DirectoryData& data, const HtmlPageSettings& settings)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writePage(buffer, data, nullptr, settings);
    return bytes;
}

QByteArray DirectoryHtmlService::buildPage(
    const DirectoryData& data, const QString& orgName, DirectoryVariant variant, const QDateTime& generatedAt)
{
    return buildPage(data, HtmlPageSettings{orgName, variant, generatedAt, {}, std::nullopt});
}

QCoro::Task<std::optional<QString>> DirectoryHtmlService::_askForPath(QString baseName, FileDialogs& dialogs)
{
    // Named locals around every co_await: see generate().
    QString title = QStringLiteral("Save Directory as HTML");
    QString proposedName = baseName + QStringLiteral(".html");
    QCoro::Task<std::optional<QString>> asking = dialogs.saveFile(title, proposedName, s_htmlOnly);
    std::optional<QString> chosen = co_await asking;
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(withHtmlExtension(*chosen));
}

QString DirectoryHtmlService::withHtmlExtension(const QString& path)
{
    return path.endsWith(QLatin1String(".html"), Qt::CaseSensitive) ? path : path + QStringLiteral(".html");
}

QString DirectoryHtmlService::_esc(const OptionalText& text)
{
    if (!text || text->isEmpty())
        return {};
    QByteArray escaped;
    appendEscaped(escaped, *text);
    return QString::fromUtf8(escaped);
}

void DirectoryHtmlService::appendEscaped(QByteArray& out, QStringView value)
{
    // Encoded straight onto the end of the page, then scanned: most values hold nothing to escape and
    // are then copied only once. "&", "<", ">" and '"' are ASCII, so replacing them byte by byte in
    // UTF-8 is the same as in text. Stateless: a lone surrogate at the end of one value must not
    // change how the next one starts.
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype start = out.size();
    out.resize(start + 3 * value.size());
    char* const end = encoder.appendToBuffer(out.data() + start, value);
    out.resize(end - out.constData());
    const char* const encoded = out.constData() + start;
    // QByteArray keeps a NUL after its end, so strcspn stops there at the latest; a NUL inside the
    // value stops it early, and the loop below goes on past it.
    const std::size_t length = std::size_t(out.size() - start);
    if (std::strcspn(encoded, "&<>\"") >= length)
        return;
    const QByteArray plain(encoded, qsizetype(length));
    out.truncate(start);
    const char* run = plain.constData();
    const char* const stop = run + plain.size();
    while (run < stop) {
        const char* next = run + std::strcspn(run, "&<>\"");
        if (next >= stop) {
            out.append(run, stop - run);
            break;
        }
        out.append(run, next - run);
        switch (*next) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default: // a NUL inside the text: not a terminator here, kept as it is
            out.append('\0');
            break;
        }
        run = next + 1;
    }
}

QString DirectoryHtmlService::_searchText(
    const Member& member, const QList<MemberFamily>& family, const PublishOptions& options)
{
    QStringList parts{member.memberName, member.memberFamilyName.value_or(QString())};
    if (!options.omitPhone)
        parts.append(member.phoneNumber.value_or(QString()));
    if (!options.omitFamily)
        for (const MemberFamily& row : family)
            parts.append(row.familyMemberName);
    return parts.join(u' ');
}
