// Qt's own texts (standard buttons, the folder browser) are Japanese after the
// application's start-up, whatever language the session runs in.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include "app/velunor_app.h"

using namespace velunor;

namespace {

// Latin letters in a text meant to be Japanese; "OK" and the access keys, "選択(&C)",
// are Japanese usage too.
bool LooksUntranslated(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove('&');
    text.remove(QStringLiteral("OK"));
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

}  // namespace

class JapaneseInterfaceTest : public QObject {
    Q_OBJECT

private slots:
    void standardButtonsAreJapanese_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("yes") << int(QMessageBox::Yes) << QStringLiteral("はい");
        QTest::newRow("no") << int(QMessageBox::No) << QStringLiteral("いいえ");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << QStringLiteral("キャンセル");
    }

    void standardButtonsAreJapanese() {
        QFETCH(int, button);
        QFETCH(QString, text);
        QMessageBox box(QMessageBox::Question, "Velunor", "?",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
        QString shown = box.button(static_cast<QMessageBox::StandardButton>(button))->text();
        shown.remove('&');
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
    }

    void theFolderBrowserIsJapanese() {
        // The browser the two 参照... buttons open: Qt's own, as on a desktop without a
        // platform dialog.
        QFileDialog browser(nullptr, "title");
        browser.setOption(QFileDialog::DontUseNativeDialog);
        browser.setFileMode(QFileDialog::Directory);
        browser.setOption(QFileDialog::ShowDirsOnly);
        QStringList texts;
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            texts << browser.findChild<QLabel*>(name)->text();
        for (QAbstractButton* button : browser.findChild<QDialogButtonBox*>("buttonBox")->buttons())
            texts << button->text();
        QCOMPARE(texts.size(), 5);
        for (const QString& text : texts) QVERIFY2(!LooksUntranslated(text), qPrintable(text));
    }
};

int main(int argc, char** argv) {
    // The start-up of the application itself, in an English session.
    qputenv("LANG", "C");
    qputenv("LANGUAGE", "en");
    CVelunorApp app(argc, argv);
    app.PrepareInterface();
    JapaneseInterfaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_japanese_interface.moc"
