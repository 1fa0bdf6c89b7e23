// The scrambler window's program tree and its AC Setting controls.
#include "devices/scrambler/scrwindow.h"

#include "core/messages/mainmessages.h"
#include "core/windows/devicewindowroutines.h"
#include "devices/scrambler/scrnodeframe.h"
#include "devices/scrambler/scrtexts.h"
#include "psi/cadescriptors.h"
#include "widgets/checkstate.h"
#include "widgets/xtreeview.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace ScrTexts;
using scr::ItemRef;
using Kind = scr::ProgramNodeKind;
using scr::NodeRef;
using widgets::csChecked;
using widgets::csNone;
using widgets::csUnchecked;

namespace {

// The image index is kept in the item's own data under ImageRole, so ImageOf reads back whatever
// was set last. addProgramNode depends on this when it records the key of a finished node.
void SetImage(QTreeWidgetItem *item, int image) { item->setData(0, TFrmOldScr::ImageRole, image); }
int ImageOf(const QTreeWidgetItem *item) { return item->data(0, TFrmOldScr::ImageRole).toInt(); }

// Creating the item with a parent appends it, so the order of calls is the order of the rows. The
// two roles are what nodeRef later reads to tell which record a row stands for; a stream of -1
// marks an info line.
QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const QString &text, int image, int box, int program, int stream)
{
    auto *item = new QTreeWidgetItem(parent, {text});
    SetImage(item, image);
    TXTreeView::SetStateIndex(item, box);
    item->setData(0, TFrmOldScr::ProgramRole, program);
    item->setData(0, TFrmOldScr::StreamRole, stream);
    return item;
}

}  // namespace

void TFrmOldScr::frameSelectedNode(QTreeWidgetItem *item) { scr::FrameTreeNode(m_tree, item); }

QTreeWidgetItem *TFrmOldScr::tsNode() const { return m_tree->topLevelItemCount() ? m_tree->topLevelItem(0) : nullptr; }

// Searches by the stored program index, not by row, because addProgramNode inserts nodes in sorted
// positions: program 0 may well sit in row 3. Gives null when the tree is empty or no node carries
// the index.
QTreeWidgetItem *TFrmOldScr::programNode(int program) const
{
    QTreeWidgetItem *ts = tsNode();
    for (int i = 0; ts && i < ts->childCount(); ++i)
        if (ts->child(i)->data(0, ProgramRole).toInt() == program)
            return ts->child(i);
    return nullptr;
}

// The kind follows from the depth: no parent gives a default NodeRef, a child of the top node is a
// program, and anything deeper is a child row of a program. A null item is handled like the top
// node, so callers may pass currentItem() unchecked.
NodeRef TFrmOldScr::nodeRef(const QTreeWidgetItem *item) const
{
    if (!item || !item->parent())
        return {};
    const int program = item->data(0, ProgramRole).toInt();
    if (!item->parent()->parent())
        return {Kind::Program, program, -1};
    const int stream = item->data(0, StreamRole).toInt();
    // Info lines and streams share one level under the program; the stream role, negative for info
    // lines, is what separates them.
    return stream < 0 ? NodeRef{Kind::Info, program, -1} : NodeRef{Kind::Stream, program, stream};
}

// A null item and a row without a box both count as unchecked.
bool TFrmOldScr::nodeChecked(const QTreeWidgetItem *item) const
{
    return item && TXTreeView::StateIndex(item) == csChecked;
}

// ---- building --------------------------------------------------------------------------

void TFrmOldScr::buildProgramTree()
{
    // Clearing the tree with signals on would report selection changes for nodes that are being
    // deleted. As nothing is reported, callers that need a current node select one after the
    // rebuild.
    const QSignalBlocker block(m_tree);
    scr::DropTreeNodeFrame(m_tree);
    m_tree->clear();
    auto *ts = new QTreeWidgetItem(m_tree, {scr::TSNodeText(m_tsBitRate)});
    SetImage(ts, scr::TSNodeImage(m_alarmWord, m_version));
    TXTreeView::SetStateIndex(ts, csNone);
    ts->setData(0, ProgramRole, -1);
    ts->setData(0, StreamRole, -1);
    // With another sub-type the tree is just the TS node, even if a program list is held.
    if (m_subType == 10 && m_programs) {
        // One key per program node, in the same order as the children of the TS node, so a
        // position can be found without reading the items again.
        std::vector<scr::SiblingKey> siblings;
        siblings.reserve(m_programs->size());
        for (int i = 0; i < int(m_programs->size()); ++i)
            addProgramNode(i, siblings);
    }
    ts->setExpanded(true);
}

// Needs the TS node to exist, m_programs to hold the index, and siblings to match the nodes
// inserted so far.
QTreeWidgetItem *TFrmOldScr::addProgramNode(int program, std::vector<scr::SiblingKey> &siblings)
{
    // Every program goes under the node of TS 1, the only one the tree has.
    QTreeWidgetItem *ts = tsNode();
    const psi::TScrProgram &p = (*m_programs)[std::size_t(program)];
    const int plain = scr::ProgramPlainImage(p);
    const quint16 number = quint16(p.programNumber());
    // The position is looked up with the plain image, while the key kept for later siblings
    // carries the image the node ends up with, which is the scrambled one when the scramble state
    // is not 0.
    const int at = scr::InsertPosition(siblings, {plain, number});
    // Built apart and then inserted: nodes outside the tree cost no model signals.
    auto *item = new QTreeWidgetItem({QString::fromLatin1(p.programName())});
    SetImage(item, plain);
    // The box is checked for state 1 alone, but the scrambled image further down is set for any
    // state other than 0. A program in state 2 therefore shows an empty box with the scrambled
    // image.
    TXTreeView::SetStateIndex(item, p.scrambleState() == 1 ? csChecked : csUnchecked);
    item->setData(0, ProgramRole, program);
    item->setData(0, StreamRole, -1);
    // The bit rate list can be shorter than the program list; a program past its end shows a rate
    // of 0.
    const quint32 rate = program < m_progBitRates.size() ? m_progBitRates[program] : 0;
    const QStringList info = scr::InfoLines(p, rate);
    // Info lines go in ahead of the streams, so a stream's row is not its index: with five info
    // lines, stream 0 is row 5. Code that needs the stream must read StreamRole.
    for (int i = 0; i < info.size(); ++i)
        AddNode(item, info[i], i == 4 ? scr::Images::Stream : scr::Images::Info, csNone, program, -1);
    const scr::ProgramChecks checks = scr::ChecksOf(p);
    for (int j = 0; j < int(checks.streams.size()); ++j)
        AddNode(item, scr::StreamText(p, j), scr::Images::Stream,
                checks.streams[std::size_t(j)] ? csChecked : csUnchecked, program, j);
    if (p.scrambleState() != 0)
        SetImage(item, scr::ScrambledImage(plain));
    ts->insertChild(at, item);
    // Inserted at the same index as the node, which keeps siblings[i] describing child i of the TS
    // node.
    siblings.insert(siblings.begin() + at, {ImageOf(item), number});
    return item;
}

// ---- check boxes ------------------------------------------------------------------------

void TFrmOldScr::syncProgramNode(int program, const scr::ProgramChecks &checks)
{
    QTreeWidgetItem *item = programNode(program);
    if (!item)
        return;
    TXTreeView::SetStateIndex(item, checks.program ? csChecked : csUnchecked);
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const int s = child->data(0, StreamRole).toInt();
        // Info lines carry -1 and are passed over, so they stay without a box. The upper bound
        // guards against rows for which checks has no entry.
        if (s >= 0 && s < int(checks.streams.size()))
            TXTreeView::SetStateIndex(child, checks.streams[std::size_t(s)] ? csChecked : csUnchecked);
    }
    // The image comes from the record and not from checks, so the record must already be up to
    // date when this is called.
    SetImage(item, scr::ProgramImage((*m_programs)[std::size_t(program)]));
    m_tree->viewport()->update();
}

// Expects the box to have been flipped in the tree already. The boxes of the whole program are
// gathered, ApplyCheck works on them together with the record, and the outcome is drawn back by
// syncProgramNode.
void TFrmOldScr::applyNodeCheckState(QTreeWidgetItem *item)
{
    const NodeRef ref = nodeRef(item);
    // The TS node has no program, so it ends here along with an index the list no longer holds.
    if (!m_programs || ref.program < 0 || ref.program >= int(m_programs->size()))
        return;
    if (ref.kind != Kind::Program && ref.kind != Kind::Stream)
        return;
    psi::TScrProgram &p = (*m_programs)[std::size_t(ref.program)];
    QTreeWidgetItem *programItem = ref.kind == Kind::Program ? item : item->parent();
    scr::ProgramChecks checks;
    checks.program = nodeChecked(programItem);
    // Stream rows were added in index order, so skipping the info rows makes streams[j] the box of
    // stream j.
    for (int i = 0; i < programItem->childCount(); ++i)
        if (programItem->child(i)->data(0, StreamRole).toInt() >= 0)
            checks.streams.push_back(nodeChecked(programItem->child(i)));
    const bool ok = scr::ApplyCheck(p, checks, ref.stream, nodeChecked(item), m_subType, m_ac.has_value());
    // A refusal does not return early: the tree must still be redrawn below, as the clicked box
    // was flipped before the check.
    if (!ok)
        showFieldMessage(ACIndexBeEmpty);
    syncProgramNode(ref.program, checks);
}

// ---- AC Setting values -------------------------------------------------------------------

void TFrmOldScr::showChannelCA(int k, quint16 ecmPid, int acIndex)
{
    // The controls of a channel that is not in use keep what they show.
    if ((k != 1 && k != 2) || !m_channelUse[std::size_t(k - 1)])
        return;
    const ChannelControls &c = m_ch[std::size_t(k - 1)];
    // An index the AC list lacks is shown as no choice: index 5 in a list of three rows gives -1.
    // storeNodeACIndex later takes that -1 as a missing AC index.
    c.acCombo->setCurrentIndex(acIndex >= 0 && acIndex < c.acCombo->count() ? acIndex : -1);
    c.ecmEdit->setText(QString::number(ecmPid));
}

void TFrmOldScr::showNodeCAParams(QTreeWidgetItem *item)
{
    if (m_subType != 8 && m_subType != 10)
        return;
    const NodeRef ref = nodeRef(item);
    // Without a program record behind the node, both channels are emptied so that values of the
    // node shown before do not linger.
    if (ref.kind == Kind::TS || !m_programs || ref.program >= int(m_programs->size())) {
        m_programName->clear();
        for (const ChannelControls &c : m_ch) {
            c.ecmEdit->clear();
            c.acCombo->setCurrentIndex(-1);
        }
        return;
    }
    const psi::TScrProgram &p = (*m_programs)[std::size_t(ref.program)];
    m_programName->setText(QString::fromLatin1(p.programName()));
    if (ref.kind != Kind::Program && m_subType != 10)
        return;
    // Which item supplies the AC index depends on the program's box, so for a child row the
    // parent's state is passed and not the row's own.
    const ItemRef shown = scr::ACItemOf(ref, nodeChecked(ref.kind == Kind::Program ? item : item->parent()));
    for (int k = 1; k <= 2; ++k)
        showChannelCA(k, scr::ItemECM(p, shown, k), scr::ItemAC(p, shown, k));
}

// Refreshes one channel's ECM PID from the record and leaves its AC combo alone. The channel must
// be 1 or 2, as it is used as an index unchecked; chooseACIndex tests it first.
void TFrmOldScr::showNodeECMPID(QTreeWidgetItem *item, int k)
{
    const NodeRef ref = nodeRef(item);
    if (ref.kind == Kind::TS || !m_programs || ref.program >= int(m_programs->size()))
        return;
    const ItemRef x = scr::ECMItemOf(ref);
    m_ch[std::size_t(k - 1)].ecmEdit->setText(QString::number(scr::ItemECM((*m_programs)[std::size_t(ref.program)], x, k)));
}

// Writes the AC index chosen in the combos into the node's record, for channel 1, channel 2, or
// both when which is 5. False means the store stopped; only m_checkFailed tells whether that was a
// refusal the operator was told of.
bool TFrmOldScr::storeNodeACIndex(QTreeWidgetItem *item, int which)
{
    // Reset on every call, so a later call wipes the failure of an earlier one. A caller that
    // stores the channels one by one must stop at the first false.
    m_checkFailed = false;
    if (!m_programs)
        return false;
    const NodeRef ref = nodeRef(item);
    if (ref.kind == Kind::TS || ref.program >= int(m_programs->size()))
        return true;
    QTreeWidgetItem *programItem = ref.kind == Kind::Program || ref.kind == Kind::Info
        ? (ref.kind == Kind::Program ? item : item->parent())
        : item->parent();
    const ItemRef x = scr::ACItemOf(ref, nodeChecked(programItem));
    const QList<int> channels = which == 5 ? QList<int>{1, 2} : QList<int>{which};
    for (int k : channels) {
        if ((k != 1 && k != 2) || !m_channelUse[std::size_t(k - 1)])
            continue;
        const QComboBox *combo = m_ch[std::size_t(k - 1)].acCombo;
        if (combo->currentIndex() < 0) {
            // A node that is not scrambled needs no AC index, so the store ends without a message
            // and without setting m_checkFailed.
            if (!nodeChecked(item))
                return false;
            m_checkFailed = true;
            showFieldMessage(item->text(0) + (k == 1 ? Channel1ACIndexWrong : Channel2ACIndexWrong));
            // The boxes are cleared first because applyNodeCheckState builds the new state from
            // them. For a program its checked streams are cleared too, or they would still be
            // counted as scrambled on their own.
            TXTreeView::SetStateIndex(item, csUnchecked);
            if (ref.kind == Kind::Program)
                for (int i = 0; i < item->childCount(); ++i)
                    if (nodeChecked(item->child(i)))
                        TXTreeView::SetStateIndex(item->child(i), csUnchecked);
            applyNodeCheckState(item);
            return false;
        }
        psi::TScrProgram &p = (*m_programs)[std::size_t(ref.program)];
        if (m_subType == 10 && scr::ItemAC(p, x, k) != combo->currentIndex())
            scr::SetItemAC(p, x, k, quint8(combo->currentIndex()));
    }
    return true;
}

void TFrmOldScr::moveECMDescriptor(const ItemRef &item, int k, quint16 oldValue, quint16 newValue)
{
    if (!hasPSITables() || !m_param || !m_programs || item.program < 0 || item.program >= int(m_programs->size()))
        return;
    // A stream's descriptor is on the PMT stream of its PID, wherever the PMT lists it.
    const std::size_t i = std::size_t(item.program);
    // Index 0 serves a program item and a program without a PMT. Otherwise the stream is looked up
    // in the PMT, and a negative result means there is no descriptor to move.
    const int es = item.isProgram() || i >= m_pmts.size()
                       ? 0
                       : psi::ScrStreamOf(m_pmts[i], (*m_programs)[i], std::size_t(std::max(item.stream, 0)));
    if (es < 0)
        return;
    psi::SetScrCAParam(QStringLiteral("ecmpid"), item.isProgram() ? QStringLiteral("Prog") : QStringLiteral("PID"),
                       m_pmts, m_cats.empty() ? nullptr : &m_cats.front(), &*m_programs, item.program, es,
                       m_param->casId(k), oldValue, newValue);
}

void TFrmOldScr::setNodeECMPID(int k, QTreeWidgetItem *item, quint16 value)
{
    const NodeRef ref = nodeRef(item);
    if (m_subType != 10 || !m_programs || ref.kind == Kind::TS || ref.program >= int(m_programs->size()))
        return;
    const ItemRef x = scr::ECMItemOf(ref);
    psi::TScrProgram &p = (*m_programs)[std::size_t(ref.program)];
    // Read before the record changes, since the descriptor is moved from the old PID to the new
    // one.
    const quint16 old = scr::ItemECM(p, x, k);
    if (value == old)
        return;
    // Runs while the record still holds the old PID, because the program list is handed on to
    // SetScrCAParam as well.
    moveECMDescriptor(x, k, old, value);
    scr::SetItemECM(p, x, k, value);
}

// Checks and stores the ECM PIDs of the fields the operator has entered. A field's mark is cleared
// only once its value has passed and been handed to setNodeECMPID; the early returns leave it set.
bool TFrmOldScr::checkECMPIDEdits(QTreeWidgetItem *item)
{
    for (int k = 1; k <= 2; ++k) {
        if (!m_ecmEntered[std::size_t(k - 1)])
            continue;
        QLineEdit *edit = m_ch[std::size_t(k - 1)].ecmEdit;
        if (edit->text().isEmpty())
            edit->setText(QStringLiteral("0"));
        const auto value = ParseEditInteger(edit->text());
        // A PID has 13 bits, so 8191 is the highest value: 8191 passes, 8192 and text that is no
        // number are refused. The edit is then set to 8191, but nothing is stored.
        if (!value || *value < 0 || *value > 8191) {
            ShowMainMessage(ECMPIDCaption, ExceedValueRangeEcm, 0, 2, 0);
            edit->setText(QStringLiteral("8191"));
            return false;
        }
        const NodeRef ref = nodeRef(item);
        if (ref.kind == Kind::TS || !m_programs || ref.program >= int(m_programs->size()))
            return true;
        const ItemRef x = scr::ECMItemOf(ref);
        const psi::TScrProgram &p = (*m_programs)[std::size_t(ref.program)];
        // A PID typed for an item that is not scrambled is not stored, and this counts as no
        // refusal.
        if (!scr::ItemScrambled(p, x))
            return true;
        const TDevicenode node = deviceNode() ? *deviceNode() : TDevicenode();
        if (!CheckECMPIDConflict(quint16(*value), *m_programs, m_subType, node, ref.program,
                                 m_ch[std::size_t(k - 1)].acCombo->currentIndex(), k - 1, x.stream)) {
            // The record still holds the last accepted PID, so the edit is set back from it.
            edit->setText(QString::number(scr::ItemECM(p, x, k)));
            return false;
        }
        setNodeECMPID(k, item, quint16(*value));
        m_ecmEntered[std::size_t(k - 1)] = false;
    }
    return true;
}

// Marks the field as touched; checkECMPIDEdits passes over unmarked fields, so values that were
// merely displayed are not checked again.
void TFrmOldScr::enterECMEdit(int k)
{
    if (k == 1 || k == 2)
        m_ecmEntered[std::size_t(k - 1)] = true;
}

void TFrmOldScr::leaveECMEdit(int k)
{
    if (k != 1 && k != 2)
        return;
    const ChannelControls &c = m_ch[std::size_t(k - 1)];
    // A refused value has been told and the edit set back; leaving goes on.
    if (!c.ecmEdit->text().isEmpty() && c.acCombo->currentIndex() >= 0)
        (void)checkECMPIDEdits(m_tree->currentItem());
}

// Shows the new AC row, stores it for the selected node and then checks the ECM PID against it. A
// negative position, meaning no row, is ignored.
void TFrmOldScr::chooseACIndex(int k, int position)
{
    if ((k != 1 && k != 2) || position < 0)
        return;
    QTreeWidgetItem *item = m_tree->currentItem();
    ChannelControls &c = m_ch[std::size_t(k - 1)];
    c.acCombo->setCurrentIndex(position);
    if (m_subType == 10) {
        showNodeECMPID(item, k);
        // While a box click is pending, the box shown and the record disagree, so nothing is
        // stored here.
        if (item && !m_statePending && !storeNodeACIndex(item, k))
            return;
    }
    // Older versions stop here; their rules between the two channels are run during Apply by
    // checkNodeECMRules, which has the opposite version test.
    if (versionBefore(QStringLiteral("3.1.7")) || !m_programs)
        return;
    const NodeRef ref = nodeRef(item);
    if (ref.kind == Kind::TS || ref.program >= int(m_programs->size()))
        return;
    const psi::TScrProgram &p = (*m_programs)[std::size_t(ref.program)];
    QTreeWidgetItem *programItem = ref.kind == Kind::Program ? item : item->parent();
    const ItemRef x = scr::ACItemOf(ref, nodeChecked(programItem));
    if (!scr::ItemScrambled(p, x))
        return;
    // Empty text and text that is no number both count as PID 0.
    const quint16 value = quint16(ParseEditInteger(c.ecmEdit->text().isEmpty() ? QStringLiteral("0")
                                                                                 : c.ecmEdit->text())
                                      .value_or(0));
    const TDevicenode node = deviceNode() ? *deviceNode() : TDevicenode();
    if (!CheckECMPIDConflict(value, *m_programs, m_subType, node, ref.program, position, k - 1, x.stream))
        c.acCombo->setCurrentIndex(scr::ItemAC(p, x, k) < c.acCombo->count() ? scr::ItemAC(p, x, k) : -1);
}

// ---- clicks and selection ------------------------------------------------------------------

void TFrmOldScr::clickNodeBox(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // Selecting first lets the node being left store its values before this box is flipped; a
    // click on the already selected node changes nothing here.
    selectNode(item);
    const int state = TXTreeView::StateIndex(item);
    // Rows without a box, such as the TS node and info lines, are selected but have nothing to
    // flip.
    if (state <= csNone)
        return;
    TXTreeView::SetStateIndex(item, state == csUnchecked ? csChecked : csUnchecked);
    // Tells clickNode that the box in the tree is ahead of the record. Without it the flip would
    // be drawn but never applied.
    m_statePending = true;
    clickNode(item);
}

void TFrmOldScr::clickNode(QTreeWidgetItem *item)
{
    if (!item)
        item = m_tree->currentItem();
    if (!item)
        return;
    // Must come before the values are shown, since the item whose AC index is displayed depends on
    // the box.
    if (m_statePending)
        applyNodeCheckState(item);
    m_statePending = false;
    if (item != tsNode()) {
        showNodeCAParams(item);
        m_pages2->setCurrentWidget(m_acPage);
    }
    m_tree->viewport()->update();
    frameSelectedNode(item);
}

void TFrmOldScr::selectNode(QTreeWidgetItem *item)
{
    // Setting the current node again would report no change, and null would drop the selection.
    // Apply relies on the change: moving to the TS node is what stores the values of the node
    // left.
    if (item && m_tree->currentItem() != item)
        m_tree->setCurrentItem(item);
}

void TFrmOldScr::treeSelectionChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    // While the window fills its controls, a selection change must not store or check anything.
    if (m_initialising)
        return;
    if (previous && previous != tsNode()) {
        bool leave = true;
        // Refusals below are told and set back in place; the move goes on.
        if (m_subType == 8 || m_subType == 10)
            (void)checkECMPIDEdits(previous);
        // Going from a program to one of its own rows does not store the program's AC index; its
        // ECM PID edits were already checked above.
        const NodeRef left = nodeRef(previous);
        if (left.kind == Kind::Program && current && current->parent() == previous)
            leave = false;
        // Channel 2 is stored only after channel 1 went through, because the second call would
        // reset m_checkFailed and hide the first refusal.
        if (leave && storeNodeACIndex(previous, 1))
            (void)storeNodeACIndex(previous, 2);
    }
    if (m_programs && current)
        clickNode(current);
}

void TFrmOldScr::showTreeMenu(const QPoint &pos)
{
    const QList<QAction *> actions = m_popup->actions();
    if (!actions.isEmpty())
        actions.first()->setEnabled(true);
    // The position arrives in viewport coordinates, while popup() expects screen coordinates.
    m_popup->popup(m_tree->viewport()->mapToGlobal(pos + QPoint(10, 10)));
}

// ---- Apply's checks --------------------------------------------------------------------------

bool TFrmOldScr::checkProgramNodes(QTreeWidgetItem *programItem)
{
    // Selecting this program leaves the previous node, so a failure found just below may belong to
    // that one. The last node of the walk has no successor here; apply() selects the TS node to
    // have it stored.
    selectNode(programItem);
    // Called directly too, as selectNode does nothing when the node is already current. The rules
    // below read the channel controls, which must show this node.
    clickNode(programItem);
    if (m_checkFailed)
        return false;
    // A checked program is judged as a whole and its streams are not visited; with an unchecked
    // program, each checked stream is judged by itself.
    if (nodeChecked(programItem)) {
        for (int k = 1; k <= scr::ChannelCount; ++k)
            if (!checkNodeECMRules(k, programItem))
                return false;
        return true;
    }
    for (int i = 0; i < programItem->childCount(); ++i) {
        QTreeWidgetItem *child = programItem->child(i);
        if (!nodeChecked(child))
            continue;
        selectNode(child);
        clickNode(child);
        if (m_checkFailed)
            return false;
        if (m_subType == 8 || m_subType == 10)
            for (int k = 1; k <= scr::ChannelCount; ++k)
                if (!checkNodeECMRules(k, child))
                    return false;
    }
    return true;
}

bool TFrmOldScr::checkNodeECMRules(int k, QTreeWidgetItem *item)
{
    // From 3.1.7 on these rules are not applied, and the ECM PID conflict is checked when an AC
    // row is chosen.
    if (!versionBefore(QStringLiteral("3.1.7")) || (k != 1 && k != 2))
        return true;
    // The rules compare one channel with the other, so with a single channel in use there is
    // nothing to compare.
    if (!m_channelUse[0] || !m_channelUse[1])
        return true;
    // Run in both directions, as the outcome can change just the second channel named. The second
    // run is skipped if the first one fails.
    return checkProgramECMRules(1, 2, item) && checkProgramECMRules(2, 1, item);
}

bool TFrmOldScr::checkProgramECMRules(int a, int b, QTreeWidgetItem *item)
{
    const NodeRef ref = nodeRef(item);
    if (!m_programs || ref.kind == Kind::TS || ref.kind == Kind::Info)
        return true;
    ChannelControls &c = m_ch[std::size_t(b - 1)];
    scr::ChannelBView view;
    // Channel b is judged by what its controls show and not by its record, with unreadable text
    // counting as 0.
    view.ecmPid = quint16(ParseEditInteger(c.ecmEdit->text().isEmpty() ? QStringLiteral("0") : c.ecmEdit->text())
                              .value_or(0));
    view.acIndex = c.acCombo->currentIndex();
    for (int i = 0; i < c.acCombo->count(); ++i)
        view.acItems.append(c.acCombo->itemText(i));
    QTreeWidgetItem *programItem = ref.kind == Kind::Program ? item : item->parent();
    const scr::RuleOutcome o = scr::CheckProgramECMRules(*m_programs, a, b, view, item->text(0), programItem->text(0),
                                                         ref.stream, ref.program, m_subType);
    if (!o.failed)
        return true;
    if (o.takes) {
        const ItemRef x{ref.program, ref.stream};
        psi::TScrProgram &p = (*m_programs)[std::size_t(ref.program)];
        // Taken before the record is written, so the descriptor can still be found by its old PID.
        const quint16 old = scr::ItemECM(p, x, b);
        scr::SetItemAC(p, x, b, o.acIndex);
        if (old != o.ecmPid)
            moveECMDescriptor(x, b, old, o.ecmPid);
        if (!o.keepEcm)
            scr::SetItemECM(p, x, b, o.ecmPid);
    }
    showFieldMessage(o.message);
    // The controls follow the values written to the record after the message has been shown; an AC
    // index outside the combo shows as no choice.
    if (o.takes) {
        c.acCombo->setCurrentIndex(o.acIndex < c.acCombo->count() ? o.acIndex : -1);
        c.ecmEdit->setText(QString::number(o.ecmPid));
    }
    // False even when values were taken over: apply() then ends the walk and puts back the blocks
    // it had kept.
    return false;
}
