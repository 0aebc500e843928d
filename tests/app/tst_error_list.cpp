// The failed items behind the final message: the error list's path below the summary
// log's, and the table of failed items with what failed and why, copied as it reads.
#include <QClipboard>
#include <QGuiApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "app/pass_outcome.h"
#include "dialogs/error_list_dlg.h"
#include "res/strings.h"

namespace velunor::test {

namespace {
QString Msg(int id) { return QString::fromStdString(LoadString(id)); }
}  // namespace

class ErrorListTest : public QObject {
    Q_OBJECT

private slots:
    void theErrorListFollowsTheSummaryLogOnlyWhenSomethingFailed() {
        struct Case {
            bool failed;
            QStringList lastLines;
        };
        for (const Case& c : {Case{true, {Msg(IDS_SUMMARY_LOG) + ": /logs/v_summary.log", Msg(IDS_ERROR_LIST) + ": /logs/v_errors.log"}},
                              Case{false, {Msg(IDS_COUNT_FILES_FAILED) + ": 0", Msg(IDS_SUMMARY_LOG) + ": /logs/v_summary.log"}}}) {
            PassSeries series;
            series.passes = 1;
            series.last.runResult = c.failed ? RunResult::Failed : RunResult::Done;
            if (c.failed) {
                series.last.filesFailed = 1;
                series.last.failures.Add(1, "\\\\nas\\data\\x");
            }
            const JobOutcome outcome = OutcomeOf(series, 10, "/logs/v.log", "/logs/v_summary.log", "/logs/v_errors.log");
            const QStringList lines = OutcomeDetails(outcome).split('\n');
            QCOMPARE(lines.mid(lines.size() - 2), c.lastLines);
        }
    }

    void theTableShowsEachFailedItemAndCopiesItAsTabSeparatedLines() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("velunor_202612170605_errors.log").toStdString();
        std::ofstream(path, std::ios::binary)
            << "\\\\nas\\総務\\README_000.docx\tデータ\tアクセスが拒否されました\r\n"
            << "\\\\nas\\総務\\報告.xlsx\tACL\t所有者を設定する権限がありません (移行先の管理者で接続してください)\r\n"
            << "\\\\nas\\総務\tフォルダー\tフォルダー内の項目でエラーが発生しました\r\n";
        CErrorListDlg dlg(nullptr, QString::fromStdString(path));
        dlg.show();
        QTableWidget* table = dlg.Table();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->horizontalHeaderItem(2)->text(), Msg(IDS_COLUMN_REASON));
        QCOMPARE(table->item(1, 0)->text(), QString("\\\\nas\\総務\\報告.xlsx"));
        QCOMPARE(table->item(1, 1)->text(), QString("ACL"));
        QCOMPARE(table->item(1, 2)->text(), QString("所有者を設定する権限がありません (移行先の管理者で接続してください)"));

        // Nothing selected: every row; a selection: its rows.
        QCOMPARE(dlg.CopiedText().count('\n'), 3);
        table->selectRow(1);
        dlg.CopyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString("\\\\nas\\総務\\報告.xlsx\tACL\t所有者を設定する権限がありません (移行先の管理者で接続してください)\n"));
    }

    void aMissingListShowsAnEmptyTable() {
        CErrorListDlg dlg(nullptr, "/nonexistent/velunor_errors.log");
        QCOMPARE(dlg.Table()->rowCount(), 0);
        QCOMPARE(dlg.CopiedText(), QString());
    }
};

}  // namespace velunor::test

QTEST_MAIN(velunor::test::ErrorListTest)
#include "tst_error_list.moc"
