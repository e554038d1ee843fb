#pragma once

#include "workbook_limits.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct zip;

/// A read-only zip archive in memory, read part by part within the given limits. Every failure,
/// including a part that inflates beyond its declared size or the limits, is a WorkbookError.
class ZipArchive
{
public:
    ZipArchive(const QByteArray& bytes, const WorkbookLimits& limits);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    /// Whether a part of that name exists (case-insensitive, as part names are).
    bool contains(const QString& name) const;
    /// Streams the uncompressed bytes of part `name` to `sink` in chunks.
    void stream(const QString& name, const std::function<void(const char*, qsizetype)>& sink);

private:
    qint64 indexOf(const QString& name) const;

    QByteArray m_bytes;
    WorkbookLimits m_limits;
    zip* m_archive = nullptr;
    qint64 m_totalRead = 0;
};
