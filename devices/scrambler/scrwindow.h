// The window of the stand-alone DVB scrambler ("Scr"): output parameters and
// two CA channels, the check-box tree of its programs with their ECM PIDs
// and access-criteria indexes per channel, the access-criteria list, and the
// device's PMT and CAT. Apply sends everything as "SetSCR"; "Prase Program"
// asks the device to analyse its input again.
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/scrambler/scrblocks.h"
#include "devices/scrambler/scrchannels.h"
#include "devices/scrambler/scrprograms.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "widgets/xtreeview.h"

#include <QHash>
#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TIPEdit;
class TImpStringgrid;
class TXTreeView;
class TxpBitBtn;
struct ScrBackupBlocks;

class TFrmOldScr : public DeviceFrame, public BackupBlockSource {
    Q_OBJECT
public:
    // Tree item roles: program index (-1 for the transport-stream node),
    // stream index (-1 for other nodes) and the image index shown.
    static constexpr int ProgramRole = Qt::UserRole + 1;
    static constexpr int StreamRole = Qt::UserRole + 2;
    static constexpr int ImageRole = TXTreeView::ImageIndexRole;

    explicit TFrmOldScr(QWidget *parent = nullptr);

    // What the window holds (nothing: the device had no such block).
    const std::optional<scr::TScrParam> &param() const { return m_param; }
    const std::optional<psi::SCRProgArray> &programs() const { return m_programs; }
    const std::optional<scr::ACArray> &acList() const { return m_ac; }
    const psi::PMTArray &pmts() const { return m_pmts; }
    const psi::CATArray &cats() const { return m_cats; }
    const QByteArray &pmtBytes() const { return m_pmtBytes; }
    const QByteArray &catBytes() const { return m_catBytes; }
    int subType() const { return m_subType; }
    bool checkFailed() const { return m_checkFailed; }

    // "Apply" (and "Apply  Param"): true when "SetSCR" was started.
    virtual bool apply();
    // "Prase Program": true when "ParseOldSCR" was started.
    bool parse();
    // "Edit PMT" / "Edit CAT".
    void editTable(const QString &tableKind);
    // "OK" of the AC list.
    void acListOK();
    // What a click on a node's check box does (state toggled, then the click).
    void clickNodeBox(QTreeWidgetItem *item);
    // A click on a node (the tree's click handler).
    void clickNode(QTreeWidgetItem *item);
    // "Use Channel" of channel k (1 or 2) set to `on` by the operator.
    void useChannel(int k, bool on);
    // An AC index chosen in channel k's combo.
    void chooseACIndex(int k, int position);
    // The ECM PID edit of channel k was entered / left.
    void enterECMEdit(int k);
    void leaveECMEdit(int k);

    QTreeWidgetItem *tsNode() const;
    QTreeWidgetItem *programNode(int program) const;

    // BackupBlockSource
    OperationArgs backupArgs() const override;

protected:
    // What the IP scrambler window changes in the shared routines: the
    // operations it starts and the send mask Apply starts from.
    struct Variant {
        QString setOperation;
        QString parseOperation;
        quint32 setMask = 0;
    };
    TFrmOldScr(const Variant &variant, QWidget *parent);

    // Fills the output group; the IP scrambler shows its IP records here.
    virtual void showOutputParams();
    // Apply's second store pass, right after the output group.
    // False when a field was refused (its message shown).
    [[nodiscard]] virtual bool storeExtraParams() { return true; }
    virtual OperationArgs setArgs(quint32 mask) const;
    // The blocks of the variant's own an Apply sends, beside the shared ones.
    virtual BlockCommits extraSentBlocks() { return {}; }
    ScrBackupBlocks backupBlocks() const;
    QTabWidget *parameterPages() const { return m_pages2; }
    QGroupBox *psiGroup() const { return m_psiGroup; }
    QLineEdit *addEdit(const QString &name, int maxLength, int keyMode);
    // The edit is no longer checked when it is left.
    void dropExitCheck(QLineEdit *edit) { m_editChecks.remove(edit); }

    QString typeWord() const override;
    bool showBlocks(const LoadResult &load) override;
    void applyOperationResult(const OperationResult &result) override;
    void operationStopped(const OperationResult &result, const BlockCommits &commits) override;
    // The pages show the blocks again after a step settled; the IP scrambler
    // shows its IP records too.
    virtual void showSettled();
    // The pages show these IP records' fields again after the step settled.
    virtual void showSettledRecords() {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The blocks an Apply stores the controls into.
    struct StoredBlocks {
        std::optional<scr::TScrParam> param;
        std::optional<scr::ACArray> ac;
        std::optional<psi::SCRProgArray> programs;
        psi::PMTArray pmts;
        psi::CATArray cats;
        QByteArray pmtBytes, catBytes;
    };
    StoredBlocks storedBlocks() const;
    // A refused Apply puts the stored blocks back and reselects `remembered`; false.
    [[nodiscard]] bool putBack(const StoredBlocks &stored, QTreeWidgetItem *remembered);
    BlockCommits sentBlocks(const StoredBlocks &stored);
    // What the device holds, taken from a read-back after a step that did
    // not go through, with the operator's unsent edits on top; false when
    // the read-back lacks the block.
    [[nodiscard]] bool adoptPrograms(const LoadResult &readBack);
    [[nodiscard]] bool adoptAC(const LoadResult &readBack);
    [[nodiscard]] bool adoptPMTs(const LoadResult &readBack, const psi::PMTArray &edited);
    [[nodiscard]] bool adoptCATs(const LoadResult &readBack, const psi::CATArray &edited);
    [[nodiscard]] bool adoptParam(const LoadResult &readBack);
    void holdStoredParam(const QByteArray &withEdits);
    QByteArray programBytes() const;
    QByteArray acBytes() const;
    void rebuildTreeKeepingSelection();

    struct ChannelControls {
        TIPEdit *ip = nullptr;
        QLineEdit *ecmgPort = nullptr, *channelID = nullptr, *tcpPort = nullptr, *udpPort = nullptr,
                  *emmPID = nullptr, *casID = nullptr, *subCasID = nullptr;
        QComboBox *mode = nullptr;
        QCheckBox *use = nullptr;
        QComboBox *acCombo = nullptr;  // AC Setting page
        QLineEdit *ecmEdit = nullptr;
    };
    struct EditCheck {
        scr::ExitCheck check;
        std::function<QString()> stored;
    };

    // Building the form.
    QWidget *buildParametersPage();
    QWidget *buildBasicPage();
    QWidget *buildChannelPage(int k, const QStringList &names);
    QWidget *buildACPage();
    QWidget *buildPSIPage();
    void addEditCheck(QLineEdit *edit, scr::ExitField field, const QString &caption, std::function<QString()> stored);

    // Show.
    void freeParamBuffers();
    void showChannelParams();
    void enableChannelControls(bool state, int k);
    // `withProgress` false: drawn again after a step ended, which opens no display.
    void showPSITables(bool withProgress = true);
    void fillACCombos(const QStringList &items);

    // The parameter pages and the AC list. A refused field keeps its stored
    // value (after its message) and the rest is stored; false (after the
    // message) only for a repeat between the channels, the data as it was.
    [[nodiscard]] bool storeEdits();
    // Channels.
    void storeOutputParams();
    [[nodiscard]] bool storeChannelParams(int k);
    scr::ChannelInput channelInput(int k) const;
    scr::ScrCATables caTables();

    // AC list.
    void initACGrid();
    [[nodiscard]] bool storeACList();
    void addACRow();
    void deleteACRow();

    // Program tree.
    void buildProgramTree();
    // `siblings` holds the keys of the program nodes already under TS 1, in
    // their order; the new node's key is inserted where the node goes.
    QTreeWidgetItem *addProgramNode(int program, std::vector<scr::SiblingKey> &siblings);
    scr::NodeRef nodeRef(const QTreeWidgetItem *item) const;
    bool nodeChecked(const QTreeWidgetItem *item) const;
    void applyNodeCheckState(QTreeWidgetItem *item);
    void syncProgramNode(int program, const scr::ProgramChecks &checks);
    void showNodeCAParams(QTreeWidgetItem *item);
    void showChannelCA(int k, quint16 ecmPid, int acIndex);
    void showNodeECMPID(QTreeWidgetItem *item, int k);
    [[nodiscard]] bool storeNodeACIndex(QTreeWidgetItem *item, int which);
    [[nodiscard]] bool checkECMPIDEdits(QTreeWidgetItem *item);
    void setNodeECMPID(int k, QTreeWidgetItem *item, quint16 value);
    void moveECMDescriptor(const scr::ItemRef &item, int k, quint16 oldValue, quint16 newValue);
    void treeSelectionChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void selectNode(QTreeWidgetItem *item);
    [[nodiscard]] bool checkProgramNodes(QTreeWidgetItem *programItem);
    [[nodiscard]] bool checkNodeECMRules(int k, QTreeWidgetItem *item);
    [[nodiscard]] bool checkProgramECMRules(int a, int b, QTreeWidgetItem *item);
    void showTreeMenu(const QPoint &pos);
    void frameSelectedNode(QTreeWidgetItem *item);

    // Apply.
    bool hasPSITables() const;
    bool versionBefore(const QString &gate) const;

    // Blocks and state.
    Variant m_variant;
    std::optional<scr::TScrParam> m_param;
    // The blocks as the device holds them (as loaded, then as each step left
    // them), to tell the operator's edits apart.
    QByteArray m_paramAsLoaded;
    std::optional<psi::SCRProgArray> m_programs;
    QByteArray m_programsAsStored;
    std::optional<scr::ACArray> m_ac;
    QByteArray m_acAsLoaded;  // the AC entries as the device holds them
    psi::PMTArray m_pmtsAsStored;
    psi::CATArray m_catsAsStored;
    // What a settled step changed, shown again once it has settled.
    bool m_paramChanged = false, m_programsChanged = false, m_acChanged = false;
    // What the pages show after a settled step when the device holds other
    // values than they show: the device's record with the typed edits on top.
    std::optional<scr::TScrParam> m_paramShown;
    int m_subType = 0;
    int m_result = -1;
    quint32 m_tsBitRate = 0;
    QList<quint32> m_progBitRates;
    psi::PMTArray m_pmts;
    psi::CATArray m_cats;
    QByteArray m_pmtBytes, m_catBytes;
    psi::PMTInfoArray m_pmtPids;
    bool m_psiTaken = false;
    // The load read the device's PMTs (a device without a program table has none read).
    bool m_pmtsRead = false;
    QString m_version;
    quint64 m_alarmWord = 0;

    bool m_initialising = false;
    bool m_statePending = false;
    bool m_checkFailed = false;
    // Apply's check told of a program or stream scrambled on an AC row the
    // list lacks; the next Apply sends it clear.
    bool m_acRowsTold = false;
    std::array<bool, scr::ChannelCount> m_channelUse{};
    std::array<bool, scr::ChannelCount> m_ecmEntered{};

    // Controls.
    TXTreeView *m_tree = nullptr;
    QTabWidget *m_pages1 = nullptr, *m_pages2 = nullptr, *m_pages3 = nullptr;
    QWidget *m_basicPage = nullptr, *m_acPage = nullptr, *m_paramsPage = nullptr;
    QLineEdit *m_period = nullptr, *m_bitrate = nullptr;
    QComboBox *m_inputPort = nullptr, *m_outputMode = nullptr, *m_packLen = nullptr;
    QGroupBox *m_psiGroup = nullptr;
    std::array<ChannelControls, 2> m_ch{};
    QLabel *m_programName = nullptr;
    TImpStringgrid *m_acGrid = nullptr;
    QTreeWidget *m_psiTree = nullptr;
    psi::PsiTree m_psiModel;
    QMenu *m_popup = nullptr;
    TxpBitBtn *m_apply = nullptr, *m_refresh = nullptr;
    QWidget *m_form = nullptr;
    QHash<QLineEdit *, EditCheck> m_editChecks;
};
