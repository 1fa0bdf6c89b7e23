#pragma once

// The stream chooser ("select stream"): a modal dialog that picks one
// elementary stream of an input program, from the device's input program
// block and the caller's input PMT arrays. The program being edited cannot
// be chosen. OK closes with the result Yes and the chosen port, PMT index
// and stream index.

#include "devices/mux/oldmuxtables.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"

#include <QDialog>

#include <optional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TxpBitBtn;

namespace mux {

// The program the page edits: its input port and input program number.
struct CurrentProgram {
    int inputPort = -1;
    uint16_t programNumber = 0;
};

// Port captions: "ASI IN 1" .. "ASI IN 8" for "Mux"; "ENC1" .. "ENC8",
// "ASI IN1" .. "ASI IN3" for "MuxScr".
QStringList ChooserPortCaptions(const QString &deviceKind);
// The program tree as data: port nodes (tag = port) and, for "Mux" with a
// block, the programs of each port (tag: port in bits 16-19, slot in bits
// 20-27) with their lines.
std::vector<TreeLine> ChooserProgramLines(const QString &deviceKind, std::span<const InputPortTable> tables,
                                          bool hasBlock, quint64 alarm);

} // namespace mux

class TfrmSelectStream : public QDialog {
    Q_OBJECT
public:
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit TfrmSelectStream(QWidget *parent = nullptr);

    // Set before showing.
    void SetDeviceKind(const QString &kind) { m_kind = kind; }
    void SetInputBlock(const QByteArray &block) { m_block = block; }
    void SetAlarmWord(quint64 alarm) { m_alarm = alarm; }
    void SetCurrentProgram(const mux::CurrentProgram &current) { m_current = current; }
    void SetInputPMTs(std::vector<const psi::PMTArray *> pmts) { m_pmts = std::move(pmts); }

    int ChosenPort() const { return m_port; }
    int PMTIndex() const { return m_pmtIndex; }
    int StreamIndex() const { return m_streamIndex; }

    QTreeWidget *progTree() const { return m_progTree; }
    QTreeWidget *streamTree() const { return m_streamTree; }
    TxpBitBtn *okButton() const { return m_ok; }

    void FillProgramTree();
    // A program node became current; false when it may not be chosen.
    bool progTreeChange(QTreeWidgetItem *item);
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillStreamTree(int pmtIndex);
    int portOfProgram(const QTreeWidgetItem *item) const;

    QString m_kind = QStringLiteral("Mux");
    QByteArray m_block;
    quint64 m_alarm = 0;
    mux::CurrentProgram m_current;
    std::vector<const psi::PMTArray *> m_pmts;
    std::array<mux::InputPortTable, mux::OldMuxInputPorts> m_tables;
    psi::PsiTree m_streams;
    int m_port = -1;
    int m_pmtIndex = -1;
    int m_streamIndex = -1;

    QTreeWidget *m_progTree = nullptr;
    QTreeWidget *m_streamTree = nullptr;
    TxpBitBtn *m_ok = nullptr;
    TxpBitBtn *m_cancel = nullptr;
};
