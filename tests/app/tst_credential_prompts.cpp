// Where the credential prompts put the focus when they open: the user corrects the
// password of a user name they already gave, or starts with the name when there is none.
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "dialogs/query_account_dlg.h"
#include "dialogs/query_host_account_dlg.h"

using namespace velunor;

class CredentialPromptsTest : public QObject {
    Q_OBJECT

private slots:
    void focusStartsInTheFirstEmptyBox_data() {
        QTest::addColumn<bool>("hostPrompt");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<int>("focused");
        QTest::newRow("share, user known") << false << QStringLiteral("admin") << 1033;
        QTest::newRow("share, no user") << false << QString() << 1032;
        QTest::newRow("host, user tried") << true << QStringLiteral("nasuser") << 1052;
        QTest::newRow("host, no user") << true << QString() << 1051;
    }

    void focusStartsInTheFirstEmptyBox() {
        QFETCH(bool, hostPrompt);
        QFETCH(QString, userName);
        QFETCH(int, focused);
        std::unique_ptr<CTemplateDialog> prompt;
        if (hostPrompt) {
            prompt = std::make_unique<CQueryHostAccountDlg>(QStringLiteral("NAS01"), userName);
        } else {
            CShare share;
            share.host = "NAS01";
            share.SetShareName("data");
            share.userName = userName.toStdString();
            share.password = "old";
            prompt = std::make_unique<CQueryAccountDlg>(share, 1);
        }
        prompt->show();
        QVERIFY(QTest::qWaitForWindowActive(prompt.get()));
        QCOMPARE(QApplication::focusWidget(), prompt->Control(focused));
        // The name shown is the one tried; OK needs one.
        QCOMPARE(prompt->ControlText(hostPrompt ? 1051 : 1032), userName);
        QCOMPARE(prompt->IsControlEnabled(1), !userName.isEmpty());
    }
};

QTEST_MAIN(CredentialPromptsTest)
#include "tst_credential_prompts.moc"
