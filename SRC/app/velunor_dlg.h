#pragma once
// The main dialog, template 103: where the user states a job. Its enable rules recompute
// every control's state from the controls' contents; nothing about enabled states is stored.
#include "app/app_layer.h"
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/host_prompt_bridge.h"
#include "app/pass_outcome.h"
#include "dialogs/template_dialog.h"
#include "engine/base/destination.h"
#include "engine/job/job_description.h"
#include "net/browse_provider.h"
#include "net/host_discovery.h"
#include "net/share.h"
#include "net/share_listing.h"
#include "platform/thread.h"

class QContextMenuEvent;

namespace velunor {

class CVelunorDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CVelunorDlg(QWidget* parent = nullptr);
    ~CVelunorDlg() override;

    // The browse sources host discovery uses; the network neighbourhood unless replaced
    // (tests replace it before they open the dialog, so that nothing is browsed).
    using BrowseProviderFactory = std::function<std::vector<std::unique_ptr<BrowseProvider>>()>;
    static void SetBrowseProviderFactory(BrowseProviderFactory factory);

    // The clock the defaults are taken from; the system's local time unless replaced
    // (tests replace it to open the dialog at a chosen moment).
    using Clock = std::function<QDateTime()>;
    static void SetClock(Clock clock);

    // A folder on this machine (radio 1021) or a share on a remote host (1022).
    Destination::Kind DestKind() const { return destKind; }

    bool AnyShareTicked() const;
    bool ExactlyOneShareTicked() const;
    bool IsBuiltInShareName(const QString& name) const;

    // Enable rules shared by the handlers and the Execute command.
    void UpdateExecuteButton(bool enable);
    void UpdatePerShareFolderOption(bool enable);
    // The repeat box: off and disabled beside a forced full copy or a preview.
    void UpdateRepeatOption(bool enable);
    void SetControlsEnabled(bool enable);

    // Results of the workers, once their messages have been read.
    void OnHostFound(const QString& host);
    void OnHostDiscoveryDone();
    void OnShareListDone(int errorCode, ListingSide side, const QStringList& shareNames);
    void FillSourceShareList(const QStringList& shareNames);
    // After a listing of the same host again: the user's ticks for shares still listed.
    void KeepSourceTicks();
    void FillDestShareList(const QStringList& shareNames);

    // Handlers of the controls.
    void OnSourceHostEdited();
    void OnSourceHostPicked();
    void OnSourceListClicked();
    void OnSelectAllClicked();
    void OnDeselectAllClicked();
    void OnSourceSharesChanged();
    void OnSourceUserChanged();
    void OnDestLocalClicked();
    void OnDestRemoteClicked();
    void OnDestBrowseClicked();
    void OnDestHostEdited();
    void OnDestHostPicked();
    void OnDestListClicked();
    void OnDestShareOrUserChanged();
    void OnForceFullCopyClicked();
    void OnPreviewClicked();
    void OnLogBrowseClicked();
    void OnLogOpenClicked();
    void OnScheduleClicked();
    void OnExecute();
    // Puts the velunor-cli command of the job as entered on the clipboard.
    void OnCopyAsCommandClicked();
    void OnExcludeNasDefaultsClicked();

    // Puts an account that worked after a prompt back into the main window's boxes, so the
    // next Execute does not ask again.
    void WriteBackAccount(int userId, int passwordId, const std::string& user, const std::string& password);
    // The job the controls state, for the Execute command.
    JobDescription DescribeJob() const;
    // DescribeJob, after the checks Execute makes of the boxes' texts before anything
    // else (the bandwidth limit, the names to leave out); false, said, when one fails.
    bool DescribeUsableJob(JobDescription& job);
    int64_t BuildScheduledTime() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Starts the listing of one side's shares and shows the side's busy marker.
    virtual void StartShareListing(ListingSide side, const QString& host);
    // Starts host discovery; false when it could not be started.
    virtual bool StartHostDiscovery();

private:
    void OnInitDialog();
    void ConnectHandlers();
    void ReadDestKind();
    void ShowAboutBox();
    void SetAllShareTicks(bool ticked);
    int ShareCount() const;
    int TickedShareCount() const;
    int DestShareCount() const;
    void ExecuteJob();
    static bool IsTypedHostListable(const QString& host);
    void StartListingOfPickedHost(ListingSide side, const QString& host);

    QIcon appIcon;
    QIcon serverIcon;
    QIcon shareIcon;
    QIcon usersIcon;
    QIcon keyIcon;
    QIcon searchIcon;
    QStringList builtInShareNames;
    Destination::Kind destKind = Destination::Kind::LocalFolder;

    HostPromptBridge hostPrompt{this};
    // What the workers hand over with their messages; the threads that fill them are
    // declared after them, so they end first.
    FoundHosts foundHosts;
    ShareListResults listedShares;
    std::unique_ptr<platform::Thread> hostDiscoveryThread;
    std::unique_ptr<platform::Thread> sourceListThread;
    std::unique_ptr<platform::Thread> destListThread;
    ShareListRequest sourceListRequest;
    ShareListRequest destListRequest;
    QString nextSourceListHost;
    // The ticks of the source list before 共有一覧 listed its host again.
    QHash<QString, bool> keptSourceTicks;
    QString keptSourceTicksHost;
    QString nextDestListHost;
    bool waitingForSourceListing = false;
    bool waitingForDestListing = false;
};

}  // namespace velunor
