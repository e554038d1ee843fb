#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

struct Run
{
    int code;
    QString out;
    QString err;
};

Run cli(const QStringList& args, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home); // never the real user's documents folder
    env.insert("XDG_DOCUMENTS_DIR", home + "/Documents");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    p.setProcessEnvironment(env);
    p.start(KINFOLIO_CLI_PATH, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestCliBasics : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void sampleStats()
    {
        const Run r = cli({"--sample", "stats"}, m_home.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("regions 5\nrelationships 10\nmembers 20\nmember_families 84\n"));
    }

    void newFileGetsTheSchema()
    {
        const QString db = m_home.filePath("new.db");
        const Run r = cli({"--db", db, "stats"}, m_home.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("regions 0\nrelationships 0\nmembers 0\nmember_families 0\n"));
        sqlite3* handle = nullptr;
        QCOMPARE(sqlite3_open(db.toUtf8().constData(), &handle), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &stmt, nullptr);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(stmt, 0), 1);
        sqlite3_finalize(stmt);
        sqlite3_close(handle);
    }

    void unusableFilesFailWithoutChange_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text file") << QByteArray("hello, this is not a database\n").repeated(100) << "not a database";
        QTest::newRow("one byte") << QByteArray("x") << "not a database";
        QTest::newRow("version 2") << QByteArray() << "schema version";
    }

    void unusableFilesFailWithoutChange()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString db = m_home.filePath(QString("bad-%1.db").arg(QTest::currentDataTag()).replace(' ', '_'));
        if (content.isEmpty()) {
            sqlite3* handle = nullptr;
            sqlite3_open(db.toUtf8().constData(), &handle);
            sqlite3_exec(handle, "CREATE TABLE t (x); PRAGMA user_version = 2;", nullptr, nullptr, nullptr);
            sqlite3_close(handle);
        } else {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QByteArray before = hashOf(db);
        const Run r = cli({"--db", db, "stats"}, m_home.path());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(db) && r.err.contains(reason), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(hashOf(db), before);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{"--sample"};
        QTest::newRow("unknown command") << QStringList{"--sample", "frobnicate"};
        QTest::newRow("unknown option") << QStringList{"--colour", "stats"};
        QTest::newRow("db without file") << QStringList{"--db"};
        QTest::newRow("both sources") << QStringList{"--sample", "--db", "x.db", "stats"};
        QTest::newRow("extra argument") << QStringList{"--sample", "stats", "extra"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        const Run r = cli(args, m_home.path());
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());
    }

    void helpAndVersion()
    {
        const Run help = cli({"--help"}, m_home.path());
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains("stats"));
        const Run version = cli({"--version"}, m_home.path());
        QCOMPARE(version.code, 0);
        QVERIFY(version.out.startsWith("kinfolio-cli "));
    }
};

QTEST_GUILESS_MAIN(TestCliBasics)
#include "tst_cli_basics.moc"
