// Every template loads with each numbered control present, of the right kind, with the
// right text, in tab order, laid out from its dialog units and coloured as the system's
// dialogs are.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include "app/about_dlg.h"
#include "app/velunor_dlg.h"
#include "dialogs/check_account_dlg.h"
#include "dialogs/copy_dlg.h"
#include "dialogs/dialog_units.h"
#include "dialogs/query_account_dlg.h"
#include "dialogs/query_host_account_dlg.h"
#include "dialogs/schedule_wait_dlg.h"
#include "dialogs/white_colouring.h"

namespace {

using velunor::CTemplateDialog;

enum class Kind { Icon, Static, Button, DefaultButton, Check, Radio, Edit, ReadOnlyEdit, PasswordEdit,
                  EditableCombo, ListCombo, CheckList, Date, Time, Progress };

struct ControlRow {
    int id;
    Kind kind;
    const char* text;  // expected text, UTF-8; nullptr when the control has none to check
    bool hidden;
};

struct TemplateCase {
    int templateId;
    const char* caption;
    int dluWidth, dluHeight;
    std::vector<ControlRow> controls;  // numbered controls in tab order
};

const std::vector<TemplateCase>& Templates() {
    static const std::vector<TemplateCase> cases = {
        {100, "バージョン情報 Velunor", 170, 62, {{1, Kind::DefaultButton, "OK", false}}},
        {101, "確認中 - Velunor", 316, 83,
         {{1027, Kind::Icon, nullptr, false},
          {1028, Kind::Static, "(共有パス)", true},
          {1029, Kind::Progress, nullptr, false},
          {2, Kind::Button, "中止", false}}},
        {102, "コピー中 - Velunor", 316, 216,
         {{2, Kind::Button, "中止", false},
          {1035, Kind::Icon, nullptr, false},
          {1036, Kind::Static, "(コピー元共有パス)", true},
          {1037, Kind::Icon, nullptr, false},
          {1038, Kind::Static, "(コピー先パス)", true},
          {1039, Kind::Static, nullptr, false},
          {1040, Kind::Progress, nullptr, false},
          // The progress details below the bar.
          {1070, Kind::Static, "(実行回数)", true},
          {1071, Kind::Static, "(ファイル名)", false},
          {1076, Kind::Static, "(同時コピー数)", true},
          {1072, Kind::Static, "(データ量)", false},
          {1073, Kind::Static, "(転送速度)", false},
          {1074, Kind::Static, "(経過時間)", false},
          {1075, Kind::Static, "(ファイル数)", false},
          // What the sources hold, and the time left, once counted.
          {1077, Kind::Static, "(全体)", false},
          {1078, Kind::Static, "(残り時間)", false}}},
        {103, "Velunor", 519, 283,
         {{1000, Kind::Icon, nullptr, false},
          {1044, Kind::Icon, nullptr, false},  // hidden in the form, shown while discovery runs
          {1001, Kind::EditableCombo, "", false},
          {1008, Kind::Button, "共有一覧", false},
          {1002, Kind::Icon, nullptr, false},
          {1046, Kind::Icon, nullptr, true},
          {1026, Kind::Button, "すべて選択", false},
          {1028, Kind::Button, "すべて選択解除", false},
          {1004, Kind::CheckList, nullptr, false},
          {1003, Kind::Icon, nullptr, false},
          {1005, Kind::Edit, "", false},
          {1006, Kind::Icon, nullptr, false},
          {1007, Kind::PasswordEdit, "", false},
          {1060, Kind::Check, "SMB1 (NT1) のみ対応の古い NAS に接続する", false},
          {1063, Kind::Edit, "", false},
          {1064, Kind::Button, "NAS の既定", false},
          {1021, Kind::Radio, "この装置上", false},
          {1022, Kind::Radio, "リモートホスト", false},
          {1023, Kind::ReadOnlyEdit, "", false},
          {1024, Kind::Button, "参照...", false},
          {1009, Kind::Icon, nullptr, false},
          {1045, Kind::Icon, nullptr, false},  // likewise
          {1011, Kind::EditableCombo, "", false},
          {1012, Kind::Button, "共有一覧", false},
          {1013, Kind::Icon, nullptr, false},
          {1047, Kind::Icon, nullptr, true},
          {1014, Kind::ListCombo, "", false},
          {1015, Kind::Icon, nullptr, false},
          {1016, Kind::Edit, "", false},
          {1017, Kind::Icon, nullptr, false},
          {1018, Kind::PasswordEdit, "", false},
          {1019, Kind::Check, "コピー元共有名のフォルダーを作成してコピーする", false},
          {1027, Kind::Check, "強制フルコピーをおこなう", false},
          {1020, Kind::Check, "ACL 情報もコピーする", false},
          {1065, Kind::Check, "移行元にない項目を移行先から削除する (ミラー)", false},
          {1066, Kind::Check, "フォルダーの日時もコピーする", false},
          {1041, Kind::ReadOnlyEdit, nullptr, false},
          {1025, Kind::Button, "参照...", false},
          {1029, Kind::Button, "開く", false},
          {1054, Kind::Check, "コピーしたファイルを記録する", false},
          {1067, Kind::Edit, "", false},
          {1053, Kind::Check, "スケジュール実行する", false},
          {1042, Kind::Date, nullptr, false},
          {1043, Kind::Time, nullptr, false},
          {1, Kind::DefaultButton, "実行", false},
          {1030, Kind::Check, "差分がなくなるまで繰り返し実行する", false},
          {1061, Kind::Check, "プレビュー (何も書き込まない)", false},
          {1062, Kind::Button, "コマンドとしてコピー", false}}},
        {104, "認証情報の確認 - Velunor", 316, 146,
         {{1030, Kind::Icon, nullptr, false},
          {1027, Kind::Icon, nullptr, false},
          {1031, Kind::ReadOnlyEdit, nullptr, false},
          {1028, Kind::Icon, nullptr, false},
          {1032, Kind::Edit, nullptr, false},
          {1029, Kind::Icon, nullptr, false},
          {1033, Kind::PasswordEdit, "", false},
          {1034, Kind::Check, "この共有の確認をスキップする。", true},
          {1, Kind::DefaultButton, "OK", false},
          {2, Kind::Button, "中止", false}}},
        {105, "認証情報の確認 - Velunor", 316, 131,
         {{1030, Kind::Icon, nullptr, false},
          {1049, Kind::Icon, nullptr, false},
          {1050, Kind::ReadOnlyEdit, nullptr, false},
          {1028, Kind::Icon, nullptr, false},
          {1051, Kind::Edit, "", false},
          {1029, Kind::Icon, nullptr, false},
          {1052, Kind::PasswordEdit, "", false},
          {1, Kind::DefaultButton, "OK", false},
          {2, Kind::Button, "キャンセル", false}}},
        {106, "スケジュール実行待機 - Velunor", 227, 79,
         {{2, Kind::Button, "中止", false}, {1055, Kind::Static, "(時間表示)", true},
          {1056, Kind::Static, "(現在時刻)", false}, {1057, Kind::Static, "(残り時間)", false}}},
    };
    return cases;
}

// The unnumbered texts of the templates, each expected on some label or group box.
const std::vector<std::pair<int, std::vector<const char*>>>& FixedTexts() {
    static const std::vector<std::pair<int, std::vector<const char*>>> texts = {
        {101, {"コピー元の共有アクセスを確認しています。しばらくお待ちください。"}},
        {102, {"コピーしています。", "コピー元", "コピー先", "コピー済みファイル数", "全体のファイル数 / データ量", "残り時間"}},
        {103, {"コピー元", "ホスト", "共有", "ユーザー", "パスワード", "除外する名前", "コピー先", "ログ保存フォルダー", "帯域制限 (MB/秒)", "スケジュール"}},
        {104, {"指定されたユーザー名・パスワードで共有にアクセスできませんでした。\n"
               "共有にアクセスするためのユーザー名とパスワードを入力してください。",
               "共有パス", "ユーザー", "パスワード"}},
        {105, {"指定されたホストにアクセスできませんでした。\n"
               "ホストにアクセスするためのユーザー名とパスワードを入力してください。",
               "ホスト", "ユーザー", "パスワード"}},
        {106, {"スケジュール実行時間まで待機します。", "スケジュール実行時間", "現在時刻", "開始までの時間"}},
    };
    return texts;
}

std::unique_ptr<CTemplateDialog> MakeDialog(int templateId) {
    switch (templateId) {
        case 100: return std::make_unique<velunor::CAboutDlg>();
        case 101: return std::make_unique<velunor::CCheckAccountDlg>();
        case 102: return std::make_unique<velunor::CCopyDlg>();
        case 103: return std::make_unique<velunor::CVelunorDlg>();
        case 104: return std::make_unique<velunor::CQueryAccountDlg>(velunor::CShare{}, 0);
        case 105: return std::make_unique<velunor::CQueryHostAccountDlg>(QString(), QString());
        case 106: return std::make_unique<velunor::CScheduleWaitDlg>();
    }
    return nullptr;
}

bool HasKind(QWidget* w, Kind kind) {
    auto* edit = qobject_cast<QLineEdit*>(w);
    auto* combo = qobject_cast<QComboBox*>(w);
    auto* push = qobject_cast<QPushButton*>(w);
    switch (kind) {
        case Kind::Icon: return qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->text().isEmpty();
        case Kind::Static: return qobject_cast<QLabel*>(w) != nullptr;
        case Kind::Button: return push && !push->isDefault();
        case Kind::DefaultButton: return push && push->isDefault();
        case Kind::Check: return qobject_cast<QCheckBox*>(w) != nullptr;
        case Kind::Radio: return qobject_cast<QRadioButton*>(w) != nullptr;
        case Kind::Edit: return edit && !edit->isReadOnly() && edit->echoMode() == QLineEdit::Normal;
        case Kind::ReadOnlyEdit: return edit && edit->isReadOnly();
        case Kind::PasswordEdit: return edit && edit->echoMode() == QLineEdit::Password;
        case Kind::EditableCombo: return combo && combo->isEditable();
        case Kind::ListCombo: return combo && !combo->isEditable();
        case Kind::CheckList: return qobject_cast<QListWidget*>(w) != nullptr;
        case Kind::Date: return qobject_cast<QDateEdit*>(w) != nullptr;
        case Kind::Time: return qobject_cast<QTimeEdit*>(w) != nullptr;
        case Kind::Progress: return qobject_cast<QProgressBar*>(w) != nullptr;
    }
    return false;
}

QString TextOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    return QString();
}

}  // namespace

class TemplatesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The main dialog starts host discovery; here it has nothing to browse.
        velunor::CVelunorDlg::SetBrowseProviderFactory(
            [] { return std::vector<std::unique_ptr<velunor::BrowseProvider>>{}; });
    }

    void controls_data() {
        QTest::addColumn<int>("templateId");
        for (const auto& t : Templates()) QTest::newRow(QByteArray::number(t.templateId)) << t.templateId;
    }

    void controls() {
        QFETCH(int, templateId);
        const auto& t = *std::find_if(Templates().begin(), Templates().end(),
                                      [&](const TemplateCase& c) { return c.templateId == templateId; });
        auto dialog = MakeDialog(templateId);
        QVERIFY(dialog);
        QCOMPARE(dialog->TemplateId(), templateId);
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8(t.caption));

        QList<int> expectedOrder;
        for (const ControlRow& row : t.controls) {
            expectedOrder.append(row.id);
            QWidget* control = dialog->Control(row.id);
            QVERIFY2(control != nullptr, qPrintable(QStringLiteral("control %1 missing").arg(row.id)));
            QVERIFY2(HasKind(control, row.kind), qPrintable(QStringLiteral("control %1 of wrong kind").arg(row.id)));
            if (row.text != nullptr) QCOMPARE(TextOf(control), QString::fromUtf8(row.text));
            QCOMPARE(control->isHidden(), row.hidden);
        }
        // No numbered control beyond the listed ones, and they come in tab order.
        QCOMPARE(dialog->ControlIds(), expectedOrder);
        QCOMPARE(dialog->Control(-1), nullptr);
    }

    void fixedTexts() {
        for (const auto& [templateId, texts] : FixedTexts()) {
            auto dialog = MakeDialog(templateId);
            QStringList shown;
            for (QWidget* w : dialog->findChildren<QWidget*>()) shown << TextOf(w);
            for (const char* text : texts)
                QVERIFY2(shown.contains(QString::fromUtf8(text)),
                         qPrintable(QStringLiteral("template %1 lacks %2").arg(templateId).arg(QString::fromUtf8(text))));
        }
    }

    void layoutFollowsDialogUnits() {
        for (const auto& t : Templates()) {
            auto dialog = MakeDialog(t.templateId);
            const velunor::DialogBaseUnits units = dialog->BaseUnits();
            QVERIFY(units.charWidth > 0 && units.charHeight > 0);
            QCOMPARE(dialog->size(), velunor::DluToPixels(QSize(t.dluWidth, t.dluHeight), units));
            for (const ControlRow& row : t.controls) {
                QWidget* control = dialog->Control(row.id);
                const QRect expected = velunor::DluToPixels(control->property("dluRect").toRect(), units);
                QCOMPARE(control->pos(), expected.topLeft());
                // Every control lies inside the dialog.
                QVERIFY2(QRect(QPoint(0, 0), dialog->size()).contains(control->geometry()),
                         qPrintable(QStringLiteral("template %1 control %2 outside").arg(t.templateId).arg(row.id)));
            }
        }
    }

    void textsAreNotCutOff() {
        for (const auto& t : Templates()) {
            auto dialog = MakeDialog(t.templateId);
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (w->parentWidget() != dialog.get()) continue;
                const QString text = TextOf(w);
                if (text.isEmpty() || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) continue;
                const QString what = QStringLiteral("template %1: \"%2\" cut off").arg(t.templateId).arg(text);
                if (qobject_cast<QPushButton*>(w))
                    QVERIFY2(w->width() > w->fontMetrics().horizontalAdvance(text), qPrintable(what));
                else if (!qobject_cast<QGroupBox*>(w))
                    QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(what));
            }
        }
    }

    void dialogsAreWhiteListsKeepPlatformColours() {
        const QColor white(255, 255, 255);
        for (const auto& t : Templates()) {
            auto dialog = MakeDialog(t.templateId);
            QCOMPARE(dialog->palette().color(QPalette::Window), white);
            QVERIFY(dialog->autoFillBackground());
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (w->parentWidget() != dialog.get()) continue;
                if (velunor::KeepsPlatformColours(w)) {
                    QVERIFY2(w->palette().color(QPalette::Button) == QApplication::palette(w).color(QPalette::Button),
                             qPrintable(QStringLiteral("template %1: %2").arg(t.templateId).arg(w->objectName())));
                } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w)) {
                    QCOMPARE(w->palette().color(QPalette::Base), white);
                    QCOMPARE(w->palette().color(QPalette::Button), white);
                    QCOMPARE(w->palette().color(QPalette::Window), white);
                }
            }
        }
    }

    void dialogUnitsConvertWithRounding() {
        struct Case { int charWidth, charHeight; QRect dlu; QRect pixels; };
        const Case cases[] = {
            {6, 12, QRect(7, 7, 244, 209), QRect(11, 11, 366, 313)},   // 10.5 and 376.5 round up
            {8, 16, QRect(80, 25, 108, 14), QRect(160, 50, 216, 28)},  // exact
            {7, 17, QRect(0, 0, 519, 259), QRect(0, 0, 908, 550)},
            {6, 12, QRect(1, 1, 1, 1), QRect(2, 2, 1, 1)},             // corners rounded, not the size
        };
        for (const Case& c : cases) {
            const velunor::DialogBaseUnits units{c.charWidth, c.charHeight};
            QCOMPARE(velunor::DluToPixels(c.dlu, units), c.pixels);
        }
    }
};

QTEST_MAIN(TemplatesTest)
#include "tst_templates.moc"
