/*
 * Checks that errorText() turns a stored exception into the text shown to a user, one data row for
 * each way an error can arise.
 */
#include "utils/kinfolio_error.h"

#include <QtConcurrent>
#include <QtTest>

class TestErrorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheMessageOfTheOriginalError_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("project error") << 0 << "Disk is full";
        QTest::newRow("standard error") << 1 << "bad thing";
        QTest::newRow("thrown on a pool thread") << 2 << "Disk is full";
        QTest::newRow("anything else") << 3 << "Unknown error";
    }

    void showsTheMessageOfTheOriginalError()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        std::exception_ptr error;
        try {
            switch (kind) {
            case 0:
                throw KinfolioError("Disk is full");
            case 1:
                throw std::runtime_error("bad thing");
            case 2:
                // waitForFinished() rethrows on this thread what the lambda threw on the pool
                // thread, so the catch below receives it. If nothing came through, the break would
                // leave the pointer null and QVERIFY would fail.
                QtConcurrent::run([] { throw KinfolioError("Disk is full"); }).waitForFinished();
                break;
            default:
                // An int is no exception class and carries no message, hence the fallback text.
                throw 42;
            }
        } catch (...) {
            error = std::current_exception();
        }
        QVERIFY(error);
        QCOMPARE(errorText(error), expected);
    }
};

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_error_text.moc"
