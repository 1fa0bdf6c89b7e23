#pragma once

// The multiplexer-scrambler's window ("MuxScr"): the device frame's header,
// the pages "Encode Parameters", "Mux and SCR Parameters" (input and output
// program trees with Add and Remove, and the inner pages "Parameters
// Setting", "PSI/SI Infomation" and the hidden-tab "Program Infomation") and
// "Mod Parameters". The capability word shapes it (encoder boards, scrambler,
// modulator). The window's data and its rules live in muxscrdata.h,
// muxscrtrees.h, muxscrprograms.h, muxscrpsi.h and muxscrapply.h; the
// parameter, CA channel, scrambling, encoder and modulator pages plug in
// through AddPageInstaller and fill the empty pages the window provides.

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/mux/newmuxparse.h"
#include "devices/mux/programpage.h"
#include "devices/mux/psitablebuttons.h"
#include "devices/muxscr/muxscrdata.h"
#include "psi/psitree.h"

#include <QPointer>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;
class TImpStringgrid;
class TMuxScrProgramPage;
class TXTreeView;

class TFrmMuxSCR : public DeviceFrame, public BackupFileWriter {
    Q_OBJECT
public:
    explicit TFrmMuxSCR(QWidget *parent = nullptr);
    ~TFrmMuxSCR() override;

    // ---- pages other modules fill ----
    // A page installer runs at the end of every window's construction.
    using PageInstaller = std::function<void(TFrmMuxSCR &)>;
    static void AddPageInstaller(PageInstaller installer);
    // Backup-file mode: reads the load's backup file into the window's data;
    // false refuses the file. Without a reader a backup file is refused.
    using BackupReader = std::function<bool(TFrmMuxSCR &, const LoadResult &)>;
    static void SetBackupReader(BackupReader reader);

    // ---- backup file writer and the end of backup-file mode (page modules) ----
    using BackupWriterHook = std::function<void(TFrmMuxSCR &, const QString &path, const TDevicenode &node)>;
    static void SetBackupWriter(BackupWriterHook writer);
    void SaveBackupFile(const QString &path, const TDevicenode &node) override;
    // After "Apply  Backup Parameters" (or "Apply " from a backup file) the
    // window behaves as a live one.
    void leaveBackupMode();

    QTabWidget *outerTabs() const { return m_outerTabs; }
    QWidget *encodePage() const { return m_encodePage; }          // "Encode Parameters"
    QTabWidget *encoderChannelTabs() const { return m_channelTabs; } // "Channel 1".."Channel 8"
    QWidget *muxPage() const { return m_muxPage; }                // "Mux and SCR Parameters"
    QWidget *modPage() const { return m_modPage; }                // "Mod Parameters"
    QTabWidget *innerTabs() const { return m_innerTabs; }
    QTabWidget *parameterTabs() const { return m_paramTabs; }     // inside "Parameters Setting"
    QWidget *scrBasicPage() const { return m_scrBasicPage; }      // "Basic Parameters" with the scrambler
    QWidget *muxBasicPage() const { return m_muxBasicPage; }      // "Basic Parameters" without
    QWidget *acPage() const { return m_acPage; }                  // "AC Setting"
    QWidget *lutPage() const { return m_lutPage; }                // "Lookup Table"
    QPushButton *applyButton() const { return m_apply; }          // "Apply "
    QPushButton *applyBackupButton() const { return m_applyBackup; }
    QPushButton *applyParametersButton() const { return m_applyParameters; }
    QPushButton *muxRefreshButton() const { return m_muxRefresh; }

    muxscr::MuxScrData &data() { return m_data; }
    const muxscr::MuxScrData &data() const { return m_data; }
    bool fromBackup() const { return m_fromBackup; }
    bool shown() const { return m_shown; }
    // Set while an output PSI editor runs or the program page is being filled.
    bool psiEditorOpen() const;
    uint32_t capability() const;
    bool encoderBoards() const { return muxscr::HasEncoderBoards(capability()); }
    bool scrambler() const { return muxscr::HasScrambler(capability()); }

    // ---- trees ----
    TXTreeView *inputTree() const { return m_inputTree; }
    TXTreeView *outputTree() const { return m_outputTree; }
    QTreeWidget *psiTree() const { return m_psiTree; }
    void buildInputTree();
    void buildOutputTree(); // with or without scrambling state, by the capability word
    void showOutputPsi();   // PMT, SDT, CAT and NIT (and the other SDT from "2.3.0")

    // ---- PSI tables ----
    // which: 0 both sides, 1 input, 2 output; the flag word's low byte the
    // input tables, its high byte the output tables.
    bool loadTables(int which, int inputPort, unsigned flags);
    bool loadInputTables(unsigned flags, int port);
    bool loadOutputTables(unsigned flags);
    // "Edit PMT", "Edit SDT", "Edit NIT", "Edit CAT", "SDT_Other".
    void editPsiTable(int kind); // mux::PsiTableKind
    void editOtherSdt();
    void setPsiTableServices(mux::PsiTableServices services) { m_psiServices = std::move(services); }
    // The other-SDT dialog; tests replace it (returns true for OK and the set to take).
    using OtherSdtEditor = std::function<bool(psi::TSDTOtherSet &set, QByteArray &sections)>;
    void setOtherSdtEditor(OtherSdtEditor editor) { m_otherSdtEditor = std::move(editor); }
    QPushButton *psiButton(int index) const { return m_psiButtons[std::size_t(index)]; }

    // ---- program editing ----
    void addSelectedPrograms();   // "Add"
    void removeSelected();        // "Remove"
    bool parsePrograms();         // "Parse Program" on the input tree's selection
    bool clearPrograms();         // "Clear Program"
    void expandSelected();        // "Expand ChildNode"
    const mux::ParseData &lastParse() const { return m_lastParse; }
    QMenu *inputMenu() const { return m_inputMenu; }
    QMenu *outputMenu() const { return m_outputMenu; }
    // Sets the input menu's items for a node, as a right click would.
    void prepareInputMenu(QTreeWidgetItem *item);
    void prepareOutputMenu(QTreeWidgetItem *item);

    // ---- program page ----
    void openProgramPage();       // on the output tree's selection
    bool programPageOk();
    void programPageCancel();
    void deletePidRow();
    TMuxScrProgramPage *programPage() const { return m_programPage; }
    mux::PageMode pageMode() const;
    bool programPageVisible() const;
    TImpStringgrid *pidGrid() const;
    QLineEdit *tsIdEdit() const;
    QLineEdit *emmInputEdit() const;
    QLineEdit *emmOutputEdit() const;
    QLineEdit *serviceNameEdit() const;
    QLineEdit *providerEdit() const;
    QComboBox *serviceTypeCombo() const;
    QComboBox *inputPortCombo() const;
    const std::vector<mux::CellFrame> &programFrames() const;

    // ---- program apply and start ----
    bool applyProgram();          // "Apply Program", "Submit Program"
    bool startMultiplexing();     // "Start Multiplexing", "Start Mux"
    // The ECM PID count check of the scrambling page (0 passes, 1 channel 1,
    // 2 channel 2, 3 both). Without one installed nothing is refused.
    using EcmPidCountCheck = std::function<int(const TFrmMuxSCR &)>;
    void setEcmPidCountCheck(EcmPidCountCheck check) { m_ecmCheck = std::move(check); }
    const OperationArgs &lastOperation() const { return m_lastArgs; }

signals:
    // The pages of other modules refill themselves at these points of a show.
    void showingModulatorPage();  // modulator bit set
    void showingEncoderPages();   // four, six or eight encoder channels
    void showingScramblerPages(); // scrambler bit set: CA channels, AC list, basic page
    void showingMuxBasicPage();   // scrambler bit clear
    // The output table or its PSI changed (trees rebuilt).
    void outputChanged();
    // The program page closed (OK or Cancel): the pages enable their Apply buttons.
    void programPageClosed();

protected:
    QString typeWord() const override { return {}; }
    bool showBlocks(const LoadResult &load) override;

private:
    void buildUi();
    QWidget *buildMuxPage();
    QWidget *buildPsiPage();
    TMuxScrProgramPage *buildProgramPage();
    void buildMenus();
    void shapePages();
    void setBackupButtons(bool backup);
    void closeProgramPageTab();
    void enableAfterProgramPage();
    void inputTreeReleased(QMouseEvent *event);
    void outputTreeReleased(QMouseEvent *event);
    bool loadForAdd(int inputPort);
    bool prepareProgramSend(OperationArgs &args);
    bool loadOtherSdt();

    muxscr::MuxScrData m_data;
    bool m_fromBackup = false;
    bool m_shown = false;
    bool m_psiEditorOpen = false;
    QTreeWidgetItem *m_popupItem = nullptr;
    mux::ParseData m_lastParse;
    mux::PsiTableServices m_psiServices;
    OtherSdtEditor m_otherSdtEditor;
    EcmPidCountCheck m_ecmCheck;
    OperationArgs m_lastArgs;
    psi::PsiTree m_psiModel;

    QTabWidget *m_outerTabs = nullptr;
    QWidget *m_encodePage = nullptr;
    QTabWidget *m_channelTabs = nullptr;
    QWidget *m_muxPage = nullptr;
    QWidget *m_modPage = nullptr;
    QTabWidget *m_innerTabs = nullptr;
    QWidget *m_paramPage = nullptr;
    QTabWidget *m_paramTabs = nullptr;
    QWidget *m_scrBasicPage = nullptr;
    QWidget *m_muxBasicPage = nullptr;
    QWidget *m_acPage = nullptr;
    QWidget *m_lutPage = nullptr;
    QWidget *m_psiPage = nullptr;
    TMuxScrProgramPage *m_programPage = nullptr;
    TXTreeView *m_inputTree = nullptr;
    TXTreeView *m_outputTree = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_muxRefresh = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_applyBackup = nullptr;
    QPushButton *m_applyParameters = nullptr;
    QPushButton *m_applyProgram = nullptr;
    QPushButton *m_startMux = nullptr;
    QTreeWidget *m_psiTree = nullptr;
    std::array<QPushButton *, 5> m_psiButtons{};
    QMenu *m_inputMenu = nullptr;
    QMenu *m_outputMenu = nullptr;
    QAction *m_parseAction = nullptr;
    QAction *m_clearAction = nullptr;
    QAction *m_expandAction = nullptr;
    std::array<QAction *, 9> m_outputActions{};
};
