// Every message box carries "Velunor" as its title, whatever the application calls itself.
#include <QSettings>
#include <QTest>

#include "app/velunor_app.h"
#include "message_box_catcher.h"
#include "res/strings.h"

using velunor::CVelunorApp;
using velunor::test::MessageBoxCatcher;

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void titleIsVelunorWithTheRequestedIconAndButtons_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("error") << int(QMessageBox::Critical) << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        QTest::newRow("question yes") << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
                                      << int(QMessageBox::Yes);
        QTest::newRow("question no") << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
                                     << int(QMessageBox::No);
        QTest::newRow("information") << int(QMessageBox::Information) << int(QMessageBox::Ok)
                                     << int(QMessageBox::Ok);
    }

    void titleIsVelunorWithTheRequestedIconAndButtons() {
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, answer);
        QCoreApplication::setApplicationName(QStringLiteral("something-else"));
        MessageBoxCatcher catcher(static_cast<QMessageBox::StandardButton>(answer));
        const auto chosen =
            CVelunorApp::DoMessageBox(nullptr, QStringLiteral("本文"), static_cast<QMessageBox::Icon>(icon),
                                      QMessageBox::StandardButtons(buttons));
        QVERIFY(catcher.Seen().shown);
        QCOMPARE(catcher.Seen().title, QStringLiteral("Velunor"));
        QCOMPARE(catcher.Seen().text, QStringLiteral("本文"));
        QCOMPARE(int(catcher.Seen().icon), icon);
        QCOMPARE(int(catcher.Seen().buttons), buttons);
        QCOMPARE(int(chosen), answer);
    }

    void shorthandsUseTheStringTable() {
        MessageBoxCatcher error(QMessageBox::Ok);
        CVelunorApp::ShowError(nullptr, velunor::IDS_ERR_INVALID_HOST);
        QCOMPARE(error.Seen().text, QStringLiteral("無効なホスト文字列です。"));
        QCOMPARE(error.Seen().icon, QMessageBox::Critical);
        QCOMPARE(error.Seen().title, QStringLiteral("Velunor"));

        MessageBoxCatcher question(QMessageBox::No);
        QVERIFY(!CVelunorApp::AskYesNo(nullptr, velunor::IDS_CONFIRM_CANCEL));
        QCOMPARE(question.Seen().icon, QMessageBox::Question);
        QCOMPARE(question.Seen().buttons, QMessageBox::Yes | QMessageBox::No);
    }

    void settingsKeyIsVelunor() {
        CVelunorApp::DeclareSettingsKey();
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Velunor"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Velunor"));
    }
};

QTEST_MAIN(MessageBoxTest)
#include "tst_message_box.moc"
