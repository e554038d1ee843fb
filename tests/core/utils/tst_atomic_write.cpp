/*
 * Checks that a file is replaced whole or not at all, whether the content comes as ready bytes,
 * through a stream or through a callback that fills a temporary path. The behaviour common to the
 * three is tested by data rows that hold a writer, called through one signature. Other tests call
 * AtomicWrite directly so that they can throw, be killed or put a folder in the way while the
 * content is being written. After a failure the old content or the folder's listing is examined,
 * with hidden files included where a temporary file might remain. The tests lean on POSIX calls
 * such as fork, mkfifo and umask.
 */
#include "fakes/test_files.h"
#include "utils/atomic_write.h"
#include "utils/kinfolio_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Writer = std::function<void(const QString& path, const QByteArray& bytes)>;

// AtomicWrite::write takes either bytes or a callback, so the bytes form is wrapped here to give
// Writer one unambiguous function to hold.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    AtomicWrite::write(path, bytes);
}

void writeStreamed(const QString& path, const QByteArray& bytes)
{
    // In small pieces, as the page and PDF writers stream.
    AtomicWrite::write(path, [&bytes](QIODevice& out) {
        // The last piece is shorter when the size is no multiple of 1000: 65,536 bytes go out as
        // 65 full pieces and one of 536. The result of out.write() is ignored, so the failed-write
        // test depends on AtomicWrite noticing the failure itself.
        for (qsizetype at = 0; at < bytes.size(); at += 1000)
            out.write(bytes.mid(at, 1000));
    });
}

void writeThroughPath(const QString& path, const QByteArray& bytes)
{
    // The callback opens the temporary path with a file object of its own, so it must report its
    // own failures. It builds the message from `path`, the name the caller asked for, and not from
    // the temporary name.
    AtomicWrite::writeThroughPath(path, [&bytes, &path](const QString& temporaryPath) {
        QFile file(temporaryPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw KinfolioError(AtomicWrite::failureText(path, 0, file.errorString()));
    });
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty. The comparisons below expect some text, so a
    // missing file still fails them.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAtomicWrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest finds a test's rows by adding _data to its name, so each test that runs over the
    // three writers has a one-line _data slot that calls this one. There is no test called
    // writers.
    void writers_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("bytes") << Writer(writeBytes);
        QTest::newRow("streamed") << Writer(writeStreamed);
        QTest::newRow("through a path") << Writer(writeThroughPath);
    }

    void replacesTheFileAsAWhole_data() { writers_data(); }
    void replacesTheFileAsAWhole()
    {
        QFETCH(Writer, writer);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        // The second content is much shorter than the first, so writing over the old file without
        // cutting it off would leave some of the 5000 letters behind.
        writer(path, QByteArray(5000, 'a'));
        writer(path, "new");
        QCOMPARE(readFile(path), QByteArray("new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.bin"});
    }

    void failedWriteKeepsTheExistingFileAndLeavesNothingBehind_data() { writers_data(); }
    void failedWriteKeepsTheExistingFileAndLeavesNothingBehind()
    {
        QFETCH(Writer, writer);
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.xlsx");
        writer(path, "the previous backup");
        QString message;
        {
            // Created after the first write, which has to succeed. The second write then tries
            // 65,536 bytes against a limit of 1,024, and the block ends the object's life before
            // the checks.
            const FileSizeLimit limit(1024); // the write fails partway
            try {
                writer(path, QByteArray(64 * 1024, 'x'));
            } catch (const KinfolioError& e) {
                message = e.message();
            }
        }
        // If nothing was thrown the message is still empty and this check fails, so no QFAIL is
        // needed above.
        QVERIFY2(message.startsWith("Could not save ") && message.contains("keep.xlsx"), qPrintable(message));
        QCOMPARE(readFile(path), QByteArray("the previous backup"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.xlsx"});
    }

    void aMissingFolderIsSaidInWords_data() { writers_data(); }
    void aMissingFolderIsSaidInWords()
    {
        QFETCH(Writer, writer);
        QTemporaryDir dir;
        const QString path = dir.filePath("no/such/folder/out.pdf");
        try {
            writer(path, "x");
            QFAIL("no error");
        } catch (const KinfolioError& e) {
            QCOMPARE(e.message(),
                QStringLiteral("Could not save %1: the folder does not exist.").arg(QDir::toNativeSeparators(path)));
        }
    }

    void anErrorWhileFillingAbandonsTheWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("page.html");
        AtomicWrite::write(path, QByteArray("old"));
        // The callback's own exception must reach the caller, and the half page already streamed
        // must be dropped.
        QVERIFY_THROWS_EXCEPTION(KinfolioError, AtomicWrite::write(path, [](QIODevice& out) {
            out.write("half a page");
            throw KinfolioError("layout failed");
        }));
        QVERIFY_THROWS_EXCEPTION(KinfolioError,
            AtomicWrite::writeThroughPath(path, [](const QString&) { throw KinfolioError("encoding failed"); }));
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"page.html"});
    }

    void symbolicLinksAreWrittenThrough_data() { writers_data(); }
    void symbolicLinksAreWrittenThrough()
    {
        QFETCH(Writer, writer);
        QTemporaryDir dir;
        // The target lies in another folder than the links. A rename onto the link's own name
        // would turn the link into a plain file and leave the target with its old content.
        QDir(dir.path()).mkdir("real");
        const QString target = dir.filePath("real/backup.xlsx");
        writer(target, "old");
        QVERIFY(QFile::link(target, dir.filePath("link.xlsx")));
        writer(dir.filePath("link.xlsx"), "new");
        QCOMPARE(readFile(target), QByteArray("new"));
        QVERIFY(QFileInfo(dir.filePath("link.xlsx")).isSymLink());
        // A link to a file not written yet makes it.
        QVERIFY(QFile::link(dir.filePath("real/later.pdf"), dir.filePath("later.pdf")));
        writer(dir.filePath("later.pdf"), "made");
        QCOMPARE(readFile(dir.filePath("real/later.pdf")), QByteArray("made"));
        QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden),
            QStringList({"backup.xlsx", "later.pdf"}));
    }

    void readOnlyTargetsAndOtherKindsOfFileAreRefused_data() { writers_data(); }
    void readOnlyTargetsAndOtherKindsOfFileAreRefused()
    {
        QFETCH(Writer, writer);
        QTemporaryDir dir;
        const QString path = dir.filePath("kept.html");
        writer(path, "kept");
        // A rename needs write permission on the folder, not on the file it replaces, so these
        // permissions would not stop one. The refusal has to come from a check of the target.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
        const QString fifo = dir.filePath("pipe");
        // Opening a pipe for writing blocks until somebody reads from it, so a writer that simply
        // opened this target would hang the test.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const auto& [target, why] :
            {std::pair{path, QString("the file is read-only")}, std::pair{fifo, QString("it is not a regular file")}}) {
            try {
                writer(target, "replaced");
                QFAIL("the write went ahead");
            } catch (const KinfolioError& e) {
                QCOMPARE(e.message(), QStringLiteral("Could not save %1: %2.").arg(target, why));
            }
        }
        QCOMPARE(readFile(path), QByteArray("kept"));
        // The pipe must still be a pipe and not have been replaced by a regular file of the same
        // name.
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    }

    void newFilesFollowTheUmaskAndReplacedOnesKeepTheirPermissions_data() { writers_data(); }
    void newFilesFollowTheUmaskAndReplacedOnesKeepTheirPermissions()
    {
        QFETCH(Writer, writer);
        QTemporaryDir dir;
        // The umask belongs to the whole process. The guard puts the first value back even when a
        // failed check returns early, so later tests are not affected.
        const mode_t previous = umask(077);
        const auto restore = qScopeGuard([previous] { umask(previous); });
        writer(dir.filePath("private.xlsx"), "personal data");
        // A file created with 0666 under umask 077 gets 0600. Qt reports the current user's rights
        // beside the owner's, hence four flags.
        QCOMPARE(QFileInfo(dir.filePath("private.xlsx")).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        umask(022);
        writer(dir.filePath("shared.pdf"), "v1");
        // Sets 0640, which neither umask would give to a new file: 022 makes 0644 and 077 makes
        // 0600. Finding 0640 after the second write shows that it was taken over from the replaced
        // file.
        QFile::setPermissions(dir.filePath("shared.pdf"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        umask(077);
        writer(dir.filePath("shared.pdf"), "v2");
        QCOMPARE(QFileInfo(dir.filePath("shared.pdf")).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    }

    void aKilledWriteLeavesNothingAndStaleTemporariesGo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("backup.xlsx");
        AtomicWrite::write(path, QByteArray("the previous backup"));
        // One left behind by an older killed write, and a file of someone else's that only looks alike.
        QFile(dir.filePath(".backup.xlsx.Ab12Cd")).open(QIODevice::WriteOnly);
        // This suffix has five characters where the stale name above has six, and the file must
        // survive both killed writes.
        QFile(dir.filePath(".backup.xlsx.notes")).open(QIODevice::WriteOnly);

        // Killed half-way through the content: streamed, and through a path of its own.
        const std::function<void()> killedWrites[] = {
            [&path] {
                AtomicWrite::write(path, [](QIODevice& out) {
                    // SIGKILL cannot be caught and runs no destructors, so the child has no chance
                    // to tidy up after this point.
                    out.write(QByteArray(100000, 'x'));
                    ::raise(SIGKILL);
                });
            },
            [&path] {
                AtomicWrite::writeThroughPath(path, [](const QString& temporaryPath) {
                    QFile file(temporaryPath);
                    file.open(QIODevice::WriteOnly);
                    file.write(QByteArray(100000, 'x'));
                    // Pushes the buffered bytes out to the file, so that the kill meets a
                    // temporary file with content in it.
                    file.flush();
                    ::raise(SIGKILL);
                });
            },
        };
        for (const auto& killedWrite : killedWrites) {
            const pid_t child = fork();
            // The child must not return into the test: it would remove the shared temporary folder
            // and run the remaining tests a second time. If the write comes back without being
            // killed, _exit(0) ends the child.
            if (child == 0) {
                killedWrite();
                ::_exit(0);
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            // False if the child got as far as _exit(0), which would mean that the kill did not
            // happen.
            QVERIFY(WIFSIGNALED(status));
            // The stale file went before the write began, and the killed write left nothing.
            QCOMPARE(readFile(path), QByteArray("the previous backup"));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                QStringList({".backup.xlsx.notes", "backup.xlsx"}));
        }
    }

    void aFolderThatAppearsInTheWayLeavesNothingBehind()
    {
        // Another program makes a folder of the target's name while the file is written: the final
        // rename fails, and the temporary file must not stay behind beside it.
        QTemporaryDir dir;
        const QString path = dir.filePath("page.html");
        // QVERIFY returns from this lambda and not from the test. A failure is still recorded, but
        // the write carries on.
        const auto folderInTheWay = [&path] { QVERIFY(QDir().mkdir(path)); };
        QVERIFY_THROWS_EXCEPTION(KinfolioError, AtomicWrite::write(path, [&](QIODevice& out) {
            out.write("page");
            folderInTheWay();
        }));
        // QDir::Files leaves out the folder page.html itself, so anything listed here would be a
        // leftover of the write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Clears the way so that the second half can make the folder again. rmdir refuses a folder
        // with something in it, so this also shows that nothing was put inside.
        QVERIFY(QDir().rmdir(path));
        try {
            AtomicWrite::writeThroughPath(path, [&](const QString& temporaryPath) {
                QFile file(temporaryPath);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("page") == 4);
                folderInTheWay();
            });
            QFAIL("the write went through");
        } catch (const KinfolioError& e) {
            QCOMPARE(e.message(),
                QStringLiteral("Could not save %1: a folder of that name is in the way.")
                    .arg(QDir::toNativeSeparators(path)));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void causesAreSaidInWords_data()
    {
        QTest::addColumn<int>("osError");
        QTest::addColumn<QString>("cause");
        QTest::newRow("disk full") << ENOSPC << "the disk is full";
        QTest::newRow("quota") << EDQUOT << "the disk is full";
        QTest::newRow("read-only disk") << EROFS << "the disk or folder is read-only";
        QTest::newRow("no permission") << EACCES << "there is no permission to write in that folder";
    }
    void causesAreSaidInWords()
    {
        QFETCH(int, osError);
        QFETCH(QString, cause);
        // The system's text is the same in every row while the expected cause changes, so the
        // words must come from the error number.
        QCOMPARE(AtomicWrite::failureText("/tmp/d.pdf", osError, "No space left on device"),
            QStringLiteral("Could not save /tmp/d.pdf: %1.").arg(cause));
    }
};

QTEST_GUILESS_MAIN(TestAtomicWrite)
#include "tst_atomic_write.moc"
