#include "atomic_file.h"

#include "utils/kinfolio_error.h"

#include <QSaveFile>

namespace AtomicFile {

void write(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes beside the target and renames over it on commit; it is told never to fall
    // back to writing the target in place.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw KinfolioError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw KinfolioError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    if (!file.commit())
        throw KinfolioError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace AtomicFile
