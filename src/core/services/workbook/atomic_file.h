#pragma once

#include <QByteArray>
#include <QString>

/// Whole-file writes that never leave a half-written file behind.
namespace AtomicFile {

/// Writes `bytes` to a temporary file beside `path` and then puts it in the place of `path`. On any
/// failure (no permission, a full disk) throws KinfolioError and leaves an existing file untouched.
void write(const QString& path, const QByteArray& bytes);

} // namespace AtomicFile
