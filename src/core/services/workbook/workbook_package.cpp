/*
 * Finds its way from the raw bytes of an .xlsx archive to the parts a reader needs. The
 * constructor opens the archive, locates the workbook part through the package relationships,
 * parses it, and then uses the workbook's own relationships to turn sheet ids, shared strings and
 * styles into part names. Small XML handlers collect the raw attributes, and resolveTarget turns
 * relative targets into archive paths. Sheet contents are not read here: callers pass a part name
 * to stream() with a handler of their own.
 */
#include "workbook_package.h"

#include "workbook_error.h"
#include "xml_stream.h"
#include "zip_archive.h"

#include <QDir>

namespace {

QString attributeText(const char** attributes, std::string_view name)
{
    const char* value = XmlStream::attribute(attributes, name);
    return value ? QString::fromUtf8(value) : QString();
}

struct RelationshipsHandler : XmlHandler
{
    QHash<QString, std::pair<QString, QString>> byId; ///< id → (type, target)
    void startElement(std::string_view name, const char** attributes) override
    {
        if (name != "Relationship")
            return;
        // An external target lies outside the archive, so it could not be resolved to a part.
        if (attributeText(attributes, "TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
            return;
        // If an Id occurs twice, the later relationship replaces the earlier one.
        byId.insert(
            attributeText(attributes, "Id"), {attributeText(attributes, "Type"), attributeText(attributes, "Target")});
    }
    void endElement(std::string_view) override { }
    void characters(std::string_view) override { }
};

struct WorkbookHandler : XmlHandler
{
    struct Entry
    {
        QString name;
        QString relationshipId;
    };
    std::vector<Entry> sheets;
    bool date1904 = false;
    bool inSheets = false;

    void startElement(std::string_view name, const char** attributes) override
    {
        if (name == "sheets") {
            inSheets = true;
        } else if (name == "sheet" && inSheets) {
            // The order of the elements is kept and becomes the order of sheets(). The id is
            // looked up among the workbook's relationships in readWorkbook.
            sheets.push_back({attributeText(attributes, "name"), attributeText(attributes, "id")});
        } else if (name == "workbookPr") {
            const QString value = attributeText(attributes, "date1904").trimmed().toLower();
            date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        }
    }
    void endElement(std::string_view name) override
    {
        if (name == "sheets")
            inSheets = false;
    }
    void characters(std::string_view) override { }
};

// Targets are relative to the folder of the part that names them: "worksheets/sheet1.xml" from
// "xl/workbook.xml" gives "xl/worksheets/sheet1.xml". A leading slash means the package root, so
// "/xl/styles.xml" gives "xl/styles.xml".
QString resolveTarget(const QString& sourcePart, const QString& target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? sourcePart.left(slash + 1) : QString();
    QString resolved = QDir::cleanPath(folder + target);
    // Steps above the package root are dropped: "../../a.xml" from "xl/workbook.xml" cleans to
    // "../a.xml" and ends as "a.xml".
    while (resolved.startsWith(QLatin1String("../")))
        resolved.remove(0, 3);
    return resolved;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". For a part without a folder, `slash` is
// -1, so the left piece is empty and the name is taken whole.
QString relationshipsPartOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

} // namespace

WorkbookPackage::WorkbookPackage(const QByteArray& bytes, const WorkbookLimits& limits)
    : m_zip(std::make_unique<ZipArchive>(bytes, limits))
{
    readWorkbook(findWorkbookPart());
}

// Defined here because the header only declares ZipArchive, and the unique_ptr needs the complete
// type to delete it.
WorkbookPackage::~WorkbookPackage() = default;

bool WorkbookPackage::contains(const QString& part) const
{
    return m_zip->contains(part);
}

void WorkbookPackage::stream(const QString& part, XmlHandler& handler)
{
    XmlStream xml(handler, part);
    m_zip->stream(part, [&xml](const char* data, qsizetype size) { xml.feed(data, size, false); });
    // The chunks above are fed as unfinished input; this empty last one tells the parser that the
    // document ends here.
    xml.feed("", 0, true);
}

QString WorkbookPackage::findWorkbookPart()
{
    // The package relationships name the main part; files from careless writers may lack them, and
    // then the usual place is tried.
    if (m_zip->contains(QStringLiteral("_rels/.rels"))) {
        const auto rels = readRelationships(QString());
        // Iterating a QHash yields its values, here the type and target pairs, in no particular
        // order. Matching the end of the type accepts both the transitional and the strict
        // namespace.
        for (const auto& [type, target] : rels)
            if (type.endsWith(QLatin1String("/officeDocument")))
                return resolveTarget(QString(), target);
    }
    if (m_zip->contains(QStringLiteral("xl/workbook.xml")))
        return QStringLiteral("xl/workbook.xml");
    throw WorkbookError(QStringLiteral("The file is a zip archive but not an Excel workbook (.xlsx)."));
}

QHash<QString, std::pair<QString, QString>> WorkbookPackage::readRelationships(const QString& sourcePart)
{
    RelationshipsHandler handler;
    const QString part = sourcePart.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsPartOf(sourcePart);
    if (!m_zip->contains(part))
        return {};
    stream(part, handler);
    return handler.byId;
}

void WorkbookPackage::readWorkbook(const QString& workbookPart)
{
    // findWorkbookPart returns a relationship's target without checking that the archive holds it,
    // so that is checked here.
    if (!m_zip->contains(workbookPart))
        throw WorkbookError(QStringLiteral("The file is a zip archive but not an Excel workbook (.xlsx)."));
    WorkbookHandler workbook;
    stream(workbookPart, workbook);
    m_date1904 = workbook.date1904;

    const auto rels = readRelationships(workbookPart);
    for (const auto& [type, target] : rels) {
        if (type.endsWith(QLatin1String("/sharedStrings")))
            m_sharedStringsPart = resolveTarget(workbookPart, target);
        else if (type.endsWith(QLatin1String("/styles")))
            m_stylesPart = resolveTarget(workbookPart, target);
    }
    // A relationship to a part the archive lacks counts as no relationship, so the accessors
    // return either an empty name or a part that exists.
    if (!m_sharedStringsPart.isEmpty() && !m_zip->contains(m_sharedStringsPart))
        m_sharedStringsPart.clear();
    if (!m_stylesPart.isEmpty() && !m_zip->contains(m_stylesPart))
        m_stylesPart.clear();
    for (const auto& entry : workbook.sheets) {
        const auto it = rels.constFind(entry.relationshipId);
        if (it == rels.constEnd()) {
            // The sheet stays listed with an empty part, so that a reader can tell a sheet whose
            // content is missing from one the workbook does not name.
            m_sheets.push_back({entry.name, QString()});
            continue;
        }
        QString part = resolveTarget(workbookPart, it->second);
        // Some writers give the target from the package root instead of the workbook's folder.
        if (!m_zip->contains(part) && m_zip->contains(it->second))
            part = it->second;
        m_sheets.push_back({entry.name, part});
    }
}
