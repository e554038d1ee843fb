#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

/// The one way Kinfolio writes a file, and one policy for every output: the content goes to a
/// temporary file beside the target, which takes the target's place only once it is complete. A
/// symbolic link is written through to its target; a read-only target, a folder or anything but a
/// regular file is refused. A new file gets the permissions the user's umask gives; a replaced one
/// keeps its own. The temporary file has no name while it is written where the system allows it, so
/// a killed write leaves nothing behind; one left by an earlier write (".NAME.XXXXXX") is removed by
/// the next write of NAME. On any failure (a full disk, a read-only folder, no permission) the
/// functions throw KinfolioError with a message that names the file and the cause in plain words;
/// an existing file is left as it was and the temporary file is removed.
namespace AtomicWrite {

/// Writes `bytes` as the whole content of `path`.
void write(const QString& path, const QByteArray& bytes);

/// Streams the content: `fill` writes it to `out`. An exception from `fill` abandons the write and
/// reaches the caller unchanged.
void write(const QString& path, const std::function<void(QIODevice& out)>& fill);

/// For libraries that can only write to a file name of their own: `fill` writes the whole content to
/// `temporaryPath` (a name for the temporary file, which may lie outside the target's folder), which
/// then takes the place of `path`.
void writeThroughPath(const QString& path, const std::function<void(const QString& temporaryPath)>& fill);

/// The message for a failed write of `path`, with the cause in words (`osError` is the errno of the
/// failing call, or 0 when unknown; `detail` is what the system said, used when nothing better fits).
QString failureText(const QString& path, int osError, const QString& detail);

} // namespace AtomicWrite
