#pragma once

// The IP encoder-multiplexer's window ("IPEncMux"): the device frame's
// header, "Encode Parameters" (eight SD encoder channel pages with "Apply
// All" and "Refresh") and "Mux Parameters" (input and output program trees
// with Add and Remove, and the inner pages "Parameters Setting" with "Basic
// Parameters" and "Lookup Table", "PSI/SI Infomation"). The window holds
// the multiplexer family's tables and pages; its own rules live in
// ipencmuxparam.h, ipencmuxdata.h and ipencmuxbackup.h.

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/mux/psitablebuttons.h"
#include "devices/muxscr/ipencmuxdata.h"
#include "psi/psitree.h"

#include <array>

class QAction;
class QGroupBox;
class QMenu;
class TMuxScrProgramPage;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMuxScrBasicPage;
class TMuxScrEncoderPages;
class TMuxScrLutPage;
class TTsIpPage;
class TXTreeView;

class TFrmIPEncMux : public DeviceFrame, public BackupFileWriter {
    Q_OBJECT
public:
    explicit TFrmIPEncMux(QWidget *parent = nullptr);
    ~TFrmIPEncMux() override;

    ipencmux::IPEncMuxData &data() { return m_data; }
    const ipencmux::IPEncMuxData &data() const { return m_data; }
    uint32_t capability() const;
    bool encoders() const { return ipencmux::HasEncoders(capability()); }
    bool fromBackup() const { return m_fromBackup; }
    bool shown() const { return m_shown; }

    // ---- pages ----
    QTabWidget *outerTabs() const { return m_outerTabs; }
    QWidget *encodePage() const { return m_encodePage; }
    QTabWidget *channelTabs() const { return m_channelTabs; }
    QWidget *muxPage() const { return m_muxPage; }
    QTabWidget *innerTabs() const { return m_innerTabs; }
    QTabWidget *parameterTabs() const { return m_paramTabs; }
    QTabWidget *tsIpTabs() const;
    TMuxScrBasicPage *basicPage() const { return m_basic; }
    TMuxScrLutPage *lutPage() const { return m_lut; }
    TTsIpPage *tsIpPage() const { return m_tsIp; }
    TMuxScrEncoderPages *encoderPages() const { return m_enc; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *applyBackupButton() const { return m_applyBackup; }
    TXTreeView *inputTree() const { return m_inputTree; }
    TXTreeView *outputTree() const { return m_outputTree; }
    QTreeWidget *psiTree() const { return m_psiTree; }
    QMenu *inputMenu() const { return m_inputMenu; }

    // ---- "Basic Parameters" and the lookup table ----
    void showMuxParams();   // ShowMuxParams
    bool readMuxParams();   // ReadMuxParams: false after the range or format message

    // ---- PSI tables (which: 0 input then output, 1 input, 2 output) ----
    bool loadTables(int which, int inputPort, unsigned flags);
    void showOutputPsi();
    void editPsiTable(int kind);  // mux::PsiTableKind
    void setPsiTableServices(mux::PsiTableServices services) { m_psiServices = std::move(services); }

    // ---- trees and programs ----
    void buildInputTree();
    void buildOutputTree();
    void addSelectedPrograms();   // "Add"
    void removeSelected();        // "Remove"
    bool parsePrograms();         // "Parse Program"
    bool clearPrograms();         // "Clear Program"
    void expandSelected();        // "Expand ChildNode"
    // Whether a right click on the item opens the input menu (and prepares it).
    bool prepareInputMenu(QTreeWidgetItem *item);

    // ---- program information page (double click on the output tree) ----
    void openProgramPage();
    bool programPageVisible() const;
    TMuxScrProgramPage *programPage() const { return m_programPage; }

    // ---- apply ----
    bool applyMux();              // "Apply "
    bool applyBackup();           // "Apply  Backup Parameters"
    bool applyChannel(int channel);
    bool applyAllChannels();      // "Apply All"
    void SaveBackupFile(const QString &path, const TDevicenode &node) override;
    // Reads a backup file into the window; false refuses it.
    bool loadBackupFile(const QString &path);

protected:
    bool showBlocks(const LoadResult &load) override;

private:
    void buildUi();
    QWidget *buildMuxPage();
    QWidget *buildBasicPage();
    QGroupBox *buildPsiGroup(QWidget *page);
    QWidget *buildPsiPage();
    void buildMenu();
    TMuxScrProgramPage *buildProgramPage();
    void shapePages();
    void setBackupButtons(bool backup);
    // Steps shared by the two apply buttons: basic parameters, TS-over-IP
    // tab and lookup table read back, all or nothing.
    bool readMuxPages();
    bool startApply(OperationArgs args, const QString &word, double fraction);
    void inputTreeReleased(QMouseEvent *event);

    ipencmux::IPEncMuxData m_data;
    bool m_fromBackup = false;
    bool m_shown = false;
    QTreeWidgetItem *m_popupItem = nullptr;
    QTreeWidgetItem *m_inputPopupItem = nullptr; // the input node of the last mouse-up
    mux::PsiTableServices m_psiServices;
    psi::PsiTree m_psiModel;

    QTabWidget *m_outerTabs = nullptr;
    QWidget *m_encodePage = nullptr;
    QTabWidget *m_channelTabs = nullptr;
    QWidget *m_muxPage = nullptr;
    QTabWidget *m_innerTabs = nullptr;
    QTabWidget *m_paramTabs = nullptr;
    TMuxScrBasicPage *m_basic = nullptr;
    TMuxScrLutPage *m_lut = nullptr;
    TTsIpPage *m_tsIp = nullptr;
    TMuxScrEncoderPages *m_enc = nullptr;
    TXTreeView *m_inputTree = nullptr;
    TXTreeView *m_outputTree = nullptr;
    QTreeWidget *m_psiTree = nullptr;
    TMuxScrProgramPage *m_programPage = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_applyBackup = nullptr;
    QMenu *m_inputMenu = nullptr;
    QAction *m_parseAction = nullptr;
    QAction *m_clearAction = nullptr;
    QAction *m_expandAction = nullptr;
};
