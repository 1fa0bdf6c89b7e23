// Steps of the multiplexer-scrambler window as an operator takes them, on
// a window opened from the stand-in with operations run for real: add a
// port's programs, take an access-criteria row, scramble a program, press
// "Apply ", and the device's blocks read back from the stand-in.
#pragma once

#include "core/operations/opslots.h"
#include "core/windows/deviceopen.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamspages.h"
#include "devices/muxscr/muxscrscrambletree.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/muxscrwindow.h"
#include "tests/devices/support/muxscrblocks.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <random>

namespace muxscrsteps {

// The main window's end of a send that refreshes its window: the window is
// reopened from the device, as the main window does.
class ReloadingSink : public windowtest::Sink {
public:
    void refreshNode(TDevicenode *node) override
    {
        ++reloads;
        if (node)
            OpenDeviceWindow(node);
    }
    int reloads = 0;
};

// The main window's end of a step: information boxes and the Apply's own
// questions are noted and taken; a question asked while an operation runs
// (retry a refused Set) is answered as set, or "Stop Operation" pressed.
class StepSink : public ReloadingSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        const QString text = r.Text;
        if (r.Buttons == 2 || RunningOperationCount() == 0) {
            // Information boxes, and the questions of the Apply itself (overflow).
            messages.append(r.Title + QStringLiteral(": ") + text);
            return r.Buttons == 2 ? ResultOk : ResultYes;
        }
        ++retries;
        if (stopAtQuestion) {
            stopped = true;
            StopOperations(stopIp);
            return ResultNo;
        }
        if (retryAnswer == ResultNo)
            gaveUp = true;
        return retryAnswer;
    }
    int retryAnswer = ResultYes;
    bool stopAtQuestion = false;
    QString stopIp;
    int retries = 0;
    bool gaveUp = false;
    bool stopped = false;
};

inline TMuxScrPages *Pages(TFrmMuxSCR *w) { return TMuxScrPages::of(*w); }

// The window now shown for the device (a successful send reopens it).
inline TFrmMuxSCR *Current(TFrmMuxSCR *w)
{
    return qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(w->deviceNode()));
}

inline void AddPortPrograms(TFrmMuxSCR *w, int port)
{
    w->inputTree()->clearSelection();
    w->inputTree()->topLevelItem(port)->setSelected(true);
    w->addSelectedPrograms();
}

// "Apply ": true when a send started.
inline bool PressApply(TFrmMuxSCR *w) { return Pages(w) && Pages(w)->applyAll(); }

// One access-criteria row in the grid, taken with the page's "OK".
inline bool TakeACRow(TFrmMuxSCR *w, const QString &index, const QString &data)
{
    TMuxScrACPage *page = Pages(w)->acPage();
    page->grid()->SetCells(1, 1, index);
    page->grid()->SetCells(2, 1, data);
    page->okButton()->click();
    return w->data().acList.has_value();
}

// Access-criteria rows (index, data hex) in the grid in place of its rows,
// taken with the page's "OK" (none: the grid's one empty row, no list):
// true when the window then holds that many.
inline bool TakeACRows(TFrmMuxSCR *w, const QList<std::pair<QString, QString>> &rows)
{
    TMuxScrACPage *page = Pages(w)->acPage();
    page->grid()->SetRowCount(int(rows.size()) + 1);
    for (int c = 1; rows.isEmpty() && c < 3; ++c)
        page->grid()->SetCells(c, 1, QString());
    for (int r = 1; r <= rows.size(); ++r) {
        page->grid()->SetCells(0, r, QString::number(r));
        page->grid()->SetCells(1, r, rows[r - 1].first);
        page->grid()->SetCells(2, r, rows[r - 1].second);
    }
    page->okButton()->click();
    return w->data().acList.value_or(QByteArray()).size() == rows.size() * 280;
}

// An access-criteria row added at the end (up to four), or the last one
// deleted when no program refers to it (`highestUsed`), taken with the
// page's "OK"; `modelList` follows. What it did, empty when nothing.
inline QString EditACRows(TFrmMuxSCR *w, std::mt19937 &random, int highestUsed, QByteArray &modelList)
{
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    TImpStringgrid *grid = Pages(w)->acPage()->grid();
    QList<std::pair<QString, QString>> rows;
    for (int r = 1; r < grid->RowCount(); ++r)
        if (!grid->Cells(1, r).isEmpty())
            rows.append({grid->Cells(1, r), grid->Cells(2, r)});
    QString done;
    if (rows.size() > highestUsed + 1 && below(3) == 0) {
        done = QStringLiteral("AC row %1 deleted").arg(rows.size());
        rows.removeLast();
        modelList.chop(muxscrblocks::ACRecord);
    } else if (rows.size() < 4) {
        const QByteArray index = "r" + QByteArray::number(below(1000));
        QByteArray data;
        for (int n = 1 + below(6); n > 0; --n)
            data += char(below(256));
        const QString hex = QString::fromLatin1(data.toHex().toUpper());
        if (std::any_of(rows.begin(), rows.end(), [&](const auto &row) {
                return row.first == QString::fromLatin1(index) || row.second == hex;
            }))
            return {};
        done = QStringLiteral("AC row %1 added: %2 %3").arg(rows.size() + 1).arg(QString::fromLatin1(index), QString::fromLatin1(data.toHex()));
        rows.append({QString::fromLatin1(index), hex});
        modelList += muxscrblocks::ACRecordOf(index, data);
    } else {
        return {};
    }
    (void)TakeACRows(w, rows);
    return done;
}

// Sets `block` on the stand-in as another console would.
inline bool StoreDeviceBlock(const QString &ip, const char *block, QByteArray bytes)
{
    qint32 size = qint32(bytes.size());
    qint32 index = 0;
    return NetBridge::ParamOperation(QStringLiteral("Set"), block, ip, bytes.data(), &size, &index);
}

inline QTreeWidgetItem *FirstProgramNode(TFrmMuxSCR *w)
{
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (muxscr::KindOf(muxscr::NodeState(root->child(i))) == muxscr::TreeNodeKind::Program
            || (root->child(i)->childCount() > 0
                && muxscr::KindOf(muxscr::NodeState(root->child(i)->child(0))) == muxscr::TreeNodeKind::Program))
            return root->child(i);
    return nullptr;
}

// The program page grid's "PMT PID" row; -1 when the grid has none.
inline int PmtPidRow(const TImpStringgrid *grid)
{
    for (int r = 1; grid && r < grid->RowCount(); ++r)
        if (grid->Cells(0, r).startsWith(QLatin1String("PMT PID")))
            return r;
    return -1;
}

// Selects `node` as a click on it does.
inline void Select(TFrmMuxSCR *w, QTreeWidgetItem *node)
{
    w->outputTree()->setCurrentItem(node);
    Pages(w)->scrambling()->treeClicked();
}

// Ticks the first program, chooses its AC index (pick-list position) and
// types its ECM PID on `channel`; the program stays selected.
inline bool ScrambleFirstProgram(TFrmMuxSCR *w, int channel, int acPosition, const QString &ecmPid)
{
    QTreeWidgetItem *program = FirstProgramNode(w);
    if (!program)
        return false;
    TMuxScrScrambling *s = Pages(w)->scrambling();
    Select(w, program);
    TXTreeView::SetStateIndex(program, 2);
    s->stateClicked();
    s->treeClicked();
    QComboBox *list = Pages(w)->acPage()->acIndexList(channel);
    list->setCurrentIndex(acPosition);
    s->acIndexChosen(channel);
    s->ecmPidEntered(channel);
    Pages(w)->acPage()->ecmPidEdit(channel)->setText(ecmPid);
    s->ecmPidLeft(channel);
    return TXTreeView::StateIndex(program) == 2;
}

// What the device holds of the blocks "Apply " sends, back to back.
inline QByteArray DeviceOutput(const QString &ip)
{
    QByteArray all;
    for (const char *block : {"MuxScrParam", "MuxScrLut", "MuxScrACIndex", "MuxScrOutputTS", "MuxScrOutputPMT",
                              "MuxScrOutputCAT", "MuxScrOutputSDT", "MuxScrOutputNIT"})
        all += windowtest::LoadFromStandIn(block, ip, 65534) + QByteArray("|");
    return all;
}

// A 16-bit word of the device's parameter block.
inline uint16_t DeviceParamU16(const QString &ip, int at)
{
    const QByteArray param = windowtest::LoadFromStandIn("MuxScrParam", ip, 68);
    return param.size() < at + 2 ? 0 : uint16_t(quint8(param[at]) | quint8(param[at + 1]) << 8);
}

inline bool StoreParamU16(const QString &ip, int at, uint16_t value)
{
    QByteArray param = windowtest::LoadFromStandIn("MuxScrParam", ip, 68);
    if (param.size() < at + 2)
        return false;
    param[at] = char(value & 0xFF);
    param[at + 1] = char(value >> 8);
    qint32 size = qint32(param.size());
    qint32 index = 0;
    return NetBridge::ParamOperation(QStringLiteral("Set"), "MuxScrParam", ip, param.data(), &size, &index);
}

inline constexpr int ChannelUseAt = 16;
inline constexpr int EmmPidAt(int channel) { return 20 + 24 * (channel - 1) + 12; }
inline uint16_t DeviceChannelEmmPid(const QString &ip, int channel) { return DeviceParamU16(ip, EmmPidAt(channel)); }
inline bool StoreChannelEmmPid(const QString &ip, int channel, uint16_t pid)
{
    return StoreParamU16(ip, EmmPidAt(channel), pid);
}

// The parameter block of a multiplexer-scrambler backup file: after five
// texts and the capability row (each a length byte and its bytes).
inline QByteArray BackupParam(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    qsizetype at = 0;
    for (int field = 0; field < 6 && at < bytes.size(); ++field)
        at += 1 + quint8(bytes[at]);
    return bytes.mid(at, 68);
}

}  // namespace muxscrsteps
