/*
 * Renders the member directory, or a supplement with the changes since the last printed edition,
 * to PDF bytes off the caller's thread, hands the bytes to the share sheet and then records the
 * edition. The two entry points load the fonts first, then start a chain of a database read and a
 * layout step, and one shared coroutine awaits its result. The layout is synchronous and appends
 * pages and sections to a document in reading order. Photos are not part of the loaded data: cards
 * get callbacks to a photo source, and the digests it gathers are copied into the families that
 * are recorded.
 */
#include "services/directory/directory_pdf_service.h"

#include "database/app_database.h"
#include "database/editions.h"
#include "platform/share_sheet.h"
#include "services/directory/pdf_fonts.h"
#include "services/directory/pdf_helper.h"
#include "services/directory/pdf_member_card.h"
#include "services/directory/pdf_style.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"

#include <QCoroFuture>

namespace {

// Relative column widths, one per table-of-contents column, the row number first. Here it gets 1
// part of 15, in the narrow set 2 of 18, so its share grows from about 7 to 11 percent.
const QList<int> s_tocFlex = {1, 4, 4, 3, 3};
// On a page that holds little text across (a booklet's, large print) the row numbers need more room.
const QList<int> s_narrowTocFlex = {2, 5, 4, 4, 3};
// Compared with the content width divided by the text scale, so larger type makes the same paper
// count as narrower: a width of 480 at scale 1.5 counts as 320 and is narrow, at scale 1 it is
// not. Exactly 400 is still wide.
constexpr double s_narrowWidth = 400;

} // namespace

namespace {

// Hands the rendered directory on and records it as an edition.
QCoro::Task<PdfGlyphReport> shareAndRecord(std::shared_ptr<AppDatabase> database, QFuture<PdfRendering> rendering,
    QString fileName, QString variant, ShareSheet& shareSheet)
{
    // A failure in the read or the layout is rethrown here, so nothing is shared or recorded for a
    // directory that could not be made.
    const PdfRendering rendered = co_await rendering;
    auto sharing = shareSheet.share(rendered.bytes, fileName);
    co_await sharing;
    // Recording comes after sharing on purpose: an exception from the share sheet leaves before
    // this, and later comparisons still start from the previous edition.
    QCoro::Task<void> recording
        = DirectoryEditions::recordSaved(database, DirectoryEditions::pdfKind(), variant, rendered.families);
    co_await recording;
    co_return rendered.glyphs;
}

} // namespace

// The database pointer, name and format are taken by value and live in the coroutine, but
// `shareSheet` is a reference used after several suspensions, so the caller has to keep it alive
// until the task has finished.
QCoro::Task<PdfGlyphReport> DirectoryPdfService::generate(std::shared_ptr<AppDatabase> database, QString orgName,
    DirectoryVariant variant, ShareSheet& shareSheet, PdfPrintFormat format)
{
    // Finding the fonts asks fontconfig, which may scan the font folders the first time: not on the
    // caller's thread.
    QFuture<void> fonts = runOffThread(&PdfFonts::loadFonts);
    // Must finish before loadAndRender() is called: that starts the read at once and goes on to
    // the layout on a pool thread without waiting for anything else.
    co_await fonts;
    // The read starts while these arguments are evaluated. The date in the file name is therefore
    // that of the start of the work, not of the moment the sheet opens.
    QCoro::Task<PdfGlyphReport> done = shareAndRecord(database, loadAndRender(database, orgName, variant, format),
        DirectoryRules::pdfFileName(variant, DirectoryClock::now()), editionVariant(variant), shareSheet);
    co_return co_await done;
}

// Takes the same path as generate(), with a load that digests the photos up front. When no edition
// has been printed, the KinfolioError thrown by the layout travels through the future and reaches
// the caller here. The result is recorded under the same kind as a full directory and told apart
// by its variant text.
QCoro::Task<PdfGlyphReport> DirectoryPdfService::generateSupplement(
    std::shared_ptr<AppDatabase> database, QString orgName, ShareSheet& shareSheet, PdfPrintFormat format)
{
    QFuture<void> fonts = runOffThread(&PdfFonts::loadFonts);
    co_await fonts;
    QCoro::Task<PdfGlyphReport> done = shareAndRecord(database, loadAndRenderSupplement(database, orgName, format),
        DirectoryPdfService::supplementFileName(DirectoryClock::now()), supplementVariant(), shareSheet);
    co_return co_await done;
}

// Returns at once with a future. The continuation copies the name, variant and format, because the
// references passed in may be gone when it runs. If the load fails, the layout is skipped and the
// returned future carries the exception.
QFuture<PdfRendering> DirectoryPdfService::loadAndRender(const std::shared_ptr<AppDatabase>& database,
    const QString& orgName, DirectoryVariant variant, PdfPrintFormat format)
{
    // The reads run on the database's worker, the layout on a pool thread: the caller's thread only
    // waits.
    return load(database).then(QtFuture::Launch::Async, [orgName, variant, format](const PdfDirectoryInput& input) {
        PdfDocument document = build(input, variant, orgName, format);
        // Has to come before familiesShown(): card photos are fetched through callbacks, and
        // familiesShown() can add just the digests the photo source has gathered by then.
        QByteArray bytes = document.toBytes();
        return PdfRendering{std::move(bytes), document.glyphReport(), input.familiesShown()};
    });
}

QFuture<PdfRendering> DirectoryPdfService::loadAndRenderSupplement(
    const std::shared_ptr<AppDatabase>& database, const QString& orgName, PdfPrintFormat format)
{
    // The supplement picks its cards by what changed, before any card photo is fetched, and does
    // not show unchanged families at all. Digests gathered while rendering would come too late and
    // be incomplete, so the load is asked for them in advance.
    return load(database, true).then(QtFuture::Launch::Async, [orgName, format](const PdfDirectoryInput& input) {
        PdfDocument document = buildSupplement(input, orgName, format);
        QByteArray bytes = document.toBytes();
        return PdfRendering{std::move(bytes), document.glyphReport(), input.familiesShown()};
    });
}

// Collects what a layout needs in one job on the database's worker: the records without photos, a
// source for fetching these later, the current families and the latest PDF edition, if there is
// one. With `digestEveryPhoto` the families also get their photo digests here; otherwise
// familiesShown() adds them after rendering.
QFuture<PdfDirectoryInput> DirectoryPdfService::load(
    const std::shared_ptr<AppDatabase>& database, bool digestEveryPhoto)
{
    return database->run([database, digestEveryPhoto](DbSession& session) {
        PdfDirectoryInput input{DirectorySource::loadWithoutPhotosIn(session),
            std::make_shared<DatabasePhotoSource>(database), Editions::currentFamilies(session),
            Editions::latest(session, DirectoryEditions::pdfKind())};
        if (digestEveryPhoto) {
            QList<qint64> ids;
            // Photos are stored by member id, while edition families are known by member code, so
            // this map translates. A photo reported for id 7 whose member has code 1042 is filed
            // under 1042, where the family with that code finds it.
            QHash<qint64, qint64> codes;
            for (const Member& member : input.data.members) {
                ids.append(member.id);
                codes.insert(member.id, member.memberCode);
            }
            QHash<qint64, QString> digests;
            // `stored` is a view, used just for the length of the callback: the digest is kept,
            // not the photo, so memory does not grow with the size of the pictures.
            session.forEachPhoto(ids, [&](qint64 id, std::optional<QByteArrayView> stored) {
                digests.insert(codes.value(id), DatabasePhotoSource::digestOf(stored));
            });
            // A family whose code has no digest gets a null string here, which familiesShown()
            // treats as still to be filled.
            for (EditionFamily& family : input.families)
                family.photo = digests.value(family.memberCode);
        }
        return input;
    });
}

// The families as they should be recorded: a copy of `families` in which empty photo digests are
// filled from the photos read while rendering. The input itself is not changed, and the answer
// depends on when it is asked.
QList<EditionFamily> PdfDirectoryInput::familiesShown() const
{
    QList<EditionFamily> shown = families;
    const QHash<qint64, QString> read = photos ? photos->digests() : QHash<qint64, QString>();
    // Without a photo source, or before it has read anything, there is nothing to add.
    if (read.isEmpty())
        return shown;
    // Turns the digests from member ids to member codes. Members whose photo was not read are left
    // out, so their families keep an empty digest.
    QHash<qint64, QString> byCode;
    for (const Member& member : data.members)
        if (const auto digest = read.constFind(member.id); digest != read.cend())
            byCode.insert(member.memberCode, *digest);
    // A digest that is already there wins, so those made by load() for a supplement are not
    // replaced.
    for (EditionFamily& family : shown)
        if (family.photo.isEmpty())
            family.photo = byCode.value(family.memberCode);
    return shown;
}

// Lays out the full directory. The order of the calls is the order of the pages: front page,
// booklet hint, overall table of contents, then the cards in one run or region by region, and the
// notes pages last.
PdfDocument DirectoryPdfService::build(
    const PdfDirectoryInput& input, DirectoryVariant variant, const QString& orgName, PdfPrintFormat format)
{
    const DirectoryData& data = input.data;
    // This one order feeds the overall table, the photo announcement and the cards, which keeps
    // the three in step.
    const QList<Member> members = DirectoryRules::directoryOrder(data.members);
    const auto families = DirectoryRules::familiesByMember(data.memberFamilies);

    PdfDocument document(PdfPageSetup::of(format));
    // Large print: the type grows by the setup's scale, and each family takes half a page at least.
    const int cardsPerPage = format.largePrint ? 2 : 1;
    const PdfPageSetup& setup = document.setup();
    // Decides both the column widths of the tables and the layout of the cards.
    const bool narrow = setup.contentWidth() / setup.textScale < s_narrowWidth;
    const QList<int>& tocFlex = narrow ? s_narrowTocFlex : s_tocFlex;
    const bool regionwise = variant == DirectoryVariant::Regionwise;
    document.setMetadata(
        {QStringLiteral("%1 — %2").arg(
             regionwise ? QStringLiteral("Regionwise Directory") : QStringLiteral("Member Directory"), orgName),
            orgName, QStringLiteral("Kinfolio"), DirectoryClock::now()});
    // The cards of families added since the last printed edition carry a mark the front page explains.
    QHash<qint64, QString> marks;
    // Set when at least one listed member gets a mark, so the front page does not explain a badge
    // that appears nowhere. With no earlier edition nothing is marked, rather than the whole
    // directory as new.
    std::optional<QDateTime> marksSince;
    if (input.lastPrinted) {
        // Families are compared by member code, but the marks are kept by member id, as
        // memberCards() looks them up. Changed families stay unmarked in a full directory; the
        // supplement is where they are shown.
        const EditionChanges changes = EditionChanges::between(input.lastPrinted->families, input.families);
        for (const Member& member : members)
            if (changes.added.contains(member.memberCode))
                marks.insert(member.id, newMark());
        if (!marks.isEmpty())
            marksSince = input.lastPrinted->madeAt;
    }
    addFrontPage(document, orgName, DirectoryClock::now(), marksSince);
    addBookletPages(document, format);
    // Lists the members of the whole organisation in both variants; a regionwise directory adds a
    // shorter table for each region further on.
    document.addSection(PdfHelper::pageHeader(QStringLiteral("Table of Contents"), orgName),
        tableOfContents(members, data.regions, DirectoryRules::allMembersTocTitle(), tocFlex),
        PdfOutlineEntry{QStringLiteral("Table of Contents")});

    if (variant == DirectoryVariant::WholeOrganization) {
        if (input.photos) {
            QList<qint64> order;
            for (const Member& member : members)
                order.append(member.id);
            // Announces the photos in the order of the cards, before the first card is built. A
            // change to the card order has to be made here as well.
            input.photos->expect(order);
        }
        document.addSection(PdfHelper::pageHeader(DirectoryRules::memberDirectoryTitle(), orgName),
            memberCards(members, input, families, marks, narrow),
            PdfOutlineEntry{DirectoryRules::memberDirectoryTitle()}, cardsPerPage);
    } else {
        const QList<RegionGroup> groups = DirectoryRules::regionGroups(members, data.regions);
        if (input.photos) {
            QList<qint64> order;
            for (const RegionGroup& group : groups)
                for (const Member& member : group.members)
                    order.append(member.id);
            // One announcement for all regions together, made before the loop: groups with the ids
            // 3, 8 and 5 give 3, 8, 5, just as their cards follow each other.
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
                memberCards(group.members, input, families, marks, narrow),
                PdfOutlineEntry{QStringLiteral("Members"), 1}, cardsPerPage);
        }
    }
    addNotesPages(document);
    return document;
}

// The same layout for callers that want just the bytes. It works on the calling thread, shares and
// records nothing, and drops the glyph report.
QByteArray DirectoryPdfService::render(
    const PdfDirectoryInput& input, DirectoryVariant variant, const QString& orgName, PdfPrintFormat format)
{
    return build(input, variant, orgName, format).toBytes();
}

// Lays out the changes since the last printed edition: cards for added and changed families, then
// a table of removed ones. Both sections appear even when empty, with a sentence saying so, so a
// reader can tell that nothing happened from a missing part.
PdfDocument DirectoryPdfService::buildSupplement(
    const PdfDirectoryInput& input, const QString& orgName, PdfPrintFormat format)
{
    if (!input.lastPrinted)
        throw KinfolioError(QStringLiteral("No directory has been printed yet: a supplement lists the changes since "
                                           "the last printed one."));
    const DirectoryData& data = input.data;
    const EditionChanges changes = EditionChanges::between(input.lastPrinted->families, input.families);
    QList<Member> members;
    QHash<qint64, QString> marks;
    for (const Member& member : DirectoryRules::directoryOrder(data.members)) {
        // Added is tested first, so a family counted as added gets the mark for new ones even if
        // it were listed as changed too. One that is neither is skipped.
        const bool added = changes.added.contains(member.memberCode);
        if (!added && !changes.changed.contains(member.memberCode))
            continue;
        members.append(member);
        // Unlike in the full directory, each card shown carries a mark, since new and changed
        // families stand mixed in directory order.
        marks.insert(member.id, added ? newMark() : changedMark());
    }
    const auto families = DirectoryRules::familiesByMember(data.memberFamilies);
    // Read once, so the document's metadata and its front page cannot fall on different days
    // around midnight.
    const QDateTime now = DirectoryClock::now();
    const QString since = DirectoryEditions::dateText(input.lastPrinted->madeAt);

    PdfDocument document(PdfPageSetup::of(format));
    document.setMetadata({QStringLiteral("Supplement — %1").arg(orgName), orgName, QStringLiteral("Kinfolio"), now});
    document.addPage(
        Pdf::column(
            {
                Pdf::text(QStringLiteral("Supplement"), pdfStyle(36, true, PdfColors::accent), PdfAlign::Center),
                Pdf::space(12),
                Pdf::text(
                    QStringLiteral("to the directory of"), pdfStyle(20, false, PdfColors::secondary), PdfAlign::Center),
                Pdf::space(12),
                Pdf::tagged("H1", Pdf::text(orgName, pdfStyle(28, true), PdfAlign::Center, 6)),
                Pdf::space(20),
                Pdf::text(QStringLiteral("As of %1").arg(DirectoryEditions::dateText(now)),
                    pdfStyle(12, false, PdfColors::secondary), PdfAlign::Center),
                Pdf::space(6),
                Pdf::text(QStringLiteral("The families added, changed or removed since the edition of %1").arg(since),
                    pdfStyle(10, false, PdfColors::secondary), PdfAlign::Center, 3),
            },
            PdfColumn::Cross::Center),
        PdfDocument::Placement::Centered, PdfOutlineEntry{QStringLiteral("Front Page")});
    addBookletPages(document, format);

    const QString changedTitle = QStringLiteral("New and Changed Families");
    QList<PdfBlock> cards;
    if (members.isEmpty()) {
        cards.append(
            {Pdf::text(QStringLiteral("No family was added or changed since %1.").arg(since), pdfStyle(10)), {}, {}});
    } else {
        // Announces just the members that get a card, in card order; the photos of unchanged
        // families are not needed for the layout.
        if (input.photos) {
            QList<qint64> order;
            for (const Member& member : members)
                order.append(member.id);
            input.photos->expect(order);
        }
        const PdfPageSetup& setup = document.setup();
        cards = memberCards(members, input, families, marks, setup.contentWidth() / setup.textScale < s_narrowWidth);
    }
    document.addSection(
        PdfHelper::pageHeader(changedTitle, orgName), cards, PdfOutlineEntry{changedTitle}, format.largePrint ? 2 : 1);

    // Removed families have no member record left to build a card from, so the table is limited to
    // the name and code that the comparison supplies.
    const QString removedTitle = QStringLiteral("Removed Families");
    QList<PdfBlock> removed;
    if (changes.removed.isEmpty()) {
        removed.append({Pdf::text(QStringLiteral("No family was removed since %1.").arg(since), pdfStyle(10)), {}, {}});
    } else {
        const QList<int> flex{1, 7, 2};
        // Opens the table element that the mark after the loop closes. The two must stay paired
        // around the rows, which are separate blocks so that a long list can break between pages.
        removed.append({std::make_shared<PdfStructureMark>("Table", true), {}, {}});
        removed.append(
            {PdfHelper::tableHeaderRow({QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Code")}, flex), {},
                {}});
        // The printed number starts at 1, while the row index passed on starts at 0. No link
        // target is given, as there is no card to jump to.
        for (qsizetype i = 0; i < changes.removed.size(); ++i)
            removed.append({PdfHelper::tableDataRow({QString::number(i + 1), changes.removed[i].name,
                                                        QString::number(changes.removed[i].memberCode)},
                                int(i), flex),
                {}, {}});
        removed.append({std::make_shared<PdfStructureMark>("Table", false), {}, {}});
    }
    document.addSection(PdfHelper::pageHeader(removedTitle, orgName), removed, PdfOutlineEntry{removedTitle});
    return document;
}

// The text stored with the edition. The HTML service records the same two words, so they should be
// changed together.
QString DirectoryPdfService::editionVariant(DirectoryVariant variant)
{
    return variant == DirectoryVariant::Regionwise ? QStringLiteral("regionwise") : QStringLiteral("whole");
}

// A booklet sheet carries two pages side by side, so turning it on the long edge would print the
// backs upside down.
QString DirectoryPdfService::bookletHint(PdfPaper paper)
{
    return QStringLiteral("Print both sides on %1, flip on short edge, fold in half.")
        .arg(PdfPrintFormat::paperLabel(paper));
}

namespace {

// Every line of the front and separator pages wraps; these keep a pathological name to a page.
constexpr int s_frontLines = 6;

} // namespace

// Adds the title page. `marksSince` is the date of the edition the marks refer to; without it the
// page has no legend.
void DirectoryPdfService::addFrontPage(
    PdfDocument& document, const QString& orgName, const QDateTime& asOf, const std::optional<QDateTime>& marksSince)
{
    QList<PdfNodePtr> lines{
        Pdf::text(QStringLiteral("Kinfolio"), pdfStyle(36, true, PdfColors::accent), PdfAlign::Center),
        Pdf::space(12),
        Pdf::text(QStringLiteral("of"), pdfStyle(20, false, PdfColors::secondary), PdfAlign::Center),
        Pdf::space(12),
        Pdf::tagged("H1", Pdf::text(orgName, pdfStyle(28, true), PdfAlign::Center, s_frontLines)),
        Pdf::space(20),
        Pdf::text(QStringLiteral("As of %1").arg(DirectoryEditions::dateText(asOf)),
            pdfStyle(12, false, PdfColors::secondary), PdfAlign::Center),
    };
    if (marksSince) {
        lines.append(Pdf::space(28));
        // The badge is made from the same newMark() text that build() gives to the cards, so the
        // legend and the cards cannot drift apart.
        lines.append(
            std::make_shared<PdfRow>(QList<PdfRow::Item>{{PdfMemberCard::markBadge(newMark())}, {Pdf::hspace(6)},
                                         {Pdf::text(QStringLiteral("marks the families added since the edition of %1")
                                                        .arg(DirectoryEditions::dateText(*marksSince)),
                                             pdfStyle(9, false, PdfColors::secondary), PdfAlign::Start, 2)}},
                PdfRow::Main::Center, PdfRow::Cross::Center));
    }
    document.addPage(Pdf::column(lines, PdfColumn::Cross::Center), PdfDocument::Placement::Centered,
        PdfOutlineEntry{QStringLiteral("Front Page")});
}

// Does nothing for other formats. Both builders call it straight after the front page, which puts
// the printing hint on the back of the cover.
void DirectoryPdfService::addBookletPages(PdfDocument& document, const PdfPrintFormat& format)
{
    if (!format.booklet)
        return;
    document.addPage(
        Pdf::text(bookletHint(format.paper), pdfStyle(8, false, PdfColors::secondary), PdfAlign::Center, 2),
        PdfDocument::Placement::Bottom);
    const PdfPageSetup& setup = document.setup();
    // The filler is kept by the document and called later, so it captures two plain numbers. A
    // captured reference to `setup` would dangle once the builder has returned the document by
    // value. A folded sheet has four pages, so a count such as 10 leaves two to fill, and these
    // become notes pages.
    document.setBookletFiller(
        [width = setup.contentWidth(), height = setup.contentHeight()] { return notesPage(width, height); });
}

// The title is both the heading and the outline entry. Long titles and organisation names wrap up
// to the same line limit as on the front page.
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

// Returns heading, column headers and rows as one flat list of blocks for a section. It sorts the
// members itself, so the links do not depend on the order the caller passes.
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
    // Row i and member i must belong together, because the link of a row is taken from `ordered`
    // at the same index. Dropping or reordering rows in tocRows() would send readers to the wrong
    // card.
    const QList<TocRow> rows = DirectoryRules::tocRows(ordered, regions);
    for (qsizetype i = 0; i < rows.size(); ++i)
        blocks.append(
            {PdfHelper::tableDataRow(rows[i].cells(), int(i), flex, PdfMemberCard::destinationOf(ordered.value(i))), {},
                {}});
    blocks.append({std::make_shared<PdfStructureMark>("Table", false), {}, {}});
    blocks.append({Pdf::space(16), {}, {}});
    return blocks;
}

// Makes one block per member, in the order given. A member without family rows or without a mark
// is normal: the lookups then yield an empty list or a null string.
QList<PdfBlock> DirectoryPdfService::memberCards(const QList<Member>& members, const PdfDirectoryInput& input,
    const QHash<qint64, QList<MemberFamily>>& families, const QHash<qint64, QString>& marks, bool narrow)
{
    QList<PdfBlock> blocks;
    blocks.reserve(members.size());
    for (const Member& member : members)
        blocks.append(PdfMemberCard::memberCardBlock(families.value(member.id), member, photoOf(member, input),
            input.data.relationships, marks.value(member.id), narrow));
    return blocks;
}

// Returns a way to fetch the photo, not the photo, so building the cards does not load the
// pictures of the whole directory.
PdfPhotoFetch DirectoryPdfService::photoOf(const Member& member, const PdfDirectoryInput& input)
{
    // The callback holds its own share of the source and a copy of the id, so it stays valid after
    // `member` and `input` are gone.
    if (input.photos)
        return [source = input.photos, id = member.id] { return source->photo(id); };
    // Without a source, the text stored in the member is used. When that is missing or empty the
    // callback itself is empty, which tells the card that there is no photo to ask for.
    if (!member.familyPhotoBase64 || member.familyPhotoBase64->isEmpty())
        return {};
    // The text is captured as it is and decoded when the callback runs.
    return [stored = member.familyPhotoBase64] { return DatabasePhotoSource::decodeStoredPhoto(stored->toUtf8()); };
}

// Closes a full directory with two ruled pages. The first alone gets an outline entry, so the
// outline shows "Notes" once.
void DirectoryPdfService::addNotesPages(PdfDocument& document)
{
    const PdfPageSetup& setup = document.setup();
    for (int page = 0; page < 2; ++page)
        document.addPage(notesPage(setup.contentWidth(), setup.contentHeight()), PdfDocument::Placement::TopLeft,
            page == 0 ? std::optional(PdfOutlineEntry{QStringLiteral("Notes")}) : std::nullopt);
}

// Builds a heading with ruled lines below it, sized to the given content area. It serves both the
// closing pages and the booklet filler, so it depends on nothing but the two measurements.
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
    // 90 is kept back for the heading, and the cast drops a partial line: a height of 780 leaves
    // 690, which is 28.2 spacings and gives 28 lines. Below a height of 90 the quotient is no
    // longer positive, and the lower bound still yields one line.
    const int count = std::max(1, int((height - 90) / s_lineSpacing));
    for (int i = 0; i < count; ++i) {
        lines.append(Pdf::box(line));
        // The gap leaves out the line's own height of 0.5, so line and gap together advance by
        // exactly 24.5, the step the count was based on. A different line height needs the same
        // change here.
        lines.append(Pdf::space(s_lineSpacing - 0.5));
    }
    return Pdf::column(lines, PdfColumn::Cross::Start);
}
