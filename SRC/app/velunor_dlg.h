#pragma once
// The main dialog, template 103: where the user states a job. Its enable rules recompute
// every control's state from the controls' contents; nothing about enabled states is stored.
#include <QIcon>
#include <QStringList>

#include "dialogs/template_dialog.h"

class QContextMenuEvent;

namespace velunor {

class CVelunorDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CVelunorDlg(QWidget* parent = nullptr);

    // 0: destination is a folder on this machine (radio 1021); 1: a share on a remote host (1022).
    int DestKind() const { return destKind; }

    bool AnyShareTicked() const;
    bool ExactlyOneShareTicked() const;
    bool IsBuiltInShareName(const QString& name) const;

    // Enable rules shared by the handlers and the Execute command.
    void UpdateExecuteButton(bool enable);
    void UpdatePerShareFolderOption(bool enable);
    void SetControlsEnabled(bool enable);

    // Results of the workers, once their messages have been read.
    void OnHostFound(const QString& host);
    void OnHostDiscoveryDone();
    void OnShareListDone(int errorCode, int side, const QStringList& shareNames);
    void FillSourceShareList(const QStringList& shareNames);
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
    void OnLogBrowseClicked();
    void OnLogOpenClicked();
    void OnScheduleClicked();
    void OnExecute();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Starts the listing of one side's shares (side 1 source, 0 destination) and shows the
    // side's busy marker.
    virtual void StartShareListing(int side, const QString& host);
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

    QIcon appIcon;
    QIcon serverIcon;
    QIcon shareIcon;
    QIcon usersIcon;
    QIcon keyIcon;
    QIcon searchIcon;
    QStringList builtInShareNames;
    int destKind = 0;
};

}  // namespace velunor
