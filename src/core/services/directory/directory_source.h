#pragma once

#include "services/directory/directory_rules.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class DbSession;

/// What both directory writers read from the database: the four tables without the photos, which a
/// PhotoSource hands over card by card (the photos of a large organisation would fill the memory).
namespace DirectorySource {
/// The rows of the four tables without the photos, inside an operation that holds the database.
DirectoryData loadWithoutPhotosIn(DbSession& session);
/// The same as one job on the database's worker.
QFuture<DirectoryData> loadWithoutPhotos(AppDatabase& database);
} // namespace DirectorySource

/// Hands a directory writer each member's photo at the moment the card is made, so that the photos of a
/// whole organisation are never in memory at once.
class PhotoSource
{
public:
    virtual ~PhotoSource() = default;
    /// The bytes of the member's stored photo decoded from Base64; nothing when there is none or the
    /// text is not Base64. Whether the bytes are a JPEG is the caller's to check.
    virtual std::optional<QByteArray> photo(qint64 memberId) = 0;
    /// The members whose photos will be asked for, in that order (a hint for reading ahead).
    virtual void expect(const QList<qint64>& memberIds) { Q_UNUSED(memberIds); }
    /// The digest (DatabasePhotoSource::digestOf) of each stored photo read so far, by member id; any
    /// thread. Empty for a source that does not read stored photos.
    virtual QHash<qint64, QString> digests() const { return {}; }
    /// Calls `queued` on the drawing thread once the reads of the last expected photos are queued on
    /// the database's worker, so that a job queued by it runs after them (and sees their digests); at
    /// once when nothing is to be read.
    virtual void whenLastReadQueued(std::function<void()> queued) { queued(); }
};

/// Photos held in memory (tests, small data sets).
class MemoryPhotoSource : public PhotoSource
{
public:
    explicit MemoryPhotoSource(QHash<qint64, QByteArray> photos = {})
        : m_photos(std::move(photos))
    {
    }
    std::optional<QByteArray> photo(qint64 memberId) override;

private:
    QHash<qint64, QByteArray> m_photos;
};

/// Photos read from the database a batch at a time, in the order the cards are drawn. Every read is
/// a job on the database's worker; the caller waits for it, so it must not run on that worker.
class DatabasePhotoSource : public PhotoSource
{
public:
    explicit DatabasePhotoSource(std::shared_ptr<AppDatabase> database)
        : m_database(std::move(database))
    {
    }
    std::optional<QByteArray> photo(qint64 memberId) override;
    void expect(const QList<qint64>& memberIds) override;
    QHash<qint64, QString> digests() const override;
    void whenLastReadQueued(std::function<void()> queued) override;

    /// How many photos one read fetches.
    static constexpr qsizetype batchSize = 24;
    /// A short text that tells a stored photo text from any other: its length in bytes and its 64-bit
    /// XXH3 hash; "none" without one. Cheap beside reading the text (gigabytes a second).
    static QString digestOf(std::optional<QByteArrayView> stored);
    /// The bytes of a stored photo text: standard Base64, as ImageUtils::decode takes it, or the same
    /// broken into lines.
    static std::optional<QByteArray> decodeStoredPhoto(QByteArrayView stored);

private:
    using Batch = QHash<qint64, std::optional<QByteArray>>;
    void readBatchFrom(qsizetype position);
    QFuture<Batch> startReading(qsizetype position);

    struct Digests
    {
        mutable QMutex mutex;
        QHash<qint64, QString> byId;
    };

    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<Digests> m_digests = std::make_shared<Digests>();
    std::function<void()> m_lastReadQueued;
    bool m_lastReadIsQueued = false;
    QFuture<Batch> m_next;
    qsizetype m_nextPosition = -1;
    QList<qint64> m_order;
    QHash<qint64, qsizetype> m_positions;
    Batch m_batch;
};
