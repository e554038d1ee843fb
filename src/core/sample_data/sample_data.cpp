/*
 * Fills the database with a fixed demonstration directory, built from constant tables and
 * arithmetic on the member number k, with no random source. Lookup rows go in first, then the 20
 * members, then the persons of each family, who need the ids the database gave their members.
 * Small helpers turn k into a phone number, a region, a date of birth and a list of relation
 * codes. The name arrays share one index, so the names of a family come from the same position in
 * each.
 */
#include "sample_data/sample_data.h"

#include "database/db_session.h"
#include "utils/kinfolio_error.h"

#include <QDate>
#include <QHash>

#include <array>

namespace {

// A row of a lookup table as plain string literals, which lets the tables below be constexpr. Both
// parts are converted with fromLatin1, so they must stay within that character set.
struct Pair
{
    const char* code;
    const char* text;
};

// familyRelations() draws only HD, WI, SO, DA and GS from this table; a new code used there needs
// a row here as well, or its persons carry a code with no text.
constexpr std::array<Pair, 10> kRelationships = {{
    {"HD", "Head of Family"},
    {"WI", "Wife"},
    {"SO", "Son"},
    {"DA", "Daughter"},
    {"DIL", "Daughter in Law"},
    {"SIL", "Son in Law"},
    {"GS", "Grandson"},
    {"GD", "Granddaughter"},
    {"FA", "Father"},
    {"MO", "Mother"},
}};

constexpr std::array<Pair, 5> kRegions = {{
    {"N", "North"},
    {"S", "South"},
    {"E", "East"},
    {"W", "West"},
    {"C", "Central"},
}};

// Member k uses index k - 1. All invented.
constexpr std::array<const char*, 20> kHeadFirstNames = {
    "Aldric",
    "Bertram",
    "Cedric",
    "Dorian",
    "Elmer",
    "Fabian",
    "Gideon",
    "Hollis",
    "Ignatius",
    "Jasper",
    "Kellan",
    "Lysander",
    "Merrick",
    "Nestor",
    "Orson",
    "Percival",
    "Quentin",
    "Roderick",
    "Silas",
    "Thaddeus",
};
// Joined to the first name at the same index, so k = 1 is Aldric Fenwold. Wives and children take
// the head's first name as their second name, not an entry from here.
constexpr std::array<const char*, 20> kHeadSecondNames = {
    "Fenwold",
    "Ashcombe",
    "Brambleton",
    "Quillfeather",
    "Marrowby",
    "Thistlewood",
    "Oakhurst",
    "Pennyworth",
    "Larkspur",
    "Wrenfield",
    "Hazeldine",
    "Copperley",
    "Stonebridge",
    "Willowmere",
    "Ravensby",
    "Elmsworth",
    "Foxleigh",
    "Dunmore",
    "Greyholm",
    "Brookvale",
};
constexpr std::array<const char*, 20> kHouseNames = {
    "Rosehaven",
    "Maplecourt",
    "Ivy Cottage",
    "Sunnybrae",
    "Fernlea",
    "Hillcrest",
    "Brookside",
    "Cedarview",
    "Meadowbank",
    "Lilyfield",
    "Orchard House",
    "Pinegrove",
    "Riverbend",
    "Stillwater",
    "Thornbury",
    "Elmstead",
    "Woodlands",
    "Larchmont",
    "Bayview",
    "Greenacre",
};
constexpr std::array<const char*, 20> kWifeNames = {
    "Miriam",
    "Beatrix",
    "Clementine",
    "Delphine",
    "Eloise",
    "Florence",
    "Genevieve",
    "Harriet",
    "Imogen",
    "Juliet",
    "Katrina",
    "Lavinia",
    "Marigold",
    "Noelle",
    "Ophelia",
    "Primrose",
    "Rosalind",
    "Seraphina",
    "Theodora",
    "Verity",
};
constexpr std::array<const char*, 20> kFirstSonNames = {
    "Alden",
    "Barnaby",
    "Caspian",
    "Desmond",
    "Emory",
    "Fletcher",
    "Griffin",
    "Hugo",
    "Isidore",
    "Jonah",
    "Kit",
    "Leopold",
    "Magnus",
    "Nico",
    "Oswin",
    "Piers",
    "Rufus",
    "Soren",
    "Tobias",
    "Ulric",
};
constexpr std::array<const char*, 20> kDaughterNames = {
    "Adela",
    "Bryony",
    "Cordelia",
    "Dulcie",
    "Esme",
    "Fern",
    "Greta",
    "Hazel",
    "Iris",
    "Juniper",
    "Kestrel",
    "Linnea",
    "Maren",
    "Nell",
    "Odette",
    "Posy",
    "Romilly",
    "Saffron",
    "Tamsin",
    "Wren",
};
// Read only for the seven families whose relation list ends in a second SO.
constexpr std::array<const char*, 20> kSecondSonNames = {
    "Ansel",
    "Bram",
    "Cyrus",
    "Dashiell",
    "Evander",
    "Felix",
    "Gareth",
    "Horatio",
    "Ivo",
    "Jarvis",
    "Kasimir",
    "Lorcan",
    "Milo",
    "Nathaniel",
    "Otis",
    "Pascal",
    "Reuben",
    "Sebastian",
    "Tristan",
    "Virgil",
};

constexpr const char* kPhonePrefix = "5550100";
constexpr const char* kDomain = "example.org";
constexpr const char* kTown = "Lakeview";

// Pads the running number to three digits, so 7 ends in 007. seed() gives 1 to 20 to the heads,
// odd numbers from 21 to 59 to the wives and even numbers from 22 to 60 to the first sons, so a
// number is shared only by a head's member row and family row.
QString phone(int running)
{
    return QString::fromLatin1(kPhonePrefix) + QStringLiteral("%1").arg(running, 3, 10, QLatin1Char('0'));
}

// Deals the regions out in turn: k = 1 gives C, k = 4 gives E and k = 6 is back at C, so each
// region gets four of the 20 members. k must be at least 1, or the index turns negative.
QString regionCodeOf(int k)
{
    static const char* cycle[] = {"C", "N", "S", "E", "W"};
    return QString::fromLatin1(cycle[(k - 1) % 5]);
}

QString regionNameOf(const QString& code)
{
    for (const Pair& r : kRegions)
        if (code == QLatin1String(r.code))
            return QString::fromLatin1(r.text);
    // A code missing from kRegions stands in for its own name, so the address still shows
    // something.
    return code;
}

// Spreads dates over the year without chance; salt keeps the persons of one family apart. The day
// stays within 1 to 28, so the date is valid in any month. For the head of k = 1 (year 1962, salt
// 1), the month is 6 % 12 + 1 = 7 and the day 10 % 28 + 1 = 11.
QString dob(int year, int k, int salt)
{
    const int month = (k * 5 + salt) % 12 + 1;
    const int day = (k * 7 + salt * 3) % 28 + 1;
    return QDate(year, month, day).toString(QStringLiteral("yyyy-MM-dd"));
}

// Sets the family sizes: four families of three, eight of four and eight of five, which makes 12 +
// 32 + 40 = 84 persons. Each list begins HD, WI, SO, and seed() relies on that order.
QStringList familyRelations(int k)
{
    static const QList<int> three = {6, 9, 14, 19};
    static const QList<int> four = {1, 3, 8, 11, 12, 16, 17, 20};
    if (three.contains(k))
        return {"HD", "WI", "SO"};
    if (four.contains(k))
        return {"HD", "WI", "SO", "DA"};
    if (k == 5)
        return {"HD", "WI", "SO", "DA", "GS"};
    return {"HD", "WI", "SO", "DA", "SO"};
}

} // namespace

void SampleData::seed(DbSession& session)
{
    for (const Pair& r : kRelationships)
        session.insert(RelationshipsCompanion::insert(QString::fromLatin1(r.code), QString::fromLatin1(r.text)),
            InsertMode::InsertOrUpdate);

    // The region companion takes the text first and the code second, the reverse of the
    // relationships above.
    for (const Pair& r : kRegions)
        session.insert(RegionsCompanion::insert(QString::fromLatin1(r.text), QString::fromLatin1(r.code)),
            InsertMode::InsertOrUpdate);

    for (int k = 1; k <= 20; ++k) {
        const QString first = QString::fromLatin1(kHeadFirstNames[k - 1]);
        const QString region = regionCodeOf(k);
        const bool eastOrWest = region == QLatin1String("E") || region == QLatin1String("W");
        MembersCompanion m = MembersCompanion::insert(k, first + u' ' + QString::fromLatin1(kHeadSecondNames[k - 1]));
        m.memberFamilyName = OptionalText(QString::fromLatin1(kHouseNames[k - 1]));
        m.phoneNumber = OptionalText(phone(k));
        m.email = OptionalText(first.toLower() + u'@' + QString::fromLatin1(kDomain));
        m.address = OptionalText(QStringLiteral("%1 %2, PIN %3")
                                     .arg(QString::fromLatin1(kTown), regionNameOf(region),
                                         eastOrWest ? QStringLiteral("600002") : QStringLiteral("600001")));
        m.regionCode = OptionalText(region);
        session.insert(m, InsertMode::InsertOrUpdate);
    }

    // The assigned ids are looked up, not assumed to equal the codes.
    QHash<qint64, qint64> idByCode;
    // Should several rows share a code, the first one read keeps its place.
    for (const Member& m : session.select<Member>())
        if (!idByCode.contains(m.memberCode))
            idByCode.insert(m.memberCode, m.id);

    for (int k = 1; k <= 20; ++k) {
        const auto id = idByCode.constFind(k);
        if (id == idByCode.constEnd())
            throw DatabaseError(QStringLiteral("Sample member %1 was not found after inserting it").arg(k));

        const QString headFirst = QString::fromLatin1(kHeadFirstNames[k - 1]);
        const QString headName = headFirst + u' ' + QString::fromLatin1(kHeadSecondNames[k - 1]);
        const QString firstSon = QString::fromLatin1(kFirstSonNames[k - 1]);
        const int headYear = 1955 + (k * 7) % 11; // 1955 … 1965
        const int sonYear = 1985 + k % 8; // 1985 … 1992
        const int daughterYear = sonYear + 3; // 1988 … 1995, after the first son
        // The lower bound matters for early daughters: k = 2 has a daughter of 1990, and 1992 is
        // raised to 1993. For k = 7 the daughter is of 1995, so the second son is of 1997.
        const int secondSonYear = qMax(1993, daughterYear + 2); // 1993 … 1997, after the daughter

        const QStringList relations = familyRelations(k);
        // The first three persons are told apart by position and the later ones by relation code.
        // Position is needed because SO can occur twice: the first son is caught at p = 3, and a
        // second one falls through to the last branch.
        for (int p = 1; p <= relations.size(); ++p) {
            const QString relation = relations.at(p - 1);
            QString name;
            QString birth;
            QString number;
            if (p == 1) {
                name = headName;
                birth = dob(headYear, k, 1);
                number = phone(k);
            } else if (p == 2) {
                name = QString::fromLatin1(kWifeNames[k - 1]) + u' ' + headFirst;
                birth = dob(headYear + 5, k, 2);
                number = phone(19 + 2 * k);
            } else if (p == 3) {
                name = firstSon + u' ' + headFirst;
                birth = dob(sonYear, k, 3);
                number = phone(20 + 2 * k);
            } else if (relation == QLatin1String("DA")) {
                name = QString::fromLatin1(kDaughterNames[k - 1]) + u' ' + headFirst;
                birth = dob(daughterYear, k, 4);
            } else if (relation == QLatin1String("GS")) {
                // Occurs only for k = 5, where the father is the first son, born in 1990, so the
                // fixed year 2010 makes him 20. The second name is therefore the son's and not the
                // head's.
                name = QStringLiteral("Arlo ") + firstSon;
                birth = dob(2010, k, 5);
            } else {
                name = QString::fromLatin1(kSecondSonNames[k - 1]) + u' ' + headFirst;
                birth = dob(secondSonYear, k, 6);
            }
            // The person's code joins member number and position, so the third person of member 12
            // gets 1203. Codes cannot collide while a family has fewer than 100 persons.
            MemberFamiliesCompanion f = MemberFamiliesCompanion::insert(*id, k * 100 + p, name);
            f.dateOfBirth = OptionalText(birth);
            // Persons after the third have no number, and an empty OptionalText is stored for them
            // rather than an empty string.
            f.phoneNumber = number.isEmpty() ? OptionalText() : OptionalText(number);
            f.relationCode = OptionalText(relation);
            session.insert(f, InsertMode::InsertOrUpdate);
        }
    }
}
