// The message after the passes: its sentence and the lines below it tell the same story
// as the logs, also when a stop came as the last pass was ending.
#include <QTest>

#include "app/pass_outcome.h"
#include "dialogs/qt_strings.h"
#include "res/strings.h"

using namespace velunor;

class PassOutcomeTest : public QObject {
    Q_OBJECT

private slots:
    // The stop was asked for, but the pass was past it: the pass's own result heads the
    // message, and a line says the stop found nothing left to stop.
    void aStopTheLastPassOvertookLeavesItsResultAndSaysSo_data() {
        QTest::addColumn<RunResult>("runResult");
        QTest::addColumn<int>("sentence");
        QTest::newRow("done") << RunResult::Done << int(IDS_COPY_COMPLETE);
        QTest::newRow("failures") << RunResult::Failed << int(IDS_COPY_FAILED);
    }
    void aStopTheLastPassOvertookLeavesItsResultAndSaysSo() {
        QFETCH(RunResult, runResult);
        QFETCH(int, sentence);
        bool stopAsked = false;
        const PassSeries series = RunPasses(
            RepeatSettings{true, 10},
            [&](int) {
                PassReport report;
                report.runResult = runResult;
                report.differences = true;
                report.stopCameLate = true;
                stopAsked = true;
                return report;
            },
            [&] { return false; });
        QVERIFY(stopAsked);
        QCOMPARE(series.passes, 1);  // no pass after a stop, late or not
        const JobOutcome outcome = OutcomeOf(series, 10, "/logs/v.log", "/logs/v_summary.log");
        QCOMPARE(OutcomeSentenceId(outcome), sentence);
        const QString details = OutcomeDetails(outcome);
        QVERIFY2(details.contains(UiText(IDS_STOP_CAME_LATE)), qPrintable(details));
    }

    // A stop that took effect is no late one.
    void aStopThatTookEffectSaysStopped() {
        const PassSeries series = RunPasses(
            RepeatSettings{true, 10},
            [](int) {
                PassReport report;
                report.runResult = RunResult::Stopped;
                report.stopped = true;
                return report;
            },
            [] { return false; });
        const JobOutcome outcome = OutcomeOf(series, 10, "/logs/v.log", "/logs/v_summary.log");
        QCOMPARE(OutcomeSentenceId(outcome), int(IDS_COPY_STOPPED));
        QVERIFY(!OutcomeDetails(outcome).contains(UiText(IDS_STOP_CAME_LATE)));
    }
};

QTEST_MAIN(PassOutcomeTest)
#include "tst_pass_outcome.moc"
