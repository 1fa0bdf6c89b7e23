#include "devices/mux/muxportpsi.h"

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

} // namespace

// The rules both multiplexers' Apply build an output port's sections by:
// PMTs that do not match the programs are refused, an NIT past its limit is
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
        {"PMTs and programs differ", true, false, false, false, false, 0, {"|PMTNOMatchWithProg"}, {}},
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
        const auto sections = BuildPortPsiSections(ps, c.pmtMismatch ? 1 : 0, QStringLiteral("OutputPort3"), d.make());
        EXPECT_EQ(sections.has_value(), c.built) << c.name;
        if (sections) {
            EXPECT_EQ(sections->changeMask, c.mask) << c.name;
        }
        EXPECT_EQ(d.informed, c.informed) << c.name;
        EXPECT_EQ(d.asked, c.asked) << c.name;
    }
}
