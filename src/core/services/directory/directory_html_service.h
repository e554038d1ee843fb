#pragma once

#include "database/records.h"
#include "services/directory/directory_rules.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;
class FileDialogs;

/// The directory as one self-contained HTML page for a web site: inline stylesheet and search script,
/// photos embedded as data URIs. Static operations that keep nothing between calls; the database is
/// read on its own thread and the page is built on the thread pool, so the calling (UI) thread stays
/// free. Failures (database, dialog, writing the file) reach the caller as exceptions.
class DirectoryHtmlService
{
public:
    /// Builds the whole-organisation page and saves it where `dialogs` says; the saved path, or
    /// nothing when the save dialog was cancelled.
    static QCoro::Task<std::optional<QString>> generateWholeOrganization(
        std::shared_ptr<AppDatabase> database, QString orgName, FileDialogs& dialogs);
    /// The same for the regionwise page.
    static QCoro::Task<std::optional<QString>> generateRegionwise(
        std::shared_ptr<AppDatabase> database, QString orgName, FileDialogs& dialogs);

    /// The page of `data` as UTF-8 without a byte-order mark; `generatedAt` gives the footer date.
    /// Synchronous and free of dialogs and files, for the command line, tests and benchmarks.
    static QByteArray buildPage(
        const DirectoryData& data, const QString& orgName, DirectoryVariant variant, const QDateTime& generatedAt);

    /// Asks where to save (title "Save Directory as HTML", proposed `baseName` + ".html", filter
    /// "html"), then writes `document` there atomically; the path written, or nothing when cancelled.
    static QCoro::Task<std::optional<QString>> _saveHtml(QByteArray document, QString baseName, FileDialogs& dialogs);

    /// `path` with ".html" appended unless it already ends in exactly ".html" (case-sensitive).
    static QString withHtmlExtension(const QString& path);

    /// Markup-safe text: "&", "<", ">" and the double quote as entities (in this order); single
    /// quotes stay. Null and empty give "".
    static QString _esc(const OptionalText& text);

    /// The text a card is found by: name, family name and phone, then each family member's name,
    /// joined with single spaces and lower-cased (unescaped).
    static QString _searchText(const Member& member, const QList<MemberFamily>& family);
};
