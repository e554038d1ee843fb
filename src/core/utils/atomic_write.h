#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

/// The one way Kinfolio writes a file: the content goes to a temporary file beside the target,
/// which takes the target's place only once it is complete. On any failure (a full disk, a
/// read-only folder, no permission) the functions throw KinfolioError with a message that names the
/// file and the cause in plain words; an existing file is left as it was and the temporary file is
/// removed.
namespace AtomicWrite {

/// Writes `bytes` as the whole content of `path`.
void write(const QString& path, const QByteArray& bytes);

/// Streams the content: `fill` writes it to `out`. An exception from `fill` abandons the write and
/// reaches the caller unchanged.
void write(const QString& path, const std::function<void(QIODevice& out)>& fill);

/// For libraries that can only write to a file name of their own: `fill` writes the whole content to
/// `temporaryPath` (beside the target), which is then renamed over `path`.
void writeThroughPath(const QString& path, const std::function<void(const QString& temporaryPath)>& fill);

/// The message for a failed write of `path`, with the cause in words (`osError` is the errno of the
/// failing call, or 0 when unknown; `detail` is what the system said, used when nothing better fits).
QString failureText(const QString& path, int osError, const QString& detail);

} // namespace AtomicWrite
