// The multiplexer family's windows driven alike for the stored-clash tests:
// add the programs of an input port, open the program page of the n-th
// output program, press its OK, send the programs; and a stored output
// table made to hold an EMM entry that goes out on a program's PMT PID, or
// any other clash a caller puts into it.
#pragma once

#include "devices/mux/newmuxwindow.h"
#include "devices/mux/oldmuxtables.h"
#include "devices/mux/oldmuxwindow.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/muxscrwindow.h"
#include "tests/devices/support/storedblocks.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QLineEdit>

#include <functional>
#include <optional>
#include <vector>

namespace clashwindows {

struct Driver {
    const char *variant;  // a plain variant of the matrix
    const char *block;    // its output program block
    bool oldLayout;       // the old multiplexer's table
    std::function<const mux::OutputTableImage &(DeviceWindow *)> output;
    std::function<void(DeviceWindow *, int inputPort)> add;
    // Opens the program page of the n-th program of the output tree; false without one.
    std::function<bool(DeviceWindow *, int n)> openProgram;
    std::function<TImpStringgrid *(DeviceWindow *)> grid;
    std::function<QLineEdit *(DeviceWindow *)> serviceName;
    std::function<bool(DeviceWindow *)> ok;
    std::function<bool(DeviceWindow *)> applyPrograms;
    // The program nodes the output tree shows.
    std::function<int(DeviceWindow *)> programNodes;
    // The input tree, a top node per input port.
    std::function<QTreeWidget *(DeviceWindow *)> inputTree;
};

template <typename W>
W *as(DeviceWindow *w)
{
    return dynamic_cast<W *>(w);
}

inline void selectOnly(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->clearSelection();
    if (item)
        item->setSelected(true);
}

inline std::vector<QTreeWidgetItem *> oldMuxPrograms(TFrmMux *w)
{
    std::vector<QTreeWidgetItem *> nodes;
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    for (int c = 0; root && c < root->childCount(); ++c)
        if (((root->child(c)->data(0, TFrmMux::TagRole).toUInt() >> 16) & 0xFF) == 19)
            nodes.push_back(root->child(c));
    return nodes;
}

// The n-th of `programs` program nodes, which follow the TS ID and EMM lines.
inline QTreeWidgetItem *nthProgram(QTreeWidget *tree, int programs, int n)
{
    QTreeWidgetItem *root = tree->topLevelItem(0);
    const int first = root ? root->childCount() - programs : -1;
    return first >= 0 && n < programs ? root->child(first + n) : nullptr;
}

// The program nodes of the family of the multiplexer-scrambler's output tree.
inline int familyProgramNodes(QTreeWidget *tree)
{
    int n = 0;
    for (int t = 0; t < tree->topLevelItemCount(); ++t)
        for (int i = 0; i < tree->topLevelItem(t)->childCount(); ++i)
            n += muxscr::KindOf(muxscr::NodeState(tree->topLevelItem(t)->child(i))) == muxscr::TreeNodeKind::Program;
    return n;
}

// The driver of a window of the multiplexer-scrambler family whose program
// page is the family's own (the IP encoder-multiplexer and the IP encoder).
template <typename W>
Driver familyDriver(const char *variant, const char *block, std::function<const mux::OutputTableImage &(W *)> output,
                    std::function<bool(W *)> apply)
{
    return {variant, block, false,
            [output](DeviceWindow *w) -> const mux::OutputTableImage & { return output(as<W>(w)); },
            [](DeviceWindow *w, int port) {
                W *m = as<W>(w);
                selectOnly(m->inputTree(), m->inputTree()->topLevelItem(port));
                m->addSelectedPrograms();
            },
            [output](DeviceWindow *w, int n) {
                W *m = as<W>(w);
                QTreeWidgetItem *node = nthProgram(m->outputTree(), output(m).usedCount(), n);
                if (!node)
                    return false;
                m->outputTree()->setCurrentItem(node);
                m->openProgramPage();
                return true;
            },
            [](DeviceWindow *w) { return as<W>(w)->programPage()->pidGrid(); },
            [](DeviceWindow *w) { return as<W>(w)->programPage()->serviceNameEdit(); },
            [](DeviceWindow *w) { return as<W>(w)->programPage()->ok(); },
            [apply](DeviceWindow *w) { return apply(as<W>(w)); },
            [](DeviceWindow *w) { return familyProgramNodes(as<W>(w)->outputTree()); },
            [](DeviceWindow *w) -> QTreeWidget * { return as<W>(w)->inputTree(); }};
}

inline const std::vector<Driver> &Drivers()
{
    static const std::vector<Driver> drivers = {
        {"Mux", "MuxOutputTS", true,
         [](DeviceWindow *w) -> const mux::OutputTableImage & { return as<TFrmMux>(w)->tables().output; },
         [](DeviceWindow *w, int port) {
             TFrmMux *m = as<TFrmMux>(w);
             selectOnly(m->inputTree(), m->inputTree()->topLevelItem(port));
             m->addSelected();
         },
         [](DeviceWindow *w, int n) {
             TFrmMux *m = as<TFrmMux>(w);
             const std::vector<QTreeWidgetItem *> nodes = oldMuxPrograms(m);
             if (n >= int(nodes.size()))
                 return false;
             m->setPopupNode(nodes[std::size_t(n)]);
             m->openProgramPage();
             return true;
         },
         [](DeviceWindow *w) { return as<TFrmMux>(w)->pidGrid(); },
         [](DeviceWindow *w) { return as<TFrmMux>(w)->serviceNameEdit(); },
         [](DeviceWindow *w) { return as<TFrmMux>(w)->programPageOk(); },
         [](DeviceWindow *w) { return as<TFrmMux>(w)->applyPrograms(); },
         [](DeviceWindow *w) { return int(oldMuxPrograms(as<TFrmMux>(w)).size()); },
         [](DeviceWindow *w) -> QTreeWidget * { return as<TFrmMux>(w)->inputTree(); }},
        {"NewMux", "NewMuxOneOutputTS", false,
         [](DeviceWindow *w) -> const mux::OutputTableImage & { return as<TFrmNewMux>(w)->tables().outputs[0]; },
         [](DeviceWindow *w, int port) {
             TFrmNewMux *m = as<TFrmNewMux>(w);
             QTreeWidget *in = m->portPage(0).inputTree;
             selectOnly(in, in->topLevelItem(port));
             selectOnly(m->portPage(0).outputTree, nullptr);
             m->addSelectedPrograms(0);
         },
         [](DeviceWindow *w, int n) {
             TFrmNewMux *m = as<TFrmNewMux>(w);
             QTreeWidgetItem *node = nthProgram(m->portPage(0).outputTree, m->tables().outputs[0].usedCount(), n);
             if (!node)
                 return false;
             m->portPage(0).outputTree->setCurrentItem(node);
             m->openProgramPage(0);
             return true;
         },
         [](DeviceWindow *w) { return as<TFrmNewMux>(w)->portPage(0).program.pidGrid; },
         [](DeviceWindow *w) { return as<TFrmNewMux>(w)->portPage(0).program.serviceName; },
         [](DeviceWindow *w) { return as<TFrmNewMux>(w)->programPageOk(0); },
         [](DeviceWindow *w) { return as<TFrmNewMux>(w)->apply(); },
         [](DeviceWindow *w) {
             int n = 0;
             QTreeWidgetItem *root = as<TFrmNewMux>(w)->portPage(0).outputTree->topLevelItem(0);
             for (int c = 0; root && c < root->childCount(); ++c)
                 n += ((root->child(c)->data(0, TFrmNewMux::TagRole).toUInt() >> 16) & 0xFF) == mux::MuxNodeKind::Program;
             return n;
         },
         [](DeviceWindow *w) -> QTreeWidget * { return as<TFrmNewMux>(w)->portPage(0).inputTree; }},
        {"MuxScr", "MuxScrOutputTS", false,
         [](DeviceWindow *w) -> const mux::OutputTableImage & { return as<TFrmMuxSCR>(w)->data().output(); },
         [](DeviceWindow *w, int port) {
             TFrmMuxSCR *m = as<TFrmMuxSCR>(w);
             selectOnly(m->inputTree(), m->inputTree()->topLevelItem(port));
             m->addSelectedPrograms();
         },
         [](DeviceWindow *w, int n) {
             TFrmMuxSCR *m = as<TFrmMuxSCR>(w);
             QTreeWidgetItem *node = nthProgram(m->outputTree(), m->data().output().usedCount(), n);
             if (!node)
                 return false;
             m->outputTree()->setCurrentItem(node);
             m->openProgramPage();
             return true;
         },
         [](DeviceWindow *w) { return as<TFrmMuxSCR>(w)->pidGrid(); },
         [](DeviceWindow *w) { return as<TFrmMuxSCR>(w)->serviceNameEdit(); },
         [](DeviceWindow *w) { return as<TFrmMuxSCR>(w)->programPageOk(); },
         [](DeviceWindow *w) { return as<TFrmMuxSCR>(w)->applyProgram(); },
         [](DeviceWindow *w) { return familyProgramNodes(as<TFrmMuxSCR>(w)->outputTree()); },
         [](DeviceWindow *w) -> QTreeWidget * { return as<TFrmMuxSCR>(w)->inputTree(); }},
        familyDriver<TFrmIPEncMux>(
            "IPEncMux", "IPEncMuxOutputTS",
            [](TFrmIPEncMux *m) -> const mux::OutputTableImage & { return m->data().mux.output(); },
            [](TFrmIPEncMux *m) { return m->applyMux(); }),
        familyDriver<TFrmIPEnc>(
            "IPEnc", "IPEncOutputTS", [](TFrmIPEnc *m) -> const mux::OutputTableImage & { return m->data().mux.output(); },
            [](TFrmIPEnc *m) { return m->applyOutput(); }),
    };
    return drivers;
}

// The used slots in slot order.
inline std::vector<int> UsedSlots(const mux::OutputTableImage &t)
{
    std::vector<int> used;
    for (int s = 0; s < 80; ++s)
        if (t.used(s))
            used.push_back(s);
    return used;
}

inline QByteArray ServiceName(const Driver &d, DeviceWindow *w, int slot)
{
    const mux::OutputTableImage &t = d.output(w);
    return d.oldLayout ? static_cast<const mux::MuxOutputTable &>(t).serviceName(slot)
                       : static_cast<const mux::OutputTSTable &>(t).serviceName(slot);
}

// The row of the program page's grid whose name starts with `label`, -1 without one.
inline int GridRow(TImpStringgrid &grid, const QString &label)
{
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.Cells(0, r).startsWith(label))
            return r;
    return -1;
}

// Appends to `t` an EMM entry numbered 8192 + `pid`, which goes out on `pid`.
inline bool AddEmmOn(mux::OutputTableImage &t, uint16_t pid)
{
    const int e = t.emmCount();
    if (e >= 50)
        return false;
    t.setEmmCount(e + 1);
    return t.setEmm(e, {7, 0, 0x0555, 0, uint16_t(0x2000 | pid)});
}

// A clash put into a table: the PID it is on, or none when the table has no
// room for it.
using ClashMaker = std::function<std::optional<uint16_t>(mux::OutputTableImage &)>;

// The stored output block with the clash `clash` puts into it, and its PID;
// none when the block does not read or `clash` makes none.
inline std::optional<std::pair<QByteArray, uint16_t>> StoredWith(const Driver &d, const QByteArray &stored,
                                                                 const ClashMaker &clash)
{
    if (d.oldLayout) {
        mux::MuxOutputTable t;
        if (!mux::DecodeMuxOutputTSBlock(psi::bytesOf(stored), t))
            return std::nullopt;
        const std::optional<uint16_t> pid = clash(t);
        return pid ? std::optional(std::pair{mux::BuildMuxOutputBlock(t), *pid}) : std::nullopt;
    }
    mux::OutputTSTable t(1);
    if (!mux::DecodeOutputTSBlock(psi::bytesOf(stored), t))
        return std::nullopt;
    const std::optional<uint16_t> pid = clash(t);
    const std::optional<QByteArray> block = pid ? mux::BuildOutputBlock(t) : std::nullopt;
    return block ? std::optional(std::pair{*block, *pid}) : std::nullopt;
}

// The stored output block with that EMM entry on its first program's PMT
// PID, and that PID; none when the block holds no program.
inline std::optional<std::pair<QByteArray, uint16_t>> StoredWithClash(const Driver &d, const QByteArray &stored)
{
    return StoredWith(d, stored, [](mux::OutputTableImage &t) -> std::optional<uint16_t> {
        const std::vector<int> used = UsedSlots(t);
        if (used.empty())
            return std::nullopt;
        const uint16_t pmt = t.pmtPid(used.front()) & 0x1FFF;
        return AddEmmOn(t, pmt) ? std::optional(pmt) : std::nullopt;
    });
}

} // namespace clashwindows
