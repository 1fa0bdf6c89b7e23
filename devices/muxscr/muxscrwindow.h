#pragma once

// The multiplexer-scrambler's window ("MuxScr"): the device frame's header,
// the pages "Encode Parameters", "Mux and SCR Parameters" (input and output
// program trees with Add and Remove, and the inner pages "Parameters
// Setting", "PSI/SI Infomation" and the hidden-tab "Program Infomation") and
// "Mod Parameters". The capability word shapes it (encoder boards, scrambler,
// modulator). The window's data and its rules live in muxscrdata.h,
// muxscrtrees.h, muxscrprograms.h, muxscrpsi.h and muxscrapply.h. The
// parameter, CA channel, scrambling, encoder and modulator pages fill the
// empty pages the window provides; the window holds them as its parts
// (muxscrwindowparts.h), which do the work of its Apply buttons and of its
// backup file.

#include "devices/mux/newmuxparse.h"
#include "devices/mux/programpage.h"
#include "devices/mux/psitablebuttons.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrfamilyframe.h"
#include "devices/muxscr/muxscrwindowparts.h"
#include "psi/psitree.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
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

class TFrmMuxSCR : public TMuxScrFamilyFrame {
    Q_OBJECT
public:
    explicit TFrmMuxSCR(QWidget *parent = nullptr);
    ~TFrmMuxSCR() override;

    // ---- the window's parts ----
    // Makes the parts of every window constructed from now on (the page
    // module's); the window owns what it returns. Without parts the Apply
    // buttons do nothing and a backup file is refused.
    using PartsMaker = std::function<std::unique_ptr<TMuxScrWindowParts>(TFrmMuxSCR &)>;
    static void SetPartsMaker(PartsMaker maker);
    TMuxScrWindowParts *parts() const { return m_parts.get(); }
    // Reads backup files in place of the parts (a stand-in; null: the parts).
    using BackupReader = std::function<bool(TFrmMuxSCR &, const LoadResult &)>;
    static void SetBackupReader(BackupReader reader);

    void SaveBackupFile(const QString &path, const TDevicenode &node) override;
    // After "Apply  Backup Parameters" (or "Apply " from a backup file) the
    // window behaves as a live one.
    void leaveBackupMode();

    QTabWidget *encoderChannelTabs() const { return m_channelTabs; } // "Channel 1".."Channel 8"
    QWidget *muxPage() const { return m_muxPage; }                // "Mux and SCR Parameters"
    QWidget *modPage() const { return m_modPage; }                // "Mod Parameters"
    QTabWidget *parameterTabs() const { return m_paramTabs; }     // inside "Parameters Setting"
    QWidget *scrBasicPage() const { return m_scrBasicPage; }      // "Basic Parameters" with the scrambler
    QWidget *muxBasicPage() const { return m_muxBasicPage; }      // "Basic Parameters" without
    QWidget *acPage() const { return m_acPage; }                  // "AC Setting"
    QWidget *lutPage() const { return m_lutPage; }                // "Lookup Table"
    QPushButton *applyParametersButton() const { return m_applyParameters; }
    QPushButton *muxRefreshButton() const { return m_muxRefresh; }

    muxscr::MuxScrData &data() { return m_data; }
    const muxscr::MuxScrData &data() const { return m_data; }
    // Set while an output PSI editor runs or the program page is being filled.
    bool psiEditorOpen() const;
    uint32_t capability() const;
    bool encoderBoards() const { return muxscr::HasEncoderBoards(capability()); }
    bool scrambler() const { return muxscr::HasScrambler(capability()); }

    // ---- trees ----
    void buildInputTree();
    void buildOutputTree(); // with or without scrambling state, by the capability word
    void showOutputPsi() override;   // PMT, SDT, CAT and NIT (and the other SDT from "2.3.0")
    void redrawOutput() override;

    // ---- PSI tables ----
    // which: 0 both sides, 1 input, 2 output; the flag word's low byte the
    // input tables, its high byte the output tables.
    [[nodiscard]] bool loadTables(int which, int inputPort, unsigned flags);
    [[nodiscard]] bool loadInputTables(unsigned flags, int port);
    [[nodiscard]] bool loadOutputTables(unsigned flags);
    // "Edit PMT", "Edit SDT", "Edit NIT", "Edit CAT", "SDT_Other".
    void editPsiTable(int kind) override; // mux::PsiTableKind
    void editOtherSdt();
    // The other-SDT dialog; tests replace it (returns true for OK and the set to take).
    using OtherSdtEditor = std::function<bool(psi::TSDTOtherSet &set, QByteArray &sections)>;
    void setOtherSdtEditor(OtherSdtEditor editor) { m_otherSdtEditor = std::move(editor); }
    QPushButton *psiButton(int index) const { return m_psiButtons[std::size_t(index)]; }

    // ---- program editing ----
    void addSelectedPrograms() override;   // "Add"
    void removeSelected() override;        // "Remove"
    bool parsePrograms() override;         // "Parse Program" on the input tree's selection
    bool clearPrograms() override;         // "Clear Program"
    using TMuxScrFamilyFrame::expandSelected; // "Expand ChildNode"
    const mux::ParseData &lastParse() const { return m_lastParse; }
    QMenu *outputMenu() const { return m_outputMenu; }
    // Sets the input menu's items for a node, as a right click would.
    void prepareInputMenu(QTreeWidgetItem *item);
    void prepareOutputMenu(QTreeWidgetItem *item);

    // ---- program page ----
    void openProgramPage();       // on the output tree's selection
    bool programPageOk();
    void programPageCancel();
    void deletePidRow();
    mux::PageMode pageMode() const;
    bool programPageVisible() const override;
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
    const OperationArgs &lastOperation() const { return m_lastArgs; }

signals:
    // The pages of other modules refill themselves at these points of a show.
    void showingModulatorPage();  // modulator bit set
    void showingEncoderPages();   // a device with encoder boards
    void showingScramblerPages(); // scrambler bit set: CA channels, AC list, basic page
    void showingMuxBasicPage();   // scrambler bit clear
    // The output table or its PSI changed (trees rebuilt).
    void outputChanged();
    // The program page closed (OK or Cancel): the pages enable their Apply buttons.
    void programPageClosed();

protected:
    QString typeWord() const override { return {}; }
    bool showBlocks(const LoadResult &load) override;
    muxscr::MuxScrData &familyData() override { return m_data; }
    mux::CarriedTables heldCarries() override;
    mux::CaPidOwners shownOwners() override;
    bool adoptReadBack(const LoadResult &load, const QString &block) override
    {
        return muxscr::AdoptReadBack(m_data, load, block);
    }
    TMuxScrLutPage *heldLutPage() const override { return m_parts ? m_parts->lutPage() : nullptr; }

private:
    void buildUi();
    QWidget *buildMuxPage();
    TMuxScrProgramPage *buildProgramPage();
    void buildMenus();
    void shapePages();
    void setBackupButtons(bool backup);
    void closeProgramPageTab();
    void enableAfterProgramPage();
    void inputTreeReleased(QMouseEvent *event);
    void outputTreeReleased(QMouseEvent *event);
    [[nodiscard]] bool loadForAdd(int inputPort);
    [[nodiscard]] bool prepareProgramSend(OperationArgs &args);
    [[nodiscard]] bool loadOtherSdt();
    [[nodiscard]] bool readBackup(const LoadResult &load);

    muxscr::MuxScrData m_data;
    bool m_psiEditorOpen = false;
    mux::ParseData m_lastParse;
    OtherSdtEditor m_otherSdtEditor;
    OperationArgs m_lastArgs;
    // The encoder count past the block is told once per window, not at every Refresh.
    bool m_encoderCountTold = false;

    QWidget *m_muxPage = nullptr;
    QWidget *m_modPage = nullptr;
    QWidget *m_paramPage = nullptr;
    QTabWidget *m_paramTabs = nullptr;
    QWidget *m_scrBasicPage = nullptr;
    QWidget *m_muxBasicPage = nullptr;
    QWidget *m_acPage = nullptr;
    QWidget *m_lutPage = nullptr;
    QWidget *m_psiPage = nullptr;
    QPushButton *m_muxRefresh = nullptr;
    QPushButton *m_applyParameters = nullptr;
    QPushButton *m_applyProgram = nullptr;
    QPushButton *m_startMux = nullptr;
    QMenu *m_outputMenu = nullptr;
    std::array<QAction *, 9> m_outputActions{};
    // Last: made once the window's pages exist, gone before they are.
    std::unique_ptr<TMuxScrWindowParts> m_parts;
};
