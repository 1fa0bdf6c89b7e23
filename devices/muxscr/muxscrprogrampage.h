#pragma once

// The "Program Infomation" page of the multiplexer-scrambler family: opened
// on a node of the output tree (transport stream id, one EMM entry or one
// program), the PID grid's editing rules, and OK and Cancel. The checks and
// the PSI updates are the multiplexers' program page rules (programpage.h)
// over output port 0 of a MuxScrData. The multiplexer-scrambler, the IP
// encoder-multiplexer and the IP encoder windows each hold one and tell it
// through Hooks how they read tables and what follows an OK or a close.

#include "devices/mux/programpage.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TImpStringgrid;

namespace muxscr {
struct MuxScrData;
}

class TMuxScrProgramPage : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QString()> deviceName;
        // which 0 both sides, 1 input; the window's LoadTables flag word.
        std::function<bool(int which, int inputPort, unsigned flags)> loadTables;
        // Reads what OK needs before anything is stored; false ends the OK.
        // None: both sides of input ports 0-7 with the OK flag word.
        std::function<bool()> loadForOk;
        std::function<void(bool shown)> showTab; // the page selected by code, or "Parameters Setting" again
        std::function<void()> committed;         // after a successful OK: trees and PSI redrawn
        std::function<void()> closed;            // after OK or Cancel
        std::function<QStringList()> portItems;  // the input-port box's items
        int lastProgramPort = 10;                // input PMTs read for a program: ports 0..this
        int lastEmmPort = 7;                     // and for an EMM entry
        // The input value of the other programs' PMT rows in the PID-conflict
        // check; none: their input PMT PIDs.
        std::optional<uint16_t> otherPmtInput;
        // The output's other owners as the next send carries them (the
        // lookup grid and the table boxes as shown); none: those the window
        // holds.
        std::function<mux::CaPidOwners()> owners;
    };

    TMuxScrProgramPage(muxscr::MuxScrData &data, QTreeWidget *outputTree, Hooks hooks, QWidget *parent = nullptr);
    ~TMuxScrProgramPage() override;

    void open();            // on the output tree's current node
    bool ok();              // "OK"
    void cancel();          // "Cancel"
    void deletePidRow();    // "Delete PID"
    void reset();           // a new show: no page state

    mux::PageMode mode() const { return m_page.mode; }
    bool filling() const { return m_filling; }
    TImpStringgrid *pidGrid() const { return m_pidGrid; }
    QLineEdit *tsIdEdit() const { return m_tsId; }
    QLineEdit *emmInputEdit() const { return m_emmInput; }
    QLineEdit *emmOutputEdit() const { return m_emmOutput; }
    QLineEdit *serviceNameEdit() const { return m_serviceName; }
    QLineEdit *providerEdit() const { return m_provider; }
    QComboBox *serviceTypeCombo() const { return m_serviceType; }
    QComboBox *inputPortCombo() const { return m_inputPortCombo; }
    const std::vector<mux::CellFrame> &frames() const { return m_frames; }

    // The input-port items of the multiplexer-scrambler ("ENC IN"/"ASI IN").
    static QStringList MuxScrPortItems(bool encoderBoards);

private:
    void build();
    void fillProgramPanel(int slot);
    void gridCellChanged(int col, int row);
    void gridCurrentChanged();
    // The key filter of a cell, and the in-place editor's keys for the current cell.
    int cellKeyMode(int col, int row) const;
    void applyCellKeys(QLineEdit *editor);
    void frameCell(const mux::CellFrame &frame);
    void clearFrames();
    void close();

    muxscr::MuxScrData &m_data;
    QTreeWidget *m_outputTree;
    Hooks m_hooks;
    bool m_filling = false;
    bool m_pidRowsDeleted = false;
    bool m_gridUpdating = false;
    mux::ProgramPageState m_page;
    std::vector<mux::CellFrame> m_frames;
    std::vector<QFrame *> m_frameWidgets;

    QWidget *m_tsPanel = nullptr;
    QWidget *m_emmPanel = nullptr;
    QWidget *m_programPanel = nullptr;
    QLineEdit *m_tsId = nullptr;
    QLabel *m_tsLabel = nullptr;
    QLineEdit *m_emmInput = nullptr;
    QLineEdit *m_emmOutput = nullptr;
    QLineEdit *m_serviceName = nullptr;
    QLineEdit *m_provider = nullptr;
    QComboBox *m_inputPortCombo = nullptr;
    QComboBox *m_serviceType = nullptr;
    TImpStringgrid *m_pidGrid = nullptr;
    QPushButton *m_deletePid = nullptr;
    QPushButton *m_pageOk = nullptr;
    QPushButton *m_pageCancel = nullptr;
};
