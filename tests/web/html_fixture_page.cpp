// Writes the regionwise page of a small, fully known organisation for the browser test: two regions,
// one empty region, and Unassigned members whose names are made of markup.
#include "services/directory/directory_html_service.h"
#include "utils/atomic_write.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

Member member(qint64 id, qint64 code, const QString& name, OptionalText region)
{
    Member m;
    m.id = id;
    m.memberCode = code;
    m.memberName = name;
    m.regionCode = std::move(region);
    return m;
}

MemberFamily familyRow(qint64 memberId, qint64 code, const QString& name, OptionalText phone = std::nullopt)
{
    MemberFamily f;
    f.memberId = memberId;
    f.familyMemberCode = code;
    f.familyMemberName = name;
    f.phoneNumber = std::move(phone);
    return f;
}

DirectoryData fixture()
{
    DirectoryData d;
    d.regions = {{1, QStringLiteral("North"), QStringLiteral("N")}, {2, QStringLiteral("South"), QStringLiteral("S")},
        {3, QStringLiteral("Nobody Lives Here"), QStringLiteral("X")}};
    d.relationships = {{1, QStringLiteral("SO"), QStringLiteral("Son")}};

    Member anna = member(1, 10, QStringLiteral("Anna Berg"), QStringLiteral("N"));
    anna.memberFamilyName = QStringLiteral("Bergstrom");
    anna.phoneNumber = QStringLiteral("555-1111");
    anna.address = QStringLiteral("12 Harbour Road");
    anna.email = QStringLiteral("anna@mailbox.test");
    Member carl = member(2, 20, QStringLiteral("Carl Dahl"), QStringLiteral("S"));
    carl.memberFamilyName = QStringLiteral("Dahlhaus");
    carl.phoneNumber = QStringLiteral("555-2222");
    Member img = member(3, 30, QStringLiteral("<img src=x onerror=\"window.__pwned='img'\">"), std::nullopt);
    Member script
        = member(4, 40, QStringLiteral("\"><script>window.__pwned='script'</script>"), QStringLiteral("GONE"));
    script.memberFamilyName = QStringLiteral("Fish & <Chips>");
    // A photo text that is not an image and tries to leave its attribute.
    Member photo = member(5, 50, QStringLiteral("Olga Photo"), QStringLiteral("S"));
    photo.familyPhotoBase64 = QStringLiteral("x\" onerror=\"window.__pwned='photo'");
    d.members = {anna, carl, img, script, photo};
    d.memberFamilies = {familyRow(1, 1001, QStringLiteral("Tomas Berg"), QStringLiteral("555-9999")),
        familyRow(2, 2001, QStringLiteral("Greta Dahl"))};
    return d;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: html_fixture_page OUT.html\n");
        return 2;
    }
    const QByteArray page = DirectoryHtmlService::buildPage(fixture(), QStringLiteral("Harbour <Club> & \"Friends\""),
        DirectoryVariant::Regionwise, QDateTime::currentDateTime());
    AtomicWrite::write(QString::fromLocal8Bit(argv[1]), page);
    return 0;
}
