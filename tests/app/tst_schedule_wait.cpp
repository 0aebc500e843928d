// The scheduled-start wait: past times end it at once, the current second does not,
// and "中止" ends it with Cancel.
#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <ctime>

#include "dialogs/schedule_wait_dlg.h"
#include "dialogs/worker_wait.h"

using namespace velunor;

class ScheduleWaitTest : public QObject {
    Q_OBJECT

private slots:
    void aPastTimeEndsTheWaitWithOk() {
        CScheduleWaitDlg dlg;
        dlg.SetScheduledTime(std::time(nullptr) - 60);
        dlg.open();
        QTRY_VERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void theWaitEndsOneSecondAfterTheScheduledSecond() {
        // Start just after a second begins, with that second as the scheduled time.
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start) QTest::qWait(5);
        const std::int64_t scheduled = std::time(nullptr);
        CScheduleWaitDlg dlg;
        dlg.SetScheduledTime(scheduled);
        dlg.open();
        HandleEventsFor(300);
        // Equal to the current second is not yet past.
        if (std::time(nullptr) == scheduled) QVERIFY(dlg.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 5000);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(std::time(nullptr) > scheduled);
    }

    void stopEndsTheWaitWithCancelAtOnce() {
        CScheduleWaitDlg dlg;
        dlg.SetScheduledTime(std::time(nullptr) + 3600);
        dlg.open();
        HandleEventsFor(100);
        dlg.ControlAs<QAbstractButton>(2)->click();
        // The wait thread has been joined by the time the click returns.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void escapeEndsTheWaitWithCancel() {
        CScheduleWaitDlg dlg;
        dlg.SetScheduledTime(std::time(nullptr) + 3600);
        dlg.open();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void theTimeIsShownWithZeroSeconds() {
        CScheduleWaitDlg dlg;
        const QDateTime when(QDate(2024, 5, 14), QTime(23, 30));
        dlg.SetScheduledTime(when.toSecsSinceEpoch());
        QCOMPARE(dlg.ControlText(1055), QStringLiteral("2024/05/14 23:30:00"));
        QVERIFY(!dlg.Control(1055)->isHidden());
    }

    void theTimeLeftIsWrittenForPeople_data() {
        QTest::addColumn<qlonglong>("left");
        QTest::addColumn<QString>("shown");
        QTest::newRow("seconds") << 100LL << "1:40";
        QTest::newRow("hours") << 3723LL << "1:02:03";
        QTest::newRow("days") << 3 * 86400LL + 5 << "3 日 0:00:05";
        QTest::newRow("days and hours") << 86400LL + 7384 << "1 日 2:03:04";
        QTest::newRow("passed") << -10LL << "0:00";
    }
    void theTimeLeftIsWrittenForPeople() {
        QFETCH(qlonglong, left);
        QFETCH(QString, shown);
        QCOMPARE(FormatTimeLeft(1715697000 + left, 1715697000), shown);
    }

    // A wait of hours shows the clock and what is left, so it is seen to be alive.
    void theClockAndTheTimeLeftAreShownWhileWaiting() {
        CScheduleWaitDlg dlg;
        dlg.SetScheduledTime(std::time(nullptr) + 2 * 86400 + 3600);
        dlg.open();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                     .match(dlg.ControlText(1056))
                     .hasMatch(),
                 qPrintable(dlg.ControlText(1056)));
        QVERIFY2(dlg.ControlText(1057).startsWith(QStringLiteral("2 日 ")), qPrintable(dlg.ControlText(1057)));
        const QString first = dlg.ControlText(1056);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.ControlText(1056) != first, 5000);  // the clock moves
        dlg.reject();
    }
};

QTEST_MAIN(ScheduleWaitTest)
#include "tst_schedule_wait.moc"
