#include "cli/cli_runner.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

class TestCliBasics : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void sampleStats()
    {
        const CliRun r = runCli({"--sample", "stats"}, m_home.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("regions 5\nrelationships 10\nmembers 20\nmember_families 84\n"));
    }

    void newFileGetsTheSchema()
    {
        const QString db = m_home.filePath("new.db");
        const CliRun r = runCli({"--db", db, "stats"}, m_home.path());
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
        const QByteArray before = fileHash(db);
        const CliRun r = runCli({"--db", db, "stats"}, m_home.path());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(db) && r.err.contains(reason), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(fileHash(db), before);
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
        const CliRun r = runCli(args, m_home.path());
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());
    }

    void helpAndVersion()
    {
        const CliRun help = runCli({"--help"}, m_home.path());
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains("stats"));
        const CliRun version = runCli({"--version"}, m_home.path());
        QCOMPARE(version.code, 0);
        QVERIFY(version.out.startsWith("kinfolio-cli "));
    }
};

QTEST_GUILESS_MAIN(TestCliBasics)
#include "tst_cli_basics.moc"
