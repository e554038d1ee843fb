#pragma once

#include "services/directory/directory_rules.h"
#include "services/directory/pdf_document.h"
#include "services/directory/pdf_format.h"
#include "services/directory/publish_options.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;
class ShareSheet;

/// One person on the birthday list.
struct Birthday
{
    QDate dateOfBirth;
    QString name;
    /// The family's name, or its member's name when the family has none.
    QString familyName;

    bool operator==(const Birthday&) const = default;
};

/// What a birthday list prints.
struct BirthdayListRequest
{
    QString orgName;
    /// The month (1 to 12) to list; nothing: the whole year.
    std::optional<int> month;
    /// Adds the year of birth and the age each person turns in the year printed.
    bool withAge = false;
    /// The publish options of the directory: what it leaves out, the list leaves out too.
    PublishOptions publish;
    /// The paper, and large print (type 1.4 times the size); a list is never a booklet.
    PdfPaper paper = PdfPaper::A4;
    bool largePrint = false;
};

/// The birthdays of the persons of every family, by month and day, for a newsletter or a notice board.
class BirthdayListService
{
public:
    /// Whether the publish options leave the dates of birth out of the published directory (the dates
    /// themselves, or the family tables that hold them): the list then names nobody.
    static bool leavesOutDates(const PublishOptions& publish);
    /// Every person with a readable date of birth (of `month` only, when given), by month, then day,
    /// then name (NameOrder), then family name; none when the publish options leave the dates out.
    /// Persons of no known member are not listed.
    static QList<Birthday> birthdays(const DirectoryData& data, const BirthdayListRequest& request);
    /// The list as a document on the request's paper, one heading per month (synchronous; any thread).
    static PdfDocument build(const DirectoryData& data, const BirthdayListRequest& request);

    /// "Birthdays_yyyyMMdd.pdf".
    static QString fileName(const QDateTime& localTime);
    /// "January" … "December".
    static QString monthName(int month);

    /// Reads the database, lays the list out off the calling thread and hands it to `shareSheet` under
    /// fileName(). Completes with the characters no installed font could show; any error reaches the
    /// caller.
    static QCoro::Task<PdfGlyphReport> generate(
        std::shared_ptr<AppDatabase> database, BirthdayListRequest request, ShareSheet& shareSheet);
};
