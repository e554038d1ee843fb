#pragma once

#include "database/records.h"
#include "import_mapping.h"
#include "source_table.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

/// One field that an import changes: "Phone: 0471 220 → 0471 221" ("–" for a value not stored yet).
struct FieldChange
{
    QString field;
    QString oldValue;
    QString newValue;

    bool operator==(const FieldChange&) const = default;
};

/// A person of a planned family, as it will be stored.
struct PlannedPerson
{
    qint64 existingId = 0; ///< 0 for a new person
    qint64 code = 0;
    QString name;
    OptionalText dateOfBirth;
    OptionalText phone;
    OptionalText relationCode;
    /// What an update changes (present fields only; a blank in the file never clears a value).
    bool dateChanged = false;
    bool phoneChanged = false;
    bool relationChanged = false;
};

/// A family of the file with what the import does with it.
struct PlannedFamily
{
    enum class Status : quint8 { New, Updated, Unchanged, NeedsAttention };

    Status status = Status::New;
    QList<int> rows; ///< 1-based row numbers in the file
    qint64 existingId = 0; ///< the matched member's id, 0 for a new one
    Member member; ///< the member as it will be stored (its id is existingId)
    Member stored; ///< the matched member as it was
    QList<FieldChange> changes; ///< member fields, then persons ("Anna: date of birth")
    QList<PlannedPerson> persons;
    QStringList attention; ///< why it needs attention (it is then left out)
    QStringList notes; ///< how it was matched, and other remarks
    /// The photo file the family's row names, to be stored as its photo (absolute); empty when the
    /// file names none or the member keeps the photo it has.
    QString photoFile;

    /// "member 12 Joseph Kurian (Oakwood)".
    QString label() const;
};

/// A region or relationship the import creates because the file names one the database lacks.
struct CreatedLookup
{
    QString code;
    QString name;

    bool operator==(const CreatedLookup&) const = default;
};

/// What an import would do: every family of the file, and the regions and relationships to create.
struct ImportPlan
{
    QList<PlannedFamily> families;
    QList<CreatedLookup> newRegions;
    QList<CreatedLookup> newRelationships;
    /// Problems of the mapping itself ("No column holds a name."); every family then needs attention.
    QStringList mappingProblems;

    int count(PlannedFamily::Status status) const;
    /// New and changed persons over the families that will be written.
    int newPersons() const;
    int updatedPersons() const;
};

/// The database as an import reads it before planning.
struct ExistingData
{
    QList<Region> regions;
    QList<Relationship> relationships;
    QList<Member> members; ///< without photos
    QSet<qint64> membersWithPhoto; ///< ids
    QList<MemberFamily> persons;
};

/// How cells are read.
struct ImportOptions
{
    /// The office's date pattern, for dates typed as text ("dd/MM/yyyy" reads 05/01/1990 as 5 January).
    QString datePattern = QStringLiteral("dd/MM/yyyy");
    /// The folder a photo file named by a relative path is read from: the spreadsheet's own.
    QString photoFolder;
};

/// Turns a table and its mapping into families matched against the database. A pure function of its
/// inputs, so that the preview and the commit (which plans again inside its transaction) agree.
namespace ImportPlanner {

ImportPlan plan(const SourceTable& table, const ImportMapping& mapping, const ExistingData& existing,
    const ImportOptions& options = {});

/// A code for a new region or relationship named `name`: the initials of its words (the first two
/// letters of a single word), upper case, made unique against `taken` (folded) with a number.
QString deriveCode(const QString& name, const QSet<QString>& taken);

} // namespace ImportPlanner
