#include "app/velunor_dlg.h"

#include <algorithm>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDateTime>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>

#include "app/about_dlg.h"
#include "app/cli_command_line.h"
#include "net/host_text.h"
#include "app/main_controls.h"
#include "app/velunor_app.h"
#include "engine/base/name_patterns.h"
#include "dialogs/desktop_open.h"
#include "dialogs/sorted_combo.h"
#include "dialogs/worker_wait.h"
#include "net/host_discovery.h"
#include "dialogs/stock_icons.h"
#include "dialogs/qt_strings.h"
#include "net/share_listing.h"
#include "ui_main_dialog.h"

namespace velunor {

namespace {

constexpr int kErrorBadNetPath = 53;
constexpr int kErrorUnknownServer = 2103;
constexpr int kErrorConnectionRefused = 1225;
constexpr int kMaxTempPathLength = 260;

CVelunorDlg::Clock& DialogClock() {
    static CVelunorDlg::Clock clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

}  // namespace

void CVelunorDlg::SetClock(Clock clock) { DialogClock() = std::move(clock); }

CVelunorDlg::CVelunorDlg(QWidget* parent)
    : CTemplateDialog(parent),
      appIcon(AppIcon()),
      serverIcon(LoadStockIcon(StockIcon::Server)),
      shareIcon(LoadStockIcon(StockIcon::ServerShare)),
      usersIcon(LoadStockIcon(StockIcon::Users)),
      keyIcon(LoadStockIcon(StockIcon::Key)),
      searchIcon(LoadStockIcon(StockIcon::Find)),
      builtInShareNames{QStringLiteral("Tarvo Manual"), QStringLiteral("Tarvo Log"), QStringLiteral("tmadmin"),
                        QStringLiteral("esata1"), QStringLiteral("usb1"), QStringLiteral("usb2"),
                        QStringLiteral("usb3"), QStringLiteral("usb4")} {
    Ui::MainDialog form;
    form.setupUi(this);
    ApplyTemplate();
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ConnectHandlers();
    OnInitDialog();
}

void CVelunorDlg::OnInitDialog() {
    setWindowIcon(appIcon);

    const bool discovering = StartHostDiscovery();

    for (int id : {IDC_SRC_SERVER_ICON, IDC_DEST_SERVER_ICON}) SetControlIcon(id, serverIcon);
    for (int id : {IDC_SRC_SHARE_ICON, IDC_DEST_SHARE_ICON}) SetControlIcon(id, shareIcon);
    for (int id : {IDC_SRC_USERS_ICON, IDC_DEST_USERS_ICON}) SetControlIcon(id, usersIcon);
    for (int id : {IDC_SRC_KEY_ICON, IDC_DEST_KEY_ICON}) SetControlIcon(id, keyIcon);
    for (int id : {IDC_SRC_DISCOVERY_BUSY, IDC_DEST_DISCOVERY_BUSY, IDC_SRC_LISTING_BUSY, IDC_DEST_LISTING_BUSY})
        SetControlIcon(id, searchIcon);

    SetChecked(destKind == Destination::Kind::LocalFolder ? IDC_DEST_LOCAL : IDC_DEST_REMOTE, true);
    for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL, IDC_SRC_LIST_BUTTON}) EnableControl(id, false);
    EnableControl(IDC_DEST_FOLDER, destKind == Destination::Kind::LocalFolder);
    EnableControl(IDC_DEST_BROWSE, destKind == Destination::Kind::LocalFolder);
    for (int id : {IDC_DEST_HOST, IDC_DEST_LIST_BUTTON, IDC_DEST_SHARE, IDC_DEST_USER, IDC_DEST_PASSWORD})
        EnableControl(id, false);

    // Off at every start: SMB1 is unsafe and only ever chosen for the job at hand.
    SetControlText(IDC_SOURCE_SMB1, UiText(IDS_SOURCE_SMB1));
    SetChecked(IDC_SOURCE_SMB1, false);
    SetControlText(IDC_PREVIEW, UiText(IDS_PREVIEW));
    SetControlText(IDC_COPY_AS_COMMAND, UiText(IDS_COPY_AS_COMMAND));
    SetControlText(IDC_MIRROR, UiText(IDS_MIRROR));
    SetControlText(IDC_FOLDER_TIMES, UiText(IDS_FOLDER_TIMES));
    SetControlText(IDC_EXCLUDE_NAS_DEFAULTS, UiText(IDS_EXCLUDE_NAS_DEFAULTS));

    SetChecked(IDC_PER_SHARE_FOLDER, true);
    EnableControl(IDC_PER_SHARE_FOLDER, false);
    EnableControl(IDC_SCHEDULE_DATE, false);
    EnableControl(IDC_SCHEDULE_TIME, false);

    UpdateExecuteButton(false);

    // The markers stand for work that runs; without a running discovery they stay hidden.
    ShowControl(IDC_SRC_DISCOVERY_BUSY, discovering);
    ShowControl(IDC_DEST_DISCOVERY_BUSY, discovering);

    SetControlText(IDC_LOG_FOLDER, QDir::toNativeSeparators(QDir::tempPath()).left(kMaxTempPathLength));

    // Only the date goes into the picker: given a date and time, it would show the date of
    // that moment in UTC, which in Japan is still today until 09:00.
    ControlAs<QDateEdit>(IDC_SCHEDULE_DATE)->setDate(DialogClock()().addSecs(86400).date());
    auto* time = ControlAs<QTimeEdit>(IDC_SCHEDULE_TIME);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setTime(QTime(0, 0));
}

void CVelunorDlg::ConnectHandlers() {
    auto clicked = [this](int id, void (CVelunorDlg::*handler)()) {
        connect(ControlAs<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    auto* sourceHost = ControlAs<QComboBox>(IDC_SRC_HOST);
    connect(sourceHost->lineEdit(), &QLineEdit::textEdited, this, &CVelunorDlg::OnSourceHostEdited);
    connect(sourceHost, &QComboBox::activated, this, &CVelunorDlg::OnSourceHostPicked);
    clicked(IDC_SRC_LIST_BUTTON, &CVelunorDlg::OnSourceListClicked);
    clicked(IDC_SELECT_ALL, &CVelunorDlg::OnSelectAllClicked);
    clicked(IDC_DESELECT_ALL, &CVelunorDlg::OnDeselectAllClicked);
    // The rules depend only on which shares are ticked, so a tick by mouse or keyboard
    // counts as a change of the list.
    connect(ControlAs<QListWidget>(IDC_SRC_SHARES), &QListWidget::itemChanged, this,
            &CVelunorDlg::OnSourceSharesChanged);
    connect(ControlAs<QLineEdit>(IDC_SRC_USER), &QLineEdit::textChanged, this, &CVelunorDlg::OnSourceUserChanged);
    clicked(IDC_DEST_LOCAL, &CVelunorDlg::OnDestLocalClicked);
    clicked(IDC_DEST_REMOTE, &CVelunorDlg::OnDestRemoteClicked);
    clicked(IDC_DEST_BROWSE, &CVelunorDlg::OnDestBrowseClicked);
    auto* destHost = ControlAs<QComboBox>(IDC_DEST_HOST);
    connect(destHost->lineEdit(), &QLineEdit::textEdited, this, &CVelunorDlg::OnDestHostEdited);
    connect(destHost, &QComboBox::activated, this, &CVelunorDlg::OnDestHostPicked);
    clicked(IDC_DEST_LIST_BUTTON, &CVelunorDlg::OnDestListClicked);
    connect(ControlAs<QComboBox>(IDC_DEST_SHARE), &QComboBox::activated, this, &CVelunorDlg::OnDestShareOrUserChanged);
    connect(ControlAs<QLineEdit>(IDC_DEST_USER), &QLineEdit::textChanged, this,
            &CVelunorDlg::OnDestShareOrUserChanged);
    clicked(IDC_FORCE_FULL_COPY, &CVelunorDlg::OnForceFullCopyClicked);
    clicked(IDC_PREVIEW, &CVelunorDlg::OnPreviewClicked);
    clicked(IDC_LOG_BROWSE, &CVelunorDlg::OnLogBrowseClicked);
    clicked(IDC_LOG_OPEN, &CVelunorDlg::OnLogOpenClicked);
    clicked(IDC_SCHEDULE, &CVelunorDlg::OnScheduleClicked);
    clicked(IDC_EXECUTE, &CVelunorDlg::OnExecute);
    clicked(IDC_COPY_AS_COMMAND, &CVelunorDlg::OnCopyAsCommandClicked);
    clicked(IDC_EXCLUDE_NAS_DEFAULTS, &CVelunorDlg::OnExcludeNasDefaultsClicked);
}

// ---- shared rules ----

int CVelunorDlg::ShareCount() const { return ControlAs<QListWidget>(IDC_SRC_SHARES)->count(); }

int CVelunorDlg::TickedShareCount() const {
    const auto* list = ControlAs<QListWidget>(IDC_SRC_SHARES);
    int ticked = 0;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->checkState() == Qt::Checked) ++ticked;
    return ticked;
}

int CVelunorDlg::DestShareCount() const { return ControlAs<QComboBox>(IDC_DEST_SHARE)->count(); }

bool CVelunorDlg::AnyShareTicked() const { return TickedShareCount() > 0; }

bool CVelunorDlg::ExactlyOneShareTicked() const { return TickedShareCount() == 1; }

bool CVelunorDlg::IsBuiltInShareName(const QString& name) const {
    return builtInShareNames.contains(name, Qt::CaseInsensitive);
}

void CVelunorDlg::UpdateExecuteButton(bool enable) {
    bool destinationGiven = false;
    if (destKind == Destination::Kind::LocalFolder) {
        destinationGiven = !ControlText(IDC_DEST_FOLDER).isEmpty();
    } else {
        destinationGiven = !ControlText(IDC_DEST_HOST).isEmpty() && !ControlText(IDC_DEST_SHARE).isEmpty() &&
                           !ControlText(IDC_DEST_USER).isEmpty();
    }
    // Passwords may be empty.
    const bool complete = enable && !ControlText(IDC_SRC_HOST).isEmpty() && AnyShareTicked() &&
                          !ControlText(IDC_SRC_USER).isEmpty() && destinationGiven;
    EnableControl(IDC_EXECUTE, complete);
    // A command is offered for a job that could run, as the job would run.
    EnableControl(IDC_COPY_AS_COMMAND, complete);
}

void CVelunorDlg::UpdatePerShareFolderOption(bool enable) {
    if (!ExactlyOneShareTicked()) {
        SetChecked(IDC_PER_SHARE_FOLDER, true);
        EnableControl(IDC_PER_SHARE_FOLDER, false);
        return;
    }
    // A copy to a folder on this machine always uses one folder per share.
    EnableControl(IDC_PER_SHARE_FOLDER, enable && destKind == Destination::Kind::Share);
}

void CVelunorDlg::SetControlsEnabled(bool enable) {
    const bool e = enable;
    const bool remote = destKind == Destination::Kind::Share;
    EnableControl(IDC_SRC_HOST, e);
    EnableControl(IDC_SRC_LIST_BUTTON, e && !ControlText(IDC_SRC_HOST).isEmpty());
    for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL}) EnableControl(id, e && ShareCount() > 0);
    for (int id : {IDC_SRC_USER, IDC_SRC_PASSWORD, IDC_DEST_LOCAL, IDC_DEST_REMOTE}) EnableControl(id, e);
    EnableControl(IDC_SOURCE_SMB1, e);
    EnableControl(IDC_DEST_FOLDER, e && destKind == Destination::Kind::LocalFolder);
    EnableControl(IDC_DEST_BROWSE, e && destKind == Destination::Kind::LocalFolder);
    EnableControl(IDC_DEST_HOST, e && remote);
    EnableControl(IDC_DEST_LIST_BUTTON, e && remote && !ControlText(IDC_DEST_HOST).isEmpty());
    EnableControl(IDC_DEST_SHARE, e && remote && DestShareCount() > 0);
    EnableControl(IDC_DEST_USER, e && remote);
    EnableControl(IDC_DEST_PASSWORD, e && remote);
    UpdatePerShareFolderOption(e);
    EnableControl(IDC_FORCE_FULL_COPY, e);
    EnableControl(IDC_PREVIEW, e);
    UpdateRepeatOption(e);
    for (int id : {IDC_COPY_ACL, IDC_MIRROR, IDC_FOLDER_TIMES, IDC_EXCLUDE_PATTERNS, IDC_EXCLUDE_NAS_DEFAULTS,
                   IDC_LOG_FOLDER, IDC_LOG_BROWSE, IDC_LOG_OPEN, IDC_RECORD_COPIED, IDC_BANDWIDTH_LIMIT, IDC_SCHEDULE})
        EnableControl(id, e);
    EnableControl(IDC_SCHEDULE_DATE, e && IsChecked(IDC_SCHEDULE));
    EnableControl(IDC_SCHEDULE_TIME, e && IsChecked(IDC_SCHEDULE));
    UpdateExecuteButton(e);
    repaint();
}

// ---- worker results ----

void CVelunorDlg::OnHostFound(const QString& host) {
    // The combos sort their items; duplicates are left as they come.
    InsertSorted(ControlAs<QComboBox>(IDC_SRC_HOST), host);
    InsertSorted(ControlAs<QComboBox>(IDC_DEST_HOST), host);
}

void CVelunorDlg::OnHostDiscoveryDone() {
    EnableControl(IDC_SRC_LIST_BUTTON, !ControlText(IDC_SRC_HOST).isEmpty());
    for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL}) EnableControl(id, ShareCount() > 0);
    ShowControl(IDC_SRC_DISCOVERY_BUSY, false);
    ShowControl(IDC_DEST_DISCOVERY_BUSY, false);
}

void CVelunorDlg::OnShareListDone(int errorCode, ListingSide side, const QStringList& shareNames) {
    if (errorCode == static_cast<int>(platform::kSmb1Only))
        CVelunorApp::ShowError(this, IDS_ERR_SMB1_ONLY);
    else if (errorCode == kErrorBadNetPath || errorCode == kErrorUnknownServer || errorCode == kErrorConnectionRefused)
        // Below the sentence: which host, and whether its name did not resolve, it did
        // not answer or it refused, which send the user to different places.
        CVelunorApp::DoMessageBoxWithActions(
            this, UiText(IDS_ERR_HOST_UNREACHABLE),
            UiText(errorCode == kErrorUnknownServer      ? IDS_HOST_NOT_RESOLVED
                   : errorCode == kErrorConnectionRefused ? IDS_HOST_REFUSED
                                                          : IDS_HOST_NO_ANSWER)
                .arg(ControlText(side != kDestSide ? IDC_SRC_HOST : IDC_DEST_HOST)),
            QMessageBox::Critical, {});
    else if (ShareListErrorStringId(static_cast<platform::ErrorCode>(errorCode)) == IDS_ERR_ACCOUNT_REFUSED)
        CVelunorApp::DoMessageBox(
            this, UiText(IDS_ERR_ACCOUNT_REFUSED).arg(ControlText(side != kDestSide ? IDC_SRC_USER : IDC_DEST_USER)),
            QMessageBox::Critical, QMessageBox::Ok);
    else if (errorCode != 0)
        CVelunorApp::ShowError(this, IDS_ERR_SHARE_LIST);

    if (side != kDestSide) {
        FillSourceShareList(shareNames);
        if (QString::fromStdString(sourceListRequest.host) == keptSourceTicksHost) KeepSourceTicks();
        keptSourceTicks.clear();
        EnableControl(IDC_SRC_LIST_BUTTON, !ControlText(IDC_SRC_HOST).isEmpty());
        for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL}) EnableControl(id, ShareCount() > 0);
        UpdatePerShareFolderOption(true);
        ShowControl(IDC_SRC_LISTING_BUSY, false);
    } else {
        FillDestShareList(shareNames);
        const bool remote = destKind == Destination::Kind::Share;
        EnableControl(IDC_DEST_LIST_BUTTON, remote && !ControlText(IDC_DEST_HOST).isEmpty());
        EnableControl(IDC_DEST_SHARE, remote && DestShareCount() > 0);
        ShowControl(IDC_DEST_LISTING_BUSY, false);
    }
    UpdateExecuteButton(true);
    repaint();
}

void CVelunorDlg::FillSourceShareList(const QStringList& shareNames) {
    auto* list = ControlAs<QListWidget>(IDC_SRC_SHARES);
    const QSignalBlocker blocker(list);
    list->clear();
    for (const QString& name : shareNames) {
        auto* item = new SortedListItem(name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        list->addItem(item);
    }
    // Ticked in advance, except the appliance's own shares.
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (!IsBuiltInShareName(item->text())) item->setCheckState(Qt::Checked);
    }
}

void CVelunorDlg::KeepSourceTicks() {
    auto* list = ControlAs<QListWidget>(IDC_SRC_SHARES);
    const QSignalBlocker blocker(list);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (const auto kept = keptSourceTicks.constFind(item->text()); kept != keptSourceTicks.constEnd())
            item->setCheckState(*kept ? Qt::Checked : Qt::Unchecked);
    }
}

void CVelunorDlg::FillDestShareList(const QStringList& shareNames) {
    auto* combo = ControlAs<QComboBox>(IDC_DEST_SHARE);
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const QString& name : shareNames) InsertSorted(combo, name);
    combo->setCurrentIndex(-1);
}

// ---- control handlers ----

void CVelunorDlg::OnSourceHostEdited() {
    ControlAs<QListWidget>(IDC_SRC_SHARES)->clear();
    EnableControl(IDC_SRC_LIST_BUTTON, !ControlText(IDC_SRC_HOST).isEmpty());
    for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL}) EnableControl(id, false);
    UpdateExecuteButton(false);
    repaint();
}

void CVelunorDlg::OnSourceHostPicked() {
    ControlAs<QListWidget>(IDC_SRC_SHARES)->clear();
    const auto* combo = ControlAs<QComboBox>(IDC_SRC_HOST);
    const QString host = combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString();
    // A discovered host is listed without the typed-host checks; only a name that could
    // not reach any host is refused, before anyone is asked for credentials.
    if (!host.isEmpty()) StartListingOfPickedHost(kSourceSide, host);
    for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL, IDC_SRC_LIST_BUTTON}) EnableControl(id, false);
    UpdateExecuteButton(false);
    repaint();
}

bool CVelunorDlg::IsTypedHostListable(const QString& host) {
    // What the network client would refuse is reported at once instead of after a
    // credential prompt.
    return IsAcceptedHostText(host.toStdString());
}

void CVelunorDlg::StartListingOfPickedHost(ListingSide side, const QString& host) {
    if (IsListableHost(host.toStdString()))
        StartShareListing(side, host);
    else
        CVelunorApp::ShowError(this, IDS_ERR_INVALID_HOST);
}

void CVelunorDlg::OnSourceListClicked() {
    const QString host = ControlText(IDC_SRC_HOST);
    // Listing the same host again keeps what the user ticked and unticked; the list holds
    // the shown host's shares only (editing or picking a host empties it).
    auto* shares = ControlAs<QListWidget>(IDC_SRC_SHARES);
    keptSourceTicks.clear();
    keptSourceTicksHost = host;
    for (int row = 0; row < shares->count(); ++row)
        keptSourceTicks.insert(shares->item(row)->text(), shares->item(row)->checkState() == Qt::Checked);
    shares->clear();
    if (!host.isEmpty()) {
        if (IsTypedHostListable(host))
            StartShareListing(kSourceSide, host);
        else
            CVelunorApp::ShowError(this, IDS_ERR_INVALID_HOST);
    }
    for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL, IDC_SRC_LIST_BUTTON}) EnableControl(id, false);
    UpdateExecuteButton(false);
    repaint();
}

void CVelunorDlg::SetAllShareTicks(bool ticked) {
    auto* list = ControlAs<QListWidget>(IDC_SRC_SHARES);
    const QSignalBlocker blocker(list);
    for (int row = 0; row < list->count(); ++row) list->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void CVelunorDlg::OnSelectAllClicked() {
    SetAllShareTicks(true);
    if (!ExactlyOneShareTicked()) SetChecked(IDC_PER_SHARE_FOLDER, true);
    EnableControl(IDC_PER_SHARE_FOLDER, false);
    UpdateExecuteButton(true);
    repaint();
}

void CVelunorDlg::OnDeselectAllClicked() {
    SetAllShareTicks(false);
    SetChecked(IDC_PER_SHARE_FOLDER, true);
    EnableControl(IDC_PER_SHARE_FOLDER, false);
    UpdateExecuteButton(false);
    repaint();
}

void CVelunorDlg::OnSourceSharesChanged() {
    UpdatePerShareFolderOption(true);
    UpdateExecuteButton(true);
    repaint();
}

void CVelunorDlg::OnSourceUserChanged() {
    EnableControl(IDC_SRC_LIST_BUTTON, !ControlText(IDC_SRC_HOST).isEmpty());
    UpdateExecuteButton(true);
    repaint();
}

void CVelunorDlg::ReadDestKind() {
    destKind = IsChecked(IDC_DEST_REMOTE) ? Destination::Kind::Share : Destination::Kind::LocalFolder;
}

void CVelunorDlg::OnDestLocalClicked() {
    ReadDestKind();
    EnableControl(IDC_DEST_FOLDER, destKind == Destination::Kind::LocalFolder);
    EnableControl(IDC_DEST_BROWSE, destKind == Destination::Kind::LocalFolder);
    for (int id : {IDC_DEST_HOST, IDC_DEST_LIST_BUTTON, IDC_DEST_SHARE, IDC_DEST_USER, IDC_DEST_PASSWORD})
        EnableControl(id, false);
    if (!ExactlyOneShareTicked()) SetChecked(IDC_PER_SHARE_FOLDER, true);
    EnableControl(IDC_PER_SHARE_FOLDER, false);
    UpdateExecuteButton(true);
    repaint();
}

void CVelunorDlg::OnDestRemoteClicked() {
    ReadDestKind();
    EnableControl(IDC_DEST_FOLDER, false);
    EnableControl(IDC_DEST_BROWSE, false);
    const bool r = destKind == Destination::Kind::Share;
    EnableControl(IDC_DEST_HOST, r);
    EnableControl(IDC_DEST_LIST_BUTTON, r && !ControlText(IDC_DEST_HOST).isEmpty());
    EnableControl(IDC_DEST_SHARE, r && DestShareCount() > 0);
    EnableControl(IDC_DEST_USER, r);
    EnableControl(IDC_DEST_PASSWORD, r);
    UpdatePerShareFolderOption(true);
    UpdateExecuteButton(true);
    repaint();
}

void CVelunorDlg::OnDestBrowseClicked() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, UiText(IDS_BROWSE_DEST), QString(), QFileDialog::ShowDirsOnly);
    // Cancelling clears the destination on purpose: the user withdrew the choice.
    SetControlText(IDC_DEST_FOLDER, QDir::toNativeSeparators(folder));
    UpdateExecuteButton(true);
    repaint();
}

void CVelunorDlg::OnDestHostEdited() {
    ControlAs<QComboBox>(IDC_DEST_SHARE)->clear();
    EnableControl(IDC_DEST_LIST_BUTTON, destKind == Destination::Kind::Share && !ControlText(IDC_DEST_HOST).isEmpty());
    EnableControl(IDC_DEST_SHARE, false);
    UpdateExecuteButton(false);
    repaint();
}

void CVelunorDlg::OnDestHostPicked() {
    ControlAs<QComboBox>(IDC_DEST_SHARE)->clear();
    const auto* combo = ControlAs<QComboBox>(IDC_DEST_HOST);
    const QString host = combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString();
    if (!host.isEmpty()) StartListingOfPickedHost(kDestSide, host);
    EnableControl(IDC_DEST_SHARE, false);
    EnableControl(IDC_DEST_LIST_BUTTON, false);
    UpdateExecuteButton(false);
    repaint();
}

void CVelunorDlg::OnDestListClicked() {
    ControlAs<QComboBox>(IDC_DEST_SHARE)->clear();
    const QString host = ControlText(IDC_DEST_HOST);
    if (!host.isEmpty()) {
        if (IsTypedHostListable(host))
            StartShareListing(kDestSide, host);
        else
            CVelunorApp::ShowError(this, IDS_ERR_INVALID_HOST);
    }
    EnableControl(IDC_DEST_SHARE, false);
    EnableControl(IDC_DEST_LIST_BUTTON, false);
    UpdateExecuteButton(false);
    repaint();
}

void CVelunorDlg::OnDestShareOrUserChanged() {
    EnableControl(IDC_DEST_LIST_BUTTON, destKind == Destination::Kind::Share && !ControlText(IDC_DEST_HOST).isEmpty());
    UpdateExecuteButton(true);
    repaint();
}

void CVelunorDlg::UpdateRepeatOption(bool enable) {
    // A forced full copy finds a difference in every pass, so it never repeats; a
    // preview changes nothing, so a second pass would find the same.
    if (IsChecked(IDC_FORCE_FULL_COPY) || IsChecked(IDC_PREVIEW)) {
        SetChecked(IDC_REPEAT, false);
        EnableControl(IDC_REPEAT, false);
    } else {
        EnableControl(IDC_REPEAT, enable);
    }
}

void CVelunorDlg::OnForceFullCopyClicked() { UpdateRepeatOption(true); }

void CVelunorDlg::OnPreviewClicked() { UpdateRepeatOption(true); }

void CVelunorDlg::OnLogBrowseClicked() {
    const QString folder = QFileDialog::getExistingDirectory(this, UiText(IDS_BROWSE_LOG),
                                                             ControlText(IDC_LOG_FOLDER), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) SetControlText(IDC_LOG_FOLDER, QDir::toNativeSeparators(folder));
}

void CVelunorDlg::OnLogOpenClicked() {
    // The desktop's file browser opens the folder; an opener that is missing or refuses
    // is reported.
    OpenOnDesktop(this, ControlText(IDC_LOG_FOLDER));
}

void CVelunorDlg::OnCopyAsCommandClicked() {
    // The job Execute would run, refused as Execute refuses it; the command names
    // auth files instead of the accounts, and the schedule is the timer's business.
    JobDescription job;
    if (!DescribeUsableJob(job)) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(CliCommandLine(job)));
}

void CVelunorDlg::OnExcludeNasDefaultsClicked() {
    // Added to what the box holds, each name once.
    std::vector<std::string> patterns = SplitPatternList(ControlText(IDC_EXCLUDE_PATTERNS).toStdString());
    for (const char* name : kNasSystemNames)
        if (std::find(patterns.begin(), patterns.end(), name) == patterns.end()) patterns.emplace_back(name);
    std::string text;
    for (const std::string& pattern : patterns) text += (text.empty() ? "" : ";") + pattern;
    SetControlText(IDC_EXCLUDE_PATTERNS, QString::fromStdString(text));
}

void CVelunorDlg::OnScheduleClicked() {
    EnableControl(IDC_SCHEDULE_DATE, IsChecked(IDC_SCHEDULE));
    EnableControl(IDC_SCHEDULE_TIME, IsChecked(IDC_SCHEDULE));
}

// ---- workers ----

namespace {

CVelunorDlg::BrowseProviderFactory& ProviderFactory() {
    static CVelunorDlg::BrowseProviderFactory factory = [] { return MakeNeighbourhoodProviders(); };
    return factory;
}

}  // namespace

void CVelunorDlg::SetBrowseProviderFactory(BrowseProviderFactory factory) { ProviderFactory() = std::move(factory); }

CVelunorDlg::~CVelunorDlg() {
    // A listing waiting for the host prompt gets cancel as its answer; every worker has
    // ended before the window and the requests they read go away.
    hostPrompt.Close();
    sourceListThread.reset();
    destListThread.reset();
    hostDiscoveryThread.reset();
}

bool CVelunorDlg::StartHostDiscovery() {
    hostDiscoveryThread.reset();
    auto window = SharedMessageWindow();
    auto providers = std::make_shared<std::vector<std::unique_ptr<BrowseProvider>>>(ProviderFactory()());
    FoundHosts* found = &foundHosts;
    auto thread = std::make_unique<platform::Thread>();
    const bool started = thread->Start([window, found, providers] {
        std::vector<BrowseProvider*> sources;
        for (const auto& provider : *providers) sources.push_back(provider.get());
        return HostDiscoveryThread(*window, *found, sources);
    });
    if (!started) return false;
    hostDiscoveryThread = std::move(thread);
    return true;
}

void CVelunorDlg::StartShareListing(ListingSide side, const QString& host) {
    const bool source = side == kSourceSide;
    std::unique_ptr<platform::Thread>& thread = source ? sourceListThread : destListThread;
    ShareListRequest& request = source ? sourceListRequest : destListRequest;
    QString& nextHost = source ? nextSourceListHost : nextDestListHost;
    bool& waiting = source ? waitingForSourceListing : waitingForDestListing;
    const int busyMarker = source ? IDC_SRC_LISTING_BUSY : IDC_DEST_LISTING_BUSY;

    nextHost = host;
    ShowControl(busyMarker, true);
    // A start that is already waiting for this side lists the newest host once it may.
    if (waiting) return;
    // The request is rewritten only once the previous listing of this side has ended; it
    // may be waiting for its host prompt, which needs this thread's events.
    if (thread) {
        waiting = true;
        WaitForWorkerHandlingEvents(*thread);
        waiting = false;
        thread.reset();
    }
    request.window = &MessageWindow();
    request.results = &listedShares;
    request.side = side;
    request.host = nextHost.toStdString();
    request.prompt = &hostPrompt;
    request.allowSmb1 = source && IsChecked(IDC_SOURCE_SMB1);
    // What the user typed for this side is tried before the host prompt appears.
    request.userName = ControlText(source ? IDC_SRC_USER : IDC_DEST_USER).toStdString();
    request.password = ControlText(source ? IDC_SRC_PASSWORD : IDC_DEST_PASSWORD).toStdString();
    auto started = std::make_unique<platform::Thread>();
    const ShareListRequest* argument = &request;
    if (started->Start([argument] { return ShareListingThread(*argument); })) thread = std::move(started);
    // The previous listing's end may have hidden the marker meanwhile.
    ShowControl(busyMarker, thread != nullptr);
}

namespace {

QStringList ToQStringList(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list << QString::fromStdString(name);
    return list;
}

}  // namespace

void CVelunorDlg::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Each value is taken as its message is read, before anything here can run a nested
    // event loop: a message handled meanwhile takes the value that came with it.
    switch (message) {
        case platform::WM_HOST_FOUND: {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            OnHostFound(QString::fromStdString(foundHosts.Take().value_or(std::string())));
            QGuiApplication::restoreOverrideCursor();
            break;
        }
        case platform::WM_HOST_DISCOVERY_DONE:
            OnHostDiscoveryDone();
            break;
        case platform::WM_SHARE_LIST_DONE: {
            // The result posted with this message: a listing that ended before a newer one
            // of its side started fills its list with its own names, never the newer ones.
            ShareListResult listed{static_cast<ListingSide>(lParam), static_cast<platform::ErrorCode>(wParam), {}};
            if (auto taken = listedShares.Take()) listed = std::move(*taken);
            OnShareListDone(static_cast<int>(listed.refusal), listed.side, ToQStringList(listed.names));
            // The account typed at the host prompt is the form's now: the check before a
            // run and the next listing use it without asking again.
            if (listed.refusal == platform::kSuccess && !listed.promptedUser.empty()) {
                const bool source = listed.side == kSourceSide;
                WriteBackAccount(source ? IDC_SRC_USER : IDC_DEST_USER, source ? IDC_SRC_PASSWORD : IDC_DEST_PASSWORD,
                                 listed.promptedUser, listed.promptedPassword);
                UpdateExecuteButton(true);
            }
            break;
        }
        default:
            break;
    }
}

// ---- about box ----

void CVelunorDlg::contextMenuEvent(QContextMenuEvent* event) {
    // The desktop gives a dialog no system menu to extend, so the about box sits in the
    // window's own context menu; it is offered only when its text exists.
    const QString text = UiText(IDS_ABOUT_MENU);
    if (text.isEmpty()) {
        CTemplateDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    connect(menu.addAction(text), &QAction::triggered, this, &CVelunorDlg::ShowAboutBox);
    menu.exec(event->globalPos());
}

void CVelunorDlg::ShowAboutBox() {
    CAboutDlg about(this);
    about.exec();
}

}  // namespace velunor
