// velunor_execute_soak: one Execute of the desktop application's main dialog, as
// an administrator does it, against the demo hosts (scripts/soak --app): source
// 127.0.0.2 with every listed share ticked, destination share "backup" on
// 127.0.0.3, accounts as the demo prints them. Message boxes are answered Yes
// or OK. Exits 0 when the final message says the pass ended "完了".
//   velunor_execute_soak SOURCE_AUTH DEST_AUTH LOG_FOLDER
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <cstdio>
#include <fstream>

#include "app/main_controls.h"
#include "app/velunor_dlg.h"
#include "modal_answerer.h"
#include "res/strings.h"

using namespace velunor;

namespace {

constexpr int kListingTimeoutMs = 60000;

// The user and password lines of an auth file.
bool ReadAuth(const char* path, QString& user, QString& password) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        auto trim = [](std::string& s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t\r") + 1);
        };
        trim(key);
        trim(value);
        if (key == "username") user = QString::fromStdString(value);
        if (key == "password") password = QString::fromStdString(value);
    }
    return !user.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: velunor_execute_soak SOURCE_AUTH DEST_AUTH LOG_FOLDER\n");
        return 64;
    }
    QString sourceUser, sourcePassword, destUser, destPassword;
    if (!ReadAuth(argv[1], sourceUser, sourcePassword) || !ReadAuth(argv[2], destUser, destPassword)) return 64;
    CVelunorDlg::SetBrowseProviderFactory([] { return std::vector<std::unique_ptr<BrowseProvider>>{}; });
    test::ModalAnswerer answerer;
    answerer.hostPrompt = [&](const test::SeenPrompt& seen) -> test::PromptAnswer {
        if (seen.target == "127.0.0.2") return {sourceUser, sourcePassword};
        if (seen.target == "127.0.0.3") return {destUser, destPassword};
        return {{}, {}, false, true};
    };
    CVelunorDlg dlg;
    dlg.show();
    dlg.SetControlText(IDC_SRC_HOST, "127.0.0.2");
    dlg.OnSourceHostEdited();
    dlg.ControlAs<QAbstractButton>(IDC_SRC_LIST_BUTTON)->click();
    if (!QTest::qWaitFor([&] { return dlg.Control(IDC_SRC_LISTING_BUSY)->isHidden(); }, kListingTimeoutMs)) return 3;
    auto* list = dlg.ControlAs<QListWidget>(IDC_SRC_SHARES);
    for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(Qt::Checked);
    dlg.SetControlText(IDC_SRC_USER, sourceUser);
    dlg.SetControlText(IDC_SRC_PASSWORD, sourcePassword);
    dlg.ControlAs<QAbstractButton>(IDC_DEST_REMOTE)->click();
    dlg.SetControlText(IDC_DEST_HOST, "127.0.0.3");
    dlg.OnDestHostEdited();
    dlg.ControlAs<QAbstractButton>(IDC_DEST_LIST_BUTTON)->click();
    if (!QTest::qWaitFor([&] { return dlg.Control(IDC_DEST_LISTING_BUSY)->isHidden(); }, kListingTimeoutMs)) return 3;
    auto* shares = dlg.ControlAs<QComboBox>(IDC_DEST_SHARE);
    shares->setCurrentIndex(shares->findText("backup"));
    dlg.SetControlText(IDC_DEST_USER, destUser);
    dlg.SetControlText(IDC_DEST_PASSWORD, destPassword);
    dlg.OnDestShareOrUserChanged();
    dlg.SetControlText(IDC_LOG_FOLDER, QString::fromLocal8Bit(argv[3]));
    dlg.UpdateExecuteButton(true);
    if (!dlg.IsControlEnabled(IDC_EXECUTE)) return 3;
    // Returns once the final message has been answered.
    dlg.ControlAs<QAbstractButton>(IDC_EXECUTE)->click();
    for (const QString& m : answerer.messages) std::fprintf(stderr, "%s\n", m.toUtf8().constData());
    for (const QString& d : answerer.details) std::fprintf(stderr, "%s\n", d.toUtf8().constData());
    const QString done = QString::fromStdString(LoadString(IDS_LABEL_RESULT) + ": " + LoadString(IDS_RUN_DONE));
    return answerer.details.size() == 1 && answerer.details[0].startsWith(done) ? 0 : 1;
}
