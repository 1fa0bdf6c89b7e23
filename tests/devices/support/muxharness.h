// The two multiplexer windows as the cut-step tests drive them: opened on a
// stand-in device, programs added and removed, applied and parsed, and the
// device's blocks of each output port read back as the stand-in holds them.
#pragma once

#include "core/operations/initialloads.h"
#include "devices/mux/newmuxwindow.h"
#include "devices/mux/oldmuxwindow.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/muxwindowview.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/xtreeview.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <memory>

namespace muxharness {

using namespace mux;

// Events handled until `done` holds or `ms` pass; false on the time. An
// operation's worker waits on the user-interface thread at each progress
// report and question: each event is taken as it arrives, where a poll
// every 10 ms would make each of them wait a turn.
template <typename Done>
bool WaitUntil(Done done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(2); // wakes the wait when no event comes
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline QByteArray Load(const QString &ip, const char *block, int capacity, qint32 index)
{
    return windowtest::LoadFromStandIn(block, ip, capacity, index);
}

// One window type: its set-up (programs of inputs 1 and 2 on the output
// ports, applied), the edit before the cut Apply, the cut steps.
struct Harness {
    virtual ~Harness() = default;
    virtual bool open(TDevicenode &node) = 0;
    virtual void close() = 0;
    virtual void reload(TDevicenode &node) = 0;
    virtual bool running() const = 0;
    virtual void addPrograms() = 0;
    // The programs of input `input` added onto output `page` (port 1 on the old multiplexer).
    virtual void addInput(int page, int input) = 0;
    // The last program of output `page` removed.
    virtual void removeLast(int page) = 0;

    void removeOneProgram() { removeLast(0); }
    virtual bool apply() = 0;
    virtual bool parseInput(int input) = 0;
    virtual const muxdecode::Layout &layout() const = 0;
    virtual QByteArray deviceBlock(const QString &ip, int port) const = 0;
    virtual QByteArray devicePmt(const QString &ip, int port) const = 0;
    virtual QByteArray deviceSdt(const QString &ip, int port) const = 0;
    virtual QByteArray deviceCat(const QString &ip, int port) const = 0;
    virtual QByteArray deviceInputPmt(const QString &ip, int input) const = 0;
    virtual QByteArray heldBlock(int port) const = 0;
    virtual muxdecode::Block heldTable(int port) const = 0;
    virtual const OutputPortPsi &heldPsi(int port) const = 0;
    virtual const char *pmtBlock() const = 0;
    // The Apply that sends the lookup table, the table the window holds as
    // the device's, the names the loader reads it and the bitrates by.
    virtual bool applyLookup() = 0;
    virtual QByteArray heldLut() const = 0;
    virtual const char *lutBlock() const = 0;
    virtual const char *bitRateBlock() const = 0;
};

inline void SelectTopItem(TXTreeView *tree, int row)
{
    tree->clearSelection();
    if (QTreeWidgetItem *item = tree->topLevelItem(row)) {
        item->setSelected(true);
        tree->setCurrentItem(item);
    }
}

// The last program of an output tree selected (none when it has one or no child).
inline void SelectLastProgram(QTreeWidget *out)
{
    QTreeWidgetItem *root = out->topLevelItem(0);
    out->clearSelection();
    if (root && root->childCount() > 1)
        root->child(root->childCount() - 1)->setSelected(true);
}

struct NewMuxHarness : Harness {
    std::unique_ptr<TFrmNewMux> w;
    bool open(TDevicenode &node) override
    {
        w = OpenSimNewMux(node);
        return w != nullptr;
    }
    void close() override { w.reset(); }
    void reload(TDevicenode &node) override
    {
        LoadResult load;
        if (LoadNewMuxParams(node, load, MakeStopFlag()))
            w->takeLoad(std::move(load));
    }
    bool running() const override { return w->operationRunning(); }
    void addPrograms() override
    {
        for (const auto &[page, input] : {std::pair{0, 0}, {0, 1}, {1, 1}})
            addInput(page, input);
    }
    void addInput(int page, int input) override
    {
        SelectTopItem(w->portPage(page).inputTree, input);
        w->portPage(page).outputTree->clearSelection();
        w->addSelectedPrograms(page);
    }
    void removeLast(int page) override
    {
        SelectLastProgram(w->portPage(page).outputTree);
        w->removeSelected(page);
    }
    bool apply() override { return w->apply(); }
    bool parseInput(int input) override
    {
        SelectTopItem(w->portPage(0).inputTree, input);
        return w->parsePrograms(0);
    }
    const muxdecode::Layout &layout() const override { return muxdecode::NewMux; }
    QByteArray deviceBlock(const QString &ip, int port) const override
    {
        return Load(ip, "NewMuxOneOutputTS", 65534, port);
    }
    QByteArray devicePmt(const QString &ip, int port) const override { return Load(ip, "NewMuxOutputPMT", 8192, port); }
    QByteArray deviceSdt(const QString &ip, int port) const override { return Load(ip, "NewMuxOutputSDT", 65536, port); }
    QByteArray deviceCat(const QString &ip, int port) const override { return Load(ip, "NewMuxOutputCAT", 1024, port); }
    QByteArray deviceInputPmt(const QString &ip, int input) const override { return Load(ip, "NewMuxInputPMT", 81920, input); }
    QByteArray heldBlock(int port) const override { return w->tables().storedOutputs[std::size_t(port)].block; }
    muxdecode::Block heldTable(int port) const override
    {
        return muxview::WindowView(w->tables().outputs[std::size_t(port)]);
    }
    const OutputPortPsi &heldPsi(int port) const override { return w->tables().outputPsi[std::size_t(port)]; }
    const char *pmtBlock() const override { return "NewMuxOutputPMT"; }
    bool applyLookup() override { return w->apply(); }
    QByteArray heldLut() const override { return w->lutBlock(); }
    const char *lutBlock() const override { return "NewMuxLut"; }
    const char *bitRateBlock() const override { return "NewMuxBitRate"; }
};

struct OldMuxHarness : Harness {
    std::unique_ptr<TFrmMux> w;
    bool open(TDevicenode &node) override
    {
        w = OpenOnSimLoad<TFrmMux>(node, LoadMuxParams);
        return w != nullptr;
    }
    void close() override { w.reset(); }
    void reload(TDevicenode &node) override
    {
        LoadResult load;
        if (LoadMuxParams(node, load, MakeStopFlag()))
            w->takeLoad(std::move(load));
    }
    bool running() const override { return w->operationRunning(); }
    void addPrograms() override
    {
        for (int input : {0, 1})
            addInput(0, input);
    }
    void addInput(int, int input) override
    {
        SelectTopItem(w->inputTree(), input);
        w->addSelected();
    }
    void removeLast(int) override
    {
        SelectLastProgram(w->outputTree());
        w->removeSelected();
    }
    bool apply() override { return w->applyPrograms(); }
    bool parseInput(int input) override
    {
        SelectTopItem(w->inputTree(), input);
        w->parsePrograms();
        return w->operationRunning();
    }
    const muxdecode::Layout &layout() const override { return muxdecode::OldMux; }
    QByteArray deviceBlock(const QString &ip, int) const override { return Load(ip, "MuxOutputTS", 65534, 0); }
    QByteArray devicePmt(const QString &ip, int) const override { return Load(ip, "MuxOutputPMT", 8192, 0); }
    QByteArray deviceSdt(const QString &ip, int) const override { return Load(ip, "MuxOutputSDT", 65536, 0); }
    QByteArray deviceCat(const QString &ip, int) const override { return Load(ip, "MuxOutputCAT", 1024, 0); }
    QByteArray deviceInputPmt(const QString &ip, int input) const override { return Load(ip, "MuxInputPMT", 81920, input); }
    QByteArray heldBlock(int) const override { return w->tables().storedOutput.block; }
    muxdecode::Block heldTable(int) const override { return muxview::WindowView(w->tables().output); }
    const OutputPortPsi &heldPsi(int) const override { return w->tables().outputPsi; }
    const char *pmtBlock() const override { return "MuxOutputPMT"; }
    bool applyLookup() override { return w->applyParameters(); }
    QByteArray heldLut() const override { return EncodeLut(w->tables().lut); }
    const char *lutBlock() const override { return "MuxLut"; }
    const char *bitRateBlock() const override { return "MuxBitRate"; }
};

} // namespace muxharness
