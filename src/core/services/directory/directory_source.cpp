#include "services/directory/directory_source.h"

#include "database/app_database.h"
#include "utils/kinfolio_error.h"

// xxHash as inline functions: nothing to link, on every platform.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <utility>

DirectoryData DirectorySource::loadWithoutPhotosIn(DbSession& session)
{
    DirectoryData data;
    // Without the photo texts: the photo source reads each one as its card is made.
    for (MemberListRow& row : session.memberListRows())
        data.members.append(std::move(row.member));
    data.memberFamilies = session.select<MemberFamily>();
    data.relationships = session.select<Relationship>();
    data.regions = session.select<Region>();
    return data;
}

QFuture<DirectoryData> DirectorySource::loadWithoutPhotos(AppDatabase& database)
{
    return database.run([](DbSession& session) { return loadWithoutPhotosIn(session); });
}

std::optional<QByteArray> MemoryPhotoSource::photo(qint64 memberId)
{
    const auto it = m_photos.constFind(memberId);
    if (it == m_photos.cend())
        return std::nullopt;
    return *it;
}

void DatabasePhotoSource::expect(const QList<qint64>& memberIds)
{
    m_lastReadIsQueued = memberIds.isEmpty();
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
    QFuture<Batch> reading = m_nextPosition == position ? m_next : startReading(position);
    // The next batch is read and decoded on the worker while the cards of this one are drawn.
    m_nextPosition = position + batchSize;
    m_next = m_nextPosition < m_order.size() ? startReading(m_nextPosition) : QFuture<Batch>();
    if (m_nextPosition >= m_order.size())
        m_nextPosition = -1;
    // The reads queued now reach the end of the order: what waits for the last of them may go in.
    if (position + 2 * batchSize >= m_order.size() && !m_lastReadIsQueued) {
        m_lastReadIsQueued = true;
        if (std::function<void()> queued = std::exchange(m_lastReadQueued, {}))
            queued();
    }
    m_batch = reading.result();
}

QHash<qint64, QString> DatabasePhotoSource::digests() const
{
    const QMutexLocker lock(&m_digests->mutex);
    return m_digests->byId;
}

void DatabasePhotoSource::whenLastReadQueued(std::function<void()> queued)
{
    if (m_lastReadIsQueued)
        queued();
    else
        m_lastReadQueued = std::move(queued);
}

QString DatabasePhotoSource::digestOf(std::optional<QByteArrayView> stored)
{
    if (!stored)
        return QStringLiteral("none");
    return QStringLiteral("%1:%2")
        .arg(stored->size())
        .arg(XXH3_64bits(stored->data(), size_t(stored->size())), 16, 16, QChar(u'0'));
}

QFuture<DatabasePhotoSource::Batch> DatabasePhotoSource::startReading(qsizetype position)
{
    const QList<qint64> ids = m_order.mid(position, batchSize);
    return m_database->run([ids, digests = m_digests](DbSession& session) {
        // The stored text is read as the bytes SQLite holds: turning hundreds of kilobytes per photo
        // into a QString and back would cost more than drawing the card. Its digest is taken on the way
        // (the edition the directory makes keeps it, so that a replaced photo shows in a supplement).
        Batch photos;
        QHash<qint64, QString> read;
        session.forEachPhoto(ids, [&photos, &read](qint64 id, std::optional<QByteArrayView> stored) {
            photos.insert(id, stored ? decodeStoredPhoto(*stored) : std::nullopt);
            read.insert(id, digestOf(stored));
        });
        const QMutexLocker lock(&digests->mutex);
        digests->byId.insert(read);
        return photos;
    });
}

namespace {

// Standard Base64, padded to a multiple of four, nothing else. Checked and decoded in one pass over
// the UTF-8 bytes, several times faster than going through QString and Qt's decoder, which matters
// with a thousand photos.
std::optional<QByteArray> decodeStrictBase64(QByteArrayView stored)
{
    static const std::array<qint8, 256> values = [] {
        std::array<qint8, 256> table{};
        table.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            table[static_cast<unsigned char>(alphabet[i])] = qint8(i);
        return table;
    }();
    const qsizetype length = stored.size();
    if (length == 0 || length % 4 != 0)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(stored.data());
    qsizetype padding = 0;
    if (in[length - 1] == '=')
        padding = in[length - 2] == '=' ? 2 : 1;
    QByteArray out(length / 4 * 3 - padding, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    qsizetype written = 0;
    for (qsizetype i = 0; i < length; i += 4) {
        const bool last = i + 4 == length;
        const int a = values[in[i]];
        const int b = values[in[i + 1]];
        const int c = last && padding == 2 ? 0 : values[in[i + 2]];
        const int d = last && padding >= 1 ? 0 : values[in[i + 3]];
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const quint32 bits = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        o[written++] = quint8(bits >> 16);
        if (!last || padding < 2)
            o[written++] = quint8(bits >> 8);
        if (!last || padding < 1)
            o[written++] = quint8(bits);
    }
    return out;
}

} // namespace

std::optional<QByteArray> DatabasePhotoSource::decodeStoredPhoto(QByteArrayView stored)
{
    if (std::optional<QByteArray> bytes = decodeStrictBase64(stored))
        return bytes;
    // Text that other programs wrote (mail, workbooks) breaks Base64 into lines: the white space
    // carries nothing and is left out.
    auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    if (std::none_of(stored.begin(), stored.end(), isSpace))
        return std::nullopt;
    QByteArray compact;
    compact.reserve(stored.size());
    for (char c : stored)
        if (!isSpace(c))
            compact.append(c);
    return decodeStrictBase64(compact);
}
