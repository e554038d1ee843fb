/*
 * Checks the directory page that DirectoryHtmlService writes: its markup, order, escaping,
 * left-out fields, locked form and way to disk. The first tests build pages in memory from
 * fixtures and compare pieces of the HTML as exact text, cut out by cardOf() or collected by
 * allMatches(). The locked tests do in C++ what a browser would have to do: read salt, nonces and
 * sealed parts from the page, derive the key, open both parts and compare them with the unlocked
 * page. The saving tests run the asynchronous path from an in-memory database through a fake file
 * dialog into a temporary folder.
 */
#include "database/app_database.h"
#include "fakes/fake_platform.h"
#include "fakes/test_files.h"
#include "fakes/test_records.h"
#include "services/directory/directory_html_service.h"
#include "utils/kinfolio_error.h"
#include "utils/wait_for.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestRecords;

namespace {

// Goes straight into buildPage(), or through DirectoryClock when a page is saved, so that both
// ways give the same footer date and the saving tests can expect 20260305 in the proposed name.
const QDateTime s_fixedNow(QDate(2026, 3, 5), QTime(9, 30));

// Three regions (one without members), members in a region, with an unknown code and without one,
// and a family whose rows arrive out of order.
DirectoryData regionFixture()
{
    DirectoryData d;
    // Listed against the alphabet and in mixed case, so the order Alpha, beta on the page can come
    // only from sorting.
    d.regions = {{1, QStringLiteral("beta"), QStringLiteral("B")}, {2, QStringLiteral("Alpha"), QStringLiteral("A")},
        {3, QStringLiteral("Empty"), QStringLiteral("E")}};
    d.relationships
        = {{1, QStringLiteral("HD"), QStringLiteral("Head")}, {2, QStringLiteral("SO"), QStringLiteral("Son")}};
    Member carol = member(1, 30, QStringLiteral("carol"), QStringLiteral("B"));
    carol.memberFamilyName = QStringLiteral("Oakwood");
    carol.phoneNumber = QStringLiteral("555-0101");
    carol.address = QStringLiteral("1 Elm Street");
    carol.email = QStringLiteral("carol@example.org");
    Member alice = member(2, 10, QStringLiteral("Alice"), QStringLiteral("A"));
    Member bob = member(3, 20, QStringLiteral("bob"), QStringLiteral("GONE"));
    Member dan = member(4, 7, QStringLiteral("Dan"));
    // Empty rather than missing: the card must treat both alike and show "(7)" with nothing before
    // it.
    dan.memberFamilyName = QString();
    d.members = {carol, alice, bob, dan};
    // The first number ties a row to its member: the rows with 1 are carol's, and no member has
    // 99. "05/03/1990" is not an ISO date and counts as unreadable.
    d.memberFamilies = {familyRow(1, 3012, QStringLiteral("Zed"), QStringLiteral("XYZ"), QStringLiteral("05/03/1990")),
        familyRow(1, 3003, QStringLiteral("Hanna"), QStringLiteral("HD"), QStringLiteral("1990-03-05"),
            QStringLiteral("555-0199")),
        familyRow(1, 3007, QStringLiteral("Ivo")), familyRow(99, 9901, QStringLiteral("Orphan"))};
    return d;
}

QString page(const DirectoryData& data, DirectoryVariant variant, const QString& org = QStringLiteral("Org"))
{
    const QByteArray bytes = DirectoryHtmlService::buildPage(data, org, variant, s_fixedNow);
    return QString::fromUtf8(bytes);
}

// The markup of one card: from its start tag up to the next card or the end of its grid.
QString cardOf(const QString& html, qint64 code)
{
    // The closing quote belongs to the search, so that m1 does not find the card m10.
    const QString start = QStringLiteral("<div class=\"card\" id=\"m%1\"").arg(code);
    const qsizetype from = html.indexOf(start);
    if (from < 0)
        return {};
    qsizetype to = html.size();
    // Cards contain nested blocks, so the first closing tag says nothing about the end. The
    // nearest of the four possible followers is taken instead, searched for behind the card's own
    // start tag so that it does not find itself.
    for (const QString& next : {QStringLiteral("<div class=\"card\" "), QStringLiteral("<div class=\"card wide\" "),
             QStringLiteral("</div></div></main><footer>"), QStringLiteral("</div></div><div class=\"region-sep\">")}) {
        const qsizetype at = html.indexOf(next, from + start.size());
        if (at >= 0)
            to = std::min(to, at);
    }
    // The card's own closing tags stay in the result; a card with nothing recognised behind it
    // runs to the end of the page.
    return html.mid(from, to - from);
}

// Gives the first group of each match in page order, so the pattern needs one pair of brackets
// around the wanted part.
QStringList allMatches(const QString& html, const QString& pattern)
{
    QStringList found;
    auto it = QRegularExpression(pattern).globalMatch(html);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// A small real JPEG (12 × 8, teal) in the stored form (Base64), as the application keeps a picked
// photo; written out so the kept page below does not depend on the encoder's version.
QString storedPhoto()
{
    // Cards are expected to carry exactly this text, so it has to stay one unbroken run of Base64.
    return QStringLiteral(
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYWICwgIyYn"
        "KSopGR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgo"
        "KCgoKCgoKCj/wAARCAAIAAwDAREAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUF"
        "BAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVW"
        "V1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi"
        "4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAEC"
        "AxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVm"
        "Z2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq"
        "8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDg67z88CgD/9k=");
}

// One member with a photo in region North; a second without one.
std::shared_ptr<AppDatabase> databaseWith(const QString& memberName)
{
    auto db = AppDatabase::inMemory();
    // Each insert is waited for, so the rows are in place when the function returns and no test
    // starts reading too early.
    db->insert(RegionsCompanion::insert(QStringLiteral("North"), QStringLiteral("N"))).waitForFinished();
    auto row = MembersCompanion::insert(12, memberName);
    row.regionCode = OptionalText(QStringLiteral("N"));
    row.familyPhotoBase64 = OptionalText(storedPhoto());
    db->insert(row).waitForFinished();
    // Bo has no region either, which gives the regionwise page an Unassigned group beside North.
    db->insert(MembersCompanion::insert(13, QStringLiteral("Bo"))).waitForFinished();
    return db;
}

// Every field of one member and its family holds its own marker text, so a test can tell which
// field reached the page.
DirectoryData markedFixture(const QString& hostile = {})
{
    DirectoryData d;
    d.regions = {{1, QStringLiteral("RegionMark"), QStringLiteral("R")}};
    d.relationships = {{1, QStringLiteral("HD"), QStringLiteral("RelationMark")}};
    // The hostile text follows its marker directly, as in "PhoneMark<b>", and the field test
    // counts on that. A marker may be part of another: "KinPhoneMark" contains "PhoneMark", so a
    // test cannot expect the second to be gone while the first stays.
    Member m = member(1, 5, QStringLiteral("NameMark") + hostile, QStringLiteral("R"));
    m.memberFamilyName = QStringLiteral("FamilyNameMark") + hostile;
    m.phoneNumber = QStringLiteral("PhoneMark") + hostile;
    m.email = QStringLiteral("EmailMark") + hostile;
    m.address = QStringLiteral("AddressMark") + hostile;
    m.familyPhotoBase64 = storedPhoto();
    d.members = {m};
    d.memberFamilies = {familyRow(1, 501, QStringLiteral("KinMark") + hostile, QStringLiteral("HD"),
        QStringLiteral("1990-03-05"), QStringLiteral("KinPhoneMark") + hostile)};
    return d;
}

// The parts of a locked page the browser needs: salt, nonce and the sealed content.
struct LockedParts
{
    QByteArray salt;
    QByteArray nonce;
    QByteArray sealed;
    // Stays 0 when the page has no locked content, which sets such a page apart from a locked one.
    int iterations = 0;
    // Empty when the page carries no sealed photos; openLocked() takes that as its sign to leave
    // the second part alone.
    QByteArray photoNonce;
    QByteArray sealedPhotos;
};

LockedParts lockedParts(const QByteArray& page)
{
    // The groups are iterations, salt, nonce and sealed content, in this order. The pattern is
    // strict on purpose: a changed attribute or line break in the page gives no match.
    const QRegularExpression pattern(QStringLiteral(
        "<script type=\"application/octet-stream\" id=\"lockedContent\" data-iterations=\"(\\d+)\" "
        "data-salt=\"([A-Za-z0-9+/=]+)\" data-nonce=\"([A-Za-z0-9+/=]+)\">\n([A-Za-z0-9+/=]+)\n</script>"));
    const QRegularExpression photos(QStringLiteral("<script type=\"application/octet-stream\" id=\"lockedPhotos\" "
                                                   "data-nonce=\"([A-Za-z0-9+/=]+)\">\n([A-Za-z0-9+/=]+)\n</script>"));
    const QString text = QString::fromUtf8(page);
    const auto match = pattern.match(text);
    // An unlocked page yields empty parts instead of an error, so the caller's checks on sizes and
    // contents are what fails.
    if (!match.hasMatch())
        return {};
    // The photo script may be missing; its captures are then empty, and so are the two last
    // fields.
    const auto photoMatch = photos.match(text);
    // The content is decoded strictly, so padding left in the middle of the stream, as separately
    // encoded pieces would leave it, does not pass unnoticed.
    return {QByteArray::fromBase64(match.captured(2).toLatin1()), QByteArray::fromBase64(match.captured(3).toLatin1()),
        QByteArray::fromBase64(match.captured(4).toLatin1(), QByteArray::AbortOnBase64DecodingErrors),
        match.captured(1).toInt(), QByteArray::fromBase64(photoMatch.captured(1).toLatin1()),
        QByteArray::fromBase64(photoMatch.captured(2).toLatin1())};
}

// The content of an opened page with each photo put back from the opened photo bytes as the same
// page unlocked embeds it: equal to that page only when every card names exactly its photo's bytes.
QByteArray withPhotosInline(const QByteArray& content, const QByteArray& photos)
{
    // A slot names the first byte and the number of bytes: data-photo="100 50" stands for bytes
    // 100 to 149 of the opened photos.
    static const QRegularExpression slot(QStringLiteral("data-photo=\"(\\d+) (\\d+)\""));
    const QString text = QString::fromUtf8(content);
    QString out;
    // End of the last slot replaced. The text between two slots is copied from here, and the tail
    // after the loop, so content without photos comes back unchanged.
    qsizetype last = 0;
    for (auto it = slot.globalMatch(text); it.hasNext();) {
        // The whole attribute is exchanged for a src with the bytes in Base64, because an unlocked
        // card has src where a locked one has data-photo.
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last) + QStringLiteral("src=\"data:image/jpeg;base64,")
            + QString::fromLatin1(photos.mid(m.captured(1).toLongLong(), m.captured(2).toLongLong()).toBase64())
            + QLatin1Char('"');
        last = m.capturedEnd();
    }
    return (out + text.mid(last)).toUtf8();
}

// Opens both sealed parts of a locked page with `passphrase`: the content with its photos inline.
std::optional<QByteArray> openLocked(const LockedParts& parts, const QString& passphrase)
{
    // The salt has to come from the page: the same passphrase with another salt gives another key.
    // One key opens both parts, each with its own nonce.
    const PageKey key = PageKey::derive(passphrase, parts.salt);
    const auto content = PageEncryptor::open(key, parts.nonce, parts.sealed);
    if (!content)
        return std::nullopt;
    if (parts.photoNonce.isEmpty())
        return content;
    // Photos that fail to open fail the whole page, so a test never sees content with empty
    // pictures.
    const auto photos = PageEncryptor::open(key, parts.photoNonce, parts.sealedPhotos);
    if (!photos)
        return std::nullopt;
    return withPhotosInline(*content, *photos);
}

// What an unlocked page holds inside its body before the search script.
QByteArray bodyContent(const QByteArray& page)
{
    // Seven is the length of "<body>" and its line break.
    const qsizetype from = page.indexOf("<body>\n") + 7;
    // The line break in the search matters: it finds the plain script tag and passes over one with
    // attributes.
    return page.mid(from, page.indexOf("<script>\n") - from);
}

} // namespace

class TestDirectoryHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points the standard paths at test folders, so a run does not touch the user's own
    // application data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test, also after one that stopped at a failed check, so a fixed clock does
    // not leak into the next.
    void cleanup() { DirectoryClock::setOverride({}); }

    void wholeOrganizationPageHasOneSectionInDirectoryOrder()
    {
        const QByteArray bytes = DirectoryHtmlService::buildPage(
            regionFixture(), QStringLiteral("St Mary"), DirectoryVariant::WholeOrganization, s_fixedNow);
        // Compared as bytes, which also rules out a byte order mark before the doctype.
        QVERIFY(bytes.startsWith("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"UTF-8\">\n"));
        QVERIFY(bytes.endsWith("</script>\n</body></html>"));
        // QString::fromUtf8() would quietly replace bad bytes. The decoder remembers them, but
        // only after the conversion into html has run, so hasError() has to come second.
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString html = decoder(bytes);
        QVERIFY(!decoder.hasError());

        QVERIFY(html.contains(QStringLiteral("<title>St Mary \u2014 Kinfolio</title>")));
        QVERIFY(html.contains(QStringLiteral("<header>\n  <h1>St Mary</h1>\n  <span>Kinfolio</span>\n</header>\n")));
        QVERIFY(html.contains(QStringLiteral(
            "<input type=\"text\" id=\"searchInput\" placeholder=\"Search by name, family name or phone\u2026\" "
            "aria-label=\"Search the directory\" aria-controls=\"searchCount\" oninput=\"filterCards(this.value)\">")));
        QCOMPARE(html.count(QStringLiteral("class=\"region-section\"")), 1);
        QVERIFY(html.contains(QStringLiteral("<div class=\"region-title\">Member Directory</div>")));
        // The quote ties the search to a class attribute; a stylesheet rule for the same class
        // would not count.
        QVERIFY(!html.contains(QStringLiteral("region-sep\"")));
        // Alice, bob, carol, Dan: sorted by name without regard to case. By code Dan (7) would
        // come first, and by plain character values he would stand before bob.
        QCOMPARE(allMatches(html, QStringLiteral("<div class=\"card\" id=\"m(\\d+)\"")),
            (QStringList{"10", "20", "30", "7"}));
        QCOMPARE(allMatches(html, QStringLiteral("<h2>([^<]*)</h2>")), QStringList{"All Members (Alphabetical)"});
        QVERIFY(html.contains(QStringLiteral("<footer>Generated on 05 Mar 2026 &nbsp;\u00B7&nbsp; St Mary</footer>")));
    }

    void tocRowsLinkToTheirCards()
    {
        const QString html = page(regionFixture(), DirectoryVariant::WholeOrganization);
        QVERIFY(html.contains(QStringLiteral(
            "<thead><tr><th>#</th><th>Name</th><th>Family Name</th><th>Phone</th><th>Region</th></tr></thead>")));
        // Numbered in directory order; an unknown or missing region leaves the cell empty.
        QVERIFY(html.contains(QStringLiteral(
            "<tbody><tr><td>1</td><td><a href=\"#m10\">Alice</a></td><td></td><td class=\"phone\"></td>"
            "<td>Alpha</td></tr>"
            "<tr><td>2</td><td><a href=\"#m20\">bob</a></td><td></td><td class=\"phone\"></td><td></td></tr>"
            "<tr><td>3</td><td><a href=\"#m30\">carol</a></td><td>Oakwood</td><td class=\"phone\"><span "
            "class=\"tel\">555-0101</span></td>"
            "<td>beta</td></tr>"
            "<tr><td>4</td><td><a href=\"#m7\">Dan</a></td><td></td><td class=\"phone\"></td><td></td></tr></tbody>")));
        // Each link must lead to exactly one element; a doubled id would send the browser to the
        // first of them.
        for (const QString& target : allMatches(html, QStringLiteral("href=\"#(m\\d+)\"")))
            QCOMPARE(html.count(QStringLiteral("id=\"%1\"").arg(target)), 1);
    }

    void regionwisePageGroupsByRegionWithUnassignedLast()
    {
        const QString html = page(regionFixture(), DirectoryVariant::Regionwise, QStringLiteral("St Mary"));
        QVERIFY(html.contains(QStringLiteral("<title>St Mary \u2014 Regionwise Directory</title>")));
        QVERIFY(html.contains(QStringLiteral("<span>Regionwise Kinfolio</span>")));
        // The empty region gets nothing; the unknown code and the missing one fall under Unassigned.
        QCOMPARE(allMatches(html, QStringLiteral("<div class=\"region-sep\">([^<]*)</div>")),
            (QStringList{"Alpha", "beta", "Unassigned"}));
        // The table of everyone stays at the top, and the groups' own tables come in addition to
        // it.
        QCOMPARE(allMatches(html, QStringLiteral("<h2>([^<]*)</h2>")),
            (QStringList{"All Members (Alphabetical)", "Alpha \u2014 Members", "beta \u2014 Members",
                "Unassigned \u2014 Members"}));
        QCOMPARE(allMatches(html, QStringLiteral("<div class=\"region-title\">([^<]*)</div>")),
            (QStringList{"Alpha", "beta", "Unassigned"}));
        // Each member has one card although two tables list it. Within a group the order is by
        // name again, so bob (20) comes before Dan (7).
        QCOMPARE(allMatches(html, QStringLiteral("<div class=\"card\" id=\"m(\\d+)\"")),
            (QStringList{"10", "30", "20", "7"}));
        // Each group's own table restarts at 1 and links to the same single card as the overall table.
        QVERIFY(html.contains(QStringLiteral(
            "<h2>Unassigned \u2014 Members</h2><table><thead><tr><th>#</th><th>Name</th><th>Family Name</th>"
            "<th>Phone</th><th>Region</th></tr></thead><tbody><tr><td>1</td><td><a href=\"#m20\">bob</a></td>")));
        // Once from the table of everyone and once from the group's own.
        QCOMPARE(html.count(QStringLiteral("href=\"#m20\"")), 2);
        // Separator, then the group's table, then its section.
        const qsizetype sep = html.indexOf(QStringLiteral("<div class=\"region-sep\">beta</div>"));
        // A text that is missing would have index -1 and pass as "before"; the lists compared
        // above have already shown that all three are there.
        QVERIFY(sep < html.indexOf(QStringLiteral("<h2>beta \u2014 Members</h2>")));
        QVERIFY(html.indexOf(QStringLiteral("<h2>beta \u2014 Members</h2>"))
            < html.indexOf(QStringLiteral("<div class=\"region-title\">beta</div>")));
    }

    void regionwiseWithoutRegionsListsEveryoneUnassigned()
    {
        DirectoryData d = regionFixture();
        // The members keep their codes A, B and GONE, which now name no region, so they are
        // treated like Dan, who has none.
        d.regions.clear();
        const QString html = page(d, DirectoryVariant::Regionwise);
        QCOMPARE(
            allMatches(html, QStringLiteral("<div class=\"region-sep\">([^<]*)</div>")), QStringList{"Unassigned"});
        QCOMPARE(html.count(QStringLiteral("<div class=\"card\" ")), 4);
    }

    void cardShowsDetailsAndFamilyInOrder()
    {
        const QString card = cardOf(page(regionFixture(), DirectoryVariant::WholeOrganization), 30);
        // The start of the card is compared as one piece, which fixes the order of address, phone
        // and email. The search text lists the family in code order, Hanna, Ivo, Zed, though the
        // rows arrive as Zed, Hanna, Ivo.
        QVERIFY(card.startsWith(QStringLiteral(
            "<div class=\"card\" id=\"m30\" data-search=\"carol Oakwood 555-0101 Hanna Ivo Zed\">"
            "<div class=\"card-upper\"><div class=\"no-photo\">No Photo</div><div class=\"card-info\">"
            "<div class=\"card-name\">carol</div><div class=\"card-family\">Oakwood (30)</div>"
            "<div class=\"card-detail\">\U0001F4CD <span>1 Elm Street</span></div>"
            "<div class=\"card-detail\">\U0001F4DE <span>555-0101</span></div>"
            "<div class=\"card-detail\">\u2709\uFE0F <span>carol@example.org</span></div></div></div>")));
        // Codes 3012, 3003, 3007 are listed 3003, 3007, 3012; missing relation and unreadable or missing
        // dates show the dash; an unknown relation code shows itself; the orphan row is nowhere.
        QVERIFY(card.contains(QStringLiteral(
            "<table class=\"family-table\"><thead><tr><th>#</th><th>Name</th><th>Relation</th><th>DOB</th>"
            "<th>Phone</th></tr></thead><tbody>"
            "<tr><td>1</td><td>Hanna</td><td>Head</td><td>05-Mar</td><td class=\"phone\"><span "
            "class=\"tel\">555-0199</span></td></tr>"
            "<tr><td>2</td><td>Ivo</td><td>\u2014</td><td>\u2014</td><td class=\"phone\"></td></tr>"
            "<tr><td>3</td><td>Zed</td><td>XYZ</td><td>\u2014</td><td class=\"phone\"></td></tr></tbody></table>"
            "</div>")));
        // The row of member 99 must not turn up in the regionwise page either, where the
        // Unassigned group collects members and not stray family rows.
        QVERIFY(!page(regionFixture(), DirectoryVariant::Regionwise).contains(QStringLiteral("Orphan")));
    }

    void cardWithoutExtrasShowsCodeAloneAndNoTable()
    {
        const QString card = cardOf(page(regionFixture(), DirectoryVariant::WholeOrganization), 7);
        // Compared whole, so an empty detail line or table would show. The two blanks after "Dan"
        // are the separators of the empty family name and phone, which stay in the search text.
        QCOMPARE(card,
            QStringLiteral("<div class=\"card\" id=\"m7\" data-search=\"Dan  \"><div class=\"card-upper\">"
                           "<div class=\"no-photo\">No Photo</div><div class=\"card-info\">"
                           "<div class=\"card-name\">Dan</div><div class=\"card-family\">(7)</div>"
                           "</div></div></div>"));
    }

    void namesInARightToLeftScriptReadInTheirOwnDirection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("Hebrew") << QStringLiteral("\u05E9\u05E8\u05D4") << true;
        QTest::newRow("Arabic") << QStringLiteral("\u0633\u0627\u0631\u0629") << true;
        QTest::newRow("Syriac") << QStringLiteral("\u0710\u0712\u0713") << true;
        QTest::newRow("Thaana") << QStringLiteral("\u0787\u07A6\u0780") << true;
        QTest::newRow("N'Ko") << QStringLiteral("\u07CA\u07CB\u07CC") << true;
        QTest::newRow("Arabic presentation forms") << QStringLiteral("\uFEB3\uFE8E") << true;
        // These letters take two UTF-16 units each, so a check unit by unit would miss them. The
        // emoji row is the counterpart: two units, but no right-to-left letter.
        QTest::newRow("Adlam, beyond the first plane") << QString::fromUcs4(U"\U0001E900\U0001E922") << true;
        // One right-to-left letter anywhere is enough to set the attribute; dir="auto" then leaves
        // the direction to the browser.
        QTest::newRow("Latin, then Arabic") << QStringLiteral("Sara \u0633\u0627\u0631\u0629") << true;
        QTest::newRow("Latin with accents") << QStringLiteral("\u00C9lodie") << false;
        QTest::newRow("Greek") << QStringLiteral("\u039F\u0394\u03A5\u03A3") << false;
        QTest::newRow("emoji, beyond the first plane") << QString::fromUcs4(U"Ann \U0001F600") << false;
    }

    void namesInARightToLeftScriptReadInTheirOwnDirection()
    {
        QFETCH(QString, name);
        QFETCH(bool, rightToLeft);
        DirectoryData d;
        Member m = member(1, 5, name);
        // The same text serves as family name, so one row covers both places.
        m.memberFamilyName = name;
        d.members = {m};
        const QString card = cardOf(page(d, DirectoryVariant::WholeOrganization), 5);
        // In the family line the attribute sits on a span around the name alone, so the code in
        // brackets stays outside it. Both places marked %1 are filled by the single arg() call.
        const QString expected = rightToLeft
            ? QStringLiteral("<div class=\"card-name\" dir=\"auto\">%1</div><div class=\"card-family\">"
                             "<span dir=\"auto\">%1</span> (5)</div>")
            : QStringLiteral("<div class=\"card-name\">%1</div><div class=\"card-family\">%1 (5)</div>");
        QVERIFY2(card.contains(expected.arg(name)), qPrintable(card));
    }

    void searchTextLeavesOutAddressEmailAndFamilyPhones()
    {
        // As typed: the page's script folds case and accents of both the text and the query.
        const DirectoryData d = regionFixture();
        const QString text = DirectoryHtmlService::_searchText(
            d.members.first(), DirectoryRules::familyOf(d.members.first(), d.memberFamilies));
        QCOMPARE(text, QStringLiteral("carol Oakwood 555-0101 Hanna Ivo Zed"));
    }

    void markupInEveryFieldIsEscaped_data()
    {
        QTest::addColumn<QString>("field");
        for (const char* field : {"memberName", "familyName", "phone", "email", "address", "regionName", "relation",
                 "familyMemberName", "familyPhone", "orgName"})
            QTest::newRow(field) << QString::fromLatin1(field);
    }

    void markupInEveryFieldIsEscaped()
    {
        QFETCH(QString, field);
        // Every field holds its own harmless text except the one under test, so whatever reaches the
        // page unescaped can only come from that field.
        const QString hostile = QStringLiteral("A&B <b>\"q\" it's");
        // Four characters are replaced. The apostrophe stays, which is enough as long as
        // attributes are written in double quotes.
        const QString escaped = QStringLiteral("A&amp;B &lt;b&gt;&quot;q&quot; it's");
        auto value
            = [&](const char* name) { return field == QLatin1String(name) ? hostile : QString::fromLatin1(name); };

        DirectoryData d;
        d.regions = {{1, value("regionName"), QStringLiteral("R")}};
        d.relationships = {{1, QStringLiteral("HD"), value("relation")}};
        Member m = member(1, 5, value("memberName"), QStringLiteral("R"));
        m.memberFamilyName = value("familyName");
        m.phoneNumber = value("phone");
        m.email = value("email");
        m.address = value("address");
        d.members = {m};
        d.memberFamilies
            = {familyRow(1, 501, value("familyMemberName"), QStringLiteral("HD"), std::nullopt, value("familyPhone"))};

        // Both variants are needed, because the headings with a region's name exist only on the
        // regionwise page.
        for (DirectoryVariant variant : {DirectoryVariant::WholeOrganization, DirectoryVariant::Regionwise}) {
            const QString html = page(d, variant, value("orgName"));
            QVERIFY2(html.contains(escaped), qPrintable(field));
            // This works while the page's own markup has no <b>; a hit can then come only from the
            // value.
            QVERIFY(!html.contains(QStringLiteral("<b>")));
            QVERIFY(!html.contains(QStringLiteral("\"q\"")));
            QVERIFY(!html.contains(QStringLiteral("A&B")));
        }
        // The search text is escaped inside its attribute.
        const QString html = page(d, DirectoryVariant::WholeOrganization, value("orgName"));
        // The other fields are not part of the search text. Cutting at the first ">" gives the
        // card's start tag, and an unescaped one inside the attribute would cut it short and fail
        // the check.
        if (QStringList{"memberName", "familyName", "phone", "familyMemberName"}.contains(field))
            QVERIFY(cardOf(html, 5).section(QLatin1Char('>'), 0, 0).contains(escaped));
    }

    void unusualTextIsEscapedAndKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The page's fast path looks for the next character to replace with a C string search; a NUL
        // inside a value must neither end the value nor hide the markup after it.
        QTest::newRow("NUL before markup")
            << QString::fromUtf16(u"a\u0000<b>") << QString::fromUtf16(u"a\u0000&lt;b&gt;");
        QTest::newRow("non-latin and emoji") << QStringLiteral("ശ്രീ & 😀") << QStringLiteral("ശ്രീ &amp; 😀");
        // Nothing lies between the replaced characters here, so there is no plain text to copy
        // before, between or after them.
        QTest::newRow("markup only") << QStringLiteral("<>&\"") << QStringLiteral("&lt;&gt;&amp;&quot;");
    }

    void unusualTextIsEscapedAndKept()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        DirectoryData d;
        d.members = {member(1, 1, name)};
        const QString html = page(d, DirectoryVariant::WholeOrganization);
        // The name reaches the page in the card and in the table's link, so both places are
        // checked.
        QVERIFY(html.contains(QStringLiteral("<div class=\"card-name\">") + expected + QStringLiteral("</div>")));
        QVERIFY(html.contains(QStringLiteral("\">") + expected + QStringLiteral("</a>")));
    }

    void escapeHandlesAmpersandFirst_data()
    {
        QTest::addColumn<OptionalText>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << OptionalText() << QString();
        QTest::newRow("empty") << OptionalText(QString()) << QString();
        // Someone who typed "&lt;" must see these four characters again, so the ampersand itself
        // is replaced.
        QTest::newRow("entity stays text") << OptionalText(QStringLiteral("&lt;")) << QStringLiteral("&amp;lt;");
        // Replacing the ampersand after the others would turn the "&lt;" just made from "<" into
        // "&amp;lt;".
        QTest::newRow("all four") << OptionalText(QStringLiteral("<a href=\"x\">&</a>"))
                                  << QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
        QTest::newRow("single quote kept") << OptionalText(QStringLiteral("O'Neil")) << QStringLiteral("O'Neil");
    }

    void escapeHandlesAmpersandFirst()
    {
        QFETCH(OptionalText, input);
        QFETCH(QString, expected);
        QCOMPARE(DirectoryHtmlService::_esc(input), expected);
    }

    void onlyARealPhotoIsEmbedded_data()
    {
        QTest::addColumn<OptionalText>("stored");
        QTest::addColumn<bool>("embedded");
        QTest::newRow("a JPEG") << OptionalText(storedPhoto()) << true;
        QTest::newRow("none") << OptionalText() << false;
        QTest::newRow("empty") << OptionalText(QString()) << false;
        // Base64 of something that is not a JPEG, a JPEG's first bytes alone, and text that is not
        // Base64 at all and tries to leave its attribute.
        QTest::newRow("not an image") << OptionalText(QString::fromLatin1(QByteArray("GIF89a....").toBase64()))
                                      << false;
        // Sixteen Base64 letters stand for twelve bytes, enough to begin like a JPEG but not to be
        // one.
        QTest::newRow("cut off") << OptionalText(storedPhoto().left(16)) << false;
        QTest::newRow("markup") << OptionalText(QStringLiteral("x\" onerror=\"alert(1)\"><script>alert(2)</script>"))
                                << false;
    }

    void onlyARealPhotoIsEmbedded()
    {
        // An unreadable photo shows the same box as no photo, never the browser's broken-image sign.
        QFETCH(OptionalText, stored);
        QFETCH(bool, embedded);
        DirectoryData d;
        Member m = member(1, 1, QStringLiteral("A"));
        m.familyPhotoBase64 = stored;
        d.members = {m};
        const QString card = cardOf(page(d, DirectoryVariant::WholeOrganization), 1);
        if (embedded) {
            // Reading the value is allowed here, since the single row with embedded set has one.
            // Its text is expected in the attribute unchanged.
            QVERIFY(card.contains(QStringLiteral("<img class=\"card-photo\" src=\"data:image/jpeg;base64,") + *stored
                + QStringLiteral("\" alt=\"Family Photo\" loading=\"lazy\" decoding=\"async\">")));
        } else {
            QVERIFY(card.contains(QStringLiteral("<div class=\"card-upper\"><div class=\"no-photo\">No Photo</div>")));
            QVERIFY(!card.contains(QStringLiteral("<img")));
            // Looked for in the card and not in the page, which has a script of its own.
            QVERIFY(!card.contains(QStringLiteral("<script")));
        }
    }

    void publishOptionsLeaveFieldsOutOfTheBytes_data()
    {
        QTest::addColumn<PublishOptions>("options");
        QTest::addColumn<QStringList>("gone");
        // Gives options with a single field changed from the defaults, so a row's result can be
        // put down to that field.
        auto with = [](auto set) {
            PublishOptions o;
            set(o);
            return o;
        };
        QTest::newRow("nothing") << PublishOptions() << QStringList();
        // The marker is the birth date 1990-03-05 as the card shows it. The footer writes 05 Mar
        // 2026 with blanks, so it cannot be mistaken for it.
        QTest::newRow("dob") << with([](PublishOptions& o) { o.omitDateOfBirth = true; }) << QStringList{"05-Mar"};
        QTest::newRow("phone") << with([](PublishOptions& o) { o.omitPhone = true; })
                               << QStringList{"PhoneMark", "KinPhoneMark"};
        QTest::newRow("address") << with([](PublishOptions& o) { o.omitAddress = true; }) << QStringList{"AddressMark"};
        QTest::newRow("email") << with([](PublishOptions& o) { o.omitEmail = true; }) << QStringList{"EmailMark"};
        QTest::newRow("photo") << with([](PublishOptions& o) { o.omitPhoto = true; }) << QStringList{"data:image/jpeg"};
        // Leaving out the family takes everything that stands in its table, but the member's own
        // phone stays.
        QTest::newRow("family") << with([](PublishOptions& o) { o.omitFamily = true; })
                                << QStringList{"KinMark", "KinPhoneMark", "05-Mar", "RelationMark"};
        // omit() says whether it knows a name, so a name in the list that it does not accept fails
        // here. Names and region cannot be left out and are missing from the row below.
        PublishOptions all;
        for (const QString& name : PublishOptions::omittableNames())
            QVERIFY(all.omit(name));
        QTest::newRow("all") << all
                             << QStringList{"PhoneMark", "EmailMark", "AddressMark", "KinMark", "KinPhoneMark",
                                    "05-Mar", "data:image/jpeg", "RelationMark"};
    }

    void publishOptionsLeaveFieldsOutOfTheBytes()
    {
        QFETCH(PublishOptions, options);
        QFETCH(QStringList, gone);
        const QStringList everything{"NameMark", "FamilyNameMark", "PhoneMark", "EmailMark", "AddressMark", "KinMark",
            "KinPhoneMark", "05-Mar", "data:image/jpeg", "RelationMark", "RegionMark"};
        // Markup after every value: escaping must hold whatever is left out.
        const QString hostile = QStringLiteral("<b>\"&");
        for (DirectoryVariant variant : {DirectoryVariant::WholeOrganization, DirectoryVariant::Regionwise}) {
            const QString html = QString::fromUtf8(DirectoryHtmlService::buildPage(
                markedFixture(hostile), HtmlPageSettings{QStringLiteral("Org"), variant, s_fixedNow, options, {}}));
            // Checks both directions: what is listed as gone must be gone, and whatever is not
            // listed must still be there.
            for (const QString& mark : everything)
                QCOMPARE(html.contains(mark), !gone.contains(mark));
            QVERIFY(!html.contains(QStringLiteral("<b>")));
            // Each escaped piece has to follow a marker directly and be complete. If a value were
            // cut after "&lt;" or lost its quote, the second count would be higher than the first.
            QCOMPARE(html.count(QStringLiteral("&lt;b&gt;&quot;&amp;")), html.count(QStringLiteral("Mark&lt;")));
            // A column that is left out loses its header too; the table stays square.
            QCOMPARE(html.contains(QStringLiteral("<th>DOB</th>")), !options.omitDateOfBirth && !options.omitFamily);
            // The table of members has a phone column too, so this heading stays when the family
            // is left out, unlike the one for the date of birth.
            QCOMPARE(html.contains(QStringLiteral("<th>Phone</th>")), !options.omitPhone);
            QCOMPARE(html.contains(QStringLiteral("class=\"family-table\"")), !options.omitFamily);
        }
        // The search finds what the page shows and nothing that it left out.
        const DirectoryData d = markedFixture();
        // The family rows can be passed unfiltered, as the fixture has one member and they all
        // belong to it.
        const QString search = DirectoryHtmlService::_searchText(d.members.first(), d.memberFamilies, options);
        QCOMPARE(search.contains(QStringLiteral("PhoneMark")), !options.omitPhone);
        QCOMPARE(search.contains(QStringLiteral("KinMark")), !options.omitFamily);
        QVERIFY(search.startsWith(QStringLiteral("NameMark FamilyNameMark")));
    }

    void defaultPageIsTheFullDirectoryByteForByte()
    {
        // The page with nothing left out, unlocked, is the one kept beside this test: any change to
        // the default page shows here first. Regenerate it only for a change meant for every page.
        const QByteArray bytes = DirectoryHtmlService::buildPage(markedFixture(),
            HtmlPageSettings{QStringLiteral("St Mary"), DirectoryVariant::WholeOrganization, s_fixedNow, {}, {}});
        QFile golden(QFINDTESTDATA("golden/whole_default.html"));
        // A kept page that cannot be opened counts as a difference, so the new page is written out
        // in that case too.
        if (!golden.open(QIODevice::ReadOnly) || golden.readAll() != bytes) {
            // Written beside the build for a look (and, for a meant change, to replace the kept page).
            QFile actual(QStringLiteral("whole_default.actual.html"));
            if (actual.open(QIODevice::WriteOnly))
                actual.write(bytes);
            QFAIL(qPrintable(QStringLiteral("the default page differs from golden/whole_default.html; it is in ")
                + QFileInfo(actual).absoluteFilePath()));
        }
        QVERIFY(!bytes.contains("name=\"robots\""));
        PublishOptions noIndex;
        noIndex.noIndex = true;
        const QByteArray hidden = DirectoryHtmlService::buildPage(markedFixture(),
            HtmlPageSettings{QStringLiteral("St Mary"), DirectoryVariant::WholeOrganization, s_fixedNow, noIndex, {}});
        // The expected page is made from the default one by adding a single line, so the option
        // may change nothing else. The copy is needed because replace() works in place.
        QCOMPARE(hidden,
            QByteArray(bytes).replace(
                "  <title>", "  <meta name=\"robots\" content=\"noindex, nofollow\">\n  <title>"));
    }

    void lockedPageOpensOnlyWithItsPassphrase_data()
    {
        QTest::addColumn<DirectoryVariant>("variant");
        QTest::newRow("whole") << DirectoryVariant::WholeOrganization;
        QTest::newRow("regionwise") << DirectoryVariant::Regionwise;
    }

    void lockedPageOpensOnlyWithItsPassphrase()
    {
        QFETCH(DirectoryVariant, variant);
        const QString passphrase = QStringLiteral("correct horse battery");
        PublishOptions options;
        // Fields are left out and the page is locked at once: the sealed content must keep to the
        // options as well.
        options.omitDateOfBirth = true;
        options.omitAddress = true;
        HtmlPageSettings settings{QStringLiteral("St Mary"), variant, s_fixedNow, options, PageKey::derive(passphrase)};
        const QByteArray locked = DirectoryHtmlService::buildPage(markedFixture(), settings);

        // Nothing of the directory is in the file, and neither is the passphrase.
        for (const char* mark : {"NameMark", "FamilyNameMark", "PhoneMark", "EmailMark", "KinMark", "RegionMark",
                 "RelationMark", "data:image/jpeg", "card-grid\"", "correct horse"})
            QVERIFY2(!locked.contains(mark), mark);
        // The organization's name stays readable in the title, outside the sealed part.
        QVERIFY(locked.contains("<title>St Mary \u2014"));
        QVERIFY(locked.contains("<button type=\"submit\" id=\"unlockButton\">Open</button>"));

        // Opened with the passphrase, the sealed text is exactly the content of the same page unlocked.
        const LockedParts parts = lockedParts(locked);
        QCOMPARE(parts.iterations, 600000); // the page tells the browser how hard to work
        QCOMPARE(parts.salt.size(), PageKey::saltSize);
        QCOMPARE(parts.nonce.size(), PageEncryptor::nonceSize);
        const std::optional<QByteArray> opened = openLocked(parts, passphrase);
        QVERIFY(opened);
        // The lock is the only setting taken away, so any other difference between the two pages
        // is an error.
        settings.lock.reset();
        QCOMPARE(*opened, bodyContent(DirectoryHtmlService::buildPage(markedFixture(), settings)));

        // One letter differs in case. A wrong key must give no result at all instead of unreadable
        // text.
        QVERIFY(!PageEncryptor::open(
            PageKey::derive(QStringLiteral("correct horse batterY"), parts.salt), parts.nonce, parts.sealed));
        QByteArray tampered = parts.sealed;
        // Flips one bit in the middle. The right passphrase is used next, so the refusal can come
        // only from the changed byte.
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
        QVERIFY(!PageEncryptor::open(PageKey::derive(passphrase, parts.salt), parts.nonce, tampered));
    }

    void encryptedTextIsOneBase64Stream_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        // Pieces that leave one or two bytes over for the next, pieces larger than the encryptor's
        // own, and nothing at all.
        QTest::newRow("none") << QList<int>{};
        // Base64 turns three bytes into four letters. Counted by threes, these pieces leave 1, 0,
        // 1, 2, 1 and 0 bytes over, so both kinds of remainder have to wait for the next piece.
        QTest::newRow("ones and twos") << QList<int>{1, 2, 1, 1, 5, 2};
        QTest::newRow("large") << QList<int>{200000, 7, 400001};
    }

    void encryptedTextIsOneBase64Stream()
    {
        QFETCH(QList<int>, pieces);
        const PageKey key = PageKey::derive(QStringLiteral("0123456789"));
        QByteArray text;
        QByteArray plain;
        QByteArray nonce;
        {
            // Text comes out through the callback while pieces go in, which lets a page be written
            // without holding it whole.
            PageEncryptor encryptor(key, [&text](const char* data, qsizetype size) { text.append(data, size); });
            // The nonce is there before the first piece, as it has to be: the page names it in the
            // start tag, ahead of the content.
            nonce = encryptor.nonce();
            for (int size : pieces) {
                // The letter follows from the bytes so far, a, b, d, e, f and k in the second row,
                // so swapped or lost pieces change the result.
                const QByteArray piece(size, char('a' + plain.size() % 26));
                plain += piece;
                encryptor.add(piece.constData(), piece.size());
            }
            // The text is complete only after this call; bytes still left over and the tag must
            // have come out before it is decoded.
            encryptor.finish();
        }
        QCOMPARE(text.size() % 4, 0);
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        // Strict decoding fails on padding in the middle, which the joined output of separately
        // encoded pieces would contain.
        QVERIFY(decoded);
        // The sealed bytes are as long as the plain ones plus the tag, so the row without pieces
        // leaves the tag alone.
        QCOMPARE(decoded.decoded.size(), plain.size() + PageEncryptor::tagSize);
        QCOMPARE(PageEncryptor::open(key, nonce, decoded.decoded), std::optional<QByteArray>(plain));
    }

    void shortPassphraseIsRefused_data()
    {
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nine") << "123456789" << false;
        QTest::newRow("ten") << "1234567890" << true;
        // Ten characters, though twenty bytes in UTF-8: the length is not counted in bytes.
        QTest::newRow("ten accented letters")
            << QStringLiteral("\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9") << true;
        // Nine emoji are eighteen UTF-16 units but nine characters.
        QTest::newRow("nine emoji") << QString(QStringLiteral("\U0001F600")).repeated(9) << false;
        QTest::newRow("empty") << QString() << false;
    }

    void shortPassphraseIsRefused()
    {
        QFETCH(QString, passphrase);
        QFETCH(bool, accepted);
        // An empty problem text means that the passphrase is accepted.
        QCOMPARE(PageKey::passphraseProblem(passphrase).isEmpty(), accepted);
        if (accepted)
            return;
        QCOMPARE(PageKey::passphraseProblem(passphrase),
            QStringLiteral("The passphrase must be at least 10 characters long."));
        // Refused before anything is read or asked.
        FakeFileDialogs dialogs;
        QVERIFY_THROWS_EXCEPTION(KinfolioError,
            Kinfolio::waitFor(DirectoryHtmlService::generateWholeOrganization(
                databaseWith(QStringLiteral("Ann")), QStringLiteral("Org"), dialogs, {}, passphrase)));
        // The fake records each question, so an empty list proves that the user was not asked for
        // a file first.
        QVERIFY(dialogs.requests.isEmpty());
    }

    void savedLockedPageHoldsTheDatabasePage()
    {
        DirectoryClock::setOverride([] { return s_fixedNow; });
        QTemporaryDir dir;
        FakeFileDialogs dialogs;
        // The answer has no suffix; the page is expected under "locked.html".
        dialogs.answers = {dir.filePath(QStringLiteral("locked"))};
        auto db = databaseWith(QStringLiteral("Ann"));
        PublishOptions options;
        options.omitEmail = true;
        const QString passphrase = QStringLiteral("a long enough phrase");
        const auto path = Kinfolio::waitFor(
            DirectoryHtmlService::generateRegionwise(db, QStringLiteral("Org"), dialogs, options, passphrase));
        QCOMPARE(path, std::optional<QString>(dir.filePath(QStringLiteral("locked.html"))));
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The parts are read from the saved file, so the way to disk is tested along with the
        // locking.
        const LockedParts parts = lockedParts(file.readAll());
        // The photos are sealed as their bytes, not as text.
        const auto photos
            = PageEncryptor::open(PageKey::derive(passphrase, parts.salt), parts.photoNonce, parts.sealedPhotos);
        QVERIFY(photos);
        // One member has a photo, so the opened bytes are that JPEG and nothing else.
        QCOMPARE(*photos, QByteArray::fromBase64(storedPhoto().toLatin1()));
        const auto opened = openLocked(parts, passphrase);
        QVERIFY(opened);
        // The photos read from the database card by card give the same page as the rows in memory.
        const QByteArray expected = DirectoryHtmlService::buildPage(DirectoryRules::load(*db).result(),
            HtmlPageSettings{QStringLiteral("Org"), DirectoryVariant::Regionwise, s_fixedNow, options, {}});
        QCOMPARE(*opened, bodyContent(expected));
        // Guards against both pages agreeing because both lost the photo.
        QVERIFY(opened->contains("data:image/jpeg;base64," + storedPhoto().toLatin1()));
    }

    void stylesheetAndScriptAreInline()
    {
        const QString html = page(regionFixture(), DirectoryVariant::Regionwise);
        // A selection of exact lines, the script's own comment among them, shows that both
        // resources arrive in the page as they are written.
        for (const char* needle : {"--teal: #00796B;", "--teal-light: #E0F2F1;", "--teal-dark: #004D40;",
                 "--grey: #616161;", "--grey-light: #F5F5F5;", "--border: #CFD8DC;", "--text: #1A1A2E;",
                 "grid-template-columns: repeat(auto-fill, minmax(min(340px, 100%), 1fr))", "@media print",
                 "@media (max-width: 480px)", ".hidden { display: none !important; }", "function filterCards(query) {",
                 "  // Hide region sections that have no visible cards\n"})
            QVERIFY2(html.contains(QString::fromUtf8(needle)), needle);
        // The saved page must not fetch anything: no source on the web and no linked stylesheet.
        QVERIFY(!html.contains(QStringLiteral("src=\"http")));
        QVERIFY(!html.contains(QStringLiteral("<link")));
    }

    void savingAsksOnceAndAppendsTheSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "dir"
                                      << "dir.html";
        QTest::newRow("already .html") << "dir.html"
                                       << "dir.html";
        // Only a lower-case ".html" counts as the suffix; with any other ending it is added, and
        // what the user typed stays in front of it.
        QTest::newRow("upper case") << "dir.HTML"
                                    << "dir.HTML.html";
        QTest::newRow("short form") << "dir.htm"
                                    << "dir.htm.html";
    }

    void savingAsksOnceAndAppendsTheSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        DirectoryClock::setOverride([] { return s_fixedNow; });
        QTemporaryDir dir;
        FakeFileDialogs dialogs;
        dialogs.answers = {dir.filePath(chosen)};
        auto db = databaseWith(QStringLiteral("Ann"));

        const std::optional<QString> path = Kinfolio::waitFor(
            DirectoryHtmlService::generateWholeOrganization(db, QStringLiteral("St Mary Parish"), dialogs));
        QCOMPARE(path, std::optional<QString>(dir.filePath(written)));
        // The list of files also shows that no temporary file and no file under the name without
        // suffix is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Built from the same database, so the saved file must match the page made in memory byte
        // for byte.
        const QByteArray expected = DirectoryHtmlService::buildPage(DirectoryRules::load(*db).result(),
            QStringLiteral("St Mary Parish"), DirectoryVariant::WholeOrganization, s_fixedNow);
        QCOMPARE(file.readAll(), expected);

        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.first().title, QStringLiteral("Save Directory as HTML"));
        // Blanks of the organization's name become underscores, and the date is the fixed clock's,
        // without separators.
        QCOMPARE(dialogs.requests.first().proposedName, QStringLiteral("St_Mary_Parish_Directory_20260305.html"));
        QCOMPARE(dialogs.requests.first().extensions, QStringList{"html"});
    }

    void regionwiseProposesItsOwnName()
    {
        DirectoryClock::setOverride([] { return s_fixedNow; });
        QTemporaryDir dir;
        FakeFileDialogs dialogs;
        dialogs.answers = {dir.filePath(QStringLiteral("r"))};
        const auto path = Kinfolio::waitFor(DirectoryHtmlService::generateRegionwise(
            databaseWith(QStringLiteral("Ann")), QStringLiteral("My Organization"), dialogs));
        QCOMPARE(
            dialogs.requests.first().proposedName, QStringLiteral("My_Organization_RegionwiseDirectory_20260305.html"));
        QFile file(dir.filePath(QStringLiteral("r.html")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<div class=\"region-sep\">North</div>"));
        // The returned path is the one written to, with the suffix added, and not the bare answer
        // of the dialog.
        QCOMPARE(path, std::optional<QString>(file.fileName()));
    }

    void cancellingWritesNothing()
    {
        QTemporaryDir dir;
        FakeFileDialogs dialogs; // no answer: cancelled
        const auto path = Kinfolio::waitFor(DirectoryHtmlService::generateWholeOrganization(
            databaseWith(QStringLiteral("Ann")), QStringLiteral("Org"), dialogs));
        QVERIFY(!path);
        // A cancelled dialog is an answer: it is not shown a second time, and the result is empty
        // instead of an exception.
        QCOMPARE(dialogs.requests.size(), 1);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void failedWriteKeepsTheOldFileAndReportsWhy()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("directory.html"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old directory");
        }
        // A page far larger than the file-size limit: the write fails halfway.
        auto db = databaseWith(QString(200 * 1024, u'x'));
        FakeFileDialogs dialogs;
        dialogs.answers = {target};
        // Stays empty if nothing is thrown, so the check on its beginning fails for a save that
        // wrongly succeeds too.
        QString message;
        {
            FileSizeLimit limit(64 * 1024);
            try {
                Kinfolio::waitFor(DirectoryHtmlService::generateWholeOrganization(db, QStringLiteral("Org"), dialogs));
            } catch (const KinfolioError& e) {
                message = e.message();
            }
        }
        QVERIFY2(message.startsWith(QStringLiteral("Could not save ") + target), qPrintable(message));
        // Hidden files are listed as well, so a half-written temporary file with a leading dot
        // would be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"directory.html"});
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old directory"));
    }

    void unwritablePlaceReachesTheCallerWithItsReason()
    {
        QTemporaryDir dir;
        FakeFileDialogs dialogs;
        // The folders in between do not exist, and saving must report that instead of passing over
        // it.
        dialogs.answers = {dir.filePath(QStringLiteral("missing/folder/dir"))};
        QVERIFY_THROWS_EXCEPTION(KinfolioError,
            Kinfolio::waitFor(DirectoryHtmlService::generateRegionwise(
                databaseWith(QStringLiteral("Ann")), QStringLiteral("Org"), dialogs)));
    }

    void databaseFailureReachesTheCaller()
    {
        auto db = AppDatabase::inMemory();
        // Closing the database first makes the loading fail. No dialog is expected, so the data
        // has to be read before the user is asked for a place.
        db->close();
        FakeFileDialogs dialogs;
        // The macro accepts this one type and those derived from it, so the error must keep its
        // type on its way through the asynchronous call.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
            Kinfolio::waitFor(DirectoryHtmlService::generateWholeOrganization(db, QStringLiteral("Org"), dialogs)));
        QVERIFY(dialogs.requests.isEmpty());
    }
};

// A core application is enough, as the file dialogs are fakes and no window is opened.
QTEST_GUILESS_MAIN(TestDirectoryHtml)
#include "tst_directory_html.moc"
