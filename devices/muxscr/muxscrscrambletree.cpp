/*
 * Carries clicks and edits on the output tree and the scrambling panel into the bytes of the
 * output table, and shows the table's values back in the panel. A box click takes two steps: one
 * handler raises a flag, and the click handler that follows writes the change and drops the flag.
 * Programs are matched to table slots by output program number, streams to entries by their stored
 * data. When the selection moves, pending values go into the node being left before the panel is
 * loaded from the new one. Selection moves write nothing while the tree is being emptied or the
 * window is showing device blocks.
 */
#include "devices/muxscr/muxscrscrambletree.h"

#include "core/messages/mainmessages.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/scrambler/scrnodeframe.h"
#include "devices/scrambler/scrtexts.h"
#include "widgets/xtreeview.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

using namespace muxscr;

namespace {

namespace S = ScrTexts;

// State 0 means no box, 1 an unticked box and 2 a ticked one; Ticked and HasBox rest on these
// numbers.
int Check(const QTreeWidgetItem *item) { return TXTreeView::StateIndex(item); }
void SetCheck(QTreeWidgetItem *item, int state) { TXTreeView::SetStateIndex(item, state); }
bool Ticked(const QTreeWidgetItem *item) { return Check(item) == 2; }
bool HasBox(const QTreeWidgetItem *item) { return Check(item) >= 1; }

// Climbs by depth: level 1 is the program itself, level 2 its information lines and level 3 the
// lines of its PID list. The root, a deeper node and null give null, which callers have to test
// for.
QTreeWidgetItem *ProgramOf(QTreeWidgetItem *item)
{
    switch (NodeLevel(item)) {
    case 1: return item;
    case 2: return item->parent();
    case 3: return item->parent()->parent();
    }
    return nullptr;
}

// The lines under a program repeat its state word, so the first child tells a program from other
// level-1 nodes such as an EMM node. A node without children fails at once.
bool Scramblable(const QTreeWidgetItem *item)
{
    return NodeLevel(item) == 1 && item->childCount() > 0 && KindOf(NodeState(item->child(0))) == TreeNodeKind::Program;
}

// PMT and PCR lines also sit at level 3 but have no box, so the box is what marks a stream with an
// entry in the table.
bool IsStream(const QTreeWidgetItem *item) { return NodeLevel(item) == 3 && HasBox(item); }

// Every level-3 node under a program node.
template <typename F>
void ForStreams(QTreeWidgetItem *program, F f)
{
    for (int i = 0; i < program->childCount(); ++i) {
        QTreeWidgetItem *line = program->child(i);
        for (int j = 0; j < line->childCount(); ++j)
            f(line->child(j));
    }
}

}  // namespace

TMuxScrScrambling::TMuxScrScrambling(TXTreeView *tree, TMuxScrACPage *page, Hooks hooks, QObject *parent)
    : QObject(parent), m_tree(tree), m_page(page), m_pageObject(page), m_hooks(std::move(hooks))
{
    connect(tree, &TXTreeView::OnStateClick, this, [this] { stateClicked(); });
    connect(tree, &QTreeWidget::itemClicked, this, [this] { treeClicked(); });
    // The flag stays up for the whole reset or removal, so that selectionChanging writes nothing
    // on behalf of items that are going away.
    connect(tree->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetting = true; });
    connect(tree->model(), &QAbstractItemModel::modelReset, this, [this] { m_resetting = false; });
    connect(tree->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_resetting = true; });
    connect(tree->model(), &QAbstractItemModel::rowsRemoved, this, [this] { m_resetting = false; });
    // A selection moved by the keyboard shows the new node's values as a
    // click does (after the edits went into the node left).
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *to, QTreeWidgetItem *from) {
        // No node to go to: QTreeWidget::clear() drops the current item before
        // its model resets, as a refill of the tree (the program page's OK)
        // does. That is no operator leaving the node, and the pick lists may
        // show no AC index since the AC list's "OK" rebuilt them.
        if (showingBlocks() || !to)
            return;
        selectionChanging(from, to);
        if (!m_resetting && to)
            treeClicked();
    });
    for (int channel = 1; channel <= 2; ++channel) {
        // QComboBox sends activated for an operator's choice but not for setCurrentIndex, so
        // showing a node's values does not write them back.
        connect(page->acIndexList(channel), &QComboBox::activated, this, [this, channel] { acIndexChosen(channel); });
        m_ecmEdits[std::size_t(channel - 1)] = page->ecmPidEdit(channel);
        // Focus events, not text signals, mark an edit as edited; filling it with setText
        // therefore leaves it unmarked.
        page->ecmPidEdit(channel)->installEventFilter(this);
    }
}

bool TMuxScrScrambling::showingBlocks() const { return m_hooks.showing && m_hooks.showing(); }

QByteArray &TMuxScrScrambling::table() { return m_hooks.data().output().bytes(); }

bool TMuxScrScrambling::channelUsed(int channel) { return m_hooks.data().channelUse[std::size_t(channel - 1)]; }

QTreeWidgetItem *TMuxScrScrambling::selected() const { return m_tree->currentItem(); }

// Takes the node's data, an index from 0 to 79 into the parsed table, reads the output program
// number there and looks that number up in the raw bytes. A result of -1 means no slot was found,
// and callers must not write then.
int TMuxScrScrambling::slotOf(QTreeWidgetItem *program)
{
    const int data = NodeData(program);
    if (data < 0 || data >= 80)
        return -1;
    const auto number = psi::TOutputTSTable(psi::bytesOf(table())).program(std::size_t(data)).outputProgramNumber();
    return number ? FindProgramSlot(table(), *number) : -1;
}

// Stream data is 16 * program data + entry, so subtracting gives the entry back: data 50 under a
// program with data 3 gives 50 - 48 = 2. Results outside 0 to 79 become -1, the value that stands
// for the program as a whole in the table calls.
int TMuxScrScrambling::entryOf(QTreeWidgetItem *node)
{
    if (!IsStream(node))
        return -1;
    const int entry = NodeData(node) - 16 * NodeData(ProgramOf(node));
    return entry >= 0 && entry < 80 ? entry : -1;
}

// Information lines and PID lines without a box hold no scrambling values of their own, so their
// program answers for them. The root comes back as it is.
QTreeWidgetItem *TMuxScrScrambling::owner(QTreeWidgetItem *node) const
{
    if (!node)
        return nullptr;
    const int level = NodeLevel(node);
    if (level == 2 || (level == 3 && !HasBox(node)))
        return ProgramOf(node);
    return node;
}

// Works from the image shown now and the mode in the table, so it has to run after the table was
// changed. A program without a slot is drawn as mode 0.
void TMuxScrScrambling::followImage(QTreeWidgetItem *program)
{
    const int slot = slotOf(program);
    const int image = program->data(0, ImageRole).toInt();
    program->setData(0, ImageRole, ProgramImage(image, slot >= 0 ? ScrambleMode(table(), slot) : 0));
}

void TMuxScrScrambling::stateClicked() { m_checkClicked = true; }

// A box change goes into the table before the panel is read from it, otherwise the panel would
// show the old values. The flag is dropped even when no node is selected, so a later plain click
// is not taken for a box click.
void TMuxScrScrambling::treeClicked()
{
    QTreeWidgetItem *node = selected();
    if (m_checkClicked && node)
        applyNodeCheck(node);
    m_checkClicked = false;
    if (node && NodeLevel(node) > 0 && m_hooks.scrambler()) {
        showNodeScrambling(node);
        if (m_hooks.showACPage)
            m_hooks.showACPage();
    }
    m_tree->viewport()->update();
    scr::FrameTreeNode(m_tree, node);
}

// Takes the box as it already stands on the node and makes the table match. Other boxes follow:
// ticking a program ticks its streams, and unticking a stream also unticks its program.
void TMuxScrScrambling::applyNodeCheck(QTreeWidgetItem *node)
{
    QTreeWidgetItem *program = ProgramOf(node);
    if (!program)
        return;
    const int slot = slotOf(program);
    if (slot < 0)
        return;
    if (Ticked(node)) {
        const auto list = m_hooks.acList();
        // Without an AC list the tick is taken back and the table stays untouched.
        if (!list) {
            ShowMainMessage(QString(), S::ACIndexBeEmpty, 0, 2, 0);
            SetCheck(node, 1);
            return;
        }
        m_page->setPickItemsFromGrid(true);
        if (node == program && Scramblable(program)) {
            // Only boxes in state 1 change, so the PMT and PCR lines in state 0 do not gain a box.
            ForStreams(program, [](QTreeWidgetItem *s) {
                if ((Check(s) & 0xF) == 1)
                    SetCheck(s, 2);
            });
            TickProgram(table(), slot);
        } else if (const int entry = entryOf(node); entry >= 0) {
            if (TickStream(table(), slot, entry))
                SetCheck(program, 1);
        }
    } else if (Check(node) == 1) {
        if (node == program) {
            // Mode 1 means the program is scrambled as a whole. In another mode an unticked
            // program box says nothing about the streams' own ticks, so they are left alone;
            // useChannel relies on this when it sends each program through here.
            if (ScrambleMode(table(), slot) == 1) {
                ForStreams(program, [](QTreeWidgetItem *s) {
                    if ((Check(s) & 0xF) == 2)
                        SetCheck(s, 1);
                });
                UntickProgram(table(), slot);
            }
        } else if (const int entry = entryOf(node); entry >= 0) {
            SetCheck(program, 1);
            // Collects the present tick of each stream in the list, the one just unticked included
            // as false, because the table call needs the whole picture and not just this entry.
            std::vector<std::pair<int, bool>> siblings;
            QTreeWidgetItem *list = node->parent();
            for (int i = 0; i < list->childCount(); ++i)
                if (const int k = entryOf(list->child(i)); k >= 0)
                    siblings.emplace_back(k, Ticked(list->child(i)));
            UntickStream(table(), slot, entry, siblings);
        }
    }
    followImage(program);
}

// An AC index beyond the pick list gives a message and leaves the list as it was, but the ECM PID
// is still shown. With 4 items, indexes 0 to 3 fit.
void TMuxScrScrambling::showChannel(int channel, quint16 ecmPid, quint8 acIndex)
{
    if (!channelUsed(channel))
        return;
    QComboBox *list = m_page->acIndexList(channel);
    if (acIndex < list->count())
        list->setCurrentIndex(acIndex);
    else
        ShowMainMessage(QString(), channel == 1 ? S::Channel1ACIndexRange : S::Channel2ACIndexRange, 0, 2, 0);
    m_page->ecmPidEdit(channel)->setText(QString::number(ecmPid));
}

// The root stands for no program and clears the panel, while a node whose program has no slot
// leaves the panel unchanged.
void TMuxScrScrambling::showNodeScrambling(QTreeWidgetItem *node)
{
    if (!node || NodeLevel(node) == 0) {
        m_page->programLabel()->clear();
        for (int channel = 1; channel <= 2; ++channel) {
            m_page->ecmPidEdit(channel)->clear();
            m_page->acIndexList(channel)->setCurrentIndex(-1);
        }
        return;
    }
    QTreeWidgetItem *program = ProgramOf(node);
    const int slot = slotOf(program);
    if (!program || slot < 0)
        return;
    m_page->programLabel()->setText(program->text(0));
    const int entry = entryOf(node);
    // A stream shows its own values only while its program's box is unticked. Under a ticked
    // program -1 is passed instead, and the program's values appear.
    const bool own = entry >= 0 && !Ticked(program);
    for (int channel = 1; channel <= 2; ++channel)
        showChannel(channel, EcmPidOf(table(), slot, own ? entry : -1, channel),
                    ACIndexOf(table(), slot, own ? entry : -1, channel));
}

void TMuxScrScrambling::showNodeEcmPid(QTreeWidgetItem *node, int channel)
{
    QTreeWidgetItem *target = owner(node);
    QTreeWidgetItem *program = ProgramOf(target);
    const int slot = program ? slotOf(program) : -1;
    if (slot < 0)
        return;
    m_page->ecmPidEdit(channel)->setText(QString::number(EcmPidOf(table(), slot, entryOf(target), channel)));
}

// While a box click is still waiting to be handled, the ECM PID is shown but the index is not
// stored.
void TMuxScrScrambling::acIndexChosen(int channel)
{
    QTreeWidgetItem *node = selected();
    if (showingBlocks() || !node || m_page->acIndexList(channel)->currentIndex() < 0)
        return;
    showNodeEcmPid(node, channel);
    if (!m_checkClicked)
        applyNodeACIndex(node, channel);
}

// Returns true when the index was stored or there was nothing to store, and false when no slot or
// no chosen index was found. selectionChanging skips channel 2 after a false for channel 1, so one
// missing index does not bring two messages.
bool TMuxScrScrambling::applyNodeACIndex(QTreeWidgetItem *node, int channel)
{
    if (!channelUsed(channel) || !node)
        return true;
    QTreeWidgetItem *target = owner(node);
    if (IsStream(target) && Ticked(target) && Ticked(target->parent()))
        target = ProgramOf(target);
    QTreeWidgetItem *program = ProgramOf(target);
    const int slot = program ? slotOf(program) : -1;
    if (slot < 0)
        return false;
    const int index = m_page->acIndexList(channel)->currentIndex();
    if (index < 0) {
        if (!Ticked(target))
            return false;
        ShowMainMessage(QString(), target->text(0) + (channel == 1 ? S::Channel1ACIndexWrong : S::Channel2ACIndexWrong),
                        0, 2, 0);
        // The boxes are unticked first because applyNodeCheck reads them: it then takes its untick
        // branch and updates the table.
        SetCheck(target, 1);
        if (target == program)
            ForStreams(program, [](QTreeWidgetItem *s) {
                if (Ticked(s))
                    SetCheck(s, 1);
            });
        applyNodeCheck(target);
        return false;
    }
    SetACIndex(table(), slot, entryOf(target), channel, quint8(index));
    return true;
}

// Handles the channels whose edited flag is up. False means a value was refused; true also covers
// a node that is not ticked, for which nothing is written.
bool TMuxScrScrambling::applyEcmPidEdits(QTreeWidgetItem *node)
{
    if (!node)
        node = selected();
    for (int channel = 1; channel <= 2; ++channel) {
        if (!m_ecmEdited[std::size_t(channel - 1)])
            continue;
        QLineEdit *edit = m_page->ecmPidEdit(channel);
        const EcmPidText value = CheckEcmPidText(edit->text());
        edit->setText(value.text);
        // The flag stays up after a text that does not pass, so the next call checks this edit
        // again.
        if (!value.ok) {
            ShowMainMessage(S::ECMPIDCaption, S::ExceedValueRangeEcm, 0, 2, 0);
            return false;
        }
        QTreeWidgetItem *target = owner(node);
        QTreeWidgetItem *program = ProgramOf(target);
        if (!target || !program || !Ticked(target))
            return true;
        const int slot = slotOf(program);
        if (slot < 0)
            return true;
        const int entry = entryOf(target);
        // The new PID is tested against the PID owners before it is written. They come from the
        // hook when it is set, otherwise they are worked out from the stored data.
        const mux::CaPidOwners owners = m_hooks.owners ? m_hooks.owners() : CaPidOwnersOf(m_hooks.data());
        if (!EcmPidClear(m_hooks.data(), slot, entry, channel, value.value, owners)) {
            // Nothing taken: the edit shows the node's ECM PID again.
            edit->setText(QString::number(EcmPidOf(table(), slot, entry, channel)));
            m_ecmEdited[std::size_t(channel - 1)] = false;
            return false;
        }
        const auto param = DecodeMuxScrParam(m_hooks.data().param);
        const quint16 cas = param ? param->channel(channel).CASID : 0;
        SetEcmPid(table(), slot, entry, channel, value.value, m_hooks.data().outputPsi().pmt, cas);
        m_ecmEdited[std::size_t(channel - 1)] = false;
    }
    return true;
}

void TMuxScrScrambling::selectionChanging(QTreeWidgetItem *from, QTreeWidgetItem *to)
{
    if (m_resetting || showingBlocks() || !from || NodeLevel(from) <= 0 || !m_hooks.scrambler())
        return;
    // The ECM PID edits belong to the node being left.
    applyEcmPidEdits(from);
    bool descendant = false;
    for (QTreeWidgetItem *p = to ? to->parent() : nullptr; p; p = p->parent())
        descendant = descendant || p == from;
    // Going from a program down to one of its own lines does not store the indexes; going to
    // another program does.
    if (!(NodeLevel(from) == 1 && descendant) && applyNodeACIndex(from, 1))
        applyNodeACIndex(from, 2);
}

void TMuxScrScrambling::ecmPidEntered(int channel) { m_ecmEdited[std::size_t(channel - 1)] = true; }

// An empty edit, or a channel with no AC index chosen, is not applied on losing focus. Its flag
// stays up, so a later selection change still deals with it.
void TMuxScrScrambling::ecmPidLeft(int channel)
{
    if (!m_page->ecmPidEdit(channel)->text().isEmpty() && m_page->acIndexList(channel)->currentIndex() >= 0)
        applyEcmPidEdits();
}

bool TMuxScrScrambling::eventFilter(QObject *watched, QEvent *event)
{
    // While the page is being destroyed its edits still send focus events.
    // A page or edit already past its own destructor is no longer of its
    // class (the casts see that without touching its members); the page is
    // then not asked for anything.
    if (!qobject_cast<TMuxScrACPage *>(m_pageObject.data()) || !qobject_cast<QLineEdit *>(watched))
        return QObject::eventFilter(watched, event);
    for (int channel = 1; channel <= 2; ++channel) {
        // Both edits share this filter, so the watched address tells the channel.
        if (watched != m_ecmEdits[std::size_t(channel - 1)])
            continue;
        if (event->type() == QEvent::FocusIn)
            ecmPidEntered(channel);
        else if (event->type() == QEvent::FocusOut)
            ecmPidLeft(channel);
    }
    return QObject::eventFilter(watched, event);
}

// The switch is held twice, in channelUse and in the encoded parameter block, and both are changed
// together. A block that cannot be decoded is left as it is.
void TMuxScrScrambling::useChannel(int channel, bool on)
{
    if (channel != 1 && channel != 2)
        return;
    MuxScrData &data = m_hooks.data();
    if (data.channelUse[std::size_t(channel - 1)] != on) {
        data.channelUse[std::size_t(channel - 1)] = on;
        if (auto param = DecodeMuxScrParam(data.param)) {
            param->ChannelUse = WithChannelUse(param->ChannelUse, channel, on);
            data.param = EncodeMuxScrParam(*param);
        }
        QTreeWidgetItem *root = m_tree->topLevelItem(0);
        if (root && root->childCount() > 0) {
            // Each node under the root is treated as if its box had just been clicked, so ticked
            // programs are ticked in the table again, or lose their tick if there is no AC list.
            m_checkClicked = true;
            for (int i = 0; i < root->childCount(); ++i)
                applyNodeCheck(root->child(i));
            m_checkClicked = false;
        }
    }
    m_page->enableChannel(channel, on);
}
