/*
 * Shows a modal dialog in which the user picks a program of an input port and then one of its
 * streams. On each show the program tree is rebuilt from the port captions and, for kinds other
 * than MuxScrKind, from the decoded input block. Choosing a program finds its PMT section by
 * program number and fills the stream tree from it, and the OK button stores the position of the
 * chosen stream. The kind, block and alarm word must be in place before the dialog is shown,
 * because the tree is built at that moment.
 */
#include "devices/mux/streamchooser.h"

#include "core/messages/mainmessages.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/oldmuxtreeview.h"
#include "psi/descriptordecoder.h"
#include "psi/tableitems.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "widgets/xpbitbtn.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>

namespace T = OldMuxTexts;

namespace mux {

QStringList ChooserPortCaptions(const QString &kind)
{
    QStringList captions;
    if (kind == T::MuxScrKind) {
        // Numbering restarts after the eighth port: index 7 gets number 8 with the first prefix,
        // index 8 gets number 1 with the second.
        for (int i = 0; i < 11; ++i)
            captions << (i < 8 ? T::ChooserPortEnc + QString::number(i + 1) : T::ChooserPortAsi + QString::number(i - 7));
    } else {
        for (int i = 0; i < OldMuxInputPorts; ++i)
            captions << T::AsiIn + QString::number(i + 1);
    }
    return captions;
}

std::vector<TreeLine> ChooserProgramLines(const QString &kind, std::span<const InputPortTable> tables, bool hasBlock,
                                          quint64 alarm)
{
    std::vector<TreeLine> ports;
    const QStringList captions = ChooserPortCaptions(kind);
    for (int i = 0; i < captions.size(); ++i) {
        TreeLine port;
        port.text = captions[i];
        // Bit 0 of the alarm word enables the port alarms as a whole, and port i has bit 56 + i,
        // so port 0 reads bit 56 and port 7 reads bit 63. The test i < 32 keeps the shift at 55 or
        // less, below the width of the word.
        const bool alarmed = (alarm & 1u) && i < 32 && ((alarm >> 32) >> (24 + i)) & 1u;
        port.icon = alarmed ? TreeIcon::Alarm : TreeIcon::Port;
        port.tag = uint32_t(i);
        port.slot = i;
        ports.push_back(std::move(port));
    }
    // Here the ports are returned without children, so the tables are not looked at.
    if (kind == T::MuxScrKind || !hasBlock)
        return ports;
    for (const InputPortTable &table : tables) {
        const int port = table.portIndex();
        // The port number indexes the list built above, so a table past the last caption is
        // skipped, as is one without data.
        if (!table.hasData() || port >= int(ports.size()))
            continue;
        for (int k = 0; k < table.programCount(); ++k) {
            TreeLine prog;
            prog.text = QString::fromLatin1(table.serviceName(k));
            prog.icon = TreeIcon::Plain;
            // The port goes into bits 16 to 19 and the program index into bits 20 to 27: port 2,
            // program 3 gives 0x320000. portOfProgram takes the port back out, so both must change
            // together.
            prog.tag = uint32_t(port & 0xF) << 16 | uint32_t(k & 0xFF) << 20;
            prog.slot = k;
            const auto sub = [](const QString &text) {
                TreeLine l;
                l.text = text;
                return l;
            };
            prog.children.push_back(sub(T::ProgramNumber + QString::number(table.programNumber(k))));
            prog.children.push_back(sub(T::ProgramProvider + QString::fromLatin1(table.providerName(k))));
            prog.children.push_back(sub(T::PMTPID + QString::number(table.pmtPid(k))));
            prog.children.push_back(sub(T::PCRPID + QString::number(table.pcrPid(k))));
            ports[std::size_t(port)].children.push_back(std::move(prog));
        }
    }
    return ports;
}

} // namespace mux

TfrmSelectStream::TfrmSelectStream(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectStream"));
    setWindowTitle(T::ChooserCaption);
    setModal(true);
    auto *layout = new QGridLayout(this);
    m_progTree = new QTreeWidget(this);
    m_streamTree = new QTreeWidget(this);
    for (QTreeWidget *tree : {m_progTree, m_streamTree})
        tree->setHeaderHidden(true);
    layout->addWidget(new QLabel(T::InputProgramTitle, this), 0, 0);
    layout->addWidget(new QLabel(T::InputStreamTitle, this), 0, 1);
    layout->addWidget(m_progTree, 1, 0);
    layout->addWidget(m_streamTree, 1, 1);
    auto *buttons = new QHBoxLayout;
    m_ok = new TxpBitBtn(this);
    m_ok->SetCaption(T::OK);
    m_cancel = new TxpBitBtn(this);
    m_cancel->SetCaption(T::Cancel);
    for (TxpBitBtn *button : {m_ok, m_cancel})
        button->SetLatchedPress(true);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
    connect(m_ok, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    // A refused program is undone by returning to the previous item. Signals are blocked
    // meanwhile, because setCurrentItem would otherwise emit currentItemChanged and run the check
    // again.
    connect(m_progTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *now, QTreeWidgetItem *before) {
                if (now && !progTreeChange(now)) {
                    const QSignalBlocker block(m_progTree);
                    m_progTree->setCurrentItem(before);
                }
            });
}

void TfrmSelectStream::showEvent(QShowEvent *event)
{
    // Filled before the base handler, so each showing starts from the present block and alarm
    // word.
    FillProgramTree();
    QDialog::showEvent(event);
}

void TfrmSelectStream::FillProgramTree()
{
    m_progTree->clear();
    const bool mux = m_kind != T::MuxScrKind;
    if (mux) {
        // Emptied before decoding so that programs from an earlier showing do not remain.
        for (mux::InputPortTable &t : m_tables)
            t.clear();
        // A failed decode is reported, but the tree is still built from what the tables then hold.
        if (!mux::DecodeAllTSBlock(psi::bytesOf(m_block), mux::OldMuxAllTSRecordLimit, m_tables))
            ShowMainMessage(QString(), T::ErrorInDisp, 0, 2, 2);
    }
    mux::FillTreeLines(m_progTree, mux::ChooserProgramLines(m_kind, m_tables, mux && !m_block.isEmpty(), m_alarm));
}

// Meant for program lines. A port line keeps its index in the low bits, where the shifted form
// would read 0, so progTreeChange checks the level first.
int TfrmSelectStream::portOfProgram(const QTreeWidgetItem *item) const
{
    const uint32_t tag = mux::ItemTag(item);
    return m_kind == T::MuxScrKind ? int(tag & 0xF) : int((tag >> 16) & 0xF);
}

// Returns false only for the program already in use, which makes the caller restore the earlier
// selection; lines that are not programs are accepted without changing anything.
bool TfrmSelectStream::progTreeChange(QTreeWidgetItem *item)
{
    if (!item || mux::ItemLevel(item) != 1)
        return true;
    const int port = portOfProgram(item);
    const int k = mux::ItemSlot(item);
    if (port < 0 || port >= int(m_tables.size()))
        return true;
    const uint16_t number = m_tables[std::size_t(port)].programNumber(k);
    // Port and number are compared together, since the same program number may occur on another
    // port.
    if (port == m_current.inputPort && number == m_current.programNumber) {
        ShowMainMessage(QString(), T::CannotSelectCurrentProg, 0, 2, 0);
        return false;
    }
    m_port = port;
    const psi::PMTArray *pmts = port < int(m_pmts.size()) ? m_pmts[std::size_t(port)] : nullptr;
    // The section is searched by program number because its place in the PMT array need not match
    // the program's place in the tree. A port without an array gives -1, which FillStreamTree
    // takes as nothing to show.
    m_pmtIndex = pmts ? psi::FindPSIEntry(psi::keys::PMT, *pmts, number) : -1;
    FillStreamTree(m_pmtIndex);
    return true;
}

void TfrmSelectStream::FillStreamTree(int pmtIndex)
{
    if (pmtIndex < 0)
        return;
    const psi::PMTArray *pmts = m_port < int(m_pmts.size()) ? m_pmts[std::size_t(m_port)] : nullptr;
    if (!pmts || std::size_t(pmtIndex) >= pmts->size())
        return;
    // The node tree is a member reused for each program, so the previous program's streams are
    // dropped first.
    m_streams.top.children.clear();
    const psi::TPMTSection &pmt = (*pmts)[std::size_t(pmtIndex)];
    for (std::size_t s = 0; s < pmt.streams.size(); ++s) {
        const psi::TPMTStream &stream = pmt.streams[s];
        psi::PsiTreeNode &node = psi::AddDevStreamNode(stream, m_streams.top, int(s), psi::LocPMTProgram, pmtIndex,
                                                       psi::DataRef::loopEntry(pmtIndex, -1, int(s)));
        // The parent index packs section and stream into one number: section 3, stream 2 gives 3 +
        // 256 * 2 = 515.
        for (std::size_t d = 0; d < stream.descriptors.size(); ++d)
            psi::DeviceDescriptorToTree(stream.descriptors[d], node, int(d), psi::LocPMTStream,
                                        pmtIndex + 256 * int(s),
                                        psi::DataRef::descriptorOf(pmtIndex, -1, int(s), psi::LocPMTStream, int(d)));
    }
    psieditor::FillPsiTreeWidget(m_streamTree, m_streams);
}

void TfrmSelectStream::BitBtn2Click()
{
    QTreeWidgetItem *item = m_streamTree->currentItem();
    if (!item) {
        // The dialog stays open so that a stream can still be chosen.
        ShowMainMessage(QString(), T::SelectOneStream, 0, 2, 0);
        return;
    }
    // A line nested under a top-level one stands for that top-level line, whose position is
    // stored.
    while (item->parent())
        item = item->parent();
    m_streamIndex = m_streamTree->indexOfTopLevelItem(item);
    // Called after the index is stored, so the choice is in place once the dialog ends.
    done(ResultYes);
}
