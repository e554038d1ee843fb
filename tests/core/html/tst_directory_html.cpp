#include "database/app_database.h"
#include "fakes/fake_platform.h"
#include "services/directory/directory_html_service.h"
#include "utils/kinfolio_error.h"
#include "utils/wait_for.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

const QDateTime s_fixedNow(QDate(2026, 3, 5), QTime(9, 30));

Member member(qint64 id, qint64 code, const QString& name, OptionalText regionCode = std::nullopt)
{
    Member m;
    m.id = id;
    m.memberCode = code;
    m.memberName = name;
    m.regionCode = std::move(regionCode);
    return m;
}

MemberFamily familyRow(qint64 memberId, qint64 code, const QString& name, OptionalText relation = std::nullopt,
    OptionalText dob = std::nullopt, OptionalText phone = std::nullopt)
{
    MemberFamily f;
    f.memberId = memberId;
    f.familyMemberCode = code;
    f.familyMemberName = name;
    f.relationCode = std::move(relation);
    f.dateOfBirth = std::move(dob);
    f.phoneNumber = std::move(phone);
    return f;
}

// Three regions (one without members), members in a region, with an unknown code and without one,
// and a family whose rows arrive out of order.
DirectoryData regionFixture()
{
    DirectoryData d;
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
    dan.memberFamilyName = QString();
    d.members = {carol, alice, bob, dan};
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
    const QString start = QStringLiteral("<div class=\"card\" id=\"m%1\"").arg(code);
    const qsizetype from = html.indexOf(start);
    if (from < 0)
        return {};
    qsizetype to = html.size();
    for (const QString& next : {QStringLiteral("<div class=\"card\" "), QStringLiteral("</div></div><footer>"),
             QStringLiteral("</div></div><div class=\"region-sep\">")}) {
        const qsizetype at = html.indexOf(next, from + start.size());
        if (at >= 0)
            to = std::min(to, at);
    }
    return html.mid(from, to - from);
}

QStringList allMatches(const QString& html, const QString& pattern)
{
    QStringList found;
    auto it = QRegularExpression(pattern).globalMatch(html);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

struct FileSizeLimit
{
    // Writes beyond `bytes` fail with EFBIG, even for root, which permission tricks cannot achieve.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    rlimit m_saved{};
};

std::shared_ptr<AppDatabase> databaseWith(const QString& memberName)
{
    auto db = AppDatabase::inMemory();
    db->insert(RegionsCompanion::insert(QStringLiteral("North"), QStringLiteral("N"))).waitForFinished();
    auto row = MembersCompanion::insert(12, memberName);
    row.regionCode = OptionalText(QStringLiteral("N"));
    db->insert(row).waitForFinished();
    return db;
}

} // namespace

class TestDirectoryHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { DirectoryClock::setOverride({}); }

    void wholeOrganizationPageHasOneSectionInDirectoryOrder()
    {
        const QByteArray bytes = DirectoryHtmlService::buildPage(
            regionFixture(), QStringLiteral("St Mary"), DirectoryVariant::WholeOrganization, s_fixedNow);
        QVERIFY(bytes.startsWith("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"UTF-8\">\n"));
        QVERIFY(bytes.endsWith("</script>\n</body></html>"));
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString html = decoder(bytes);
        QVERIFY(!decoder.hasError());

        QVERIFY(html.contains(QStringLiteral("<title>St Mary \u2014 Kinfolio</title>")));
        QVERIFY(html.contains(QStringLiteral("<header>\n  <h1>St Mary</h1>\n  <span>Kinfolio</span>\n</header>\n")));
        QVERIFY(html.contains(QStringLiteral(
            "<input type=\"text\" id=\"searchInput\" placeholder=\"Search by name, family name or phone\u2026\" "
            "oninput=\"filterCards(this.value)\">")));
        QCOMPARE(html.count(QStringLiteral("class=\"region-section\"")), 1);
        QVERIFY(html.contains(QStringLiteral("<div class=\"region-title\">Member Directory</div>")));
        QVERIFY(!html.contains(QStringLiteral("region-sep\"")));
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
            "<tbody><tr><td>1</td><td><a href=\"#m10\">Alice</a></td><td></td><td></td><td>Alpha</td></tr>"
            "<tr><td>2</td><td><a href=\"#m20\">bob</a></td><td></td><td></td><td></td></tr>"
            "<tr><td>3</td><td><a href=\"#m30\">carol</a></td><td>Oakwood</td><td>555-0101</td><td>beta</td></tr>"
            "<tr><td>4</td><td><a href=\"#m7\">Dan</a></td><td></td><td></td><td></td></tr></tbody>")));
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
        QCOMPARE(allMatches(html, QStringLiteral("<h2>([^<]*)</h2>")),
            (QStringList{"All Members (Alphabetical)", "Alpha \u2014 Members", "beta \u2014 Members",
                "Unassigned \u2014 Members"}));
        QCOMPARE(allMatches(html, QStringLiteral("<div class=\"region-title\">([^<]*)</div>")),
            (QStringList{"Alpha", "beta", "Unassigned"}));
        QCOMPARE(allMatches(html, QStringLiteral("<div class=\"card\" id=\"m(\\d+)\"")),
            (QStringList{"10", "30", "20", "7"}));
        // Each group's own table restarts at 1 and links to the same single card as the overall table.
        QVERIFY(html.contains(QStringLiteral(
            "<h2>Unassigned \u2014 Members</h2><table><thead><tr><th>#</th><th>Name</th><th>Family Name</th>"
            "<th>Phone</th><th>Region</th></tr></thead><tbody><tr><td>1</td><td><a href=\"#m20\">bob</a></td>")));
        QCOMPARE(html.count(QStringLiteral("href=\"#m20\"")), 2);
        // Separator, then the group's table, then its section.
        const qsizetype sep = html.indexOf(QStringLiteral("<div class=\"region-sep\">beta</div>"));
        QVERIFY(sep < html.indexOf(QStringLiteral("<h2>beta \u2014 Members</h2>")));
        QVERIFY(html.indexOf(QStringLiteral("<h2>beta \u2014 Members</h2>"))
            < html.indexOf(QStringLiteral("<div class=\"region-title\">beta</div>")));
    }

    void regionwiseWithoutRegionsListsEveryoneUnassigned()
    {
        DirectoryData d = regionFixture();
        d.regions.clear();
        const QString html = page(d, DirectoryVariant::Regionwise);
        QCOMPARE(
            allMatches(html, QStringLiteral("<div class=\"region-sep\">([^<]*)</div>")), QStringList{"Unassigned"});
        QCOMPARE(html.count(QStringLiteral("<div class=\"card\" ")), 4);
    }

    void cardShowsDetailsAndFamilyInOrder()
    {
        const QString card = cardOf(page(regionFixture(), DirectoryVariant::WholeOrganization), 30);
        QVERIFY(card.startsWith(QStringLiteral(
            "<div class=\"card\" id=\"m30\" data-search=\"carol oakwood 555-0101 hanna ivo zed\">"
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
            "<tr><td>1</td><td>Hanna</td><td>Head</td><td>05-Mar</td><td>555-0199</td></tr>"
            "<tr><td>2</td><td>Ivo</td><td>\u2014</td><td>\u2014</td><td></td></tr>"
            "<tr><td>3</td><td>Zed</td><td>XYZ</td><td>\u2014</td><td></td></tr></tbody></table></div>")));
        QVERIFY(!page(regionFixture(), DirectoryVariant::Regionwise).contains(QStringLiteral("Orphan")));
    }

    void cardWithoutExtrasShowsCodeAloneAndNoTable()
    {
        const QString card = cardOf(page(regionFixture(), DirectoryVariant::WholeOrganization), 7);
        QCOMPARE(card,
            QStringLiteral("<div class=\"card\" id=\"m7\" data-search=\"dan  \"><div class=\"card-upper\">"
                           "<div class=\"no-photo\">No Photo</div><div class=\"card-info\">"
                           "<div class=\"card-name\">Dan</div><div class=\"card-family\">(7)</div>"
                           "</div></div></div>"));
    }

    void searchTextLeavesOutAddressEmailAndFamilyPhones()
    {
        const DirectoryData d = regionFixture();
        const QString text = DirectoryHtmlService::_searchText(
            d.members.first(), DirectoryRules::familyOf(d.members.first(), d.memberFamilies));
        QCOMPARE(text, QStringLiteral("carol oakwood 555-0101 hanna ivo zed"));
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

        for (DirectoryVariant variant : {DirectoryVariant::WholeOrganization, DirectoryVariant::Regionwise}) {
            const QString html = page(d, variant, value("orgName"));
            QVERIFY2(html.contains(escaped), qPrintable(field));
            QVERIFY(!html.contains(QStringLiteral("<b>")));
            QVERIFY(!html.contains(QStringLiteral("\"q\"")));
            QVERIFY(!html.contains(QStringLiteral("A&B")));
        }
        // The search text is lower-cased first and escaped inside its attribute.
        const QString html = page(d, DirectoryVariant::WholeOrganization, value("orgName"));
        if (QStringList{"memberName", "familyName", "phone", "familyMemberName"}.contains(field))
            QVERIFY(html.contains(QStringLiteral("a&amp;b &lt;b&gt;&quot;q&quot; it's")));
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
        QTest::newRow("markup only") << QStringLiteral("<>&\"") << QStringLiteral("&lt;&gt;&amp;&quot;");
    }

    void unusualTextIsEscapedAndKept()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        DirectoryData d;
        d.members = {member(1, 1, name)};
        const QString html = page(d, DirectoryVariant::WholeOrganization);
        QVERIFY(html.contains(QStringLiteral("<div class=\"card-name\">") + expected + QStringLiteral("</div>")));
        QVERIFY(html.contains(QStringLiteral("\">") + expected + QStringLiteral("</a>")));
    }

    void escapeHandlesAmpersandFirst_data()
    {
        QTest::addColumn<OptionalText>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << OptionalText() << QString();
        QTest::newRow("empty") << OptionalText(QString()) << QString();
        QTest::newRow("entity stays text") << OptionalText(QStringLiteral("&lt;")) << QStringLiteral("&amp;lt;");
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

    void photoTextCannotLeaveItsAttribute()
    {
        DirectoryData d;
        Member withPhoto = member(1, 1, QStringLiteral("A"));
        withPhoto.familyPhotoBase64 = QStringLiteral("/9j/4AAQ+x==");
        Member hostile = member(2, 2, QStringLiteral("B"));
        hostile.familyPhotoBase64 = QStringLiteral("x\" onerror=\"alert(1)\"><script>alert(2)</script>");
        Member emptyPhoto = member(3, 3, QStringLiteral("C"));
        emptyPhoto.familyPhotoBase64 = QString();
        d.members = {withPhoto, hostile, emptyPhoto};
        const QString html = page(d, DirectoryVariant::WholeOrganization);

        QVERIFY(cardOf(html, 1).contains(QStringLiteral(
            "<img class=\"card-photo\" src=\"data:image/jpeg;base64,/9j/4AAQ+x==\" alt=\"Family Photo\">")));
        // Not a valid image, still embedded, but as one attribute value.
        QVERIFY(cardOf(html, 2).contains(QStringLiteral(
            "<img class=\"card-photo\" src=\"data:image/jpeg;base64,x&quot; onerror=&quot;alert(1)&quot;&gt;"
            "&lt;script&gt;alert(2)&lt;/script&gt;\" alt=\"Family Photo\">")));
        QCOMPARE(html.count(QStringLiteral("<script>")), 1);
        QVERIFY(cardOf(html, 3).contains(QStringLiteral("<div class=\"no-photo\">No Photo</div>")));
    }

    void stylesheetAndScriptAreInline()
    {
        const QString html = page(regionFixture(), DirectoryVariant::Regionwise);
        for (const char* needle : {"--teal: #00796B;", "--teal-light: #E0F2F1;", "--teal-dark: #004D40;",
                 "--grey: #757575;", "--grey-light: #F5F5F5;", "--border: #CFD8DC;", "--text: #1A1A2E;",
                 "grid-template-columns: repeat(auto-fill, minmax(340px, 1fr))", "@media print",
                 "@media (max-width: 480px)", ".hidden { display: none !important; }", "function filterCards(query) {",
                 "  // Hide region sections that have no visible cards\n"})
            QVERIFY2(html.contains(QString::fromUtf8(needle)), needle);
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
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray expected = DirectoryHtmlService::buildPage(DirectoryRules::load(*db).result(),
            QStringLiteral("St Mary Parish"), DirectoryVariant::WholeOrganization, s_fixedNow);
        QCOMPARE(file.readAll(), expected);

        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.first().title, QStringLiteral("Save Directory as HTML"));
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
        QCOMPARE(path, std::optional<QString>(file.fileName()));
    }

    void cancellingWritesNothing()
    {
        QTemporaryDir dir;
        FakeFileDialogs dialogs; // no answer: cancelled
        const auto path = Kinfolio::waitFor(DirectoryHtmlService::generateWholeOrganization(
            databaseWith(QStringLiteral("Ann")), QStringLiteral("Org"), dialogs));
        QVERIFY(!path);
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
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"directory.html"});
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old directory"));
    }

    void unwritablePlaceReachesTheCallerWithItsReason()
    {
        QTemporaryDir dir;
        FakeFileDialogs dialogs;
        dialogs.answers = {dir.filePath(QStringLiteral("missing/folder/dir"))};
        QVERIFY_THROWS_EXCEPTION(KinfolioError,
            Kinfolio::waitFor(DirectoryHtmlService::generateRegionwise(
                databaseWith(QStringLiteral("Ann")), QStringLiteral("Org"), dialogs)));
    }

    void databaseFailureReachesTheCaller()
    {
        auto db = AppDatabase::inMemory();
        db->close();
        FakeFileDialogs dialogs;
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
            Kinfolio::waitFor(DirectoryHtmlService::generateWholeOrganization(db, QStringLiteral("Org"), dialogs)));
        QVERIFY(dialogs.requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDirectoryHtml)
#include "tst_directory_html.moc"
