#pragma once

// The old multiplexer's window (type key "Mux"): header and status, the
// input tree of its eight ASI inputs and the tree of its single output with
// Add and Remove, the "Configuration" sheet (output parameters, PSI/SI
// switches and intervals, lookup table), the "PSI/SI Info" sheet and the
// "Program Infomation" sheet. The tables and their rules live in
// oldmuxtables.h, oldmuxassignment.h, oldmuxparams.h and oldmuxprogrampage.h.

#include "core/backup/backupfiles.h"
#include "devices/mux/muxwindowbase.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/oldmuxprogrampage.h"
#include "devices/mux/oldmuxtables.h"
#include "devices/mux/psitablebuttons.h"
#include "psi/psitree.h"

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TImpStringgrid;
class TXTreeView;

class TFrmMux : public mux::MuxWindowBase, public BackupFileWriter {
    Q_OBJECT
public:
    explicit TFrmMux(QWidget *parent = nullptr);
    ~TFrmMux() override;

    mux::OldMuxTables &tables() { return *m_tables; }
    const mux::OldMuxTables &tables() const { return *m_tables; }
    TXTreeView *inputTree() const { return m_inputTree; }
    TXTreeView *outputTree() const { return m_outputTree; }
    QTabWidget *pages() const { return m_pages; }
    QLineEdit *bitrateEdit() const { return m_bitrate; }
    TImpStringgrid *lutGrid() const { return m_lut; }
    // The PAT, PMT, NIT and SDT switches of the parameter sheet.
    QCheckBox *enableBox(int table) const { return m_enables[std::size_t(table)]; }
    QTreeWidget *psiTree() const { return m_psiTree; }
    bool fromBackup() const { return m_fromBackup; }

    void buildInputTree();
    void buildOutputTree();
    void showOutputPsi(bool quiet = false);
    void showLutTable();
    void drawLutGrid();

    // On-demand PSI loads: which 0 input and output, 1 input only, 2 output
    // only; the flag word of MuxLoad; -1 for every port.
    [[nodiscard]] bool loadTables(int which, int inputPort, unsigned flags, int outputPort = 0);
    [[nodiscard]] bool loadInputTables(unsigned flags, int port);
    [[nodiscard]] bool loadOutputTables(unsigned flags, int port);

    // Buttons and menus.
    void addSelected();              // "Add"
    void removeSelected();           // "Remove"
    void deletePopupProgram();       // "Delete Program"
    void remapPids();                // "Remap PID"
    void parsePrograms();            // "Parse Program"
    bool clearPrograms();            // "Clear Program"; true when the clear started
    bool applyParameters();          // "Apply Parameters"
    bool applyPrograms();            // "Apply Program", "Submit Program"
    bool startMultiplexing(bool fromMenu); // "Start Multiplexing", "Start Mux"
    void setPopupNode(QTreeWidgetItem *item) { m_popup = item; }

    // The program page.
    mux::MuxProgramPage &programPage() { return m_page; }
    void openProgramPage();          // "Edit Program", double click
    bool programPageOk();            // "OK"
    void programPageCancel();        // "Cancel"
    void programPageAddPid();        // "Add"
    void programPageDeletePid();     // "Delete PID"
    TImpStringgrid *pidGrid() const { return m_program.pidGrid; }
    // Cells framed on the PID grid since the last selection or opening.
    const std::vector<mux::CellFrame> &programFrames() const { return m_frames.frames(); }
    // The lookup-grid cell framed by the last "Add".
    const std::vector<mux::CellFrame> &lutFrames() const { return m_lutFrames.frames(); }
    QLineEdit *tsIdEdit() const { return m_program.tsId; }
    QLineEdit *emmInputEdit() const { return m_program.emmInput; }
    QLineEdit *emmOutputEdit() const { return m_program.emmOutput; }
    QLineEdit *serviceNameEdit() const { return m_program.serviceName; }
    QLineEdit *providerEdit() const { return m_program.provider; }
    QComboBox *serviceTypeBox() const { return m_program.serviceType; }
    QLineEdit *serviceTypeHexEdit() const { return m_serviceTypeHex; }

    // The PSI/SI table buttons ("Edit PMT", "Edit CAT", "Edit SDT",
    // "Edit NIT") and the sheet's context menu: read the output table once,
    // edit it in the table array tree window and redraw the sheet.
    void psiTableButton(mux::PsiTableKind kind);
    QMenu *psiSheetMenu() const { return m_psiMenu; }

    // Backup file (the core's "Save Backup Param" calls the writer).
    void SaveBackupFile(const QString &path, const TDevicenode &node) override;
    [[nodiscard]] bool LoadBackupFile(const TDevicenode &node, const QString &path, mux::OldMuxTables &into);

protected:
    void showLoad(const LoadResult &load) override;
    // After a step's commits settled: reads the tables the window forgot and
    // shows what it holds.
    void applyOperationResult(const OperationResult &result) override;

private:
    // Ends a refused Apply or Start: "UnFinish", false.
    bool refuseStep();
    // The clashes the device holds, from its output table as last read or
    // taken and the parameter block and lookup table it holds.
    void renewStoredClashes();
    // A step that did not go through: the device's output program block from
    // `readBack` becomes the baseline ("as stored"), and, when
    // `takeDevicesTable`, the window's table; false without the block.
    bool adoptOutputBlock(const LoadResult &readBack, bool takeDevicesTable);
    // The commits of a parse: each block the device did not take goes back
    // to what the device holds (read back, or the table as before the parse).
    void settleParseTables(const OperationResult &result);
    // Reads the output tables a step's commits forgot; false (told) when one does not read.
    bool readForgottenTables();
    // Loads the input PMTs and CATs the output's derived tables are rebuilt
    // from when they are not in step with its program table; false (told)
    // when one does not read.
    bool readDerivationInputs();
    BlockCommits parseCommits(const mux::MuxParseSend &send, const mux::MuxOutputTable &before,
                              const mux::OutputPortPsi &psiBefore);
    static constexpr int ConfigurationPage = 0;
    static constexpr int ProgramPageIndex = 2;
    static int askYesNo(const QString &title, const QString &text, quint8 type = 1);

    void buildUi();
    QWidget *buildHeader();
    QWidget *buildConfiguration();
    QWidget *buildPsiSheet();
    QWidget *buildProgramSheet();
    void buildMenus();
    void setButtonsEnabled(bool on);
    // `quiet`: no progress reports (a redraw after a step's end).
    void refreshOutputViews(bool quiet = false);
    void inputTreeMenu(const QPoint &pos);
    void outputTreeMenu(const QPoint &pos);
    void bitrateLeft();
    void lutAdd();
    void lutDelete();
    // `leftRow`: the grid row the operator left (0: none).
    void lutCheckCells(int leftRow);
    mux::MuxParamControls readControls() const;
    // The parameter block with the sheet written in, and the owners the next
    // sends carry as the sheet and lookup grid show them: what "Add", the
    // lookup rows and the program page judge.
    QByteArray sheetParam() const;
    mux::CaPidOwners sheetOwners() const;
    // The lookup grid's rows that read against the output, with the sheet's
    // switches: row `row` judged by its own output PID (0: every row that reads).
    [[nodiscard]] bool lutRowsClear(const GridRows &rows, int row) const;
    mux::MuxDialogs dialogs() const;
    quint64 alarmWord() const;
    void closeProgramSheet();
    void fillProgramSheet();
    void setHexTypeVisible(bool on);
    void showProgramGrid(const GridRows &rows);
    void pidGridEdited(int col, int row);
    void frameCell(const std::optional<mux::FramedCell> &cell);
    void pidGridSelected(int col, int row);

    std::unique_ptr<mux::OldMuxTables> m_tables;
    // Output tables (SendBit) forgotten by a step's commits, read again once they settled.
    quint32 m_forgottenTables = 0;
    // A parse's Sets in order and the tables its read-back put back: the one
    // whose Set failed is read again.
    std::vector<mux::ParseSet> m_parseSets;
    quint32 m_putBackTables = 0;
    // A step's commits put blocks back to the device's: the views are redrawn.
    bool m_settledBack = false;
    psi::PsiTree m_psiModel;
    mux::MuxProgramPage m_page;
    mux::GridCellFrames m_frames;
    mux::GridCellFrames m_lutFrames;
    mux::HeldLutGrid m_heldLut;
    QTreeWidgetItem *m_popup = nullptr;
    bool m_shown = false;
    bool m_fillingGrid = false;
    // Set while the window fills the lookup grid: the cell check belongs to
    // the operator's moves, never to the stored values.
    bool m_fillingLut = false;

    TXTreeView *m_inputTree = nullptr;
    TXTreeView *m_outputTree = nullptr;
    QTabWidget *m_pages = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_applyProgram = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_applyParams = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_remap = nullptr;
    QMenu *m_inputMenu = nullptr;
    QMenu *m_outputMenu = nullptr;
    QMenu *m_psiMenu = nullptr;
    QAction *m_parseAction = nullptr;
    QAction *m_clearInputAction = nullptr;
    QAction *m_expandAction = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_addProgramAction = nullptr;

    // Configuration sheet.
    QLineEdit *m_bitrate = nullptr;
    QComboBox *m_packetLength = nullptr;
    QComboBox *m_outputMode = nullptr;
    std::array<QCheckBox *, 4> m_enables{};
    std::array<QComboBox *, 4> m_intervals{};
    TImpStringgrid *m_lut = nullptr;
    QTreeWidget *m_psiTree = nullptr;

    // Program sheet.
    QWidget *m_programSheet = nullptr;
    mux::ProgramSheetControls m_program;
    QLineEdit *m_serviceTypeHex = nullptr;
    QLabel *m_serviceTypeHexLabel = nullptr;
};
