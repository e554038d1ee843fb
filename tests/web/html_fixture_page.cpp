// Writes pages of a small, fully known organisation for the browser test: two regions with members,
// one empty region, a region of names in other scripts (accents, a dotted capital I, Greek capitals,
// Hebrew, letters such as ß, Ł and Ø) with a forty-person family and an address over three lines, a
// name longer than a narrow card, and Unassigned members whose names are made of markup.
//
//   html_fixture_page OUT.html                      the regionwise page
//   html_fixture_page OUT.html LOCKED.html PASSFILE  and the same page locked with the passphrase in
//                                                   PASSFILE, without dates of birth and addresses
#include "fakes/test_records.h"
#include "services/directory/directory_html_service.h"
#include "utils/atomic_write.h"
#include "utils/jpeg_encoder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using TestRecords::member;

namespace {

/// A person born on 5 March 1990, as every person of the fixture is.
MemberFamily familyRow(qint64 memberId, qint64 code, const QString& name, OptionalText phone = std::nullopt)
{
    return TestRecords::familyRow(memberId, code, name, std::nullopt, QStringLiteral("1990-03-05"), std::move(phone));
}

QString tinyJpeg()
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(QColor(0x00, 0x79, 0x6B));
    return QString::fromLatin1(JpegEncoder::encode(image, 80).value().toBase64());
}

DirectoryData fixture()
{
    DirectoryData d;
    d.regions = {{1, QStringLiteral("North"), QStringLiteral("N")}, {2, QStringLiteral("South"), QStringLiteral("S")},
        {3, QStringLiteral("Nobody Lives Here"), QStringLiteral("X")},
        {4, QStringLiteral("East"), QStringLiteral("E")}};
    d.relationships = {{1, QStringLiteral("SO"), QStringLiteral("Son")}};

    Member anna = member(1, 10, QStringLiteral("Anna Berg"), QStringLiteral("N"));
    anna.memberFamilyName = QStringLiteral("Bergstrom");
    anna.phoneNumber = QStringLiteral("555-1111");
    anna.address = QStringLiteral("12 Harbour Road");
    anna.email = QStringLiteral("anna@mailbox.test");
    anna.familyPhotoBase64 = tinyJpeg();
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
    // A run of digits far too long for any column.
    photo.phoneNumber = QString(60, u'7');

    Member elodie = member(6, 60, QStringLiteral("\u00C9lodie Martin"), QStringLiteral("E"));
    elodie.memberFamilyName = QStringLiteral("Martin");
    elodie.address = QStringLiteral("4 Rue Haute\nAppartement 2\n69001 Lyon");
    elodie.phoneNumber = QStringLiteral("+33 4 78 00 00 00");
    Member ismail = member(7, 70, QStringLiteral("\u0130smail Y\u0131lmaz"), QStringLiteral("E"));
    Member odysseas
        = member(8, 80, QStringLiteral("\u039F\u0394\u03A5\u03A3\u03A3\u0395\u0391\u03A3"), QStringLiteral("E"));
    Member sarah = member(9, 90, QStringLiteral("\u05E9\u05E8\u05D4 \u05DB\u05D4\u05DF"), QStringLiteral("E"));
    sarah.memberFamilyName = QStringLiteral("\u05DB\u05D4\u05DF");
    d.members = {anna, carl, img, script, photo, elodie, ismail, odysseas, sarah};
    d.memberFamilies = {familyRow(1, 1001, QStringLiteral("Tomas Berg"), QStringLiteral("555-9999")),
        // Two numbers in one field, wider together than a phone-sized column.
        familyRow(2, 2001, QStringLiteral("Greta Dahl"), QStringLiteral("+91 98470 12345 / 0484 2345678")),
        // A compound word longer than a phone-sized card is wide.
        familyRow(1, 1002, QStringLiteral("Donaudampfschifffahrtsgesellschaftskapit\u00E4n Berg")),
        // Letters that decomposition leaves whole.
        familyRow(7, 7001, QStringLiteral("\u0141ukasz \u00D8stergaard")),
        familyRow(7, 7002, QStringLiteral("\u0110or\u0111e Stra\u00DFe")),
        familyRow(7, 7003, QStringLiteral("\u00C6r\u00F8 \u0152dipus"))};
    for (int i = 1; i <= 40; ++i)
        d.memberFamilies.append(familyRow(6, 6000 + i, QStringLiteral("Child %1 Martin").arg(i)));
    return d;
}

void write(const QString& path, const HtmlPageSettings& settings)
{
    AtomicWrite::write(
        path, [&](QIODevice& out) { DirectoryHtmlService::writePage(out, fixture(), nullptr, settings); });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: html_fixture_page OUT.html [LOCKED.html PASSFILE]\n");
        return 2;
    }
    HtmlPageSettings settings{QStringLiteral("Harbour <Club> & \"Friends\""), DirectoryVariant::Regionwise,
        QDateTime::currentDateTime(), {}, std::nullopt};
    write(QString::fromLocal8Bit(argv[1]), settings);
    if (argc == 4) {
        QFile passFile(QString::fromLocal8Bit(argv[3]));
        if (!passFile.open(QIODevice::ReadOnly))
            return 1;
        settings.options.omitDateOfBirth = true;
        settings.options.omitAddress = true;
        settings.lock = PageKey::derive(QString::fromUtf8(passFile.readLine().trimmed()));
        write(QString::fromLocal8Bit(argv[2]), settings);
    }
    return 0;
}
