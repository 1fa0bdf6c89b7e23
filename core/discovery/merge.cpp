/*
 * Folds the records brought back by a discovery pass or a single-device query into the device
 * tree. For a pass, MergeDiscoveredDevices updates or adds a node for each record with a serial
 * number and marks it as seen; a broadcast then moves unseen nodes towards offline, and finishPass
 * runs the address conflict checks later. A device added or refreshed by hand goes through
 * QueryRemoteDevice, which serves events while it waits, so RefreshDeviceNode has to find its node
 * again before writing. The sort key, the log flag and the forbidden addresses are shared through
 * App().
 */
#include "core/discovery/merge.h"

#include "core/device/alarms.h"
#include "core/discovery/discovery.h"
#include "core/logs/logs.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/settings/appstate.h"
#include "core/tree/devicetree.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Type key of a chassis. Its alarm word is computed from CardVersion by VekAlarmWord, not taken
// from the answer.
const QString VekKey = QStringLiteral("Vek");

bool isVek(const TDevicenode &r) { return r.TypeKey == VekKey; }

// Chooses between alarm and normal only; the offline image is set by the callers that know the
// device is gone.
int deviceImage(const TDevicenode &r) { return r.AlarmWord != 0 ? ImageAlarm : ImageNormal; }

void infoBox(const QString &title, const QString &text, quint8 dialogType)
{
    ShowMainMessage(title, text, 0, 2, dialogType, 0);
}

using boxcodes::DialogInformation;
using boxcodes::DialogError;

// The "Local" group under the root, added when the root has none.
DeviceTreeNode *localGroup(DeviceTreeModel &tree)
{
    // The root is used without a null check, so the tree roots must exist first; mergeRecords
    // creates them when the tree is empty.
    DeviceTreeNode *root = tree.firstNode();
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->record().TypeKey == NodeKind::Local)
            return root->child(i);
    auto rec = std::make_unique<TDevicenode>();
    rec->Name = NodeKind::Local;
    rec->TypeKey = NodeKind::Local;
    rec->ParentName = root->caption();
    rec->Level = 1;
    return tree.addNode(root, std::move(rec), NodeKind::Local, ImageGroup);
}

// Direct children hold a copy of their parent's name, so this has to run after each change of a
// device's Name.
void renameChildrenParent(DeviceTreeNode *node)
{
    for (int i = 0; i < node->childCount(); ++i)
        node->child(i)->record().ParentName = node->record().Name;
}

// Describe leaves of a matched node: a node with fewer than two children gets
// them rebuilt, otherwise its "IP:" leaf follows the address.
void refreshDescribeLeaves(DeviceTreeModel &tree, DeviceTreeNode *node, const MergeHooks &hooks)
{
    const TDevicenode &r = node->record();
    // Leaves found right for this very address text need no second look
    // (they were two or more then, and unchanged since).
    if (tree.leavesShowAddress(node, r.IP))
        return;
    if (node->childCount() < 2) {
        // A single leftover address or serial leaf is removed first, or AddDescribeNodes would add
        // a second one beside it. A child of another kind stays.
        if (node->childCount() == 1) {
            DeviceTreeNode *only = node->child(0);
            if (only->caption().contains(MergeText::IPLeafPrefix) || only->caption().contains(r.SN))
                tree.removeNode(only);
        }
        AddDescribeNodes(tree, node);
        if (node->childCount() >= 2 && hooks.selectNode)
            hooks.selectNode(node->child(1));
        // This path does not note the address itself; a later pass that finds two or more children
        // compares their captions and notes it then.
        return;
    }
    // Compared in place: a pass must not build a caption per device to find
    // that nothing changed.
    const auto showsAddress = [&r](const QString &caption) {
        return caption.size() == MergeText::IPLeafPrefix.size() + r.IP.size() &&
               caption.startsWith(MergeText::IPLeafPrefix) && caption.endsWith(r.IP);
    };
    for (int i = 0; i < node->childCount(); ++i) {
        DeviceTreeNode *leaf = node->child(i);
        if (!showsAddress(leaf->caption()) && leaf->caption().contains(MergeText::IPLeafPrefix)) {
            const QString wanted = MergeText::IPLeafPrefix + r.IP;
            // Name and caption hold the same text and are changed together.
            leaf->record().Name = wanted;
            tree.setCaption(leaf, wanted);
        }
    }
    tree.noteLeavesShowAddress(node, r.IP);
}

// Assigns and tells whether the value changed.
template <typename T>
bool assign(T &field, const T &value)
{
    // Equal values return false, which lets callers collect real changes with |=. That operator
    // does not short-circuit, so the assignment still happens when an earlier field has already
    // changed.
    if (field == value)
        return false;
    field = value;
    return true;
}

// A node's per-pass marker: 1 matched, 2 added; a broadcast's end turns the
// markers of the nodes it saw negative.
constexpr int MarkMatched = 1;
constexpr int MarkAdded = 2;

void markSeen(DeviceTreeModel &tree, DeviceTreeNode *node, int mark, bool broadcast)
{
    // The sign tells the next broadcast who saw the node last: a listen pass leaves 1 or 2, a
    // broadcast leaves -1 or -2. offlineSweep grants one more round only to positive values.
    tree.setStateIndex(node, broadcast ? -mark : mark);
    tree.markSeen(node);
}

// Brings a known node up to date with a found record. TypeKey comes first because the chassis test
// further down reads it from the node, and all differences are gathered into one change notice at
// the end.
void updateMatchedNode(DeviceTreeModel &tree, DeviceTreeNode *node, const TDevicenode &f,
                       int sortKey, bool logCleared, const MergeHooks &hooks)
{
    TDevicenode &r = node->record();
    bool changed = false;
    bool recaption = false;
    if (assign(r.TypeKey, f.TypeKey)) {
        // Capability is copied before the name is built from it. When Capability alone changes,
        // the assignment further down stores it and the name stays as it was.
        r.Capability = f.Capability;
        r.Name = DeviceDisplayName(r.TypeKey, r.Capability, r.SN, r.Name);
        renameChildrenParent(node);
        recaption = changed = true;
    }
    if (assign(r.IP, f.IP)) {
        // The caption depends on the address only while the tree is sorted by IP; under another
        // sort key, a new address alone needs no new caption.
        recaption |= sortKey == SortByIP;
        changed = true;
    }
    if (assign(r.SortIP, f.SortIP)) {
        recaption |= sortKey == SortByIP;
        changed = true;
    }
    if (recaption)
        tree.setCaption(node, NodeCaption(r, sortKey));
    // Must follow the assignment of r.IP, since the address leaf is written from the node's record
    // and not from f.
    refreshDescribeLeaves(tree, node, hooks);

    changed |= assign(r.HardwareVersion, f.HardwareVersion);
    changed |= assign(r.SoftwareVersion, f.SoftwareVersion);
    changed |= assign(r.ModelName, f.ModelName);
    changed |= assign(r.Capability, f.Capability);
    changed |= assign(r.Online, quint8(1));
    if (!isVek(r)) {
        // A change back to 0 counts too: ReportDeviceAlarm then logs the return to normal.
        if (assign(r.AlarmWord, f.AlarmWord)) {
            changed = true;
            ReportDeviceAlarm(r);
        } else if (logCleared && r.AlarmWord != 0) {
            // After the log was cleared, a standing alarm is logged again although it did not
            // change; a device without an alarm is not repeated. finishPass lowers the flag at the
            // end of a broadcast.
            ReportDeviceAlarm(r);
        }
        tree.setImage(node, deviceImage(r));
    } else {
        // Only a new CardVersion causes a report, because the alarm word follows from it. New
        // CardType or SlotInfo values count as a record change but log nothing.
        const bool slotsChanged = assign(r.CardVersion, f.CardVersion);
        changed |= slotsChanged;
        changed |= assign(r.CardType, f.CardType);
        changed |= assign(r.SlotInfo, f.SlotInfo);
        // Computed from the slot words just assigned above; f.AlarmWord is ignored for a chassis.
        changed |= assign(r.AlarmWord, VekAlarmWord(r.CardVersion));
        tree.setImage(node, deviceImage(r));
        if (slotsChanged || (logCleared && r.AlarmWord != 0))
            ReportDeviceAlarm(r);
    }
    if (changed)
        tree.recordChanged(node);
}

// Builds a device node from a found record and puts it under the group. The record is filled field
// by field, so whatever is not listed here keeps its default.
DeviceTreeNode *addFoundNode(DeviceTreeModel &tree, DeviceTreeNode *group, const TDevicenode &f,
                             int sortKey)
{
    TDevicenode rec;
    rec.IP = f.IP;
    rec.SortIP = f.SortIP;
    rec.SN = f.SN;
    rec.Capability = f.Capability;
    rec.Name = DeviceDisplayName(f.TypeKey, f.Capability, f.SN);
    rec.ModelName = f.ModelName;
    rec.TypeKey = f.TypeKey;
    rec.HardwareVersion = f.HardwareVersion;
    rec.SoftwareVersion = f.SoftwareVersion;
    rec.Online = 1;
    rec.AlarmWord = f.AlarmWord;
    if (isVek(f)) {
        rec.CardType = f.CardType;
        rec.SlotInfo = f.SlotInfo;
        rec.CardVersion = f.CardVersion;
        // Replaces the alarm word copied above, so that the image and the report both follow the
        // slot words.
        rec.AlarmWord = VekAlarmWord(rec.CardVersion);
    }
    rec.ParentName = group->record().Name;
    rec.Level = 2;
    // Caption and image are worked out before rec is moved into the node; afterwards its contents
    // are gone.
    const QString caption = NodeCaption(rec, sortKey);
    const int image = deviceImage(rec);
    // The node goes in with its describe leaves: one insertion for the three.
    auto detached = DeviceTreeModel::makeDetachedNode(std::move(rec), caption, image);
    AddDescribeNodes(*detached);
    // From here the record is read through the node. A new device is reported only when it has an
    // alarm, so ordinary devices add no log line when they first appear.
    DeviceTreeNode *node = tree.addSubtree(group, std::move(detached));
    // A chassis is judged by its slot words, which is also what its image shows.
    if (node->record().AlarmWord != 0)
        ReportDeviceAlarm(node->record());
    return node;
}

// The end of a broadcast: a device node not seen goes offline, unless a
// listen pass since the last broadcast saw it (then it waits one more).
void offlineSweep(DeviceTreeModel &tree)
{
    // Relies on beginDevicePass and on markSeen having run for each matched or added node of this
    // same pass.
    tree.forEachDeviceNotSeen([&tree](DeviceTreeNode *n) {
        if (n->stateIndex() > 0) {
            // A node at 1 from a listen pass turns to -1 and stays online. If the next broadcast
            // misses it as well and no listen pass saw it in between, it goes offline with index
            // 0.
            tree.setStateIndex(n, -n->stateIndex());
        } else {
            tree.setImage(n, ImageOffline);
            tree.setStateIndex(n, 0);
            // Image and index are set on each sweep, but the change notice goes out only on the
            // step from online to offline.
            if (n->record().Online != 0) {
                n->record().Online = 0;
                tree.recordChanged(n);
            }
        }
    });
}

// Broadcast progress is reported when the bar (300 steps) would move.
class MergeProgress {
public:
    // The total is a divisor and must not be 0; report is called only from the loop over the found
    // records, so there is at least one.
    explicit MergeProgress(int total) : m_total(total) {}
    void report(int k)
    {
        // Runs from 0.4 to just below 1. With 10 records, k = 0 gives 0.4 (step 120) and k = 9
        // gives 0.94 (step 282); mergePass reports the final 1.0. With 1000 records, k = 1 still
        // rounds to step 120 and is not reported.
        const double fraction = 0.4 + 0.6 * k / m_total;
        const int step = int(std::lround(fraction * 300));
        if (step == m_lastStep)
            return;
        m_lastStep = step;
        ReportProgress(DiscoveryText::RefreshingDeviceTree, QString(), fraction);
    }

private:
    int m_total;
    // No real step is negative, so the first call gets through.
    int m_lastStep = -1;
};

void mergeRecords(DeviceTreeModel &tree, const std::vector<TDevicenode> &found, qint32 mode,
                  const MergeHooks &hooks)
{
    // The roots have to exist before localGroup looks for its group below them.
    if (tree.isEmpty())
        CreateTreeRoots(tree);
    DeviceTreeModel::ChangeBatch batch(tree);
    // Read once, so that all records of the pass are captioned and reported under the same
    // settings.
    const int sortKey = App().sortKey;
    const bool logCleared = App().logClearedFlag;
    const bool broadcast = mode == DiscoveryBroadcast;
    // Looked up at the first unknown device only, so a pass that merely matches existing nodes
    // does not create the "Local" group.
    DeviceTreeNode *group = nullptr;
    MergeProgress progress(int(found.size()));
    // Starts a new round of seen marks; it has to come before the first markSeen, or the sweep
    // would judge nodes by an earlier pass.
    tree.beginDevicePass();
    tree.reserveSerials(qsizetype(found.size()));
    DeviceTreeModel::SerialLookahead lookahead(tree, found);

    for (std::size_t k = 0; k < found.size(); ++k) {
        const TDevicenode &f = found[k];
        // Without a serial number a record cannot be matched to a node. The index k still counts
        // it, because the lookahead is asked by position in found.
        if (f.SN.isEmpty())
            continue;
        if (DeviceTreeNode *node = lookahead.nodeFor(k)) {
            if (broadcast)
                progress.report(int(k));
            updateMatchedNode(tree, node, f, sortKey, logCleared, hooks);
            markSeen(tree, node, MarkMatched, broadcast);
        } else {
            if (!group)
                group = localGroup(tree);
            markSeen(tree, addFoundNode(tree, group, f, sortKey), MarkAdded, broadcast);
        }
    }
    // Only a broadcast draws conclusions from silence; a listen pass leaves the nodes it did not
    // see untouched.
    if (broadcast)
        offlineSweep(tree);
    if (hooks.expandNode) {
        for (int position : {1, 2})
            if (DeviceTreeNode *n = tree.nodeAt(position))
                hooks.expandNode(n);
    }
}

// Address -> the serial number of its first found record, and whether
// another serial number reports the same address.
struct AddressOwners {
    QString firstSN;
    bool several = false;
};

QHash<QString, AddressOwners> ownersByAddress(const std::vector<TDevicenode> &found)
{
    QHash<QString, AddressOwners> owners;
    owners.reserve(qsizetype(found.size()));
    for (const TDevicenode &f : found) {
        auto it = owners.find(f.IP);
        if (it == owners.end())
            owners.insert(f.IP, AddressOwners{f.SN, false});
        else if (it->firstSN != f.SN)
            it->several = true;
    }
    return owners;
}

}  // namespace

void MergeDiscoveredDevices(DeviceTreeModel &tree, const std::vector<TDevicenode> &found,
                            qint32 mode, const MergeHooks &hooks)
{
    try {
        mergeRecords(tree, found, mode, hooks);
    } catch (const std::exception &) {
        // Nodes merged before the exception stay as they are. As it ends here, mergePass goes on
        // normally and still closes the progress display.
        infoBox(QString(), MergeText::ErrorInDisp, DialogInformation);
    }
}

void ReportDeviceAlarm(const TDevicenode &record)
{
    // An alarm word of 0 is logged as well, with the text for normal; callers that do not want
    // that line must test the word first.
    const QString text = record.AlarmWord == 0 ? MergeText::GetNormal : DecodeAlarmWords(record);
    PostLogRecord(LogText::LogTarget, MakeAlarmLogRecord(record, text, record.AlarmWord),
                  LogKindAlarm);
}

// Compares the found records among themselves, without looking at the tree. Each record at a
// shared address is passed to add, so two devices at one address lead to two calls.
void CheckIPConflicts(const std::vector<TDevicenode> &found)
{
    const auto owners = ownersByAddress(found);
    // In found order, so the list reads in the order the conflicts were met.
    for (const TDevicenode &f : found) {
        const auto it = owners.constFind(f.IP);
        if (it != owners.cend() && it->several)
            App().forbiddenIPs.add(f.IP);
    }
}

void CheckIPConflictsListen(const DeviceTreeModel &tree, const std::vector<TDevicenode> &found,
                            const DeviceTreeNode *firstNode)
{
    if (!firstNode || found.empty())
        return;
    const auto owners = ownersByAddress(found);
    auto test = [&owners](const DeviceTreeNode *n) {
        const TDevicenode &r = n->record();
        // An offline node may have lost its address to another device, which is no conflict.
        if (r.Online != 1)
            return;
        const auto it = owners.constFind(r.IP);
        if (it != owners.cend() && (it->several || it->firstSN != r.SN))
            App().forbiddenIPs.add(r.IP);
    };
    // Top-level nodes have no parent, so their siblings are counted and fetched through the tree
    // itself.
    auto siblingCount = [&tree](const DeviceTreeNode *n) {
        return n->parent() ? n->parent()->childCount() : tree.topLevelCount();
    };
    auto siblingAt = [&tree](const DeviceTreeNode *n, int row) -> const DeviceTreeNode * {
        return n->parent() ? n->parent()->child(row) : tree.topLevel(row);
    };
    // A walk from a node covers it and its later siblings: the children of
    // each are tested, or walked in turn when they have no address. Each
    // sibling list is covered once, from the earliest row any walk started at.
    QHash<const DeviceTreeNode *, int> coveredFrom;  // parent (null: top level) -> row
    std::vector<const DeviceTreeNode *> walks{firstNode};
    while (!walks.empty()) {
        const DeviceTreeNode *start = walks.back();
        walks.pop_back();
        const DeviceTreeNode *parent = start->parent();
        // With five siblings, a walk from row 3 covers rows 3 and 4; a later one from row 1 stops
        // before row 3 and covers 1 and 2. A walk from row 2 after that finds its start past the
        // end and is skipped.
        const int end = coveredFrom.value(parent, siblingCount(start));
        if (start->row() >= end)
            continue;
        coveredFrom.insert(parent, start->row());
        for (int row = start->row(); row < end; ++row) {
            const DeviceTreeNode *m = siblingAt(start, row);
            for (int c = 0; c < m->childCount(); ++c) {
                const DeviceTreeNode *child = m->child(c);
                if (!child->record().IP.isEmpty())
                    test(child);
                else
                    walks.push_back(child);
            }
        }
    }
}

// Asks the device at record.IP and fills the caller's record. True means the query was completed,
// even when the device stayed silent: the record then has Online 0 and can still be inserted as an
// offline node. False means the library was unavailable, the call failed or the application is
// quitting.
bool AddRemoteDevice(TDevicenode &record)
{
    ReportProgress(MergeText::SearchingRemoteDevice, QString(), 0.0);
    const DiscoveryLibrary lib = CurrentDiscoveryLibrary();
    bool present = false;
    try {
        present = lib.resolve && lib.resolve(DiscoveryText::ExportRemoteUDP) && lib.remoteUDP;
    } catch (const std::exception &) {
        infoBox(QString(), DiscoveryText::ErrorUDP, DialogError);
        ReportProgress(StatusText::UnFinish, record.Name, 1.0);
        return false;
    }
    if (!present) {
        infoBox(QString(), DiscoveryText::CannotLoadDLL, DialogError);
        ReportProgress(StatusText::Free, MergeText::AddDevice, 1.0);
        return false;
    }
    const RemoteQueryResult query = QueryRemoteDevice(lib, record.IP.left(255));
    // The application is closing, so no message box is opened here.
    if (!query.finished) {
        ReportProgress(StatusText::UnFinish, record.Name, 1.0);
        return false;
    }
    if (query.failed) {
        infoBox(QString(), DiscoveryText::ErrorUDP, DialogError);
        ReportProgress(StatusText::UnFinish, record.Name, 1.0);
        return false;
    }
    const std::optional<TDevicenode> &answer = query.answer;
    if (!answer) {
        record.Online = 0;
        // A serial number left from before must not identify a device that did not answer.
        record.SN.clear();
    } else {
        record.SN = answer->SN;
        record.TypeKey = answer->TypeKey;
        // The type key is set first because it is part of the name. A record of type Vek named Lab
        // becomes the prefix followed by Vek:Lab; without a name, part of the serial number takes
        // its place. The name is built from its own old value, so a second call on the same record
        // would add the prefix again.
        record.Name = record.Name.isEmpty()
                          ? MergeText::RemotePrefix + record.TypeKey + Last4(answer->SN)
                          : MergeText::RemotePrefix + record.TypeKey + QLatin1Char(':') + record.Name;
        record.AlarmWord = answer->AlarmWord;
        if (isVek(record)) {
            record.CardType = answer->CardType;
            record.SlotInfo = answer->SlotInfo;
            record.CardVersion = answer->CardVersion;
            record.AlarmWord = VekAlarmWord(record.CardVersion);
        }
        record.HardwareVersion = answer->HardwareVersion;
        record.SoftwareVersion = answer->SoftwareVersion;
        record.Online = 1;
    }
    ReportProgress(DiscoveryText::RefreshingDeviceTree, QString(), 0.7);
    ReportProgress(StatusText::Free, MergeText::AddDevice, 1.0);
    return true;
}

// Takes ownership of the record and returns its new node. When target or record is null, nothing
// is inserted and the record is destroyed with the argument.
DeviceTreeNode *InsertFoundDevice(DeviceTreeModel &tree, DeviceTreeNode *target,
                                  std::unique_ptr<TDevicenode> record)
{
    if (!target || !record)
        return nullptr;
    TDevicenode &r = *record;
    const bool describe = r.TypeKey == NodeKind::Describe;
    QString caption = r.Name;
    // Describe and parent nodes are shown by their plain name; the other nodes get the suffix that
    // matches the sort key.
    if (!describe && r.TypeKey != NodeKind::Parent) {
        if (App().sortKey == SortBySN)
            caption += MergeText::SNSuffix + r.SN;
        else if (App().sortKey == SortByIP)
            caption += MergeText::IPSuffix + r.IP;
    }
    // Stays in force for a node that is neither a describe node nor online.
    int image = ImageOffline;
    if (describe) {
        image = ImageDescribe;
    } else if (r.Online == 1) {
        if (isVek(r))
            r.AlarmWord = VekAlarmWord(r.CardVersion);
        image = deviceImage(r);
    }
    r.ParentName = target->record().Name;
    r.Level = qint16(target->record().Level + 1);
    // Read before the move: afterwards the record belongs to the tree and is reached through the
    // node.
    const bool online = r.Online == 1;
    DeviceTreeNode *node = tree.addNode(target, std::move(record), caption, image);
    // Unlike addFoundNode, this logs an online device even without an alarm, so adding one leaves
    // a line in the log.
    if (!describe && online)
        ReportDeviceAlarm(node->record());
    // A describe node that receives a child turns into a parent node and changes its image with
    // it.
    if (target->record().TypeKey == NodeKind::Describe) {
        target->record().TypeKey = NodeKind::Parent;
        tree.setImage(target, ImageParent);
    }
    // An offline node starts without describe leaves; refreshDescribeLeaves adds them once a pass
    // matches it.
    if (online)
        AddDescribeNodes(tree, node);
    return node;
}

namespace {

// Writes the result of a single query into the node. An empty answer takes the device offline but
// keeps its alarm word, so the same alarm is not logged again merely because the device comes
// back.
void applyRefreshAnswer(DeviceTreeModel &tree, DeviceTreeNode *node, const std::optional<TDevicenode> &answer)
{
    TDevicenode &r = node->record();
    if (answer) {
        const int sortKey = App().sortKey;
        if (r.TypeKey != answer->TypeKey) {
            r.TypeKey = answer->TypeKey;
            // The caption set below may still show the old serial number; if that changed too, the
            // next block builds the caption again when sorting by serial number.
            r.Name = MergeText::RemoteRenamePrefix + r.TypeKey + Last4(answer->SN);
            renameChildrenParent(node);
            tree.setCaption(node, sortKey == SortByName ? r.Name
                                  : sortKey == SortBySN ? r.Name + MergeText::SNSuffix + r.SN
                                                        : r.Name + MergeText::IPSuffix + r.IP);
        }
        if (r.SN != answer->SN) {
            // The serial number is changed through the tree, not in the record, and the caption
            // after it reads the new value from r.
            tree.setSerial(node, answer->SN);
            if (sortKey == SortBySN)
                tree.setCaption(node, r.Name + MergeText::SNSuffix + r.SN);
        }
        if (r.SoftwareVersion != answer->SoftwareVersion)
            r.SoftwareVersion = answer->SoftwareVersion;
        r.Online = 1;
        if (!isVek(r)) {
            if (r.AlarmWord != answer->AlarmWord) {
                r.AlarmWord = answer->AlarmWord;
                ReportDeviceAlarm(r);
            }
        } else {
            // Compared before the slot words are overwritten, since afterwards the difference
            // could no longer be seen.
            const bool changed = r.CardVersion != answer->CardVersion;
            r.CardVersion = answer->CardVersion;
            r.AlarmWord = VekAlarmWord(r.CardVersion);
            if (changed)
                ReportDeviceAlarm(r);
        }
        tree.setImage(node, deviceImage(r));
    } else {
        r.Online = 0;
        // The root keeps its own image even when it is the node that was refreshed.
        if (node != tree.firstNode())
            tree.setImage(node, ImageOffline);
    }
    tree.recordChanged(node);
}

}  // namespace

// Asks one device again and updates its node. Discovery is stopped for the query and started again
// in listen mode afterwards, whatever mode it ran in before.
void RefreshDeviceNode(TDevicenode *record, DeviceTreeModel &tree)
{
    const DiscoveryLibrary lib = CurrentDiscoveryLibrary();
    // Tested before discovery is stopped, so a library without the call leaves a running discovery
    // alone.
    if (!lib.resolve || !lib.resolve(DiscoveryText::ExportRemoteUDP) || !lib.remoteUDP) {
        infoBox(QString(), DiscoveryText::CannotLoadDLL, DialogError);
        return;
    }
    // Passes of the stopped discovery that are still queued are dropped by their generation, so
    // they do not change the tree during the query.
    StopDiscovery(DiscoveryListen);
    // The record is only read once its node is known to hold it: a node
    // removed from the tree took its record with it.
    DeviceTreeNode *node = tree.nodeOfRecord(record);
    // Every way out below ends the progress display it started and listens
    // again: a refresh that fails must not leave the tree deaf to alarms.
    if (!node) {
        ReportProgress(DiscoveryText::RefreshingDeviceTree, QString(), 0.15);
        infoBox(QString(), MergeText::NoFindDevNode, DialogInformation);
        ReportProgress(StatusText::UnFinish, QString(), 1.0);
        StartDiscovery(DiscoveryListen, DiscoveryListenAddress(), &tree);
        return;
    }
    ReportProgress(DiscoveryText::RefreshingDeviceTree, record->Name, 0.15);
    // Copied because the record may be destroyed with its node during the query, while the
    // messages after it still need the name.
    const QString name = record->Name;
    const DeviceRecordRef ref = DeviceTreeModel::refOf(node);
    const RemoteQueryResult query = QueryRemoteDevice(lib, record->IP.left(255));
    // The tree kept serving events during the query: the node may have left
    // it, and its memory have gone to a node of another device.
    node = tree.nodeOfRef(ref);
    // Listening is not started again here, because the application is quitting.
    if (!query.finished) {
        ReportProgress(StatusText::UnFinish, name, 1.0);
        return;
    }
    if (!node) {
        infoBox(QString(), MergeText::NoFindDevNode, DialogInformation);
        ReportProgress(StatusText::UnFinish, QString(), 1.0);
    } else if (query.failed) {
        infoBox(name, DiscoveryText::ErrorUDP, DialogError);
        ReportProgress(StatusText::UnFinish, name, 1.0);
    } else {
        applyRefreshAnswer(tree, node, query.answer);
    }
    // Reached after a vanished node, a failed call and a normal answer alike. StartDiscovery first
    // stops any discovery that a timer may have started during the query.
    StartDiscovery(DiscoveryListen, DiscoveryListenAddress(), &tree);
}
