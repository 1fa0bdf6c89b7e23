#pragma once

// The new multiplexer's window: header and status, the input and output
// program trees of output ports 1 and 2 with Add and Remove, Parse Program
// and Clear Program, and per output port the "Parameters Setting" (bitrate,
// packet length, PSI/SI switches and intervals, lookup table), "PSI/SI
// Infomation" (output tables and their Edit buttons) and, on ports 1 and 2,
// "Program Infomation" sheets. The tables and their rules live in
// programtables.h, outputassignment.h, programpage.h, newmuxparse.h and
// psitablebuttons.h.

#include "devices/mux/muxwindowbase.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/newmuxparse.h"
#include "devices/mux/newmuxtables.h"
#include "devices/mux/programpage.h"
#include "devices/mux/psitablebuttons.h"
#include "psi/psitree.h"

#include <QList>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TImpStringgrid;
class TXTreeView;

class TFrmNewMux : public mux::MuxWindowBase {
    Q_OBJECT
public:
    explicit TFrmNewMux(QWidget *parent = nullptr);
    ~TFrmNewMux() override;

    // The "Program Infomation" sheet of output ports 1 and 2.
    using ProgramSheet = mux::ProgramSheetControls;

    // Controls of one output port page.
    struct PortPage {
        QWidget *page = nullptr;
        QTabWidget *sheets = nullptr;
        TXTreeView *inputTree = nullptr;  // pages of ports 1 and 2 only
        TXTreeView *outputTree = nullptr; // pages of ports 1 and 2 only
        QPushButton *add = nullptr;
        QPushButton *remove = nullptr;
        QLineEdit *bitrate = nullptr;
        QComboBox *packetLength = nullptr;
        std::array<QCheckBox *, 4> enables{};   // PAT, PMT, NIT, SDT
        std::array<QComboBox *, 4> intervals{}; // PAT, PMT, NIT, SDT
        TImpStringgrid *lut = nullptr;
        QPushButton *lutAdd = nullptr;
        QPushButton *lutDelete = nullptr;
        QTreeWidget *psiTree = nullptr;
        std::array<QPushButton *, 4> psiButtons{}; // "Edit PMT", "Edit SDT", "Edit NIT", "Edit CAT"
        QWidget *programSheet = nullptr;
        ProgramSheet program; // ports 1 and 2 only
    };

    // For tests and the other sheets.
    const mux::NewMuxTables &tables() const { return *m_tables; }
    mux::NewMuxTables &tables() { return *m_tables; }
    const PortPage &portPage(int p) const { return m_pages[std::size_t(p)]; }
    QTabWidget *portTabs() const { return m_portTabs; }
    int inputCount() const;
    int outputCount() const;

    // "Add" and "Remove" of the program trees of page `page` (0 port 1, any
    // other page port 2's trees).
    void addSelectedPrograms(int page);
    void removeSelected(int page);
    // Reads the PSI tables of the device once; -1 for every port.
    bool loadOutputTables(unsigned flags, int port);
    bool loadInputTables(unsigned flags, int port);
    bool loadTables(int inputPort, int outputPort);

    void buildInputTree(TXTreeView *tree);
    void buildOutputTree(TXTreeView *tree, int port);
    // `quiet`: no progress reports (a redraw after a step's end).
    void showPortPsi(int port, bool quiet = false);

    // The program page: opens on the output tree's current node of port 1 or
    // 2 (0-based `port`); OK and Cancel of the page.
    void openProgramPage(int port);
    bool programPageOk(int port);
    void programPageCancel(int port);
    void deletePidRow(int port);
    mux::PageMode pageMode(int port) const { return m_pageState[std::size_t(port & 1)].mode; }
    const mux::ProgramPageState &pageState(int port) const { return m_pageState[std::size_t(port & 1)]; }
    bool pidRowsDeleted() const { return m_pidRowsDeleted; }
    // Cells framed on a port's PID grid since the last selection.
    const std::vector<mux::CellFrame> &programFrames(int port) const { return m_frames[std::size_t(port & 1)].frames(); }
    // The lookup-grid cell of a port framed by its last "Add".
    const std::vector<mux::CellFrame> &lutFrames(int port) const { return m_lutFrames[std::size_t(port)].frames(); }

    // The "Edit PMT" ... "Edit CAT" buttons of a port's "PSI/SI Infomation" sheet.
    void psiTableButton(int port, mux::PsiTableKind kind);

    // The input trees' popup: "Parse Program" on the selected input ports of
    // page `page` (0 port 1's tree, any other port 2's) and "Clear Program".
    bool parsePrograms(int page);
    bool clearPrograms();
    const mux::ParseData &lastParse() const { return m_lastParse; }

    // The parameter and lookup blocks the window holds as the device's.
    const QByteArray &paramBlock() const { return m_param; }
    const QByteArray &lutBlock() const { return m_lutBlock; }

    // "Apply ": validates the sheets and starts "SetNewMux"; false when refused.
    bool apply();
    // The values an apply would send (after a successful apply: what it sent).
    const mux::NewMuxApplyData &lastApply() const { return m_lastApply; }

protected:
    void showLoad(const LoadResult &load) override;
    // After a step's commits settled: reads the tables the window forgot and
    // shows what it holds.
    void applyOperationResult(const OperationResult &result) override;

private:
    // The clashes the device holds on output port `port`, from its table as
    // last read or taken and the blocks the window holds as the device's.
    void renewStoredClashes(int port);
    // A step that did not go through: the device's output program block of
    // `port` from `readBack` becomes the baseline ("as stored"), and, when
    // `takeDevicesTable`, the window's table; false without the block.
    bool adoptOutputBlock(int port, const LoadResult &readBack, bool takeDevicesTable);
    // The commits of a parse (see the old multiplexer's).
    BlockCommits parseCommits(const mux::ParseData &data, std::shared_ptr<const mux::NewMuxTables> before);
    void settleParseTables(const OperationResult &result);
    // Reads the tables of `port` a step's commits forgot; false (told) when one does not read.
    bool readForgottenTables(int port);
    // Loads the input PMTs and CATs a port's derived tables are rebuilt from
    // when they are not in step with its program table; false (told) when one
    // does not read.
    bool readDerivationInputs(int port);
    // Ends a refused Apply: "UnFinish" for the display it opened, or, with
    // `unFinishWithoutDisplay`, also when none is open.
    bool refuseApply(bool unFinishWithoutDisplay);
    // What an Apply's send commits, block by block, once the device took it.
    BlockCommits sentBlocks(const mux::ApplyResult &result, int outputCount);
    // What the program page of each port edits.
    using ProgramPageState = mux::ProgramPageState;

    void buildUi();
    QWidget *buildProgramSheet(PortPage &page, int port);
    void programGridCellChanged(int port, int col, int row);
    void programGridCurrentChanged(int port);
    void programGridPickList(int port, int col, int row, QStringList &pickList);
    void programEditorFocused(QWidget *editor);
    void frameCell(int port, const mux::CellFrame &frame);
    void clearFrames(int port);
    void showOutputTreeMenu(int port, const QPoint &pos);
    void showInputTreeMenu(int page, const QPoint &pos);
    QWidget *buildPsiSheet(PortPage &page, int port);
    bool loadForEmmPage(int port, int inputPort);
    bool loadForProgramPage(int port);
    void fillProgramPanel(int port, int slot);
    void closeProgramPage(int port);
    QWidget *buildProgramArea(PortPage &page, int index);
    QWidget *buildParameterSheet(PortPage &page, int index);
    void showLutTables();
    void drawLutGrid(int port);
    void lutAdd(int port);
    void lutDelete(int port);
    // `leftRow`: the grid row the operator left (0: none).
    void lutCheckCells(int port, int leftRow);
    void bitrateLeft(int port);
    void refreshPortViews(const std::vector<int> &ports, bool quiet = false);
    mux::PortControls readControls(int port) const;
    // The parameter block with the table switches as the sheets show them,
    // and the owners the next send carries as the sheets and lookup grids
    // show them: what "Add", the lookup rows and the program pages judge.
    QByteArray sheetParam() const;
    mux::CaPidOwners sheetOwners() const;

    std::unique_ptr<mux::NewMuxTables> m_tables;
    QByteArray m_inputBlock;
    QByteArray m_param;
    QByteArray m_lutBlock;
    QList<quint32> m_portRates;
    QList<quint32> m_progRates;
    std::array<psi::PsiTree, mux::NewMuxOutputPorts> m_psiModels;
    std::array<PortPage, mux::NewMuxOutputPorts> m_pages;
    mux::NewMuxApplyData m_lastApply;
    std::array<ProgramPageState, 2> m_pageState;
    std::array<mux::GridCellFrames, 2> m_frames;
    std::array<mux::GridCellFrames, mux::NewMuxOutputPorts> m_lutFrames;
    std::array<mux::HeldLutGrid, mux::NewMuxOutputPorts> m_heldLuts;
    mux::ParseData m_lastParse;
    bool m_pidRowsDeleted = false;
    // Output tables forgotten by a step's commits, per port (SendBit), read
    // again once they settled.
    std::array<quint32, mux::NewMuxOutputPorts> m_forgottenTables{};
    // A parse's Sets in order and the tables its read-back put back, per
    // port (SendBit): the one whose Set failed is read again.
    std::vector<mux::ParseSet> m_parseSets;
    std::array<quint32, mux::NewMuxOutputPorts> m_putBackTables{};
    // A step's commits put blocks back to the device's: the views are redrawn.
    bool m_settledBack = false;
    bool m_gridUpdating = false;
    // Set while the window fills the lookup grids: the cell check belongs to
    // the operator's moves, never to the stored values.
    bool m_fillingLut = false;

    QTabWidget *m_portTabs = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_apply = nullptr;
};
