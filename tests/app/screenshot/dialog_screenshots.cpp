// Renders every dialog of the application to PNG files, for looking at the layout:
//   velunor_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <memory>

#include "app/about_dlg.h"
#include "app/velunor_app.h"
#include "app/velunor_dlg.h"
#include "dialogs/check_account_dlg.h"
#include "dialogs/copy_dlg.h"
#include "dialogs/query_account_dlg.h"
#include "dialogs/query_host_account_dlg.h"
#include "dialogs/schedule_wait_dlg.h"
#include "dialogs/stock_icons.h"

namespace {

bool Save(QWidget* dialog, const QDir& folder, const QString& name) {
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog)) QTest::qWait(200);
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = dialog->grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), dialog->width(), dialog->height());
    dialog->hide();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    velunor::CVelunorApp::DeclareSettingsKey();
    QApplication::setWindowIcon(velunor::AppIcon());
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool ok = true;

    {
        velunor::CVelunorDlg dialog;
        ok &= Save(&dialog, folder, QStringLiteral("main-dialog"));
        dialog.SetControlText(1001, QStringLiteral("NAS01"));
        dialog.SetControlText(1005, QStringLiteral("admin"));
        dialog.OnHostFound(QStringLiteral("NAS01"));
        dialog.OnHostFound(QStringLiteral("FS02"));
        dialog.OnShareListDone(0, 1,
                               {QStringLiteral("Documents"), QStringLiteral("Tarvo Manual"), QStringLiteral("Projects"),
                                QStringLiteral("USB1"), QStringLiteral("経理部"), QStringLiteral("Photos"),
                                QStringLiteral("Archive")});
        dialog.SetChecked(1022, true);
        dialog.OnDestRemoteClicked();
        dialog.SetControlText(1011, QStringLiteral("FS02"));
        dialog.OnDestHostEdited();
        dialog.OnShareListDone(0, 0, {QStringLiteral("migration"), QStringLiteral("backup")});
        dialog.SetControlText(1016, QStringLiteral("administrator"));
        dialog.SetChecked(1053, true);
        dialog.OnScheduleClicked();
        ok &= Save(&dialog, folder, QStringLiteral("main-dialog-filled"));
    }
    {
        velunor::CAboutDlg dialog;
        ok &= Save(&dialog, folder, QStringLiteral("about-dialog"));
    }
    {
        velunor::CCheckAccountDlg dialog;
        dialog.SetControlText(1028, QStringLiteral("\\\\NAS01\\Documents"));
        dialog.ShowControl(1028, true);
        ok &= Save(&dialog, folder, QStringLiteral("check-account-dialog"));
    }
    {
        velunor::CCopyDlg dialog(false);
        dialog.SetControlText(1036, QStringLiteral("\\\\NAS01\\Documents"));
        dialog.SetControlText(1038, QStringLiteral("/srv/migration"));
        dialog.ShowControl(1036, true);
        dialog.ShowControl(1038, true);
        ok &= Save(&dialog, folder, QStringLiteral("copy-dialog"));
    }
    {
        velunor::CShare share;
        share.host = "NAS01";
        share.shareName = "Documents";
        share.remoteName = "\\\\NAS01\\Documents";
        share.userName = "admin";
        velunor::CQueryAccountDlg dialog(share, 1);
        ok &= Save(&dialog, folder, QStringLiteral("query-account-dialog"));
    }
    {
        velunor::CQueryHostAccountDlg dialog(QStringLiteral("NAS01"));
        ok &= Save(&dialog, folder, QStringLiteral("query-host-account-dialog"));
    }
    {
        velunor::CScheduleWaitDlg dialog;
        dialog.SetScheduledTime(1715697000);
        ok &= Save(&dialog, folder, QStringLiteral("schedule-wait-dialog"));
    }
    return ok ? 0 : 1;
}
