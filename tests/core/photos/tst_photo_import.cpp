/*
 * Runs the photo import over small real folders and an in-memory database, and checks which
 * entries are stored, which are refused and where a cancelled run stops. A test seeds its members,
 * builds its own subfolder under one shared temporary root, sets a progress callback if it needs
 * one before calling start(), and then blocks on the returned future. What the import reports is
 * compared with the photos the database says it holds, so a result that merely claims success
 * would be noticed.
 */
#include "core/photos/photo_fixtures.h"

#include "database/app_database.h"
#include "services/photos/photo_import.h"
#include "utils/kinfolio_error.h"

#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

using namespace PhotoFixtures;

namespace {

std::shared_ptr<AppDatabase> databaseWithMembers(const QList<qint64>& codes)
{
    auto db = AppDatabase::inMemory();
    for (const qint64 code : codes)
        db->insert(MembersCompanion::insert(code, QStringLiteral("Member %1").arg(code))).result();
    return db;
}

QSet<qint64> codesWithPhoto(AppDatabase& db)
{
    // A code can be listed with the value false, so the value is tested and not just whether the
    // key is there.
    QSet<qint64> codes;
    const QHash<qint64, bool> presence = db.photoPresenceByMemberCode().result();
    for (auto it = presence.cbegin(); it != presence.cend(); ++it)
        if (it.value())
            codes.insert(it.key());
    return codes;
}

/// What the progress callback was told, collected from the worker thread.
struct Reported
{
    // Held while the callback appends. The test reads the lists without it, after result() has
    // returned and the import is over.
    std::mutex mutex;
    QStringList names;
    QList<std::pair<int, int>> counts;
};

} // namespace

class TestPhotoImport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    QString folderWith(const QString& name, const QStringList& files)
    {
        // Callers pass different names, because files left by an earlier call with the same name
        // would be imported too.
        QDir(m_root.path()).mkdir(name);
        const QString dir = m_root.filePath(name);
        for (const QString& file : files)
            writeFile(dir + u'/' + file,
                file.endsWith(QLatin1String(".png")) ? encoded(quadrants({40, 30}), "png") : QByteArray("text\n"));
        return dir;
    }

private Q_SLOTS:
    void progressReportsEveryEntryInFolderOrderAsDecided()
    {
        auto db = databaseWithMembers({1, 2});
        // The files are written as 2, 1, 9, so the expected order 1, 2, 9 shows that the entries
        // are sorted. Member 9 does not exist.
        PhotoImport photos(db, folderWith(QStringLiteral("progress"), {"2.png", "1.png", "9.png", "notes.txt"}));
        Reported reported;
        photos.setProgress([&reported](const PhotoImportEntry& entry, int done, int total) {
            const std::lock_guard lock(reported.mutex);
            reported.names.append(entry.fileName);
            reported.counts.append({done, total});
        });
        const PhotoImportResult result = photos.start().result();

        QStringList resultNames;
        for (const PhotoImportEntry& entry : result.entries)
            resultNames.append(entry.fileName);
        QCOMPARE(resultNames, QStringList({"1.png", "2.png", "9.png", "notes.txt"}));
        QCOMPARE(reported.names, resultNames);
        QCOMPARE(reported.counts, (QList<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
        QCOMPARE(result.storedCount(), 2);
        QCOMPARE(result.entries.at(2).reason, QStringLiteral("no such member (code 9)"));
        QCOMPARE(result.entries.at(3).reason, QStringLiteral("the name is not a member code"));
        QVERIFY(!result.cancelled);
        QCOMPARE(codesWithPhoto(*db), (QSet<qint64>{1, 2}));
    }

    void cancellingStopsAfterTheEntryInHand()
    {
        auto db = databaseWithMembers({1, 2, 3});
        PhotoImport photos(db, folderWith(QStringLiteral("cancel"), {"1.png", "2.png", "3.png"}));
        // Cancels from inside the callback, once 1.png is decided: that photo stays stored and
        // 2.png is not begun.
        photos.setProgress([&photos](const PhotoImportEntry&, int done, int) {
            if (done == 1)
                photos.cancel();
        });
        const PhotoImportResult result = photos.start().result();
        QVERIFY(result.cancelled);
        QCOMPARE(result.entries.size(), 1);
        QCOMPARE(result.entries.first().fileName, QStringLiteral("1.png"));
        QCOMPARE(codesWithPhoto(*db), (QSet<qint64>{1}));
    }

    void missingFolderFailsWithItsName()
    {
        const QString missing = m_root.filePath(QStringLiteral("nowhere"));
        PhotoImport photos(databaseWithMembers({1}), missing);
        try {
            // Waiting on the future throws again, in this thread, the error raised by the import.
            photos.start().waitForFinished();
            QFAIL("a missing folder was imported");
        } catch (const KinfolioError& error) {
            QCOMPARE(error.message(), missing + QStringLiteral(" is not a folder"));
        }
    }
};

QTEST_GUILESS_MAIN(TestPhotoImport)
#include "tst_photo_import.moc"
