/*
 * Turns the loaded directory data into a printable list of birthdays and hands the finished PDF to
 * a share sheet. generate() starts the database read, and build() then runs as its continuation on
 * another thread. build() takes the filtered and sorted persons from birthdays() and lays them out
 * as one block per person, with month headings worked into the blocks. The publish options are
 * checked both when persons are collected and when an empty list is explained.
 */
#include "services/directory/birthday_list_service.h"

#include "database/app_database.h"
#include "services/directory/directory_pdf_service.h"
#include "services/directory/directory_source.h"
#include "services/directory/pdf_helper.h"
#include "services/directory/pdf_sharing.h"
#include "services/directory/pdf_style.h"
#include "utils/dob_format.h"
#include "utils/name_order.h"

#include <QLocale>

#include <algorithm>

namespace {

// Relative column widths in the order of the headers in build(): Day, Name, Family, then Born and
// Turns. A column added there needs an entry here, otherwise row() gives it a width share of 1.
const QList<int> s_flexWithoutAge = {2, 7, 7};
const QList<int> s_flexWithAge = {2, 7, 7, 2, 2};

/// A row of the list: single-line cells, each left-aligned, on the alternating fill of the tables.
PdfNodePtr row(const QStringList& cells, const QList<int>& flex, std::optional<QRgb> fill, const PdfTextStyle& style)
{
    QList<PdfTableRow::Cell> items;
    for (qsizetype i = 0; i < cells.size(); ++i)
        items.append({std::make_shared<PdfText>(cells[i], style, PdfAlign::Start, 1), flex.value(i, 1)});
    return std::make_shared<PdfTableRow>(std::move(items), fill, 5, 3, 14);
}

// A family name of nothing but spaces counts as missing. A usable one is returned as stored,
// without trimming.
QString familyNameOf(const Member& member)
{
    if (member.memberFamilyName && !member.memberFamilyName->trimmed().isEmpty())
        return *member.memberFamilyName;
    return member.memberName;
}

} // namespace

bool BirthdayListService::leavesOutDates(const PublishOptions& publish)
{
    return publish.omitDateOfBirth || publish.omitFamily;
}

QList<Birthday> BirthdayListService::birthdays(const DirectoryData& data, const BirthdayListRequest& request)
{
    if (leavesOutDates(request.publish))
        return {};
    // Points into data.members instead of copying, so the data must stay unchanged while this map
    // is in use.
    QHash<qint64, const Member*> members;
    for (const Member& member : data.members)
        members.insert(member.id, &member);
    QList<Birthday> found;
    for (const MemberFamily& person : data.memberFamilies) {
        const Member* member = members.value(person.memberId);
        // value() gives a null pointer for an unknown member id, which drops persons whose member
        // is not in the data.
        if (!member || !person.dateOfBirth)
            continue;
        const std::optional<QDate> date = readIsoDate(*person.dateOfBirth);
        if (!date || (request.month && date->month() != *request.month))
            continue;
        found.append({*date, person.familyMemberName, familyNameOf(*member)});
    }
    // By name within a day, then family name for the same name: sorted from the last key to the first.
    found = NameOrder::sorted(std::move(found), [](const Birthday& b) { return b.familyName; });
    // This pass depends on NameOrder::sorted leaving equal names in the order of the pass before;
    // otherwise the family names would no longer decide between them.
    found = NameOrder::sorted(std::move(found), [](const Birthday& b) { return b.name; });
    // Compares month and day only, so 5 March 1962 and 5 March 1990 count as equal. The stable
    // sort then leaves those two in name order, which std::sort would not promise.
    std::stable_sort(found.begin(), found.end(), [](const Birthday& a, const Birthday& b) {
        return std::pair(a.dateOfBirth.month(), a.dateOfBirth.day())
            < std::pair(b.dateOfBirth.month(), b.dateOfBirth.day());
    });
    return found;
}

PdfDocument BirthdayListService::build(const DirectoryData& data, const BirthdayListRequest& request)
{
    // Read once, so that the metadata, the printed date and the ages all refer to the same moment.
    const QDateTime now = DirectoryClock::now();
    const QList<Birthday> list = birthdays(data, request);
    const QString title = request.month ? QStringLiteral("Birthdays in %1").arg(monthName(*request.month))
                                        : QStringLiteral("Birthdays");
    PdfDocument document(PdfPageSetup::of({request.paper, false, request.largePrint}));
    document.setMetadata(
        {QStringLiteral("%1 \u2014 %2").arg(title, request.orgName), request.orgName, QStringLiteral("Kinfolio"), now});

    const QList<int>& flex = request.withAge ? s_flexWithAge : s_flexWithoutAge;
    QStringList headers{QStringLiteral("Day"), QStringLiteral("Name"), QStringLiteral("Family")};
    if (request.withAge)
        headers << QStringLiteral("Born") << QStringLiteral("Turns");

    QList<PdfBlock> blocks;
    blocks.append({Pdf::text(QStringLiteral("Printed %1").arg(DirectoryRules::footerDate(now)),
                       pdfStyle(8, false, PdfColors::secondary), PdfAlign::Start, 1),
        {}, {}});
    // An empty list still yields a page, with a sentence that tells withheld dates from dates that
    // were not found.
    if (list.isEmpty()) {
        const QString why = leavesOutDates(request.publish)
            ? QStringLiteral("The published directory leaves the dates of birth out, so no birthdays are listed.")
            : QStringLiteral("No dates of birth are recorded for this period.");
        blocks.append({Pdf::column({Pdf::space(16), Pdf::text(why, pdfStyle(10), PdfAlign::Start, 3)}), {}, {}});
    }
    // Zero is no calendar month, so the first birthday always opens a heading. The index is not
    // reset at a new month, so the shading goes on alternating across headings.
    int month = 0;
    int index = 0;
    for (const Birthday& birthday : list) {
        QStringList cells{QLocale::c().toString(birthday.dateOfBirth, QStringLiteral("d MMM")),
            PdfHelper::isolated(birthday.name), PdfHelper::isolated(birthday.familyName)};
        if (request.withAge) {
            cells << QString::number(birthday.dateOfBirth.year());
            // The age reached during the printed year, not the age today: born in 1990 and printed
            // in 2025 gives 35, even before the birthday. A birth year still to come gives an
            // empty cell, which keeps the columns in line.
            const int turns = now.date().year() - birthday.dateOfBirth.year();
            cells << (turns >= 0 ? QString::number(turns) : QString());
        }
        PdfNodePtr line
            = row(cells, flex, index % 2 == 0 ? std::optional<QRgb>(PdfColors::lightFill) : std::nullopt, pdfStyle(9));
        ++index;
        // Works because the list is sorted by month, so each month changes the value once. The
        // person's row is wrapped together with the heading into a single block.
        if (birthday.dateOfBirth.month() != month) {
            // A month's heading and header row keep with its first birthday.
            month = birthday.dateOfBirth.month();
            line = Pdf::column({Pdf::space(14),
                Pdf::tagged(
                    "H2", Pdf::text(monthName(month), pdfStyle(13, true, PdfColors::accent), PdfAlign::Start, 1)),
                Pdf::space(4), row(headers, flex, PdfColors::accent, pdfStyle(8, true, PdfColors::white)), line});
        }
        blocks.append({line, {}, {}});
    }
    document.addSection(PdfHelper::pageHeader(title, request.orgName), blocks, PdfOutlineEntry{title});
    return document;
}

QString BirthdayListService::fileName(const QDateTime& localTime)
{
    return QStringLiteral("Birthdays_") + DirectoryRules::fileStamp(localTime) + QStringLiteral(".pdf");
}

QString BirthdayListService::monthName(int month)
{
    // The C locale gives English names whatever the machine's language is.
    return QLocale::c().standaloneMonthName(month, QLocale::LongFormat);
}

QCoro::Task<PdfGlyphReport> BirthdayListService::generate(
    std::shared_ptr<AppDatabase> database, BirthdayListRequest request, ShareSheet& shareSheet)
{
    // Database and request are captured by value because the work outlives this call's first
    // suspension. The inner lambda copies the request again, since it may run after the outer one
    // is gone. shareSheet is only a reference, so the caller must keep it alive until the task
    // completes.
    auto render = [database, request] {
        return DirectorySource::loadWithoutPhotos(*database).then(QtFuture::Launch::Async,
            [request](const DirectoryData& data) { return PdfSharing::rendered(build(data, request)); });
    };
    QCoro::Task<PdfGlyphReport> sharing
        = PdfSharing::renderAndShare(std::move(render), fileName(DirectoryClock::now()), shareSheet);
    co_return co_await sharing;
}
