#pragma once

// The frame the multiplexer-scrambler family's three windows (the
// multiplexer-scrambler, the IP encoder-multiplexer and the IP encoder)
// share: the outer tabs with the encode page, the input and output program
// trees with "Add" and "Remove" between them, the inner tabs, the output
// PSI/SI page with its table buttons, the input tree's menu, the "Apply " /
// "Apply  Backup Parameters" pair, the program page's common hooks, and
// what a refused backup file does. Where the windows differ they pass the
// difference in.

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/psitablebuttons.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "psi/psitree.h"
#include "psi/tabletree.h"

#include <array>
#include <vector>

class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TMuxScrEncoderPages;
class TMuxScrLutPage;
class TXTreeView;

namespace muxscr {
struct OutputNodeRef;
struct SendDialogs;
// The information and Yes/No boxes of the main window, as the send rules ask them.
SendDialogs MainMessageDialogs(const QString &deviceName);
// The item's ancestor at a tree level (the item itself when it is not deeper).
QTreeWidgetItem *AncestorAt(QTreeWidgetItem *item, int level);
// The program and EMM nodes a "Remove" takes from the output tree's
// selection, in the order they go: the root stands for its children, a
// program or EMM line for itself, a line under one for its parent only
// (lines further down, such as a PID line, then take nothing).
std::vector<OutputNodeRef> RemovalNodes(const QList<QTreeWidgetItem *> &selected);
// The messages of the programs and EMM PIDs an "Add" found no room for, and
// of the output EMM PIDs it left out as taken (mux::EmmAddRefusal: `out` after
// the Add, the `owners` it judged by).
void ShowAssignRefusals(const mux::AssignReport &report, const std::vector<uint16_t> &emmConflicts,
                        const mux::OutputTSTable &out, const mux::CaPidOwners &owners);
// Reads channel `channel` of the encoder pages into the block, or all eight
// for -1; false when a page refused.
[[nodiscard]] bool ReadEncoderChannels(TMuxScrEncoderPages &pages, QByteArray &block, int channel);
}  // namespace muxscr

class TMuxScrFamilyFrame : public DeviceFrame, public BackupFileWriter {
    Q_OBJECT
public:
    explicit TMuxScrFamilyFrame(QWidget *parent = nullptr);

    bool fromBackup() const { return m_fromBackup; }
    bool shown() const { return m_shown; }
    // Set while a show (a reload too) fills the pages and trees: nothing it
    // moves is an edit of the operator's.
    bool showing() const { return m_showing; }
    QTabWidget *outerTabs() const { return m_outerTabs; }
    QWidget *encodePage() const { return m_encodePage; }
    QTabWidget *channelTabs() const { return m_channelTabs; }  // "Channel 1".."Channel 8"
    QTabWidget *innerTabs() const { return m_innerTabs; }
    TXTreeView *inputTree() const { return m_inputTree; }
    TXTreeView *outputTree() const { return m_outputTree; }
    QTreeWidget *psiTree() const { return m_psiTree; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *applyBackupButton() const { return m_applyBackup; }
    QMenu *inputMenu() const { return m_inputMenu; }
    TMuxScrProgramPage *programPage() const { return m_programPage; }

    virtual void addSelectedPrograms() = 0;  // "Add"
    virtual void removeSelected() = 0;       // "Remove"
    virtual void editPsiTable(int kind) = 0; // mux::PsiTableKind
    virtual void showOutputPsi() = 0;  // the output PSI/SI tree drawn again
    virtual void redrawOutput() = 0;   // the output program tree and the PSI/SI tree
    virtual bool programPageVisible() const = 0;
    void setPsiTableServices(mux::PsiTableServices services) { m_psiServices = std::move(services); }

    // Starts a send of the family: "Can Not LoadDLL!" when the library is missing.
    [[nodiscard]] bool startSend(OperationArgs args, const QString &word, double fraction,
                                 BlockCommits commits = {});
    static QString EncoderBlockName(const QString &operation);
    // Sends what an "Apply " prepared: nothing prepared reports "UnFinish".
    // `commits` settle against the blocks the device takes.
    [[nodiscard]] bool sendPrepared(std::optional<OperationArgs> args, BlockCommits commits = {});
    // A step's block that did not go through, taken from the read-back.
    [[nodiscard]] bool adoptBlock(const LoadResult &load, const QString &block);
    // An encoder channel's "Apply" (`channel` 0-7) or "Apply All" (-1): the
    // pages are read into a copy of the channel block, which is kept and
    // sent as `argsOf` makes it. Nothing is kept or sent when a page
    // refused, nor while some block the device holds is unknown (told).
    // While the window holds a backup file's blocks, a channel block the
    // device neither took nor gave back is listed unknown.
    [[nodiscard]] bool sendEncoderChannels(TMuxScrEncoderPages &pages, QByteArray &block, int channel,
                             const std::function<OperationArgs(const QByteArray &)> &argsOf);

    // The blocks a step sent from a backup file left unknown
    // (muxscr::MuxScrData::unlearnt), read quietly where the device can be
    // read (muxscr::LearnUnlearnt).
    void learnUnlearnt();
    // Before a send that judges what the device holds: the unknown blocks
    // read first; false, told with "Error In LoadingParam" and the blocks,
    // while some stay unknown.
    [[nodiscard]] bool heldBlocksKnown();

    // What the window holds of its device's programs, tables and blocks.
    virtual muxscr::MuxScrData &familyData() = 0;
    // The tables the device's output sends by the parameter block the window
    // holds (all three where the window cannot tell).
    virtual mux::CarriedTables heldCarries() { return {}; }
    // The output's other owners as the next send carries them (the lookup
    // grid and the "NIT:" and "SDT:" boxes as shown), with the lookup rows
    // and tables the device sends until its next parameters and lookup table
    // go out (muxscr::WithHeldSends): what "Add", the program page and the
    // scrambling tree judge. Here: those the window holds.
    virtual mux::CaPidOwners shownOwners();

protected:
    // A step that did not go through: the window's copy of `block` becomes
    // the read-back's (see muxscr::AdoptReadBack); false when the read-back
    // lacks it. The output program block is the frame's own.
    virtual bool adoptReadBack(const LoadResult &load, const QString &block) = 0;
    // After each step's blocks settled (taken, read back or put back), the
    // "as stored" baselines are what the device holds now.
    void applyOperationResult(const OperationResult &result) override;
    void operationStopped(const OperationResult &result, const BlockCommits &commits) override;
    // The channel-use word the device holds follows a parameter block it took.
    void noteParamTaken(const OperationResult &result);

    // The window's output program block as its sends set it ("<type>AllProg").
    QString programBlockName() const;
    // The lookup grid that shows the table the window holds (none: the
    // window has no lookup table). A step that sends the table ("<type>Lut")
    // and does not go through leaves it showing the table read back, unless
    // the operator typed into it since it was drawn.
    virtual TMuxScrLutPage *heldLutPage() const { return nullptr; }

private:
    // The lookup table's block as the sends set it ("<type>Lut").
    QString lutBlockName() const;
    // The lookup table's commit among `commits` tells the grid what the
    // device took.
    void followLutGrid(BlockCommits &commits);

protected:
    // Inner page indexes.
    static constexpr int ParametersIndex = 0;
    static constexpr int ProgramIndex = 2;

    // The header over the outer tabs, whose first page is the encode page
    // with its eight channel tabs.
    void buildFrame(const QString &encodePageName);
    // The two program trees with "Add" and "Remove" between them, added to
    // `layout`; the input tree has no check boxes.
    void addProgramTrees(QWidget *page, QVBoxLayout *layout, const QString &outputTreeName);
    // The output PSI/SI page: the table tree and "Edit PMT", "Edit SDT",
    // "Edit NIT", "Edit CAT" (and "SDT_Other", whose press is the window's).
    QWidget *buildPsiPage(const QString &pageName, bool otherSdtButton);
    // Refresh, "Apply " and "Apply  Backup Parameters", after `leading`.
    // Returns the refresh button.
    QPushButton *addApplyRow(QWidget *page, QVBoxLayout *layout, const std::vector<QPushButton *> &leading = {});
    // Either "Apply " or, sending a backup file, "Apply  Backup Parameters".
    void showApplyPair(bool backupSend);
    // The input tree's menu: "Parse Program", "Clear Program" and the
    // expand item with the given caption.
    void buildInputMenu(const QString &expandCaption);
    // The menu's items for a node.
    void enableInputMenu(QTreeWidgetItem *item);
    // "Expand ChildNodes" or its collapse twin, as the menu item says.
    void expandSelected();
    virtual bool parsePrograms() = 0;
    virtual bool clearPrograms() = 0;
    // "Clear Program": `failed` tells which answer of the call fails.
    [[nodiscard]] bool clearProgramsWith(const QString &operation, const std::function<bool(int)> &failed);
    // "Edit PMT" .. "Edit CAT" on the output port's tables with the
    // standard load and editor (unless replaced), named by the blocks
    // (PMT, SDT, NIT, CAT).
    void pressOutputTableButton(int kind, muxscr::MuxScrData &data, const std::array<QString, 4> &blockNames);
    // The input tree's selection as the add rules take it.
    std::vector<mux::SelectedInputNode> inputSelection() const;

    // The start of every show once the blocks are taken: no popup node, no
    // program page state, "InitDisp".
    void beginShow(bool fromBackup);
    // A refused backup file: the show ends "UnFinish"; a window never shown closes.
    void refuseBackupFile();
    // Input ports whose record of the input program block was refused (their
    // tables are empty): the operator is told which, by the names the input
    // tree gives them under `portCapability`, and the show ends "UnFinish".
    void reportRefusedInputPorts(const muxscr::MuxScrData &data, uint32_t portCapability);
    // Backup-file mode: the window's data becomes what `read` makes of the
    // file; a refused file leaves the data as it was (and refuses the show).
    template <typename Data, typename Read>
    [[nodiscard]] bool takeBackupFile(Data &data, Read read)
    {
        Data previous = std::move(data);
        data = Data();
        if (read())
            return true;
        data = std::move(previous);
        refuseBackupFile();
        return false;
    }
    // After a removal: an open program or EMM page whose slot the removal
    // touched closes, the output is drawn again, and "Free" is reported
    // unless the removal ended the show.
    void finishRemoval(const mux::AssignReport &report);
    // Ends an Add or Remove: "UnFinish" when it was ended early, else "Free".
    void endAssignment(const mux::AssignReport &report);
    // The output port's PMT, SDT, CAT and NIT into the PSI tree; `extra`
    // adds more before the tree is filled.
    void showOutputTables(muxscr::MuxScrData &data, const psi::ProgressSink &progress,
                          const std::function<void(psi::PsiTree &)> &extra = {});
    // The program page's hooks every window gives alike: the device name,
    // the page selected by code (its tab never shows), and the output drawn
    // again after an OK.
    TMuxScrProgramPage::Hooks programPageHooks();

    bool m_fromBackup = false;
    bool m_shown = false;
    bool m_showing = false;
    QTreeWidgetItem *m_popupItem = nullptr;
    mux::PsiTableServices m_psiServices;
    psi::PsiTree m_psiModel;

    QTabWidget *m_outerTabs = nullptr;
    QWidget *m_encodePage = nullptr;
    QTabWidget *m_channelTabs = nullptr;
    QTabWidget *m_innerTabs = nullptr;
    TXTreeView *m_inputTree = nullptr;
    TXTreeView *m_outputTree = nullptr;
    QTreeWidget *m_psiTree = nullptr;
    std::array<QPushButton *, 5> m_psiButtons{};
    TMuxScrProgramPage *m_programPage = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_applyBackup = nullptr;
    QMenu *m_inputMenu = nullptr;
    QAction *m_parseAction = nullptr;
    QAction *m_clearAction = nullptr;
    QAction *m_expandAction = nullptr;
};
