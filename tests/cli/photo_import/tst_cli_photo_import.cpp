/*
 * Runs photo-import on folders built by each test, then compares the printed lines, the exit code
 * and the sizes of the photos found in the database. The tests share one temporary home and keep
 * apart by giving their databases and folders different names. The expected exit codes are 0 when
 * the whole folder was stored, 3 when some entries were skipped, 2 for wrong arguments and 1 when
 * the folder or the database cannot be used.
 */
#include "core/photos/photo_fixtures.h"

#include "database/app_database.h"
#include "utils/image_utils.h"

#include "cli/cli_runner.h"
#include <QTemporaryDir>

#include <QtTest>

#include <sys/stat.h>

using namespace PhotoFixtures;

namespace {

/// A database file with members of the given codes; member 5 already has a photo.
void createMembers(const QString& path, const QList<qint64>& codes)
{
    auto db = AppDatabase::file([path] { return path; });
    for (const qint64 code : codes) {
        MembersCompanion row = MembersCompanion::insert(code, QStringLiteral("Member %1").arg(code));
        // The photo already there makes the import report a replacement for member 5, which the
        // other members do not get.
        if (code == 5)
            row.familyPhotoBase64 = OptionalText(ImageUtils::generatePlaceholder());
        db->insert(row).result();
    }
    // Closed so that the command finds the members in the file with no other connection from this
    // helper.
    db->close();
}

/// member code → the size of the stored photo, or an invalid size when there is none.
QMap<qint64, QSize> storedPhotos(const QString& path)
{
    auto db = AppDatabase::file([path] { return path; });
    QMap<qint64, QSize> photos;
    // A member without a photo decodes to no bytes, which make a null image with an empty size.
    // The member still gets an entry in the map, so a test can tell "no photo" from "no member".
    for (const Member& m : db->select<Member>().result())
        photos.insert(m.memberCode,
            QImage::fromData(ImageUtils::decode(m.familyPhotoBase64).value_or(QByteArray()), "JPEG").size());
    db->close();
    return photos;
}

} // namespace

class TestCliPhotoImport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void storesPhotosAndReportsEverySkippedFile()
    {
        const QString db = m_home.filePath("mixed.db");
        // Codes 5, 7, 12 and 13 exist; 99 is left out so that 99.png has no member to go to.
        createMembers(db, {5, 7, 12, 13});
        QDir(m_home.path()).mkdir("mixed");
        const QString dir = m_home.filePath("mixed");
        writeFile(dir + "/12.jpg", encoded(quadrants({4000, 3000}), "jpeg", 90));
        // 0007 and 007 both read as member code 7. The entries are taken in name order, and
        // "0007.png" comes before "007.jpg" because its third character is 0 and not 7, so the PNG
        // wins and the JPEG is reported.
        writeFile(dir + "/0007.png", encoded(quadrants({120, 80}), "png"));
        writeFile(dir + "/007.jpg", encoded(quadrants({90, 60}), "jpeg"));
        writeFile(dir + "/5.bmp", encoded(quadrants({600, 400}), "bmp"));
        writeFile(dir + "/13.jpg", "not really a picture\n");
        writeFile(dir + "/99.png", encoded(quadrants({50, 50}), "png"));
        writeFile(dir + "/notes.txt", "photos from the parish day\n");
        writeFile(dir + "/.hidden.jpg", encoded(quadrants({50, 50}), "jpeg"));
        QDir(dir).mkdir("14");

        const CliRun r = runCli({"--db", db, "photo-import", dir}, m_home.path());
        // The order is that of the names as text, not of the codes: ".hidden.jpg" first, and
        // "12.jpg" before "5.bmp". The directory counts as a skipped file in the total, which
        // gives 6 along with the hidden file, 007.jpg, 13.jpg, 99.png and notes.txt.
        QCOMPARE(r.out,
            QString(".hidden.jpg: skipped, the name is not a member code\n"
                    "0007.png: stored for member 7\n"
                    "007.jpg: skipped, member 7 already gets 0007.png\n"
                    "12.jpg: stored for member 12\n"
                    "13.jpg: skipped, not an image\n"
                    "14: skipped, a directory\n"
                    "5.bmp: stored for member 5 (replaces the previous photo)\n"
                    "99.png: skipped, no such member (code 99)\n"
                    "notes.txt: skipped, the name is not a member code\n"
                    "3 photos stored, 6 files skipped\n"));
        QCOMPARE(r.code, 3);
        const QMap<qint64, QSize> photos = storedPhotos(db);
        // Photos are scaled down to at most 500 pixels on the longer side: 4000 x 3000 gives 3000
        // * 500 / 4000 = 375, and 600 x 400 gives 333. The 120 x 80 photo is below the limit and
        // is not enlarged.
        QCOMPARE(photos.value(12), QSize(500, 375));
        QCOMPARE(photos.value(7), QSize(120, 80));
        QCOMPARE(photos.value(5), QSize(500, 333));
        // The entry for 13 must exist with an empty size: the bad picture stored nothing, and the
        // member is still there.
        QVERIFY(photos.contains(13) && photos.value(13).isEmpty());
    }

    void allStoredExitsZero()
    {
        const QString db = m_home.filePath("clean.db");
        createMembers(db, {1, 2});
        QDir(m_home.path()).mkdir("clean");
        const QString dir = m_home.filePath("clean");
        writeFile(dir + "/1.png", encoded(quadrants({40, 30}), "png"));
        writeFile(dir + "/2.jpeg", encoded(quadrants({30, 40}), "jpeg"));
        const CliRun r = runCli({"--db", db, "photo-import", dir}, m_home.path());
        QCOMPARE(r.out,
            QString("1.png: stored for member 1\n2.jpeg: stored for member 2\n"
                    "2 photos stored, 0 files skipped\n"));
        QCOMPARE(r.code, 0);
        // A portrait photo keeps its width and height in order, and a small one keeps its size.
        QCOMPARE(storedPhotos(db).value(2), QSize(30, 40));
    }

    void readsOnlyRegularFilesWithinTheLimit()
    {
        // Entries that would block the run, read without end, or fill the memory if read as photos;
        // each gets its line and the run ends.
        const QString db = m_home.filePath("hostile.db");
        // The numbered entries below have a member each, so none of them can be skipped merely
        // because the member is missing.
        createMembers(db, {3, 20, 21, 22, 23, 24, 25, 26});
        QDir(m_home.path()).mkdir("hostile");
        const QString dir = m_home.filePath("hostile");
        // A number parser may well take "+3" for 3. The sign must make the name no member code,
        // which leaves member 3 free for 3.png.
        writeFile(dir + "/+3.png", encoded(quadrants({40, 30}), "png"));
        QDir(dir).mkdir("20.jpg");
        // Reading /dev/zero has no end, so a limit checked only after reading would not help here.
        QVERIFY(QFile::link("/dev/zero", dir + "/21.jpg"));
        // Opening a pipe for reading waits until somebody opens it for writing. Nobody does so
        // here, so the command has to look at the kind of file before an ordinary open.
        QCOMPARE(::mkfifo(QFile::encodeName(dir + "/22.png").constData(), 0600), 0);
        // Two links that point at each other. The first one hangs in the air until the second is
        // made, which a symbolic link allows.
        QVERIFY(QFile::link(dir + "/loop.jpg", dir + "/23.jpg"));
        QVERIFY(QFile::link(dir + "/23.jpg", dir + "/loop.jpg"));
        QVERIFY(QFile::link(dir + "/gone.png", dir + "/24.png"));
        writeFile(dir + "/25.png", QByteArray(1024 * 1024 + 1, 'x')); // one byte over --max-size 1
        writeFile(dir + "/26.png", QByteArray(1024 * 1024, 'x')); // at the limit: read, and not an image
        writeFile(m_home.filePath("elsewhere.png"), encoded(quadrants({40, 30}), "png"));
        // The member code comes from the name of the link, 3, and not from the name of the file it
        // leads to.
        QVERIFY(QFile::link(m_home.filePath("elsewhere.png"), dir + "/3.png")); // a link to a photo is followed

        const CliRun r = runCli({"--db", db, "photo-import", dir, "--max-size", "1"}, m_home.path());
        // loop.jpg is reported as a link loop although its name is no member code either, so the
        // kind of entry is looked at before the name.
        QCOMPARE(r.out,
            QString("+3.png: skipped, the name is not a member code\n"
                    "20.jpg: skipped, a directory\n"
                    "21.jpg: skipped, not a regular file\n"
                    "22.png: skipped, not a regular file\n"
                    "23.jpg: skipped, a symbolic link loop\n"
                    "24.png: skipped, a symbolic link to a missing file\n"
                    "25.png: skipped, too large (over the limit of 1 MB)\n"
                    "26.png: skipped, not an image\n"
                    "3.png: stored for member 3\n"
                    "loop.jpg: skipped, a symbolic link loop\n"
                    "1 photo stored, 9 files skipped\n"));
        QCOMPARE(r.code, 3);
        const QMap<qint64, QSize> photos = storedPhotos(db);
        QCOMPARE(photos.value(3), QSize(40, 30));
        for (const qint64 code : {20, 21, 22, 23, 24, 25, 26})
            QVERIFY2(photos.value(code).isEmpty(), qPrintable(QString::number(code)));
    }

    void failuresStopWithoutStoring_data()
    {
        // These rows use the built-in sample, so the arguments or the folder are the sole cause of
        // failure. A wrong argument gives 2; a well-formed call with a folder that does not exist
        // gives 1.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no folder given") << QStringList{"--sample", "photo-import"} << 2 << "takes one argument, DIR";
        QTest::newRow("two folders") << QStringList{"--sample", "photo-import", "a", "b"} << 2
                                     << "takes one argument, DIR";
        QTest::newRow("missing folder") << QStringList{"--sample", "photo-import", m_home.filePath("nowhere")} << 1
                                        << "is not a folder";
        // The folder given here exists, so the refusal can come only from the size limit.
        QTest::newRow("size limit of 0") << QStringList{"--sample", "photo-import", "--max-size", "0", m_home.path()}
                                         << 2 << "--max-size takes a whole number";
        QTest::newRow("size limit not a number") << QStringList{"--sample", "photo-import", "--max-size", "lots",
            m_home.path()} << 2 << "--max-size takes a whole number";
    }

    void failuresStopWithoutStoring()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const CliRun r = runCli(args, m_home.path());
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The output stays empty: no entry may be reported as stored before the failure is
        // noticed.
        QVERIFY(r.out.isEmpty());
    }

    void unusableDatabaseFails()
    {
        const QString db = m_home.filePath("not-a-database.db");
        // 30 bytes repeated 100 times make 3000, well past the 100-byte header where SQLite looks
        // for its signature.
        writeFile(db, QByteArray("hello, this is not a database\n").repeated(100));
        QDir(m_home.path()).mkdir("one");
        // The photo is a good one with a valid name, so the database alone can make the run fail.
        writeFile(m_home.filePath("one/1.png"), encoded(quadrants({40, 30}), "png"));
        const CliRun r = runCli({"--db", db, "photo-import", m_home.filePath("one")}, m_home.path());
        QCOMPARE(r.code, 1);
        // The file name has hyphens between these words, so a message that merely repeats the path
        // would not match.
        QVERIFY2(r.err.contains("not a database"), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliPhotoImport)
#include "tst_cli_photo_import.moc"
