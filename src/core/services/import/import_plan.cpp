/*
 * Turns a spreadsheet table, its column mapping and the records already stored into an ImportPlan,
 * and stores nothing itself. Rows are first gathered into families, then each family is matched to
 * a stored member or planned as a new one, and codes are given to the members and persons that
 * have none. Region and relationship lookups, the set of taken person codes and the highest code
 * per block are shared along the way, so stored records must be registered before any code is
 * handed out. Doubts are collected as attention texts, and a family with at least one of them ends
 * as NeedsAttention instead of new, updated or unchanged.
 */
#include "import_plan.h"

#include "services/workbook/backup_limits.h"
#include "utils/dob_format.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

// Stands for "no value" on the old side of a change, so that a filled gap reads as a dash followed
// by the new text.
const QString s_dash = QStringLiteral("–");

// Phones are compared by their digits alone: "(020) 55-12" and "020 5512" both give "0205512". A
// leading plus is dropped too. Text without digits gives an empty string, which the matching code
// takes as "no phone".
QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

QString shown(const OptionalText& value)
{
    return value && !value->isEmpty() ? *value : s_dash;
}

// Blank text becomes null rather than an empty string, because planUpdate() takes null as "the
// file says nothing" and then leaves the stored value alone.
OptionalText optional(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? OptionalText() : OptionalText(trimmed);
}

// Names just the ends of the list: rows 3, 7 and 9 read "rows 3–9", although the rows between them
// may belong to other families. Expects the numbers in file order.
QString rowsText(const QList<int>& rows)
{
    if (rows.isEmpty())
        return {};
    if (rows.size() == 1)
        return QStringLiteral("row %1").arg(rows.first());
    return QStringLiteral("rows %1–%2").arg(rows.first()).arg(rows.last());
}

/// The columns of each field and group, read from the mapping once.
class Columns
{
public:
    explicit Columns(const ImportMapping& mapping)
    {
        for (int c = 0; c < mapping.columns.size(); ++c) {
            const ColumnMapping& column = mapping.columns.at(c);
            if (column.field == ImportField::Ignore)
                continue;
            // A group on a field that does not describe a person is dropped here. The lookups ask
            // for such fields with an empty group and would otherwise not find the column.
            const QString group = ImportFields::isPersonField(column.field) ? column.group : QString();
            m_columns[{column.field, group}].append(c);
            if (!group.isEmpty() && !m_groups.contains(group))
                m_groups.append(group);
        }
    }

    // An unmapped field gives an empty list, so text() then returns an empty string and cell() a
    // column of -1, with no separate check by the caller.
    QList<int> of(ImportField field, const QString& group = {}) const
    {
        const auto found = m_columns.find({field, group});
        return found == m_columns.end() ? QList<int>() : found->second;
    }
    bool has(ImportField field, const QString& group = {}) const { return !of(field, group).isEmpty(); }
    /// The repeated person groups, in column order.
    const QStringList& groups() const { return m_groups; }

    /// The non-blank texts of the field's columns joined with `separator`.
    QString text(const SourceRow& row, ImportField field, const QString& group = {}, QChar separator = u' ') const
    {
        QStringList parts;
        for (const int c : of(field, group)) {
            const QString part = row.at(c).text.trimmed();
            if (!part.isEmpty())
                parts.append(part);
        }
        return parts.join(separator);
    }
    /// The first non-blank cell of the field's columns, and its column.
    std::pair<SourceCell, int> cell(const SourceRow& row, ImportField field, const QString& group = {}) const
    {
        // Phones and dates are read through this rather than text(), since they need the kind of
        // the cell (text, number or date), which joining several columns would lose.
        for (const int c : of(field, group))
            if (!row.at(c).isBlank())
                return {row.at(c), c};
        return {SourceCell{}, -1};
    }

private:
    // Column indexes by field and group, in sheet order. That order decides how joined texts read,
    // such as first name before last name.
    std::map<std::pair<ImportField, QString>, QList<int>> m_columns;
    QStringList m_groups;
};

/// Regions or relationships by folded code and name; names not found are created on demand with a
/// derived code, and kept only when a family that is written uses them.
class Lookup
{
public:
    // Takes the accessors as parameters so that regions and relationships share one class. A
    // record with code "N" and name "North" is then found by "n", "N", "north" or "North".
    template <typename Record, typename Code, typename Name>
    void add(const QList<Record>& records, Code code, Name name)
    {
        for (const Record& record : records) {
            m_byCode.insert(ImportFields::fold(code(record)), code(record));
            m_taken.insert(ImportFields::fold(code(record)));
        }
        // Where two records share a folded name, the first one keeps it, so a name leads to the
        // earlier record in the list.
        for (const Record& record : records)
            if (!m_byName.contains(ImportFields::fold(name(record))))
                m_byName.insert(ImportFields::fold(name(record)), code(record));
    }

    /// The code of the record whose code or name is `raw` (folded), or an empty text.
    QString find(const QString& raw) const
    {
        // Codes are tried before names: if "east" is the code of one record and the name of
        // another, the record with that code is returned.
        const QString folded = ImportFields::fold(raw);
        if (const auto code = m_byCode.constFind(folded); code != m_byCode.cend())
            return *code;
        return m_byName.value(folded);
    }

    /// The code of the record named `raw`, created when there is none.
    QString resolve(const QString& raw)
    {
        // A created record is registered at once, so the same unknown name in ten rows makes one
        // record. An unknown "North Side" gets the code "NS" if that is free.
        const QString known = find(raw);
        return !known.isEmpty() ? known : create(raw.simplified(), ImportPlanner::deriveCode(raw, m_taken));
    }

    // Registers the new code in all three indexes as well as the list of created records. Without
    // the entry in m_taken, the next derived code could be the same one.
    QString create(const QString& name, const QString& code)
    {
        m_taken.insert(ImportFields::fold(code));
        m_byName.insert(ImportFields::fold(name), code);
        m_byCode.insert(ImportFields::fold(code), code);
        m_created.append({code, name});
        return code;
    }

    /// The code of the first record whose folded code or name satisfies `test`, if any.
    QString findExisting(const std::function<bool(const QString&)>& test) const
    {
        // The test receives folded text, so it must compare with lower-case words. Codes are tried
        // before names.
        for (auto it = m_byCode.cbegin(); it != m_byCode.cend(); ++it)
            if (test(it.key()))
                return it.value();
        for (auto it = m_byName.cbegin(); it != m_byName.cend(); ++it)
            if (test(it.key()))
                return it.value();
        return {};
    }

    bool isTaken(const QString& code) const { return m_taken.contains(ImportFields::fold(code)); }

    /// The created records that `used` codes refer to, in order of creation.
    QList<CreatedLookup> created(const QSet<QString>& used) const
    {
        QList<CreatedLookup> kept;
        for (const CreatedLookup& lookup : m_created)
            if (used.contains(lookup.code))
                kept.append(lookup);
        return kept;
    }

private:
    // Folded code to the code as it is stored. The value is what goes into the plan, so the
    // office's own spelling of a code is kept.
    QHash<QString, QString> m_byCode;
    QHash<QString, QString> m_byName;
    // Folded codes, both stored and created, in the form deriveCode() expects for its clash check.
    QSet<QString> m_taken;
    // Holds every record created while reading, even for families that are held back later.
    // created() filters them by the codes really used.
    QList<CreatedLookup> m_created;
};

/// A person read from the file before matching.
struct ReadPerson
{
    QString name;
    OptionalText dateOfBirth;
    OptionalText phone;
    // Already a relationship's code, not the text of the cell; readPerson() looks it up or creates
    // it.
    OptionalText relationCode;
    bool isHead = false;
};

/// A family read from the file before matching.
struct ReadFamily
{
    // Points into the rows of the SourceTable, which must stay alive and unchanged while the plan
    // is made.
    QList<const SourceRow*> rows;
    // The member code as written, kept beside the parsed `code`. Text here without a parsed code
    // means an unreadable code, and match() then does not search by phone, e-mail or name.
    QString codeText;
    std::optional<qint64> code;
    QString memberName;
    OptionalText familyName, phone, email, address, regionCode;
    QString photo; ///< the photo file as the row names it
    QList<ReadPerson> persons;
    // Reasons found while reading for holding the family back. match() copies them into the
    // planned family, where a single one is enough for NeedsAttention.
    QStringList attention;
};

// Holds the working state of one plan. The lookups, taken codes and block maxima fill up during
// run(), so an object serves for one run. The table and the existing data are held by reference
// and must outlive it, while the options are copied.
class Planner
{
public:
    Planner(const SourceTable& table, const ImportMapping& mapping, const ExistingData& existing,
        const ImportOptions& options)
        : m_table(table)
        , m_columns(mapping)
        , m_existing(existing)
        , m_options(options)
    {
        m_regions.add(
            existing.regions, [](const Region& r) { return r.regionCode; },
            [](const Region& r) { return r.regionName; });
        m_relations.add(
            existing.relationships, [](const Relationship& r) { return r.relationCode; },
            [](const Relationship& r) { return r.relation; });
        // A person name column without a group means that each row is a person. A sheet whose only
        // person names sit in groups such as "child 1" counts as a sheet of families.
        m_perPerson = m_columns.has(ImportField::PersonName);
        findZeroLengths();
    }

    ImportPlan run()
    {
        ImportPlan plan;
        if (!m_columns.has(ImportField::MemberName) && !m_columns.has(ImportField::PersonName))
            plan.mappingProblems.append(QStringLiteral("No column is mapped to a member name or a person's name."));

        QList<ReadFamily> families = readFamilies();
        // A mapping problem concerns the whole file, so it is added to every family. This has to
        // happen before match(), which copies the attention texts and sets the status from them.
        for (ReadFamily& family : families)
            if (!plan.mappingProblems.isEmpty())
                family.attention.append(QStringLiteral("unmapped required field: name"));
        match(families, plan);

        // Collects the codes used by families that are not held back. A region that occurs only in
        // a family needing attention is therefore not offered for creation.
        QSet<QString> usedRegions;
        QSet<QString> usedRelations;
        for (const PlannedFamily& family : std::as_const(plan.families)) {
            if (family.status == PlannedFamily::Status::NeedsAttention)
                continue;
            if (family.member.regionCode)
                usedRegions.insert(*family.member.regionCode);
            for (const PlannedPerson& person : family.persons)
                if (person.relationCode)
                    usedRelations.insert(*person.relationCode);
        }
        plan.newRegions = m_regions.created(usedRegions);
        plan.newRelationships = m_relations.created(usedRelations);
        return plan;
    }

private:
    // ---- reading ----

    /// A phone written as text with its leading zero, by its length and first four digits (the zero and an
    /// area code): a number that gets both back with a zero in front has most likely lost that zero.
    static QString zeroPhoneKey(qsizetype length, const QString& digits)
    {
        // The text "0205551234" gives "10:0205". A cell with the number 205551234 has nine digits;
        // with a zero in front it gives the same key, which marks it as a phone that lost its
        // zero.
        return QString::number(length) + u':' + digits.left(4);
    }

    /// For every phone column, the keys of the phones written as text with a leading zero.
    void findZeroLengths()
    {
        // The ungrouped person phone and those of each group are separate columns, so they are
        // gathered one by one. Runs in the constructor because readPhone() needs the keys of the
        // whole column, including rows further down.
        QList<int> phoneColumns = m_columns.of(ImportField::Phone) + m_columns.of(ImportField::PersonPhone);
        for (const QString& group : m_columns.groups())
            phoneColumns += m_columns.of(ImportField::PersonPhone, group);
        // Row 0 holds the headers, so reading starts at row 1, as it does in readFamilies().
        for (int r = 1; r < m_table.rows.size(); ++r) {
            for (const int c : std::as_const(phoneColumns)) {
                const SourceCell cell = m_table.rows.at(r).at(c);
                const QString text = cell.text.trimmed();
                if (cell.kind == SourceCell::Kind::Text && text.startsWith(u'0')) {
                    const QString digits = digitsOf(text);
                    // Keys are kept per column: how phones are written in one column says nothing
                    // about numbers in another.
                    m_zeroPhones[c].insert(zeroPhoneKey(digits.size(), digits));
                }
            }
        }
    }

    // Returns the first non-blank phone as it is written, or null when there is none. A suspicious
    // phone is still returned; it is the text added to `attention` that holds the family back.
    OptionalText readPhone(const SourceRow& row, ImportField field, const QString& group, QStringList& attention)
    {
        const auto [cell, column] = m_columns.cell(row, field, group);
        const QString text = cell.text.trimmed();
        if (text.isEmpty())
            return {};
        // Matches numbers shown in scientific form, such as "2.05551E+09" or "2,05551E+09". The
        // last digits of such a phone are gone and cannot be worked out again.
        static const QRegularExpression rounded(QStringLiteral("^[0-9]+([.,][0-9]+)?[eE][+]?[0-9]+$"));
        // Also catches a numeric cell whose text is more than plain digits, such as "205551234.5".
        // The check for a lost zero comes second because it counts the characters of the text and
        // so needs digits only.
        if (rounded.match(text).hasMatch() || (cell.kind == SourceCell::Kind::Number && digitsOf(text) != text))
            attention.append(
                QStringLiteral("phone \"%1\" was rounded by the spreadsheet (%2)").arg(text, rowsText({row.number})));
        else if (cell.kind == SourceCell::Kind::Number
            && m_zeroPhones.value(column).contains(zeroPhoneKey(text.size() + 1, u'0' + text)))
            attention.append(QStringLiteral("phone \"%1\" was stored as a number and lost its leading zero (%2)")
                                 .arg(text, rowsText({row.number})));
        return text;
    }

    // Gives the date as text, or null for a blank cell. A date that cannot be read also gives
    // null, but adds an attention text, so it does not pass for a missing one. `who` is used only
    // in that message.
    OptionalText readDate(const SourceRow& row, const QString& group, const QString& who, QStringList& attention)
    {
        const SourceCell cell = m_columns.cell(row, ImportField::DateOfBirth, group).first;
        const QString text = cell.text.trimmed();
        if (text.isEmpty())
            return {};
        // The text of a real date cell is taken over unchanged; the date pattern applies only to
        // dates typed as text.
        if (cell.kind == SourceCell::Kind::Date)
            return text;
        // A number in a date column is a spreadsheet's day count whose cell lost its date format.
        const std::optional<QDate> date = cell.kind == SourceCell::Kind::Number
            ? dateOfSerial(text.toDouble())
            : readTypedDate(text, m_options.datePattern);
        if (date)
            return isoDateText(*date);
        attention.append(
            QStringLiteral("unreadable date of birth \"%1\" of %2 (%3)").arg(text, who, rowsText({row.number})));
        return {};
    }

    QString headRelation()
    {
        // The code is looked up or created on first use and then kept, so all heads in the file
        // share one relationship. It is created only if no known code is "hd" and no known code or
        // name contains "head".
        if (m_headRelation.isEmpty()) {
            m_headRelation = m_relations.findExisting([](const QString& folded) {
                return folded == QLatin1String("hd") || folded.contains(QLatin1String("head"));
            });
            if (m_headRelation.isEmpty())
                m_headRelation = m_relations.create(QStringLiteral("Head of Family"),
                    m_relations.isTaken(QStringLiteral("HD"))
                        ? ImportPlanner::deriveCode(QStringLiteral("Head of Family"), {})
                        : QStringLiteral("HD"));
        }
        return m_headRelation;
    }

    bool isHeadRelation(const QString& raw) const
    {
        // Folding first lets "Head of Family", "HEAD" and "hd" all count. "self" is accepted too,
        // for sheets that describe each person from the head's point of view.
        const QString folded = ImportFields::fold(raw);
        return folded == QLatin1String("hd") || folded.contains(QLatin1String("head"))
            || folded == QLatin1String("self");
    }

    /// The relation of a repeated group without a relation column: its words without numbers
    /// ("child 1" is a Child).
    static QString groupRelation(const QString& group)
    {
        // Words that are whole numbers are dropped and the others get a capital: "child 1" and
        // "child 2" both become "Child" and so share one relationship. A group that is only a
        // number gives an empty text, and the person then has no relation.
        QStringList words;
        for (const QString& word : group.split(u' ', Qt::SkipEmptyParts)) {
            bool number = false;
            word.toInt(&number);
            if (!number)
                words.append(word.left(1).toUpper() + word.mid(1));
        }
        return words.join(u' ');
    }

    /// The person of `group` in `row`; `name` when no column of the group holds a name.
    ReadPerson readPerson(const SourceRow& row, const QString& group, QStringList& attention, const QString& name = {})
    {
        // Does not reject a person without a name; callers that read persons from rows test the
        // name afterwards. A relationship created here for such a person does not reach the plan,
        // since run() keeps only codes that planned persons use.
        ReadPerson person;
        person.name = m_columns.text(row, ImportField::PersonName, group);
        if (person.name.isEmpty())
            person.name = name;
        const QString who = person.name.isEmpty() ? QStringLiteral("a person") : person.name;
        person.dateOfBirth = readDate(row, group, who, attention);
        person.phone = readPhone(row, ImportField::PersonPhone, group, attention);
        QString relation = m_columns.text(row, ImportField::Relation, group);
        if (relation.isEmpty() && !group.isEmpty())
            relation = groupRelation(group);
        if (!relation.isEmpty()) {
            person.isHead = isHeadRelation(relation);
            // "Head" or "Self" stand for the head's relationship, whatever the office calls it.
            const QString known = m_relations.find(relation);
            // What the office already has wins over the head rule, so a stored "Self" keeps its
            // own code. An unknown "Self" takes the head's code, and an unknown "Son" is created
            // as "SO" if that code is free.
            person.relationCode = !known.isEmpty() ? known
                : person.isHead                    ? headRelation()
                                                   : m_relations.resolve(relation);
        }
        return person;
    }

    // Decides which rows belong together; the first mapped column in this order is the one that
    // counts. If that column is blank in a row, the key is empty and the row stands alone, without
    // falling back to the next column. Sheets of families without a key column give an empty key
    // for each row.
    QString keyOf(const SourceRow& row) const
    {
        if (m_columns.has(ImportField::FamilyKey))
            return ImportFields::fold(m_columns.text(row, ImportField::FamilyKey));
        if (!m_perPerson)
            return {};
        if (m_columns.has(ImportField::MemberCode))
            return m_columns.text(row, ImportField::MemberCode);
        if (m_columns.has(ImportField::FamilyName)) {
            // A family name alone could join two households, so the address is part of the key:
            // "Rose House" at "12 Hill St" gives "rose house|12 hill st". Rows with that name and
            // no address share "rose house|".
            const QString name = ImportFields::fold(m_columns.text(row, ImportField::FamilyName));
            return name.isEmpty() ? QString()
                                  : name + u'|' + ImportFields::fold(m_columns.text(row, ImportField::Address));
        }
        return {};
    }

    QList<ReadFamily> readFamilies()
    {
        // Rows with the same key are one family; a row without a key is a family of its own.
        QList<QList<const SourceRow*>> groups;
        // Key to index in `groups`. Rows with one key need not be adjacent: rows 2 and 9 can form
        // one family, which keeps the place of row 2 in the order.
        QHash<QString, int> groupOfKey;
        for (int r = 1; r < m_table.rows.size(); ++r) {
            const SourceRow* row = &m_table.rows.at(r);
            const QString key = keyOf(*row);
            if (key.isEmpty()) {
                groups.append({row});
                continue;
            }
            const auto found = groupOfKey.constFind(key);
            if (found == groupOfKey.cend()) {
                groupOfKey.insert(key, int(groups.size()));
                groups.append({row});
            } else {
                groups[*found].append(row);
            }
        }
        QList<ReadFamily> families;
        families.reserve(groups.size());
        for (const QList<const SourceRow*>& rows : std::as_const(groups))
            families.append(readFamily(rows));
        return families;
    }

    // Reads the persons of all rows first, since that shows which row is the head's, then the
    // member fields in that order, and last the member's name, which may have to come from the
    // persons.
    ReadFamily readFamily(const QList<const SourceRow*>& rows)
    {
        ReadFamily family;
        family.rows = rows;
        // The persons of each row: the row's own person (per-person sheets), then its groups.
        int headRow = -1;
        for (int i = 0; i < rows.size(); ++i) {
            const SourceRow& row = *rows.at(i);
            if (m_perPerson) {
                ReadPerson person = readPerson(row, {}, family.attention);
                // Without a column for personal phones, the phone in a row of a per-person sheet
                // is taken as that person's own.
                if (!m_columns.has(ImportField::PersonPhone) && !person.phone)
                    person.phone = readPhone(row, ImportField::Phone, {}, family.attention);
                if (!person.name.isEmpty()) {
                    // Only the first head counts when several rows claim to be one.
                    if (person.isHead && headRow < 0)
                        headRow = i;
                    family.persons.append(person);
                }
            }
            for (const QString& group : m_columns.groups()) {
                ReadPerson person = readPerson(row, group, family.attention);
                if (!person.name.isEmpty())
                    family.persons.append(person);
            }
        }
        // Member fields: the head's row first, then the others in file order.
        QList<const SourceRow*> ordered = rows;
        // 0 means the head is already in front and -1 that there is none. `rows` itself stays in
        // file order, because the row numbers shown to the user come from it.
        if (headRow > 0)
            ordered.move(headRow, 0);
        // Picks the first non-blank text for each field on its own, so the phone may come from the
        // head's row and the e-mail from the next one if the head has none.
        auto first = [&](ImportField field, QChar separator = u' ') {
            for (const SourceRow* row : std::as_const(ordered)) {
                const QString text = m_columns.text(*row, field, {}, separator);
                if (!text.isEmpty())
                    return text;
            }
            return QString();
        };
        family.codeText = first(ImportField::MemberCode);
        if (!family.codeText.isEmpty()) {
            // "A7", "0" and "-3" are refused, as is a number that BackupLimits::codeFits() turns
            // down. `code` then stays unset while `codeText` is filled, so the family is flagged
            // and not matched by other fields.
            bool ok = false;
            const qint64 code = family.codeText.toLongLong(&ok);
            if (ok && code > 0 && BackupLimits::codeFits(code))
                family.code = code;
            else
                family.attention.append(
                    QStringLiteral("member code \"%1\" is not a whole number above 0").arg(family.codeText));
        }
        family.familyName = optional(first(ImportField::FamilyName));
        family.photo = first(ImportField::Photo);
        family.email = optional(first(ImportField::Email));
        // Each address column becomes a line of its own, and blank columns leave no empty line.
        family.address = optional(first(ImportField::Address, u'\n'));
        const QString region = first(ImportField::Region);
        if (!region.isEmpty())
            family.regionCode = m_regions.resolve(region);
        // Reads the phone of the first row that has one, so a doubt about it is raised once and
        // not for each row. It goes through readPhone() rather than first() because the kind of
        // the cell matters.
        for (const SourceRow* row : std::as_const(ordered)) {
            QStringList ignored;
            if (!m_columns.text(*row, ImportField::Phone).isEmpty()) {
                family.phone = readPhone(*row, ImportField::Phone, {}, m_perPerson ? ignored : family.attention);
                break;
            }
        }

        family.memberName = first(ImportField::MemberName);
        if (m_perPerson) {
            // A household without a member name is named after its head or, if no row is marked as
            // head, after its first person.
            if (family.memberName.isEmpty() && !family.persons.isEmpty())
                family.memberName = family.persons.at(std::max(0, headIndex(family))).name;
        } else if (!family.memberName.isEmpty()) {
            // A sheet of families: the member is also the first person of the family, its head.
            ReadPerson head = readPerson(*rows.first(), {}, family.attention, family.memberName);
            // The ungrouped person columns of a sheet of families, such as a plain date of birth,
            // describe the member. That is why the row is read as a person with the member's name
            // and made the head even without a relation column.
            head.isHead = true;
            if (!head.relationCode)
                head.relationCode = headRelation();
            if (!head.phone)
                head.phone = family.phone;
            // The member goes before the persons of the repeated groups. If a group names the
            // member again, distinctPersons() joins the two and this first entry takes precedence.
            family.persons.prepend(head);
        }
        return family;
    }

    static int headIndex(const ReadFamily& family)
    {
        // Falls back to 0 when nobody is marked as head, so the result is a usable index only if
        // the family has persons; the caller checks that first.
        for (int i = 0; i < family.persons.size(); ++i)
            if (family.persons.at(i).isHead)
                return i;
        return 0;
    }

    // ---- matching ----

    QList<int> rowNumbers(const ReadFamily& family) const
    {
        QList<int> numbers;
        for (const SourceRow* row : family.rows)
            numbers.append(row->number);
        return numbers;
    }

    // Works in three steps: index the stored members and persons, decide for each family of the
    // file in order whether it updates a stored member or is new, then give codes to the new
    // families. The codes come last because an earlier family must not receive a number that a
    // later row of the file claims.
    void match(QList<ReadFamily>& families, ImportPlan& plan)
    {
        QHash<qint64, int> byCode;
        // Multi-hashes keep all members that share a key. Two hits then show up as a doubt, where
        // a plain hash would silently settle on one of them.
        QMultiHash<QString, int> byFamilyPhone, byEmail, byNamePhone, byNameAddress, byName;
        for (int i = 0; i < m_existing.members.size(); ++i) {
            const Member& m = m_existing.members.at(i);
            // The first stored member with a code keeps it; a plain insert would let a later one
            // replace it.
            if (!byCode.contains(m.memberCode))
                byCode.insert(m.memberCode, i);
            const QString phone = digitsOf(m.phoneNumber.value_or(QString()));
            const QString name = ImportFields::fold(m.memberName);
            if (m.memberFamilyName && !phone.isEmpty())
                byFamilyPhone.insert(ImportFields::fold(*m.memberFamilyName) + u'|' + phone, i);
            // Has to be normalised like the file's side, which is trimmed while reading and
            // case-folded when its key is built.
            if (m.email)
                byEmail.insert(m.email->trimmed().toCaseFolded(), i);
            if (!phone.isEmpty())
                byNamePhone.insert(name + u'|' + phone, i);
            if (m.address)
                byNameAddress.insert(name + u'|' + ImportFields::fold(*m.address), i);
            byName.insert(name, i);
        }
        QHash<qint64, QList<int>> personsOf; // member id → indexes into existing persons
        for (int i = 0; i < m_existing.persons.size(); ++i) {
            const MemberFamily& p = m_existing.persons.at(i);
            personsOf[p.memberId].append(i);
            // All stored person codes are registered before the loop over the families, since
            // planUpdate() already hands out new codes inside that loop.
            m_takenPersonCodes.insert(p.familyMemberCode);
            noteBlockCode(p.familyMemberCode);
        }
        // Covers stored codes and those in the file, even of families held back later. With 40 as
        // the highest stored code and 45 in the file, the first new member gets 46.
        qint64 highestCode = 0;
        for (const Member& m : m_existing.members)
            highestCode = std::max(highestCode, m.memberCode);
        for (const ReadFamily& family : std::as_const(families))
            if (family.code)
                highestCode = std::max(highestCode, *family.code);

        QHash<int, QList<int>> claimedBy; // existing member index → rows of the family that matched it
        // Member code to the rows that gave it so far, to find a code used by two separate
        // families of the file.
        QHash<qint64, QList<int>> fileCodes;
        // New families by folded name, for the duplicate check inside the file.
        QMultiHash<QString, int> newByName;

        for (ReadFamily& family : families) {
            PlannedFamily planned;
            planned.rows = rowNumbers(family);
            planned.attention = family.attention;
            int matched = -1;
            const QString phone = digitsOf(family.phone.value_or(QString()));
            const QString name = ImportFields::fold(family.memberName);
            // A readable code decides alone. If no stored member has it, the family is planned as
            // new with that code, and the rules on phone, e-mail and name are not tried.
            if (family.code) {
                matched = byCode.value(*family.code, -1);
                if (matched >= 0)
                    planned.notes.append(QStringLiteral("matched by member code"));
                QList<int>& same = fileCodes[*family.code];
                if (!same.isEmpty())
                    planned.attention.append(
                        QStringLiteral("member code %1 is also given to %2").arg(*family.code).arg(rowsText(same)));
                same += planned.rows;
            } else if (family.codeText.isEmpty()) {
                // One way to find a stored member: the index to search, the family's key in it,
                // and the words for the message. An empty key means the file lacks what the rule
                // needs.
                struct Rule
                {
                    const QMultiHash<QString, int>& index;
                    QString key;
                    const char* how;
                };
                // Tried from top to bottom, and the first rule with a hit ends the search, so the
                // order matters. The keys must be built exactly like those put into the indexes
                // above.
                const Rule rules[] = {
                    {byFamilyPhone,
                        family.familyName && !phone.isEmpty() ? ImportFields::fold(*family.familyName) + u'|' + phone
                                                              : QString(),
                        "family name and phone"},
                    {byEmail, family.email ? family.email->toCaseFolded() : QString(), "e-mail"},
                    {byNamePhone, !phone.isEmpty() ? name + u'|' + phone : QString(), "name and phone"},
                    {byNameAddress, family.address ? name + u'|' + ImportFields::fold(*family.address) : QString(),
                        "name and address"},
                };
                for (const Rule& rule : rules) {
                    // Without a member name a key would look like "|0205512" and could hit a
                    // stored member whose folded name is empty, so such keys are skipped.
                    if (rule.key.isEmpty() || (name.isEmpty() && rule.key.startsWith(u'|')))
                        continue;
                    const QList<int> found = rule.index.values(rule.key);
                    if (found.size() == 1) {
                        matched = found.first();
                        planned.notes.append(QStringLiteral("matched by %1").arg(QLatin1String(rule.how)));
                        break;
                    }
                    // Two members sharing an e-mail, say 12 and 15, cannot be told apart here. The
                    // search stops instead of letting a later rule choose, and the user sees both
                    // codes.
                    if (found.size() > 1) {
                        QStringList codes;
                        for (const int i : found)
                            codes.append(QString::number(m_existing.members.at(i).memberCode));
                        // Gives the message a steady order, as the hash promises none. The codes
                        // are sorted as text, so "10" comes before "9".
                        std::sort(codes.begin(), codes.end());
                        planned.attention.append(QStringLiteral("duplicate candidate: matches members %1 by %2")
                                                     .arg(codes.join(QStringLiteral(", ")), QLatin1String(rule.how)));
                        break;
                    }
                }
            }
            // Runs only while nothing is flagged, so it cannot settle a case that the rules above
            // left open between several members.
            if (matched < 0 && family.codeText.isEmpty() && !name.isEmpty() && planned.attention.isEmpty())
                matched = matchByFamilyMembers(family, name, byName, personsOf, planned);
            if (matched >= 0) {
                QList<int>& claims = claimedBy[matched];
                // Two families of the file that lead to one stored member would update it twice,
                // so the later one is flagged with the rows of the earlier.
                if (!claims.isEmpty())
                    planned.attention.append(QStringLiteral("duplicate candidate: matches the same member %1 as %2")
                                                 .arg(m_existing.members.at(matched).memberCode)
                                                 .arg(rowsText(claims)));
                claims += planned.rows;
            } else if (!name.isEmpty()) {
                // Possible duplicates of a new family: the same name with the same phone or e-mail.
                const QString email = family.email ? family.email->toCaseFolded() : QString();
                // Also reached by a family whose code is not stored yet: code 50 with the same
                // name and phone as member 12 is flagged rather than added as a second record.
                for (const int i : byName.values(name)) {
                    const Member& m = m_existing.members.at(i);
                    const QString why = sameContact(phone, email, digitsOf(m.phoneNumber.value_or(QString())),
                        m.email.value_or(QString()).toCaseFolded());
                    if (!why.isEmpty())
                        planned.attention.append(
                            QStringLiteral("duplicate candidate: member %1 %2 has the same name and %3")
                                .arg(m.memberCode)
                                .arg(m.memberName, why));
                }
                // The values are indexes into plan.families, so an earlier family of the same file
                // can be compared by its planned phone and e-mail.
                for (const int other : newByName.values(name)) {
                    const PlannedFamily& earlier = plan.families.at(other);
                    const QString why
                        = sameContact(phone, email, digitsOf(earlier.member.phoneNumber.value_or(QString())),
                            earlier.member.email.value_or(QString()).toCaseFolded());
                    if (!why.isEmpty())
                        planned.attention.append(QStringLiteral("duplicate candidate: %1 has the same name and %2")
                                                     .arg(rowsText(earlier.rows), why));
                }
                // The family is appended at the end of this pass, so the present size is the index
                // it will have.
                newByName.insert(name, int(plan.families.size()));
            }

            if (matched >= 0) {
                planUpdate(family, m_existing.members.at(matched), personsOf, planned);
            } else {
                if (name.isEmpty())
                    planned.attention.append(QStringLiteral("no name of the member or of a person"));
                planNew(family, planned);
            }
            plan.families.append(std::move(planned));
        }

        // Codes for the new families that the file gives none, and their persons, in file order.
        for (PlannedFamily& planned : plan.families) {
            // Updated families already have a member code, and planUpdate() has dealt with their
            // persons.
            if (planned.existingId != 0)
                continue;
            // A family that is held back uses up no number, so the codes of the accepted new
            // families follow each other without gaps from here.
            if (planned.member.memberCode == 0 && planned.attention.isEmpty())
                planned.member.memberCode = ++highestCode;
            // Needs the member code set just above, since person codes are built from it. It can
            // add an attention text itself, which is why the status is checked after it.
            if (planned.attention.isEmpty())
                assignPersonCodes(planned);
            if (!planned.attention.isEmpty())
                planned.status = PlannedFamily::Status::NeedsAttention;
        }
        // Catches the updated families, which the loop above skips: planUpdate() has set their
        // status without regard to attention texts.
        for (PlannedFamily& planned : plan.families) {
            if (!planned.attention.isEmpty())
                planned.status = PlannedFamily::Status::NeedsAttention;
        }
    }

    /// The stored member of the same name whose family shares at least two persons' names with this one
    /// (a phone corrected in a file without codes must not make a second family); -1 when there is none
    /// or more than one. A member of the same name alone is only noted.
    int matchByFamilyMembers(const ReadFamily& family, const QString& name, const QMultiHash<QString, int>& byName,
        const QHash<qint64, QList<int>>& personsOf, PlannedFamily& planned) const
    {
        const QList<int> sameName = byName.values(name);
        if (sameName.isEmpty())
            return -1;
        // Counts how many stored persons of each candidate are named in the file. The member
        // usually is one of the persons, so the member and one relative reach the two that are
        // needed, while a shared name alone gives one.
        QSet<QString> names;
        for (const ReadPerson& person : family.persons)
            names.insert(ImportFields::fold(person.name));
        QList<int> found;
        for (const int i : sameName) {
            int shared = 0;
            for (const int p : personsOf.value(m_existing.members.at(i).id))
                shared += names.contains(ImportFields::fold(m_existing.persons.at(p).familyMemberName)) ? 1 : 0;
            if (shared >= 2)
                found.append(i);
        }
        if (found.size() == 1) {
            planned.notes.append(QStringLiteral("matched by name and family members"));
            return found.first();
        }
        QStringList codes;
        for (const int i : sameName)
            codes.append(QString::number(m_existing.members.at(i).memberCode));
        std::sort(codes.begin(), codes.end());
        // A note informs but does not hold the family back, so it can still be planned as new,
        // with the codes of its namesakes shown.
        planned.notes.append(QStringLiteral("same name as member %1").arg(codes.join(QStringLiteral(", "))));
        return -1;
    }

    static QString sameContact(
        const QString& phone, const QString& email, const QString& otherPhone, const QString& otherEmail)
    {
        // Two missing phones or e-mails do not count as equal. Callers pass phones as digits and
        // e-mails case-folded, and the returned word completes their message.
        if (!phone.isEmpty() && phone == otherPhone)
            return QStringLiteral("phone");
        if (!email.isEmpty() && email == otherEmail)
            return QStringLiteral("e-mail");
        return {};
    }

    // Only fills gaps; a value that `kept` already has stays, even if the other entry differs.
    // `isHead` is not merged, as planned persons do not carry it.
    static void mergeInto(ReadPerson& kept, const ReadPerson& more)
    {
        if (!kept.dateOfBirth)
            kept.dateOfBirth = more.dateOfBirth;
        if (!kept.phone)
            kept.phone = more.phone;
        if (!kept.relationCode)
            kept.relationCode = more.relationCode;
    }

    /// The family's persons with one entry per folded name (a person named twice is one person).
    static QList<ReadPerson> distinctPersons(const ReadFamily& family)
    {
        // Keeps the order of first mention. If the member also appears as a repeated group, that
        // group's date of birth fills the blank one, while the relation as head stays.
        QList<ReadPerson> persons;
        QHash<QString, int> byName;
        for (const ReadPerson& person : family.persons) {
            const QString name = ImportFields::fold(person.name);
            if (const auto found = byName.constFind(name); found != byName.cend()) {
                mergeInto(persons[*found], person);
            } else {
                byName.insert(name, int(persons.size()));
                persons.append(person);
            }
        }
        return persons;
    }

    /// The file a photo cell names: a relative path is read from the spreadsheet's folder.
    QString photoPath(const QString& named) const
    {
        // An empty name must stay empty, because otherwise it would resolve to the photo folder
        // itself. An absolute path is kept, and with the folder "/data" the name "photos/../a.jpg"
        // becomes "/data/a.jpg".
        if (named.isEmpty())
            return QString();
        const QString path = QDir::fromNativeSeparators(named);
        return QDir::cleanPath(QDir(m_options.photoFolder).absoluteFilePath(path));
    }

    /// A photo file that is not there is said in the preview; its family is stored without it.
    static void notePhotoFile(PlannedFamily& planned)
    {
        // Reads `photoFile`, so it must be set before this is called. isFile() also turns down a
        // path that names a folder.
        if (!planned.photoFile.isEmpty() && !QFileInfo(planned.photoFile).isFile())
            planned.notes.append(
                QStringLiteral("photo file '%1' not found").arg(QDir::toNativeSeparators(planned.photoFile)));
    }

    void planNew(const ReadFamily& family, PlannedFamily& planned)
    {
        // Provisional: match() changes it to NeedsAttention if a doubt is recorded, also one found
        // while person codes are assigned.
        planned.status = PlannedFamily::Status::New;
        // An id of 0 marks a member that is not stored yet, and a code of 0 asks match() to give
        // one out.
        planned.member = Member{0, family.code.value_or(0), family.memberName, family.familyName, family.phone,
            family.email, family.address, family.regionCode, {}};
        planned.photoFile = photoPath(family.photo);
        notePhotoFile(planned);
        for (const ReadPerson& person : distinctPersons(family))
            planned.persons.append(
                PlannedPerson{0, 0, person.name, person.dateOfBirth, person.phone, person.relationCode});
    }

    // Starts from the stored member and lays the file's non-blank values over it, so an empty cell
    // does not erase anything. Each difference is recorded as a change, and if there is none and
    // no new person, the family is Unchanged.
    void planUpdate(const ReadFamily& family, const Member& stored, const QHash<qint64, QList<int>>& personsOf,
        PlannedFamily& planned)
    {
        planned.existingId = stored.id;
        planned.stored = stored;
        planned.member = stored;
        Member& member = planned.member;
        // Compares exact text, unlike the matching: a phone stored as "020 5512" and given as
        // "0205512" finds the member but is still a change. The first branch serves the member
        // name, a plain string, and the second the optional fields.
        auto set = [&](const char* field, auto& slot, const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>) {
                if (!value.isEmpty() && slot != value) {
                    planned.changes.append({QLatin1String(field), slot, value});
                    slot = value;
                }
            } else {
                if (value && slot != value) {
                    planned.changes.append({QLatin1String(field), shown(slot), *value});
                    slot = value;
                }
            }
        };
        set("Member name", member.memberName, family.memberName);
        set("Family name", member.memberFamilyName, family.familyName);
        set("Phone", member.phoneNumber, family.phone);
        set("E-mail", member.email, family.email);
        set("Address", member.address, family.address);
        set("Region", member.regionCode, family.regionCode);
        // A photo fills in a missing one; a member's own photo is never replaced by a file's.
        if (!family.photo.isEmpty()) {
            if (m_existing.membersWithPhoto.contains(stored.id)) {
                planned.notes.append(QStringLiteral("keeps its photo (the file's photo is not used)"));
            } else {
                planned.photoFile = photoPath(family.photo);
                notePhotoFile(planned);
                planned.changes.append(
                    {QStringLiteral("Photo"), QStringLiteral("–"), QFileInfo(planned.photoFile).fileName()});
            }
        }

        QHash<QString, int> storedByName;
        for (const int i : personsOf.value(stored.id))
            storedByName.insert(ImportFields::fold(m_existing.persons.at(i).familyMemberName), i);
        for (const ReadPerson& person : distinctPersons(family)) {
            const auto found = storedByName.constFind(ImportFields::fold(person.name));
            // Not stored under this member, so the person is added with id 0 and code 0, and
            // assignPersonCodes() below fills in the code. Stored persons whom the file does not
            // name are not listed in the plan.
            if (found == storedByName.cend()) {
                planned.persons.append(
                    PlannedPerson{0, 0, person.name, person.dateOfBirth, person.phone, person.relationCode});
                continue;
            }
            const MemberFamily& was = m_existing.persons.at(*found);
            // Begins with the stored values and keeps the stored spelling of the name, so "ANN" in
            // the file does not rename "Ann".
            PlannedPerson kept{
                was.id, was.familyMemberCode, was.familyMemberName, was.dateOfBirth, was.phoneNumber, was.relationCode};
            // Sets a flag for each field beside the change entry; updatedPersons() counts by these
            // flags.
            auto change = [&](const char* field, OptionalText& slot, const OptionalText& value, bool& changed) {
                if (value && slot != value) {
                    planned.changes.append(
                        {person.name + QStringLiteral(": ") + QLatin1String(field), shown(slot), *value});
                    slot = value;
                    changed = true;
                }
            };
            change("date of birth", kept.dateOfBirth, person.dateOfBirth, kept.dateChanged);
            change("phone", kept.phone, person.phone, kept.phoneChanged);
            change("relation", kept.relationCode, person.relationCode, kept.relationChanged);
            planned.persons.append(kept);
        }
        assignPersonCodes(planned);
        // Checked apart from the changes, because a new person who gets no code leaves no change
        // entry behind.
        const bool newPersons = std::any_of(
            planned.persons.cbegin(), planned.persons.cend(), [](const PlannedPerson& p) { return p.existingId == 0; });
        planned.status = planned.changes.isEmpty() && !newPersons ? PlannedFamily::Status::Unchanged
                                                                  : PlannedFamily::Status::Updated;
    }

    // ---- person codes: the member's block of one hundred ----

    void noteBlockCode(qint64 code)
    {
        // Division in C++ rounds towards zero, which would put -5 into block 0 with the codes 0 to
        // 99. The second form rounds down: -5 and -100 both give -1, while 1203 gives 12.
        const qint64 block = code >= 0 ? code / 100 : -((-code + 99) / 100);
        qint64& highest = m_blockHighest[block];
        highest = std::max(highest, code);
    }

    // Member 12 owns the codes 1201 to 1299. The first person gets 1201, and after 1203 comes
    // 1204; gaps below the highest code are not filled. The member code must be set before the
    // call.
    void assignPersonCodes(PlannedFamily& planned)
    {
        const qint64 m = planned.member.memberCode;
        for (PlannedPerson& person : planned.persons) {
            // Stored persons keep their codes, and persons who already received one are skipped.
            if (person.existingId != 0 || person.code != 0)
                continue;
            const auto highest = m_blockHighest.constFind(m);
            const qint64 code = highest == m_blockHighest.cend() ? m * 100 + 1 : *highest + 1;
            // After 1299 the next code would be 1300, which belongs to the block of member 13. The
            // person is left without a code, and the attention text holds the whole family back.
            if (code > m * 100 + 99 || m_takenPersonCodes.contains(code)) {
                planned.attention.append(QStringLiteral("no free person code left for %1 in the codes of member %2")
                                             .arg(person.name)
                                             .arg(m));
                continue;
            }
            person.code = code;
            // Both records must be updated before the next person, here or in a later family, or
            // the same code would be handed out again.
            m_takenPersonCodes.insert(code);
            noteBlockCode(code);
            planned.changes.append(
                {QStringLiteral("New person"), s_dash, QStringLiteral("%1 (%2)").arg(person.name).arg(code)});
        }
    }

    const SourceTable& m_table;
    Columns m_columns;
    const ExistingData& m_existing;
    ImportOptions m_options;
    bool m_perPerson = false;
    Lookup m_regions;
    Lookup m_relations;
    QString m_headRelation;
    // Column index to the length-and-prefix keys of phones written there as text with a leading
    // zero. Filled once in the constructor.
    QHash<int, QSet<QString>> m_zeroPhones;
    // Person codes that are stored or were given out by this plan.
    QSet<qint64> m_takenPersonCodes;
    // Block number, which equals the member code, to the highest person code seen in that block.
    QHash<qint64, qint64> m_blockHighest;
};

} // namespace

QString PlannedFamily::label() const
{
    // Gives "member 12" and the name once a code is known, otherwise "row 5" and the name, so that
    // a family held back can be found in the file. Trimming removes the blank that a missing name
    // leaves.
    QString text = member.memberCode > 0 ? QStringLiteral("member %1 %2").arg(member.memberCode).arg(member.memberName)
                                         : QStringLiteral("%1 %2").arg(rowsText(rows), member.memberName);
    if (member.memberFamilyName && !member.memberFamilyName->isEmpty())
        text += QStringLiteral(" (%1)").arg(*member.memberFamilyName);
    return text.trimmed();
}

int ImportPlan::count(PlannedFamily::Status status) const
{
    return int(std::count_if(
        families.cbegin(), families.cend(), [status](const PlannedFamily& f) { return f.status == status; }));
}

int ImportPlan::newPersons() const
{
    // Counts persons added to stored families as well as those of new ones. Families needing
    // attention are left out, as in run() when it collects the used codes.
    int n = 0;
    for (const PlannedFamily& family : families)
        if (family.status != PlannedFamily::Status::NeedsAttention)
            n += int(std::count_if(family.persons.cbegin(), family.persons.cend(),
                [](const PlannedPerson& p) { return p.existingId == 0; }));
    return n;
}

int ImportPlan::updatedPersons() const
{
    // A person counts once, however many fields changed. Names are not considered, because
    // planUpdate() keeps the stored spelling.
    int n = 0;
    for (const PlannedFamily& family : families)
        if (family.status != PlannedFamily::Status::NeedsAttention)
            n += int(std::count_if(family.persons.cbegin(), family.persons.cend(), [](const PlannedPerson& p) {
                return p.existingId != 0 && (p.dateChanged || p.phoneChanged || p.relationChanged);
            }));
    return n;
}

namespace ImportPlanner {

ImportPlan plan(
    const SourceTable& table, const ImportMapping& mapping, const ExistingData& existing, const ImportOptions& options)
{
    // Each call makes its own Planner, so no codes or created records carry over from one plan to
    // the next.
    return Planner(table, mapping, existing, options).run();
}

// Several words give their initials, so "North Side" becomes "NS"; one word gives its first two
// letters, so "Son" becomes "SO". `taken` must hold folded codes, because candidates are folded
// before they are compared. The code is returned but not reserved; Lookup::create() does that.
QString deriveCode(const QString& name, const QSet<QString>& taken)
{
    const QStringList words = ImportFields::fold(name).toUpper().split(u' ', Qt::SkipEmptyParts);
    QString base;
    if (words.size() > 1) {
        for (const QString& word : words)
            base += word.at(0);
    } else if (!words.isEmpty()) {
        base = words.first().left(2);
    }
    // A name that folds to no words at all still needs a code.
    if (base.isEmpty())
        base = QStringLiteral("X");
    if (!taken.contains(ImportFields::fold(base)))
        return base;
    // A single word tries a third letter before a number: with "SO" taken, "Son" becomes "SON",
    // and only if that is taken too does it become "SO2".
    if (words.size() == 1 && words.first().size() > 2 && !taken.contains(ImportFields::fold(words.first().left(3))))
        return words.first().left(3);
    // Numbering starts at 2, as the bare code counts as the first: "NS", "NS2", "NS3". The set of
    // taken codes is finite, so a free one is reached.
    for (int n = 2;; ++n) {
        const QString code = base + QString::number(n);
        if (!taken.contains(ImportFields::fold(code)))
            return code;
    }
}

} // namespace ImportPlanner
