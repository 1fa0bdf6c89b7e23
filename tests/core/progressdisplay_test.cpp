/*
 * Feeds progress reports into a display state and checks what the status line would then hold.
 * ApplyProgress changes a ProgressDisplayState in place, so what a report does depends on the bar
 * and texts left by earlier ones. A fraction below 1 puts a bar in panel 0 and the device text in
 * panel 1, while a fraction of 1 writes the text into panel 0. ProgressBarPosition supplies the
 * scaling and is also checked directly.
 */
#include "core/windows/progressdisplay.h"

#include <gtest/gtest.h>

namespace {

struct ProgressCase {
    const char *name;
    bool barBefore;
    int positionBefore;
    double fraction;
    const char *device;
    const char *status;
    bool barAfter;
    int positionAfter;
    bool ownerDrawnAfter;
    const char *panel0After;  // only checked when panel 0 shows text
    const char *panel1After;
};

TEST(ApplyProgress, FollowsTheStatusLineRules)
{
    // The bar runs from 0 to 300, so 0.375 is 112.5 and 0.125 is 37.5. The expected 112 and 38
    // show that a half goes to the even neighbour. Fractions outside 0 to 1 are clamped to the
    // ends.
    const ProgressCase cases[] = {
        {"move without bar creates it at 150", false, 0, 0.5, "Mux0001", "InitDisp", true, 150, true, "",
         "Mux0001:InitDisp"},
        {"start creates a bar at 0", false, 0, 0, "Mux0001", "LoadingParam", true, 0, true, "",
         "Mux0001:LoadingParam"},
        {"start keeps an existing bar's position", true, 120, 0, "Qam0042", "Recalling", true, 120, true, "",
         "Qam0042:Recalling"},
        {"Free ends the display", true, 200, 1, "Mux0001", "Free", false, 0, false, "Mux0001:Free", "before"},
        {"UnFinish without a name", true, 200, 1, "", "UnFinish", false, 0, false, "UnFinish", "before"},
        {"another end word keeps the bar", true, 200, 1, "Mux0001", "Save Data", true, 200, false,
         "Mux0001:Save Data", "before"},
        {"112.5 rounds to 112", true, 10, 0.375, "", "InitDisp", true, 112, true, "", "InitDisp"},
        {"37.5 rounds to 38", true, 10, 0.125, "", "InitDisp", true, 38, true, "", "InitDisp"},
        {"move past the end stays in range", true, 10, 1.7, "", "InitDisp", true, 300, true, "", "InitDisp"},
        {"negative move stays in range", true, 10, -0.2, "", "InitDisp", true, 0, true, "", "InitDisp"},
    };
    for (const ProgressCase &c : cases) {
        ProgressDisplayState state;
        state.barExists = c.barBefore;
        state.barPosition = c.positionBefore;
        // A marker that end reports must leave alone: the rows with fraction 1 expect to find it
        // unchanged in panel 1.
        state.panel1Text = QStringLiteral("before");
        TProgressReport report;
        report.Fraction = c.fraction;
        report.DeviceName = QString::fromLatin1(c.device);
        report.Status = QString::fromLatin1(c.status);
        ApplyProgress(state, report);
        EXPECT_EQ(state.barExists, c.barAfter) << c.name;
        EXPECT_EQ(state.barPosition, c.positionAfter) << c.name;
        EXPECT_EQ(state.panel0OwnerDrawn, c.ownerDrawnAfter) << c.name;
        if (!c.ownerDrawnAfter) {
            EXPECT_EQ(state.panel0Text, QString::fromLatin1(c.panel0After)) << c.name;
        }
        EXPECT_EQ(state.panel1Text, QString::fromLatin1(c.panel1After)) << c.name;
    }
}

TEST(ApplyProgress, EndTextStaysUntilTheNextStartCoversIt)
{
    // One state is carried through all three reports, because the subject is what each one leaves
    // behind for the next.
    ProgressDisplayState state;
    ApplyProgress(state, {0, QStringLiteral("Enc0001"), QStringLiteral("LoadingParam")});
    EXPECT_TRUE(state.busyCursor);
    ApplyProgress(state, {1, QStringLiteral("Enc0001"), QStringLiteral("Free")});
    EXPECT_FALSE(state.busyCursor);
    EXPECT_FALSE(state.panel0OwnerDrawn);
    EXPECT_EQ(state.panel0Text, QStringLiteral("Enc0001:Free"));
    ApplyProgress(state, {0, QStringLiteral("Enc0002"), QStringLiteral("LoadingParam")});
    EXPECT_TRUE(state.panel0OwnerDrawn);
    EXPECT_EQ(state.barPosition, 0);
}

TEST(ProgressBarPosition, NaNGivesZero)
{
    // NaN compares false with every bound, so a plain range clamp would let it through to the
    // integer conversion.
    EXPECT_EQ(ProgressBarPosition(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(ProgressBarPosition(0.4), 120);
}

}  // namespace
