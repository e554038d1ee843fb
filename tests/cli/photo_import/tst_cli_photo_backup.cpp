/*
 * Follows photos from a database through a backup with --photos and back through restore, checking
 * files, output and exit codes on the way. The source database is filled directly through
 * AppDatabase; the command line program then writes a workbook with a photo folder beside it, and
 * restore reads the two into a new database file. The steps share one temporary home and build on
 * what the step before left there, so their order matters.
 */
#include "core/photos/photo_fixtures.h"

#include "database/app_database.h"
#include "utils/image_utils.h"

#include "cli/cli_runner.h"
#include <QTemporaryDir>

#include <QtTest>

using namespace PhotoFixtures;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, so a missing photo shows up as a failed
    // comparison in the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// member code → stored photo text ("" for none).
QMap<qint64, QString> storedPhotos(const QString& path)
{
    auto db = AppDatabase::file([path] { return path; });
    QMap<qint64, QString> photos;
    for (const Member& m : db->select<Member>().result())
        photos.insert(m.memberCode, m.familyPhotoBase64.value_or(QString()));
    db->close();
    return photos;
}

} // namespace

class TestCliPhotoBackup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    CliRun cli(const QStringList& args) { return runCli(args, m_home.path()); }
    QString path(const QString& name) const { return m_home.filePath(name); }

private Q_SLOTS:
    // Keeps the standard paths of this test process away from the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void backupWithPhotosRestoresThem()
    {
        // Members 1 and 3 have photos, 2 has none.
        const QString source = path("source.db");
        QString photoOne;
        QString photoThree;
        {
            auto db = AppDatabase::file([source] { return source; });
            photoOne = *ImageUtils::resizeAndEncode(encoded(quadrants({60, 40}), "png"));
            photoThree = *ImageUtils::resizeAndEncode(encoded(quadrants({40, 60}), "png"));
            for (const auto& [code, photo] :
                QList<std::pair<qint64, QString>>{{1, photoOne}, {2, {}}, {3, photoThree}}) {
                MembersCompanion row = MembersCompanion::insert(code, QStringLiteral("Member %1").arg(code));
                // Member 2 leaves the column unset, so the backup meets a member without a photo
                // rather than one with an empty text.
                if (!photo.isEmpty())
                    row.familyPhotoBase64 = OptionalText(photo);
                db->insert(row).result();
            }
            // The command opens the same file next, so this connection is closed first.
            db->close();
        }
        // What an earlier backup left: the photo of a member that has none now goes, other files stay.
        QDir(m_home.path()).mkdir("b-photos");
        writeFile(path("b-photos/2.jpg"), "an old photo");
        writeFile(path("b-photos/notes.txt"), "kept\n");

        // The output is named without an ending: "b" gives the workbook b.xlsx and the folder
        // b-photos, the two names used below.
        const CliRun backup = cli({"--db", source, "backup", "--photos", "-o", path("b")});
        QCOMPARE(backup.code, 0);
        QVERIFY2(backup.out.endsWith(QString("Saved 2 photos to %1\n").arg(path("b-photos"))), qPrintable(backup.out));
        QCOMPARE(QDir(path("b-photos")).entryList(QDir::Files), QStringList({"1.jpg", "3.jpg", "notes.txt"}));
        // The file holds the stored text decoded byte for byte; the picture is not encoded a
        // second time.
        QCOMPARE(readFile(path("b-photos/1.jpg")), ImageUtils::decode(photoOne).value());

        // The stray text file is reported as skipped, as photo-import would.
        const CliRun restore = cli({"--db", path("restored.db"), "restore", path("b.xlsx")});
        QCOMPARE(restore.out,
            QString("3 records imported, 0 skipped, 0 errors\n"
                    "b-photos/notes.txt: skipped, the name is not a member code\n"
                    "Photos from %1: 2 photos stored, 1 file skipped\n")
                .arg(path("b-photos")));
        // One skipped file is enough for exit code 3, although both photos were stored.
        QCOMPARE(restore.code, 3);
        const QMap<qint64, QString> restored = storedPhotos(path("restored.db"));
        QVERIFY(!restored.value(1).isEmpty() && !restored.value(3).isEmpty());
        QVERIFY(restored.value(2).isEmpty());

        // Without the stray file, a clean restore exits 0; a backup without --photos writes no folder.
        QVERIFY(QFile::remove(path("b-photos/notes.txt")));
        QCOMPARE(cli({"--db", path("again.db"), "restore", path("b.xlsx")}).code, 0);
        QCOMPARE(cli({"--db", source, "backup", "-o", path("plain")}).code, 0);
        QVERIFY(!QFileInfo::exists(path("plain-photos")));
    }
};

QTEST_GUILESS_MAIN(TestCliPhotoBackup)
#include "tst_cli_photo_backup.moc"
