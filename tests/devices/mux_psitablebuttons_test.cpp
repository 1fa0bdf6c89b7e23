/*
 * Checks what one press of a PSI table button does, with recording callbacks standing in for the
 * device load, the editor and the redraw. A press sizes the buffer, loads the table unless its
 * loaded flag is set, then opens the editor if allowed and redraws. Progress and errors go to the
 * main window sink, which the tests read back.
 */
#include "devices/mux/psitablebuttons.h"

#include "core/messages/mainmessages.h"
#include "devices/mux/programtables.h"
#include "tests/devices/muxtestsupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <new>

using namespace mux;

namespace {

class PsiTableButtonTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainWindowSink(&sink); }
    // The sink is a member of the fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
    void TearDown() override { SetMainWindowSink(nullptr); }

    // The target holds pointers into the fixture, so the loaded flag and arrays carry over from
    // one press to the next, even when each press builds a new target.
    PsiTableTarget target(PsiTableKind kind)
    {
        PsiTableTarget t;
        t.kind = kind;
        t.port = 1;
        t.outputTable = &table.bytes();
        if (kind == PsiTableKind::PMT)
            t.array = &pmt;
        else if (kind == PsiTableKind::SDT)
            t.array = &sdt;
        else
            t.array = &cat;
        t.buffer = &buffer;
        t.loaded = &loaded;
        t.pmtPids = &pmtPids;
        return t;
    }
    PsiTableServices services()
    {
        return {[this](const PsiTableTarget &t) {
                    ++loads;
                    // Runs inside the load callback, so it proves the buffer already has its full
                    // size when loading starts.
                    EXPECT_EQ(t.buffer->size(), PsiSectionBufferSize(t.kind));
                    // Returns before touching the array, so a failed load adds no entries of its
                    // own.
                    if (failLoad)
                        return false;
                    if (auto *p = std::get_if<psi::PMTArray *>(&t.array))
                        (*p)->resize(1);
                    return true;
                },
                [this](const PsiTableTarget &) { ++edits; }, [this](const PsiTableTarget &) { ++redraws; }};
    }

    RecordingSink sink;
    OutputTSTable table{2};
    psi::PMTArray pmt;
    psi::SDTArray sdt;
    psi::CATArray cat;
    psi::PMTInfoArray pmtPids;
    QByteArray buffer;
    bool loaded = false;
    bool failLoad = false;
    int loads = 0, edits = 0, redraws = 0;
};

} // namespace

TEST(PsiTableButtons, KeysSizesAndWhenTheEditorOpens)
{
    EXPECT_EQ(PsiTableKey(PsiTableKind::NIT), QStringLiteral("NIT"));
    EXPECT_EQ(PsiSectionBufferSize(PsiTableKind::PMT), 8192);
    EXPECT_EQ(PsiSectionBufferSize(PsiTableKind::SDT), 65536);
    EXPECT_EQ(PsiSectionBufferSize(PsiTableKind::NIT), 2048);
    EXPECT_EQ(PsiSectionBufferSize(PsiTableKind::CAT), 184);
    struct Case {
        PsiTableKind kind;
        int port, outputs;
        bool opens;
    };
    const Case cases[] = {{PsiTableKind::PMT, 0, 2, true},  {PsiTableKind::PMT, 0, 3, false},
                          {PsiTableKind::CAT, 0, 3, true},  {PsiTableKind::SDT, 2, 2, false},
                          {PsiTableKind::NIT, 3, 4, true},  {PsiTableKind::CAT, 3, 2, true}};
    for (const Case &c : cases)
        EXPECT_EQ(NewMuxEditorOpens(c.kind, c.port, c.outputs), c.opens) << c.port << ' ' << c.outputs;
}

TEST_F(PsiTableButtonTest, LoadsOnceThenEdits)
{
    PressPsiTableButton(target(PsiTableKind::SDT), services(), QStringLiteral("Dev"));
    PressPsiTableButton(target(PsiTableKind::SDT), services(), QStringLiteral("Dev"));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(redraws, 2);
    // The first press gives three statuses, the second only the last two, because the loaded flag
    // skips the load step.
    EXPECT_EQ(sink.statuses, (QStringList{"LoadingPSISITable", "InitDisp", "Free", "InitDisp", "Free"}));
    EXPECT_EQ(sink.fractions, (QList<double>{0.0, 0.4, 1.0, 0.4, 1.0}));
}

TEST_F(PsiTableButtonTest, PmtLoadRebuildsThePmtPidList)
{
    table.setUsed(0, true);
    table.setProgramCount(1);
    // The PID is the low 13 bits: 0xE123 & 0x1FFF = 0x0123, the value expected in the rebuilt
    // list.
    table.setSlotU16(0, OutputSlot::PmtPid, 0xE123);
    PsiTableTarget t = target(PsiTableKind::PMT);
    // With the editor held back, the press must still load and redraw.
    t.editorOpens = false;
    PressPsiTableButton(t, services(), QStringLiteral("Dev"));
    EXPECT_EQ(pmtPids, psi::PMTInfoArray{0x0123});
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(sink.statuses.first(), QStringLiteral("InitDisp")); // no load progress for a PMT
}

TEST_F(PsiTableButtonTest, FailedLoadStopsAndTriesAgainNextTime)
{
    // Two stale entries, which the failed press must clear, since the callback leaves the array
    // alone.
    pmt.resize(2);
    failLoad = true;
    PressPsiTableButton(target(PsiTableKind::PMT), services(), QStringLiteral("Dev"));
    EXPECT_TRUE(pmt.empty());
    EXPECT_FALSE(loaded);
    // Both counters only go up, so a zero sum means neither callback ran.
    EXPECT_EQ(edits + redraws, 0);
    EXPECT_TRUE(sink.statuses.isEmpty());
    failLoad = false;
    PressPsiTableButton(target(PsiTableKind::PMT), services(), QStringLiteral("Dev"));
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(loaded);
}

TEST_F(PsiTableButtonTest, ExceptionWhileLoadingIsReported)
{
    PsiTableServices s = services();
    // Only the load callback is replaced; the edit counter still works and shows the press stopped
    // after the exception.
    s.load = [](const PsiTableTarget &) -> bool { throw std::bad_alloc(); };
    PressPsiTableButton(target(PsiTableKind::PMT), s, QStringLiteral("Dev"));
    EXPECT_EQ(sink.shown, QStringList{"Dev:ErrorInAllocMem"});
    EXPECT_FALSE(loaded);
    EXPECT_EQ(edits, 0);
}
