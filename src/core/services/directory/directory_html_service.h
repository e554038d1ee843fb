#pragma once

#include "database/records.h"
#include "services/directory/directory_rules.h"
#include "services/directory/html_page.h"
#include "services/directory/page_lock.h"
#include "services/directory/publish_options.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class AppDatabase;
class FileDialogs;
class PhotoSource;
class QIODevice;

/// The directory as one self-contained HTML page for a web site: inline stylesheet and search script,
/// photos embedded as data URIs. Static operations that keep nothing between calls. The page is
/// written to its file as it is made (never whole in memory), from the database's worker and a pool
/// thread, so the calling (UI) thread stays free. Failures (database, dialog, writing the file) reach
/// the caller as exceptions.
class DirectoryHtmlService
{
public:
    /// Builds the whole-organisation page and saves it where `dialogs` says; the saved path, or
    /// nothing when the save dialog was cancelled. `options` says what the page leaves out; with a
    /// `passphrase` the page is locked under it (refused with KinfolioError, before anything is read
    /// or asked, when it is shorter than PageKey::minimumPassphraseLength).
    static QCoro::Task<std::optional<QString>> generateWholeOrganization(std::shared_ptr<AppDatabase> database,
        QString orgName, FileDialogs& dialogs, PublishOptions options = {},
        std::optional<QString> passphrase = std::nullopt);
    /// The same for the regionwise page.
    static QCoro::Task<std::optional<QString>> generateRegionwise(std::shared_ptr<AppDatabase> database,
        QString orgName, FileDialogs& dialogs, PublishOptions options = {},
        std::optional<QString> passphrase = std::nullopt);

    /// Writes the page of `data` to `out` as UTF-8 without a byte-order mark, piece by piece. The
    /// photos come from `photos` when given (it must not be served by the calling thread), else from
    /// the members' own stored texts. Stops at the first write that `out` does not take whole (`out`
    /// tells why); errors of reading the photos reach the caller.
    static void writePage(
        QIODevice& out, const DirectoryData& data, PhotoSource* photos, const HtmlPageSettings& settings);

    /// The page of `data` in memory, photos from the members' texts: for tests and small pages.
    static QByteArray buildPage(const DirectoryData& data, const HtmlPageSettings& settings);
    /// The full, unlocked page of `data`; `generatedAt` gives the footer date.
    static QByteArray buildPage(
        const DirectoryData& data, const QString& orgName, DirectoryVariant variant, const QDateTime& generatedAt);

    /// Asks where to save (title "Save Directory as HTML", proposed `baseName` + ".html", filter
    /// "html"); the chosen path with withHtmlExtension, or nothing when cancelled.
    static QCoro::Task<std::optional<QString>> _askForPath(QString baseName, FileDialogs& dialogs);

    /// `path` with ".html" appended unless it already ends in exactly ".html" (case-sensitive).
    static QString withHtmlExtension(const QString& path);

    /// Markup-safe text: "&", "<", ">" and the double quote as entities (in this order); single
    /// quotes stay. Null and empty give "". The page escapes every value with appendEscaped; this is
    /// the same escaping as text.
    static QString _esc(const OptionalText& text);
    /// Appends `text` to `out` as UTF-8, escaped as _esc describes: how the page writes every value.
    static void appendEscaped(QByteArray& out, QStringView text);

    /// The text a card is found by: name, family name and phone, then each family member's name,
    /// joined with single spaces, as they are (the page's script folds case and accents); what
    /// `options` leaves out is not in it.
    static QString _searchText(
        const Member& member, const QList<MemberFamily>& family, const PublishOptions& options = {});
};
