/*
 * Keeps a list of the directories that were made, with a fingerprint of each family shown, so that
 * a later directory can tell which families differ. The families of currentFamilies go into an
 * Edition, record stores them as one JSON text in the edition's row, and latest reads that text
 * back, while all leaves it out. The first record creates the table, so the two readers and remove
 * look for it first and take a missing table for an empty one.
 */
#include "database/editions.h"

#include "database/db_session.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Asked before a read or a delete because a statement that names a missing table is an error in
// SQLite, not an empty result.
bool tableExists(DbSession& session)
{
    return !session.connection()
                .query(QStringLiteral("SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = ?"),
                    {Editions::tableName()})
                .isEmpty();
}

// Each family is an array read by position: code, name, fingerprint and, when there is one, the
// photo's digest. familiesFromJson relies on the same positions, and so do the texts already
// stored.
QByteArray familiesJson(const QList<EditionFamily>& families)
{
    QJsonArray list;
    for (const EditionFamily& family : families) {
        // The code is written as text so that a large one keeps all its digits; toLongLong turns
        // it back.
        QJsonArray entry{QString::number(family.memberCode), family.name, family.fingerprint};
        if (!family.photo.isEmpty())
            entry.append(family.photo);
        list.append(entry);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// A text that is not a JSON array, such as the empty one passed for a NULL column, gives an empty
// list.
QList<EditionFamily> familiesFromJson(const QString& json)
{
    QList<EditionFamily> families;
    const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
    families.reserve(list.size());
    for (const QJsonValue& value : list) {
        const QJsonArray entry = value.toArray();
        // An entry of three elements has nothing at position 3, which reads as an empty string:
        // the photo's digest stays empty.
        families.append({entry.at(0).toString().toLongLong(), entry.at(1).toString(), entry.at(2).toString(),
            entry.at(3).toString()});
    }
    return families;
}

Edition editionOf(const SqlRow& row, bool withFamilies)
{
    Edition edition;
    edition.id = row.requiredInt(QStringLiteral("id"));
    // The text was written to the whole second, so milliseconds of the recorded time do not come
    // back.
    edition.madeAt = QDateTime::fromString(row.requiredText(QStringLiteral("made_at")), Qt::ISODate).toUTC();
    edition.kind = row.requiredText(QStringLiteral("kind"));
    edition.variant = row.requiredText(QStringLiteral("variant"));
    if (withFamilies)
        edition.families = familiesFromJson(row.optionalText(QStringLiteral("families")).value_or(QString()));
    return edition;
}

} // namespace

QString Editions::tableName()
{
    return QStringLiteral("editions");
}

const QStringList& Editions::columns()
{
    static const QStringList names{QStringLiteral("id"), QStringLiteral("made_at"), QStringLiteral("kind"),
        QStringLiteral("variant"), QStringLiteral("families")};
    return names;
}

// AUTOINCREMENT keeps the id of a removed edition from being given again, so a higher id is a
// later edition. "families" may be NULL because record empties it in earlier editions.
QString Editions::createStatement()
{
    return QStringLiteral(
        R"(CREATE TABLE IF NOT EXISTS "editions" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "made_at" TEXT NOT NULL, "kind" TEXT NOT NULL, "variant" TEXT NOT NULL, "families" TEXT NULL);)");
}

// Collects one text per member, adds the member's persons to it and hashes the result. A change to
// the columns, their order or the separators changes the fingerprints, and unchanged families
// would then differ from the ones stored.
QList<EditionFamily> Editions::currentFamilies(DbSession& session)
{
    // Fields are joined with a separator no typed text holds. Of the photo only whether there is one
    // counts here: reading the photos' text costs more than the whole rest of a directory's data, so
    // a photo's digest is taken where a directory reads it anyway (EditionFamily::photo).
    const QChar separator(0x1F);
    QList<EditionFamily> families;
    QHash<qint64, qsizetype> byId;
    QList<QByteArray> texts;
    Statement members(session.connection(),
        QStringLiteral("SELECT id, member_code, member_name, member_family_name, phone_number, email, address, "
                       "region_code, family_photo_base64 IS NULL "
                       "FROM members ORDER BY member_code, id"));
    while (members.next()) {
        QStringList fields;
        // Column 0, the row's id, stays out of the text, so the same data under another id keeps
        // its fingerprint. NULL gets a sign of its own to differ from an empty text.
        for (int column = 1; column < members.columnCount(); ++column)
            fields.append(members.isNull(column) ? QStringLiteral("\u2400") : members.text(column));
        // The size before the append is the index the member gets in both `families` and `texts`.
        byId.insert(members.integer(0), families.size());
        families.append({members.integer(1), members.text(2), {}, {}});
        texts.append(fields.join(separator).toUtf8());
    }
    // The order is part of the fingerprint: persons are appended as they come, so it must be the
    // same on each run.
    Statement persons(session.connection(),
        QStringLiteral("SELECT member_id, family_member_code, family_member_name, date_of_birth, phone_number, "
                       "relation_code FROM member_families ORDER BY member_id, family_member_code, id"));
    while (persons.next()) {
        const auto it = byId.constFind(persons.integer(0));
        if (it == byId.cend())
            continue;
        // The empty first field puts a separator in front of the person, which keeps the first
        // value apart from the text before it.
        QStringList fields{QString()};
        for (int column = 1; column < persons.columnCount(); ++column)
            fields.append(persons.isNull(column) ? QStringLiteral("\u2400") : persons.text(column));
        texts[*it] += fields.join(separator).toUtf8();
    }
    for (qsizetype i = 0; i < families.size(); ++i)
        families[i].fingerprint
            = QString::fromLatin1(QCryptographicHash::hash(texts[i], QCryptographicHash::Sha256).toHex().left(24));
    return families;
}

qint64 Editions::record(DbSession& session, const Edition& edition)
{
    // One transaction: the table, the older editions letting go of their families and the new one
    // go in together (and reach the disk with one flush).
    session.begin();
    try {
        session.connection().execute(createStatement());
        // Has to come before the INSERT, or the new edition would lose its families too.
        session.connection().execute(
            QStringLiteral("UPDATE editions SET families = NULL WHERE kind = ?"), {edition.kind});
        session.connection().execute(
            QStringLiteral("INSERT INTO editions (made_at, kind, variant, families) VALUES (?, ?, ?, ?)"),
            {edition.madeAt.toUTC().toString(Qt::ISODate), edition.kind, edition.variant,
                QString::fromUtf8(familiesJson(edition.families))});
        // SQLite keeps this id per connection, so it is read before anything else is inserted.
        const qint64 id = session.connection()
                              .query(QStringLiteral("SELECT last_insert_rowid() AS id"))
                              .first()
                              .requiredInt(QStringLiteral("id"));
        session.commit();
        return id;
    } catch (...) {
        session.rollback();
        throw;
    }
}

void Editions::remove(DbSession& session, qint64 id)
{
    if (tableExists(session))
        session.connection().execute(QStringLiteral("DELETE FROM editions WHERE id = ?"), {id});
}

std::optional<Edition> Editions::latest(DbSession& session, const QString& kind)
{
    if (!tableExists(session))
        return std::nullopt;
    const QList<SqlRow> rows = session.connection().query(
        QStringLiteral("SELECT id, made_at, kind, variant, families FROM editions WHERE kind = ? ORDER BY id DESC "
                       "LIMIT 1"),
        {kind});
    if (rows.isEmpty())
        return std::nullopt;
    return editionOf(rows.first(), true);
}

QList<Edition> Editions::all(DbSession& session)
{
    QList<Edition> editions;
    if (!tableExists(session))
        return editions;
    session.connection().forEachRow(QStringLiteral("SELECT id, made_at, kind, variant FROM editions ORDER BY id DESC"),
        {}, [&editions](const SqlRow& row) { editions.append(editionOf(row, false)); });
    return editions;
}
