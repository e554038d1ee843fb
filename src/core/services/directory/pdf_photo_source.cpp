/*
 * Supplies family photos by member id, from a map in memory or from the database in batches. For
 * the database, expect sets the order, photo takes from the current batch, and a miss loads the
 * batch that starts at that member while the following one is read ahead. Asking in the announced
 * order keeps the read-ahead useful; a jump elsewhere starts a fresh read.
 */
#include "services/directory/pdf_photo_source.h"

#include "database/app_database.h"
#include "utils/image_utils.h"

std::optional<QByteArray> MemoryPhotoSource::photo(qint64 memberId)
{
    const auto it = m_photos.constFind(memberId);
    if (it == m_photos.cend())
        return std::nullopt;
    return *it;
}

void DatabasePhotoSource::expect(const QList<qint64>& memberIds)
{
    m_order = memberIds;
    m_positions.clear();
    for (qsizetype i = 0; i < m_order.size(); ++i)
        m_positions.insert(m_order[i], i);
    m_batch.clear();
    m_next = {};
    m_nextPosition = -1;
}

std::optional<QByteArray> DatabasePhotoSource::photo(qint64 memberId)
{
    auto it = m_batch.find(memberId);
    if (it == m_batch.end()) {
        const auto position = m_positions.constFind(memberId);
        if (position != m_positions.cend()) {
            readBatchFrom(*position);
        } else {
            // An id outside the announced order replaces that order with itself alone.
            expect({memberId});
            readBatchFrom(0);
        }
        it = m_batch.find(memberId);
        if (it == m_batch.end())
            return std::nullopt;
    }
    // Each photo is drawn once: hand it over and forget it.
    std::optional<QByteArray> photo = std::move(*it);
    m_batch.erase(it);
    return photo;
}

void DatabasePhotoSource::readBatchFrom(qsizetype position)
{
    // The read-ahead fits only when it starts exactly here: after a batch from 0, at position
    // batchSize.
    QFuture<Batch> reading = m_nextPosition == position ? m_next : startReading(position);
    // The next batch is read and decoded on the worker while the cards of this one are drawn.
    m_nextPosition = position + batchSize;
    m_next = m_nextPosition < m_order.size() ? startReading(m_nextPosition) : QFuture<Batch>();
    // -1 equals no position, so the empty future is never waited on.
    if (m_nextPosition >= m_order.size())
        m_nextPosition = -1;
    m_batch = reading.result();
}

QFuture<DatabasePhotoSource::Batch> DatabasePhotoSource::startReading(qsizetype position)
{
    const QList<qint64> ids = m_order.mid(position, batchSize);
    // The ids are captured by value, so a later expect cannot change them under the worker.
    return m_database->run([ids](DbSession& session) {
        Batch photos;
        for (qint64 id : ids) {
            const QList<SqlRow> rows = session.connection().query(
                QStringLiteral("SELECT family_photo_base64 FROM members WHERE id = ?"), {id});
            // A member without a row still gets an entry, so photo answers without reading again.
            photos.insert(id,
                rows.isEmpty() ? std::nullopt
                               : ImageUtils::decode(rows.first().optionalText(QStringLiteral("family_photo_base64"))));
        }
        return photos;
    });
}
