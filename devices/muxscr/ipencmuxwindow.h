#pragma once

// The IP encoder-multiplexer's window ("IPEncMux"): the device frame's
// header, "Encode Parameters" (eight SD encoder channel pages with "Apply
// All" and "Refresh") and "Mux Parameters" (input and output program trees
// with Add and Remove, and the inner pages "Parameters Setting" with "Basic
// Parameters" and "Lookup Table", "PSI/SI Infomation"). The window holds
// the multiplexer family's tables and pages; its own rules live in
// ipencmuxparam.h, ipencmuxdata.h and ipencmuxbackup.h.

#include "devices/muxscr/ipencmuxdata.h"
#include "devices/muxscr/muxscrfamilyframe.h"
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

class TFrmIPEncMux : public TMuxScrFamilyFrame {
    Q_OBJECT
public:
    explicit TFrmIPEncMux(QWidget *parent = nullptr);
    ~TFrmIPEncMux() override;

    ipencmux::IPEncMuxData &data() { return m_data; }
    const ipencmux::IPEncMuxData &data() const { return m_data; }
    uint32_t capability() const;
    bool encoders() const { return ipencmux::HasEncoders(capability()); }

    // ---- pages ----
    QWidget *muxPage() const { return m_muxPage; }
    QTabWidget *parameterTabs() const { return m_paramTabs; }
    QTabWidget *tsIpTabs() const;
    TMuxScrBasicPage *basicPage() const { return m_basic; }
    TMuxScrLutPage *lutPage() const { return m_lut; }
    TTsIpPage *tsIpPage() const { return m_tsIp; }
    TMuxScrEncoderPages *encoderPages() const { return m_enc; }

    // ---- "Basic Parameters" and the lookup table ----
    void showMuxParams();   // ShowMuxParams
    [[nodiscard]] bool readMuxParams();   // ReadMuxParams: false after the range or format message

    // ---- PSI tables (which: 0 input then output, 1 input, 2 output) ----
    [[nodiscard]] bool loadTables(int which, int inputPort, unsigned flags);
    void showOutputPsi() override;
    void redrawOutput() override;
    void editPsiTable(int kind) override;  // mux::PsiTableKind

    // ---- trees and programs ----
    void buildInputTree();
    void buildOutputTree();
    void addSelectedPrograms() override;   // "Add"
    void removeSelected() override;        // "Remove"
    bool parsePrograms() override;         // "Parse Program"
    bool clearPrograms() override;         // "Clear Program"
    using TMuxScrFamilyFrame::expandSelected; // "Expand ChildNode"
    // Whether a right click on the item opens the input menu (and prepares it).
    bool prepareInputMenu(QTreeWidgetItem *item);

    // ---- program information page (double click on the output tree) ----
    void openProgramPage();
    bool programPageVisible() const override;

    // ---- apply ----
    bool applyMux();              // "Apply "
    bool applyBackup();           // "Apply  Backup Parameters"
    bool applyChannel(int channel);
    bool applyAllChannels();      // "Apply All"
    void SaveBackupFile(const QString &path, const TDevicenode &node) override;
    // Reads a backup file into the window; false refuses it.
    [[nodiscard]] bool loadBackupFile(const QString &path);

protected:
    bool showBlocks(const LoadResult &load) override;
    muxscr::MuxScrData &familyData() override { return m_data.mux; }
    mux::CarriedTables heldCarries() override { return ipencmux::HeldCarries(m_data); }
    mux::CaPidOwners shownOwners() override;
    bool adoptReadBack(const LoadResult &load, const QString &block) override
    {
        return ipencmux::AdoptReadBack(m_data, load, block);
    }
    TMuxScrLutPage *heldLutPage() const override { return m_lut; }

private:
    // The owners the next send carries with the lookup rows `lutRows`: the
    // "NIT:" and "SDT:" boxes as ticked.
    [[nodiscard]] mux::CaPidOwners ownersWith(const GridRows &lutRows) const;
    void buildUi();
    QWidget *buildMuxPage();
    QWidget *buildBasicPage();
    QGroupBox *buildPsiGroup(QWidget *page);
    TMuxScrProgramPage *buildProgramPage();
    void shapePages();
    void setBackupButtons(bool backup);
    // Steps shared by the two apply buttons: basic parameters, TS-over-IP
    // tab and lookup table read back, all or nothing.
    [[nodiscard]] bool readMuxPages();
    // Reads the pages and starts "Apply " or the backup apply (with the
    // encoder block read for it); the window keeps what it read only when
    // the send starts.
    [[nodiscard]] bool sendMux(bool backupApply, const std::optional<QByteArray> &encoderBlock);
    void inputTreeReleased(QMouseEvent *event);

    ipencmux::IPEncMuxData m_data;
    QTreeWidgetItem *m_inputPopupItem = nullptr; // the input node of the last mouse-up

    QWidget *m_muxPage = nullptr;
    QTabWidget *m_paramTabs = nullptr;
    TMuxScrBasicPage *m_basic = nullptr;
    TMuxScrLutPage *m_lut = nullptr;
    TTsIpPage *m_tsIp = nullptr;
    TMuxScrEncoderPages *m_enc = nullptr;
};
