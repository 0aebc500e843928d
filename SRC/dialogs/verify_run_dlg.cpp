#include "dialogs/verify_run_dlg.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "dialogs/desktop_open.h"
#include "dialogs/message_box.h"
#include "dialogs/qt_strings.h"

namespace velunor {

namespace {

// How often the window looks at the run.
constexpr int kPollMs = 100;

QString Line(int labelId, const QString& value) { return UiText(labelId) + QStringLiteral(": ") + value; }

QString FilesLine(uint64_t files) { return Line(IDS_VERIFY_FILES, QString::number(files)); }

// The window over a running verify. Closing it only asks for the stop; it closes
// itself once the run has ended.
class VerifyProgressDlg final : public QDialog {
public:
    VerifyProgressDlg(QWidget* parent, CancelFlag& cancel, const std::atomic<uint64_t>& files,
                      const std::atomic<bool>& ended)
        : QDialog(parent), cancel_(cancel), files_(files), ended_(ended) {
        setObjectName(QStringLiteral("verifyProgress"));
        setWindowTitle(UiText(IDS_APP_TITLE));
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(UiText(IDS_VERIFY_RUNNING), this));
        count_ = new QLabel(FilesLine(0), this);
        layout->addWidget(count_);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);  // how much is left is not known before the walk ends
        bar->setMinimumWidth(320);
        layout->addWidget(bar);
        auto* buttons = new QDialogButtonBox(this);
        stop_ = buttons->addButton(UiText(IDS_RUN_CANCELLED), QDialogButtonBox::RejectRole);
        stop_->setObjectName(QStringLiteral("verifyStop"));
        connect(stop_, &QPushButton::clicked, this, &VerifyProgressDlg::reject);
        layout->addWidget(buttons);
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start(kPollMs);
    }

    void reject() override {
        cancel_.store(1);
        stop_->setEnabled(false);
    }

private:
    void Poll() {
        count_->setText(FilesLine(files_.load()));
        if (ended_.load()) accept();
    }

    CancelFlag& cancel_;
    const std::atomic<uint64_t>& files_;
    const std::atomic<bool>& ended_;
    QLabel* count_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTimer poll_;
};

}  // namespace

VerifyRunResult RunVerifyShowingProgress(QWidget* parent, const VerifyJob& job) {
    CancelFlag cancel{0};
    std::atomic<uint64_t> files{0};
    std::atomic<bool> ended{false};
    VerifyRunResult result;
    std::thread run([&] {
        result = RunVerifyJob(job, cancel, {}, &files);
        ended.store(true);
    });
    VerifyProgressDlg window(parent, cancel, files, ended);
    window.exec();
    run.join();  // the window ends only with the run
    return result;
}

int VerifyResultSentenceId(const VerifyTotals& totals) {
    if (totals.stopped) return IDS_VERIFY_RESULT_STOPPED;
    return totals.differences == 0 ? IDS_VERIFY_RESULT_MATCH : IDS_VERIFY_RESULT_DIFFERS;
}

void ShowVerifyResult(QWidget* parent, const VerifyRunResult& result) {
    const VerifyTotals& totals = result.totals;
    QStringList details{FilesLine(totals.files),
                        Line(IDS_VERIFY_FOLDERS, QString::number(totals.folders)),
                        Line(IDS_VERIFY_DIFFERENCES, QString::number(totals.differences)),
                        Line(IDS_VERIFY_EXCLUDED, QString::number(totals.excluded))};
    // As in the verify log: only a job with patterns has entries they left out.
    if (totals.excluding) details << Line(IDS_LABEL_EXCLUDED, QString::number(totals.leftOut));
    details << Line(IDS_VERIFY_BYTES_READ, QString::number(totals.bytesRead))
            << Line(IDS_VERIFY_LOG, QString::fromStdString(result.logPath));
    const bool clean = !totals.stopped && totals.differences == 0;
    const int chosen = DoMessageBoxWithActions(parent, UiText(VerifyResultSentenceId(totals)),
                                               details.join(QLatin1Char('\n')),
                                               clean ? QMessageBox::Information : QMessageBox::Warning,
                                               QStringList{UiText(IDS_OPEN_VERIFY_LOG)});
    if (chosen == 0) OpenOnDesktop(parent, QString::fromStdString(result.logPath));
}

}  // namespace velunor
