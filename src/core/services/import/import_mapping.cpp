/*
 * Guesses from a table's column headers what each column holds, and keeps the choices made for one
 * import so that later ones start from them. Headers are folded to plain lower-case words, which
 * an ordered list of rules turns into a field and, for person fields, a group such as "child 1".
 * Two kinds of memory in the preference store refine the guesses: a whole mapping per list of
 * headers, and single learned headers that apply to any table. recall() reads both and remember()
 * writes both. Both are looked up by folded text, so a change to fold() can leave stored entries
 * unfound.
 */
#include "import_mapping.h"

#include "state/preference_store.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <array>

namespace {

// One row of the table behind all(), key(), fromKey() and label(). The array's size is written
// out, so a new field needs both a row and a higher number.
struct FieldName
{
    ImportField field;
    // Written into the preference store, so it must stay stable: a stored key that fromKey() no
    // longer knows is ignored and the suggestion is used instead.
    const char* key;
    const char* label;
};

// clang-format off
const std::array<FieldName, 14> s_fields = {{
    {ImportField::Ignore, "ignore", "Ignore"},
    {ImportField::MemberCode, "member_code", "Member code"},
    {ImportField::MemberName, "member_name", "Member name"},
    {ImportField::FamilyName, "family_name", "Family name"},
    {ImportField::Phone, "phone", "Phone"},
    {ImportField::Email, "email", "E-mail"},
    {ImportField::Address, "address", "Address"},
    {ImportField::Region, "region", "Region"},
    {ImportField::FamilyKey, "family_key", "Family key"},
    {ImportField::PersonName, "person_name", "Person's name"},
    {ImportField::Relation, "relation", "Relation"},
    {ImportField::DateOfBirth, "date_of_birth", "Date of birth"},
    {ImportField::PersonPhone, "person_phone", "Person's phone"},
    {ImportField::Photo, "photo", "Photo"},
}};
// clang-format on

using Words = QSet<QString>;

bool any(const QStringList& tokens, const Words& words)
{
    for (const QString& token : tokens)
        if (words.contains(token))
            return true;
    return false;
}

/// The words that name a person field rather than a group.
const Words& fieldWords()
{
    // These words are dropped from a header to find its group, so a word added here no longer
    // tells two groups apart. "head" and "member" are among them, which is why "Head phone" has no
    // group and counts as the member's own phone.
    static const Words words{QStringLiteral("name"), QStringLiteral("names"), QStringLiteral("first"),
        QStringLiteral("given"), QStringLiteral("last"), QStringLiteral("surname"), QStringLiteral("full"),
        QStringLiteral("forename"), QStringLiteral("person"), QStringLiteral("member"), QStringLiteral("head"),
        QStringLiteral("dob"), QStringLiteral("date"), QStringLiteral("of"), QStringLiteral("birth"),
        QStringLiteral("birthday"), QStringLiteral("born"), QStringLiteral("birthdate"), QStringLiteral("phone"),
        QStringLiteral("mobile"), QStringLiteral("cell"), QStringLiteral("tel"), QStringLiteral("telephone"),
        QStringLiteral("contact"), QStringLiteral("no"), QStringLiteral("number"), QStringLiteral("relation"),
        QStringLiteral("relationship"), QStringLiteral("role"), QStringLiteral("code"), QStringLiteral("the")};
    return words;
}

// The words in these sets must be written as fold() returns them (lower case, no accents or
// punctuation), or they match nothing. The sets are built during static initialization, so
// suggest() must not be called from another file's static initializers.
const Words s_photo{QStringLiteral("photo"), QStringLiteral("picture"), QStringLiteral("image"),
    QStringLiteral("photograph"), QStringLiteral("pic")};
const Words s_email{QStringLiteral("email"), QStringLiteral("mail")};
const Words s_birth{QStringLiteral("dob"), QStringLiteral("birth"), QStringLiteral("birthday"), QStringLiteral("born"),
    QStringLiteral("birthdate")};
const Words s_relation{QStringLiteral("relation"), QStringLiteral("relationship"), QStringLiteral("role")};
const Words s_household{QStringLiteral("household"), QStringLiteral("family"), QStringLiteral("house")};
const Words s_key{
    QStringLiteral("id"), QStringLiteral("key"), QStringLiteral("no"), QStringLiteral("number"), QStringLiteral("ref")};
// Overlaps with s_key on purpose of the rules: "no" means a family key beside a household word,
// but a member code beside "member" or when it stands alone.
const Words s_code{QStringLiteral("code"), QStringLiteral("id"), QStringLiteral("no"), QStringLiteral("number")};
const Words s_phone{QStringLiteral("phone"), QStringLiteral("mobile"), QStringLiteral("cell"), QStringLiteral("tel"),
    QStringLiteral("telephone"), QStringLiteral("contact"), QStringLiteral("landline")};
const Words s_region{QStringLiteral("ward"), QStringLiteral("zone"), QStringLiteral("area"), QStringLiteral("unit"),
    QStringLiteral("region"), QStringLiteral("district"), QStringLiteral("sector"), QStringLiteral("parish"),
    QStringLiteral("block"), QStringLiteral("circle")};
const Words s_address{QStringLiteral("street"), QStringLiteral("address"), QStringLiteral("city"),
    QStringLiteral("town"), QStringLiteral("postcode"), QStringLiteral("zip"), QStringLiteral("pin"),
    QStringLiteral("village"), QStringLiteral("road"), QStringLiteral("post"), QStringLiteral("line"),
    QStringLiteral("locality"), QStringLiteral("postal"), QStringLiteral("state"), QStringLiteral("country")};
const Words s_name{QStringLiteral("name"), QStringLiteral("first"), QStringLiteral("given"), QStringLiteral("last"),
    QStringLiteral("surname"), QStringLiteral("full"), QStringLiteral("forename"), QStringLiteral("person")};
const Words s_kin{QStringLiteral("child"), QStringLiteral("children"), QStringLiteral("spouse"), QStringLiteral("wife"),
    QStringLiteral("husband"), QStringLiteral("son"), QStringLiteral("daughter"), QStringLiteral("father"),
    QStringLiteral("mother"), QStringLiteral("kid"), QStringLiteral("dependant"), QStringLiteral("dependent")};

ColumnMapping person(ImportField field, const QString& group)
{
    return {field, group};
}

const char* s_wordsKey = "import_words";

// The preference key for one list of headers. Order and number of columns count, while case,
// accents and punctuation do not, because each header is folded first.
QString signatureKey(const QStringList& headers)
{
    QStringList folded;
    for (const QString& header : headers)
        folded.append(ImportFields::fold(header));
    // fold() turns every character that is not a letter or number into a space, so U+001F cannot
    // occur inside a folded header. The lists "a b", "c" and "a", "b c" therefore give different
    // keys.
    const QByteArray hash
        = QCryptographicHash::hash(folded.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("import_mapping_") + QString::fromLatin1(hash);
}

} // namespace

bool ImportMapping::has(ImportField field) const
{
    for (const ColumnMapping& column : columns)
        if (column.field == field)
            return true;
    return false;
}

namespace ImportFields {

QList<ImportField> all()
{
    QList<ImportField> fields;
    for (const FieldName& name : s_fields)
        fields.append(name.field);
    return fields;
}

QString key(ImportField field)
{
    for (const FieldName& name : s_fields)
        if (name.field == field)
            return QString::fromLatin1(name.key);
    return QStringLiteral("ignore");
}

// Ignores case. An empty or unknown key gives nothing, which lets callers fall back to a
// suggestion.
std::optional<ImportField> fromKey(const QString& key)
{
    for (const FieldName& name : s_fields)
        if (key.compare(QLatin1String(name.key), Qt::CaseInsensitive) == 0)
            return name.field;
    return std::nullopt;
}

QString label(ImportField field)
{
    for (const FieldName& name : s_fields)
        if (name.field == field)
            return QString::fromLatin1(name.label);
    return {};
}

// The fields that carry a group, which tells the persons in one row apart.
bool isPersonField(ImportField field)
{
    return field == ImportField::PersonName || field == ImportField::Relation || field == ImportField::DateOfBirth
        || field == ImportField::PersonPhone;
}

QString fold(const QString& text)
{
    // Decomposition splits an accented letter into the letter and a combining mark. The loop drops
    // the mark, so "É" and "e" fold alike.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        out += c.isLetterOrNumber() ? c.toCaseFolded() : QChar(u' ');
    }
    // "D.O.B." and "E-mail" are one word each.
    out = u' ' + out.simplified() + u' ';
    // The spaces added at both ends let these patterns match at the start and end of the text too,
    // yet only whole words: " child d o b " becomes " child dob ".
    out.replace(QStringLiteral(" d o b "), QStringLiteral(" dob "))
        .replace(QStringLiteral(" e mail "), QStringLiteral(" email "));
    out = out.trimmed();
    return out;
}

// What is left of a header once the field words are gone. "Child 1 name" and "Child 1 DOB" both
// give "child 1", which ties the two columns to the same person; "Date of birth" gives an empty
// group.
QString groupOf(const QString& header)
{
    QStringList kept;
    for (const QString& token : fold(header).split(u' ', Qt::SkipEmptyParts))
        if (!fieldWords().contains(token))
            kept.append(token);
    return kept.join(u' ');
}

// The first rule that matches wins, so their order matters: narrow meanings come before the broad
// words they contain. "Email address" must meet the e-mail rule before the address rule, and
// "Family name" the household rule before the name rule.
ColumnMapping suggest(const QString& header, bool perPerson, const QHash<QString, QString>& learned)
{
    const QString folded = fold(header);
    if (folded.isEmpty())
        return {};
    // A learned header overrides the rules below, but only as a whole: learning "contact" does not
    // affect "contact 2". Just the field is learned, so the group is worked out anew from the
    // header.
    if (const auto found = learned.constFind(folded); found != learned.cend()) {
        if (const std::optional<ImportField> field = fromKey(*found))
            return {*field, isPersonField(*field) ? groupOf(header) : QString()};
    }
    const QStringList tokens = folded.split(u' ');
    const QString group = groupOf(header);
    if (any(tokens, s_photo))
        return {ImportField::Photo, {}};
    if (any(tokens, s_email))
        return {ImportField::Email, {}};
    if (any(tokens, s_birth))
        return person(ImportField::DateOfBirth, group);
    if (any(tokens, s_relation))
        return person(ImportField::Relation, group);
    // Comes before the household rules so that "Head of household" is the member's name and not a
    // family name. With a phone word, as in "Head mobile", the header goes on to the phone rule.
    if (tokens.contains(QLatin1String("head")) && !any(tokens, s_phone))
        return {ImportField::MemberName, {}};
    if (any(tokens, s_household) && any(tokens, s_key))
        return {ImportField::FamilyKey, {}};
    if (any(tokens, s_household))
        return {ImportField::FamilyName, {}};
    if (tokens.contains(QLatin1String("member")) && any(tokens, s_code))
        return {ImportField::MemberCode, {}};
    if (tokens.size() == 1 && s_code.contains(tokens.first()))
        return {ImportField::MemberCode, {}};
    // "Phone no" leaves no group and is the member's phone, while "Spouse phone" leaves "spouse"
    // and belongs to that person.
    if (any(tokens, s_phone))
        return group.isEmpty() ? ColumnMapping{ImportField::Phone, {}} : person(ImportField::PersonPhone, group);
    if (any(tokens, s_region))
        return {ImportField::Region, {}};
    if (any(tokens, s_address))
        return {ImportField::Address, {}};
    if (tokens.contains(QLatin1String("head")) || (tokens.contains(QLatin1String("member")) && any(tokens, s_name)))
        return {ImportField::MemberName, {}};
    if (any(tokens, s_kin))
        return person(ImportField::PersonName, group);
    // A bare "Name" is ambiguous: it is the person where each row holds one person, otherwise the
    // member.
    if (any(tokens, s_name))
        return perPerson ? person(ImportField::PersonName, group) : ColumnMapping{ImportField::MemberName, {}};
    return {};
}

ImportMapping suggestAll(const QStringList& headers, const QHash<QString, QString>& learned)
{
    // A first pass finds out whether each row holds one person. A family key says so, and so does
    // a relation without a group; "Child 1 relation" does not, since its row holds several
    // persons. Neither result depends on the flag passed to suggest(), so passing false here is
    // enough.
    bool perPerson = false;
    for (const QString& header : headers) {
        const ColumnMapping first = suggest(header, false, learned);
        perPerson = perPerson || first.field == ImportField::FamilyKey
            || (first.field == ImportField::Relation && first.group.isEmpty());
    }
    ImportMapping mapping;
    for (const QString& header : headers)
        mapping.columns.append(suggest(header, perPerson, learned));
    return mapping;
}

} // namespace ImportFields

namespace ImportMappingMemory {

QHash<QString, QString> learnedWords(PreferenceStore& store)
{
    QHash<QString, QString> words;
    try {
        const QJsonObject stored
            = QJsonDocument::fromJson(store.getString(QString::fromLatin1(s_wordsKey)).value_or(QString()).toUtf8())
                  .object();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            words.insert(it.key(), it.value().toString());
    } catch (const PreferenceError&) {
        // A damaged store must not stop an import: the English words still serve.
    }
    return words;
}

// Starts from suggestions for every column and replaces them with the stored choices for the same
// headers, if there are any.
ImportMapping recall(PreferenceStore& store, const QStringList& headers)
{
    const QHash<QString, QString> learned = learnedWords(store);
    ImportMapping mapping = ImportFields::suggestAll(headers, learned);
    std::optional<QString> stored;
    try {
        stored = store.getString(signatureKey(headers));
    } catch (const PreferenceError&) {
    }
    const QJsonArray columns = QJsonDocument::fromJson(stored.value_or(QString()).toUtf8()).array();
    // A missing, unreadable or malformed entry parses to an empty array and ends here with the
    // suggestions. The check also keeps the index below within mapping.columns, which has one
    // entry per header.
    if (columns.size() != headers.size())
        return mapping;
    for (int i = 0; i < columns.size(); ++i) {
        const QJsonObject column = columns.at(i).toObject();
        // A column whose stored key is unknown keeps its suggestion; the others are unaffected.
        if (const std::optional<ImportField> field
            = ImportFields::fromKey(column.value(QLatin1String("field")).toString()))
            mapping.columns[i] = {*field, column.value(QLatin1String("group")).toString()};
    }
    return mapping;
}

// The headers and mapping are taken by value because they are used again after the first co_await.
// The store is only referenced and must outlive the task.
QCoro::Task<void> remember(PreferenceStore& store, QStringList headers, ImportMapping mapping)
{
    QJsonArray columns;
    for (int i = 0; i < headers.size(); ++i) {
        const ColumnMapping column = mapping.at(i);
        columns.append(QJsonObject{
            {QStringLiteral("field"), ImportFields::key(column.field)}, {QStringLiteral("group"), column.group}});
    }
    QFuture<void> saving = store.setString(
        signatureKey(headers), QString::fromUtf8(QJsonDocument(columns).toJson(QJsonDocument::Compact)));
    co_await saving;

    QHash<QString, QString> learned = learnedWords(store);
    // Suggestions without the learned words, so that only choices that differ from the built-in
    // rules are learned.
    const ImportMapping english = ImportFields::suggestAll(headers);
    bool changed = false;
    for (int i = 0; i < headers.size(); ++i) {
        const QString folded = ImportFields::fold(headers.at(i));
        const ColumnMapping chosen = mapping.at(i);
        // A column left out is a choice for one file, not a word of the office's.
        if (folded.isEmpty() || chosen.field == english.at(i).field || chosen.field == ImportField::Ignore)
            continue;
        // If a header "Mohalla" was set to the region, this stores "mohalla" with "region", and
        // suggest() then finds it in any later table.
        learned.insert(folded, ImportFields::key(chosen.field));
        changed = true;
    }
    if (!changed)
        co_return;
    // The whole set is written back under one key, so it must include the words learned earlier,
    // not just the new ones.
    QJsonObject words;
    for (auto it = learned.cbegin(); it != learned.cend(); ++it)
        words.insert(it.key(), it.value());
    QFuture<void> learning = store.setString(
        QString::fromLatin1(s_wordsKey), QString::fromUtf8(QJsonDocument(words).toJson(QJsonDocument::Compact)));
    co_await learning;
}

} // namespace ImportMappingMemory
