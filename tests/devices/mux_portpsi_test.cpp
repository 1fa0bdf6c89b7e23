#include "devices/mux/muxportpsi.h"

#include "psi/outputderivation.h"
#include "psi/sectionbuild.h"

#include "tests/devices/support/nitfixtures.h"

#include <gtest/gtest.h>

using namespace mux;

namespace {

struct Dialogs {
    QStringList informed, asked;
    bool answer = false;
    MuxDialogs make()
    {
        return {[this](const QString &title, const QString &text, int) { informed << title + '|' + text; },
                [this](const QString &title, const QString &text) {
                    asked << title + '|' + text;
                    return answer;
                },
                QStringLiteral("Mux 1")};
    }
};

// A table whose used slots carry the output program numbers `numbers`.
OutputTSTable TableOf(std::initializer_list<uint16_t> numbers)
{
    OutputTSTable t(3);
    int slot = 0;
    for (uint16_t number : numbers) {
        t.setUsed(slot, true);
        (void)t.setSlotU16(slot, ProgramSlot::OutputProgramNumber, number);
        (void)t.setSlotU16(slot, ProgramSlot::PmtPid, uint16_t(0x100 + slot));
        ++slot;
    }
    t.setProgramCount(uint16_t(numbers.size()));
    return t;
}

psi::TPMTSection PmtOf(uint16_t number)
{
    psi::PMTArray one;
    OutputTSTable t = TableOf({number});
    psi::PMTInfoArray pids;
    EXPECT_TRUE(psi::UpdateOutputPMT(psi::keys::Add, t.programWriter(0), nullptr, nullptr, 0, pids, one));
    return one.front();
}

std::vector<int> NumbersOf(const psi::PMTArray &pmts)
{
    std::vector<int> n;
    for (const psi::TPMTSection &p : pmts)
        n.push_back(p.header.idField());
    return n;
}

} // namespace

// The rules both multiplexers' Apply build an output port's sections by:
// PMTs out of step with the programs are built from the table, an NIT past its limit is
// asked about under the port's name, and a refused build is told.
TEST(MuxPortPsi, BuildsTheLoadedTablesOfAPort)
{
    struct Case {
        const char *name;
        bool pmtMismatch, nitLoaded, answer, brokenCat;
        bool built;
        quint32 mask;
        QStringList informed, asked;
    };
    const QString nitQuestion = QStringLiteral("OutputPort3 NIT|ExceedLengthLimit 2048\r\nConfirmDataLost");
    const Case cases[] = {
        {"nothing loaded", false, false, false, false, true, 0, {}, {}},
        {"PMTs and programs differ: built from the table", true, false, false, false, true, 0b0010, {}, {}},
        {"long NIT declined", false, true, false, false, false, 0, {}, {nitQuestion}},
        {"long NIT accepted", false, true, true, false, true, 0b1000, {}, {nitQuestion}},
        {"broken CAT told", false, false, false, true, false, 0, {"CAT|Can not Build Section"}, {}},
    };
    for (const Case &c : cases) {
        OutputPortPsi ps;
        ps.pmtLoaded = c.pmtMismatch;
        if (c.nitLoaded) {
            ps.nitLoaded = true;
            ps.nit = nitfixture::OversizedNit();
        }
        if (c.brokenCat) {
            ps.catLoaded = true;
            ASSERT_TRUE(psi::InitDeviceSection(ps.cat, 0x01, 0));
            // A section_length that counts a descriptor the section does not hold.
            ps.cat.front().header.setSectionLength(15);
        }
        Dialogs d;
        d.answer = c.answer;
        const OutputTSTable table = c.pmtMismatch ? TableOf({7}) : TableOf({});
        const auto sections = BuildPortPsiSections(ps, table, {}, QStringLiteral("OutputPort3"), d.make());
        EXPECT_EQ(sections.has_value(), c.built) << c.name;
        if (sections) {
            EXPECT_EQ(sections->changeMask, c.mask) << c.name;
        }
        EXPECT_EQ(d.informed, c.informed) << c.name;
        EXPECT_EQ(d.asked, c.asked) << c.name;
    }
}

// A step the device took in part leaves PMTs of another step: each program
// keeps its own PMT (the first of its number not given to another), a
// program without one gets one derived from its slot, PMTs of programs the
// table no longer holds leave, all in slot order.
TEST(MuxPortPsi, PmtsOutOfStepAreBuiltFromTheTable)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> held;
        std::initializer_list<uint16_t> table;
        bool inStep;
        std::vector<int> built;
    };
    const Case cases[] = {
        {"in step", {5, 7}, {5, 7}, true, {5, 7}},
        {"a parse took programs out", {5, 6, 7, 8, 9}, {6, 9}, false, {6, 9}},
        {"a program without its PMT", {7}, {5, 7}, false, {5, 7}},
        {"the same number twice", {7, 7}, {7}, false, {7}},
        {"no PMT", {}, {}, true, {}},
    };
    for (const Case &c : cases) {
        psi::PMTArray held;
        for (uint16_t n : c.held)
            held.push_back(PmtOf(n));
        const OutputTSTable table = TableOf(c.table);
        EXPECT_EQ(PmtsInStep(table, held), c.inStep) << c.name;
        const auto built = PmtsFromTable(table, held, {});
        ASSERT_TRUE(built) << c.name;
        EXPECT_EQ(NumbersOf(built->pmt), c.built) << c.name;
        EXPECT_EQ(built->pids.size(), built->pmt.size()) << c.name;
    }
}

// A parse's Sets: every port's block first, then each port's tables; the
// failing Set names the one table the device may hold otherwise.
TEST(MuxPortPsi, TheTableAParseFailedOn)
{
    const std::vector<ParseSet> order = ParseSetOrder(2, SendBit::PMT | SendBit::SDT << 4 | SendBit::CAT << 4);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_FALSE(FailedParseTable(order, 0)); // port 1's block
    EXPECT_FALSE(FailedParseTable(order, 1)); // port 2's block
    const auto pmt = FailedParseTable(order, 2);
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->port, 0);
    EXPECT_EQ(pmt->bit, SendBit::PMT);
    const auto cat = FailedParseTable(order, 3);
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->port, 1);
    EXPECT_EQ(cat->bit, SendBit::CAT);
    EXPECT_FALSE(FailedParseTable(order, 5)); // nothing failed
}
