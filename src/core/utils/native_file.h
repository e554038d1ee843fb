#pragma once

#include <QFile>
#include <QString>

#include <optional>

/// The few questions about files that Qt cannot answer the same way on every system: what a path
/// leads to without opening it, and opening a file without ever waiting on it. Everything specific to
/// one system's file interface stays in this unit (`native_file_posix.cpp`).
namespace NativeFile {

/// What a path leads to, symbolic links followed.
struct Probe
{
    enum class Kind {
        Regular,
        Directory,
        Other, ///< a device, FIFO, socket
        LinkLoop,
        MissingTarget, ///< a symbolic link to nothing (or a name that went away)
        Unreadable, ///< `error` says why
    };
    Kind kind = Kind::Unreadable;
    qint64 size = 0; ///< of a regular file
    QString error;
};

Probe probe(const QString& path);

/// Opens `path` for reading into `file` without blocking (a FIFO put in a file's place since it was
/// probed must not hang the caller), and checks through the open file that it is a regular file.
/// Nothing when it is open, with its size in `size`; otherwise why not ("not a regular file",
/// "cannot be read: …").
std::optional<QString> openRegularFile(const QString& path, QFile& file, qint64& size);

} // namespace NativeFile
