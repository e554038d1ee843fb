#include "services/directory/directory_pdf_service.h"

#include "database/app_database.h"
#include "platform/share_sheet.h"
#include "services/directory/pdf_fonts.h"
#include "services/directory/pdf_helper.h"
#include "services/directory/pdf_member_card.h"
#include "services/directory/pdf_style.h"
#include "utils/off_thread.h"

#include <QCoroFuture>

namespace {

const QList<int> s_tocFlex = {1, 4, 4, 3, 3};
// On a page that holds little text across (a booklet's, large print) the row numbers need more room.
const QList<int> s_narrowTocFlex = {2, 5, 4, 4, 3};
constexpr double s_narrowWidth = 400;

} // namespace

QCoro::Task<PdfGlyphReport> DirectoryPdfService::generate(std::shared_ptr<AppDatabase> database, QString orgName,
    DirectoryVariant variant, ShareSheet& shareSheet, PdfPrintFormat format)
{
    // Finding the fonts asks fontconfig, which may scan the font folders the first time: not on the
    // caller's thread.
    QFuture<void> fonts = runOffThread(&PdfFonts::loadFonts);
    co_await fonts;
    QFuture<PdfRendering> rendering = loadAndRender(database, orgName, variant, format);
    const PdfRendering rendered = co_await rendering;
    const QString fileName = DirectoryRules::pdfFileName(variant, DirectoryClock::now());
    auto sharing = shareSheet.share(rendered.bytes, fileName);
    co_await sharing;
    co_return rendered.glyphs;
}

QFuture<PdfRendering> DirectoryPdfService::loadAndRender(const std::shared_ptr<AppDatabase>& database,
    const QString& orgName, DirectoryVariant variant, PdfPrintFormat format)
{
    // The reads run on the database's worker, the layout on a pool thread: the caller's thread only
    // waits.
    return load(database).then(QtFuture::Launch::Async, [orgName, variant, format](const PdfDirectoryInput& input) {
        PdfDocument document = build(input, variant, orgName, format);
        QByteArray bytes = document.toBytes();
        return PdfRendering{std::move(bytes), document.glyphReport()};
    });
}

QFuture<PdfDirectoryInput> DirectoryPdfService::load(const std::shared_ptr<AppDatabase>& database)
{
    return database->run([database](DbSession& session) {
        return PdfDirectoryInput{
            DirectorySource::loadWithoutPhotosIn(session), std::make_shared<DatabasePhotoSource>(database)};
    });
}

PdfDocument DirectoryPdfService::build(
    const PdfDirectoryInput& input, DirectoryVariant variant, const QString& orgName, PdfPrintFormat format)
{
    const DirectoryData& data = input.data;
    const QList<Member> members = DirectoryRules::directoryOrder(data.members);
    const auto families = DirectoryRules::familiesByMember(data.memberFamilies);

    PdfDocument document(PdfPageSetup::of(format));
    // Large print: the type grows by the setup's scale, and each family takes half a page at least.
    const int cardsPerPage = format.largePrint ? 2 : 1;
    const PdfPageSetup& setup = document.setup();
    const QList<int>& tocFlex = setup.contentWidth() / setup.textScale < s_narrowWidth ? s_narrowTocFlex : s_tocFlex;
    const bool regionwise = variant == DirectoryVariant::Regionwise;
    document.setMetadata(
        {QStringLiteral("%1 — %2").arg(
             regionwise ? QStringLiteral("Regionwise Directory") : QStringLiteral("Member Directory"), orgName),
            orgName, QStringLiteral("Kinfolio"), DirectoryClock::now()});
    addFrontPage(document, orgName);
    if (format.booklet) {
        document.addPage(
            Pdf::text(bookletHint(format.paper), pdfStyle(8, false, PdfColors::secondary), PdfAlign::Center, 2),
            PdfDocument::Placement::Bottom);
        document.setBookletFiller(
            [width = setup.contentWidth(), height = setup.contentHeight()] { return notesPage(width, height); });
    }
    document.addSection(PdfHelper::pageHeader(QStringLiteral("Table of Contents"), orgName),
        tableOfContents(members, data.regions, DirectoryRules::allMembersTocTitle(), tocFlex),
        PdfOutlineEntry{QStringLiteral("Table of Contents")});

    if (variant == DirectoryVariant::WholeOrganization) {
        if (input.photos) {
            QList<qint64> order;
            for (const Member& member : members)
                order.append(member.id);
            input.photos->expect(order);
        }
        document.addSection(PdfHelper::pageHeader(DirectoryRules::memberDirectoryTitle(), orgName),
            memberCards(members, input, families), PdfOutlineEntry{DirectoryRules::memberDirectoryTitle()},
            cardsPerPage);
    } else {
        const QList<RegionGroup> groups = DirectoryRules::regionGroups(members, data.regions);
        if (input.photos) {
            QList<qint64> order;
            for (const RegionGroup& group : groups)
                for (const Member& member : group.members)
                    order.append(member.id);
            input.photos->expect(order);
        }
        for (const RegionGroup& group : groups) {
            addRegionSeparatorPage(document, group.title, orgName);
            const QString tocTitle = DirectoryRules::groupTocTitle(group);
            document.addSection(PdfHelper::pageHeader(group.title, orgName),
                tableOfContents(
                    group.members, data.regions, PdfHelper::withIsolatedPrefix(tocTitle, group.title), tocFlex),
                PdfOutlineEntry{tocTitle, 1});
            document.addSection(PdfHelper::pageHeader(group.title, orgName),
                memberCards(group.members, input, families), PdfOutlineEntry{QStringLiteral("Members"), 1},
                cardsPerPage);
        }
    }
    addNotesPages(document);
    return document;
}

QByteArray DirectoryPdfService::render(
    const PdfDirectoryInput& input, DirectoryVariant variant, const QString& orgName, PdfPrintFormat format)
{
    return build(input, variant, orgName, format).toBytes();
}

QString DirectoryPdfService::bookletHint(PdfPaper paper)
{
    return QStringLiteral("Print both sides on %1, flip on short edge, fold in half.")
        .arg(PdfPrintFormat::paperLabel(paper));
}

namespace {

// Every line of the front and separator pages wraps; these keep a pathological name to a page.
constexpr int s_frontLines = 6;

} // namespace

void DirectoryPdfService::addFrontPage(PdfDocument& document, const QString& orgName)
{
    document.addPage(
        Pdf::column(
            {
                Pdf::text(QStringLiteral("Kinfolio"), pdfStyle(36, true, PdfColors::accent), PdfAlign::Center),
                Pdf::space(12),
                Pdf::text(QStringLiteral("of"), pdfStyle(20, false, PdfColors::secondary), PdfAlign::Center),
                Pdf::space(12),
                Pdf::tagged("H1", Pdf::text(orgName, pdfStyle(28, true), PdfAlign::Center, s_frontLines)),
            },
            PdfColumn::Cross::Center),
        PdfDocument::Placement::Centered, PdfOutlineEntry{QStringLiteral("Front Page")});
}

void DirectoryPdfService::addRegionSeparatorPage(PdfDocument& document, const QString& title, const QString& orgName)
{
    document.addPage(
        Pdf::column(
            {
                Pdf::tagged(
                    "H1", Pdf::text(title, pdfStyle(36, true, PdfColors::accent), PdfAlign::Center, s_frontLines)),
                Pdf::space(8),
                Pdf::text(orgName, pdfStyle(14, false, PdfColors::secondary), PdfAlign::Center, s_frontLines),
            },
            PdfColumn::Cross::Center),
        PdfDocument::Placement::Centered, PdfOutlineEntry{title});
}

QList<PdfBlock> DirectoryPdfService::tableOfContents(
    const QList<Member>& members, const QList<Region>& regions, const QString& title, const QList<int>& flex)
{
    // One block per row, so that the table may break between any two rows; the column header row
    // is a block of its own and is therefore not repeated on the next page.
    QList<PdfBlock> blocks;
    blocks.append(
        {Pdf::tagged("H2", Pdf::text(title, pdfStyle(12, true, PdfColors::accent), PdfAlign::Start, 3)), {}, {}});
    blocks.append({Pdf::space(6), {}, {}});
    // The rows are blocks of their own: the table element opens before the first and closes after
    // the last, across pages.
    blocks.append({std::make_shared<PdfStructureMark>("Table", true), {}, {}});
    blocks.append({PdfHelper::tableHeaderRow(DirectoryRules::tocHeaders(), flex), {}, {}});
    // Rows link to their member's card: tocRows keeps the members' directory order.
    const QList<Member> ordered = DirectoryRules::directoryOrder(members);
    const QList<TocRow> rows = DirectoryRules::tocRows(ordered, regions);
    for (qsizetype i = 0; i < rows.size(); ++i)
        blocks.append(
            {PdfHelper::tableDataRow(rows[i].cells(), int(i), flex, PdfMemberCard::destinationOf(ordered.value(i))), {},
                {}});
    blocks.append({std::make_shared<PdfStructureMark>("Table", false), {}, {}});
    blocks.append({Pdf::space(16), {}, {}});
    return blocks;
}

QList<PdfBlock> DirectoryPdfService::memberCards(
    const QList<Member>& members, const PdfDirectoryInput& input, const QHash<qint64, QList<MemberFamily>>& families)
{
    QList<PdfBlock> blocks;
    blocks.reserve(members.size());
    for (const Member& member : members)
        blocks.append(PdfMemberCard::memberCardBlock(
            families.value(member.id), member, photoOf(member, input), input.data.relationships));
    return blocks;
}

PdfPhotoFetch DirectoryPdfService::photoOf(const Member& member, const PdfDirectoryInput& input)
{
    if (input.photos)
        return [source = input.photos, id = member.id] { return source->photo(id); };
    if (!member.familyPhotoBase64 || member.familyPhotoBase64->isEmpty())
        return {};
    return [stored = member.familyPhotoBase64] { return DatabasePhotoSource::decodeStoredPhoto(stored->toUtf8()); };
}

void DirectoryPdfService::addNotesPages(PdfDocument& document)
{
    const PdfPageSetup& setup = document.setup();
    for (int page = 0; page < 2; ++page)
        document.addPage(notesPage(setup.contentWidth(), setup.contentHeight()), PdfDocument::Placement::TopLeft,
            page == 0 ? std::optional(PdfOutlineEntry{QStringLiteral("Notes")}) : std::nullopt);
}

PdfNodePtr DirectoryPdfService::notesPage(double width, double height)
{
    QList<PdfNodePtr> lines{
        Pdf::text(QStringLiteral("Notes"), pdfStyle(16, true, PdfColors::accent)),
        Pdf::space(4),
        PdfHelper::rule(),
        Pdf::space(8),
    };
    PdfBoxStyle line;
    line.width = width;
    line.height = 0.5;
    line.fill = PdfColors::notesLine;
    // As many ruled lines as the page holds under its heading (28 on A4), in large print too.
    constexpr double s_lineSpacing = 24.5;
    const int count = std::max(1, int((height - 90) / s_lineSpacing));
    for (int i = 0; i < count; ++i) {
        lines.append(Pdf::box(line));
        lines.append(Pdf::space(s_lineSpacing - 0.5));
    }
    return Pdf::column(lines, PdfColumn::Cross::Start);
}
