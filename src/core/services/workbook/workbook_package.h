#pragma once

#include "workbook_limits.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class XmlHandler;
class ZipArchive;

/// The parts of an .xlsx package a reader needs, found through the package's relationships: the
/// workbook, its sheets in order, its shared strings and its styles, and the workbook's date system.
/// Streams any part through an XML handler. Every failure is a WorkbookError.
class WorkbookPackage
{
public:
    struct SheetPart
    {
        QString name; ///< as stored, case and blanks included
        QString part; ///< empty when the workbook names no part for it
    };

    WorkbookPackage(const QByteArray& bytes, const WorkbookLimits& limits);
    ~WorkbookPackage();

    const std::vector<SheetPart>& sheets() const { return m_sheets; }
    /// The shared-string part, or empty when there is none.
    const QString& sharedStringsPart() const { return m_sharedStringsPart; }
    /// The styles part, or empty when there is none.
    const QString& stylesPart() const { return m_stylesPart; }
    /// Whether the workbook counts dates from 1904 rather than 1900.
    bool date1904() const { return m_date1904; }

    bool contains(const QString& part) const;
    /// Parses `part` with `handler`, streaming it out of the archive.
    void stream(const QString& part, XmlHandler& handler);

private:
    QString findWorkbookPart();
    QHash<QString, std::pair<QString, QString>> readRelationships(const QString& sourcePart);
    void readWorkbook(const QString& workbookPart);

    std::unique_ptr<ZipArchive> m_zip;
    std::vector<SheetPart> m_sheets;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    bool m_date1904 = false;
};
