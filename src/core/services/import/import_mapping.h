#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class PreferenceStore;

/// What a column of an office's spreadsheet holds.
enum class ImportField : quint8 {
    Ignore,
    MemberCode,
    MemberName,
    FamilyName, ///< the family's or household's name (a house name)
    Phone,
    Email,
    Address, ///< several columns are joined with line breaks
    Region, ///< a region's name or code
    FamilyKey, ///< rows with the same key are one family (a household id)
    PersonName, ///< several columns (first name, last name) are joined with a blank
    Relation, ///< a relationship's name or code
    DateOfBirth,
    PersonPhone,
    Photo, ///< a photo file's name or path, relative to the spreadsheet
};

/// The field of one column. Person fields carry a group: "" for the person of the row itself, or the
/// words that set a repeated group apart ("child 1" for "Child 1 DOB").
struct ColumnMapping
{
    ImportField field = ImportField::Ignore;
    QString group;

    bool operator==(const ColumnMapping&) const = default;
};

/// The field of every column of a table, by column index.
struct ImportMapping
{
    QList<ColumnMapping> columns;

    /// Whether any column holds `field` (of any group).
    bool has(ImportField field) const;
    ColumnMapping at(int column) const { return columns.value(column); }
    bool operator==(const ImportMapping&) const = default;
};

namespace ImportFields {

/// Every field, in the order a person reads them in a list.
QList<ImportField> all();
/// The name the command line and the stored mappings use: "member_code", "person_name", "ignore"…
QString key(ImportField field);
/// The field of a key, or none.
std::optional<ImportField> fromKey(const QString& key);
/// The label a screen shows: "Member code", "Person's date of birth"…
QString label(ImportField field);
/// Whether the field describes one person (and so takes a group).
bool isPersonField(ImportField field);

/// A header's words, folded for comparison: accents dropped, lower case, punctuation as blanks,
/// runs of blanks as one.
QString fold(const QString& text);
/// The group of a person column: its header without the words that name the field ("Child 1 DOB"
/// gives "child 1", "Date of birth" gives "").
QString groupOf(const QString& header);

/// The field a header suggests, from English words and the office's own words learned before
/// (`learned`: folded header → field key). `perPerson` tells whether rows are persons, so that a
/// plain "Name" is the person's rather than the member's.
ColumnMapping suggest(const QString& header, bool perPerson, const QHash<QString, QString>& learned = {});
/// Suggestions for every header: whether rows are persons is read from the headers themselves (a
/// household key or a relationship column of the row's own person).
ImportMapping suggestAll(const QStringList& headers, const QHash<QString, QString>& learned = {});

} // namespace ImportFields

/// The mappings an office chose before, kept in the preference store: per header signature the last
/// mapping used, and the headers it mapped otherwise than suggested, learned as its own words.
namespace ImportMappingMemory {

/// The mapping remembered for exactly these headers, or a suggestion.
ImportMapping recall(PreferenceStore& store, const QStringList& headers);
/// The office's own words: folded header → field key.
QHash<QString, QString> learnedWords(PreferenceStore& store);
/// Remembers `mapping` for these headers and learns the headers it maps otherwise than suggested.
QCoro::Task<void> remember(PreferenceStore& store, QStringList headers, ImportMapping mapping);

} // namespace ImportMappingMemory
