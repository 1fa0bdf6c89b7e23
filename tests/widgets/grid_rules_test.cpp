/*
 * Tables of inputs and expected results for the grid's rules that need no widget: when appending a
 * row overflows, where and how high a pick list opens, the type-ahead search and the check box
 * states. The search and the overflow rule carry state from one call to the next, so their steps
 * must run in the listed order; the other tables can be read case by case.
 */
#include <gtest/gtest.h>

#include "widgets/checkstate.h"
#include "widgets/grid_rules.h"

using namespace widgets;

namespace {

// Row pitch 25 (24 + 1 grid line) in a control 100 pixels high: 3 rows fit.
TEST(TabAppendTest, OverflowEventOncePerOverflow) {
  // rowCount is the count before the append, so the height needed is (rowCount + 1) x 25.
  struct Step { int rowCount; int height; bool fire; bool shownAfter; };
  const Step steps[] = {
      {2, 100, false, false},  // 3 x 25 = 75 fits
      {3, 100, false, false},  // 100 fits exactly
      {4, 100, true, true},    // 125 overflows: first time
      {5, 100, false, true},   // still overflowing: no repeat
      {6, 200, false, false},  // fits again after the control grew
      {8, 200, true, true},    // next overflow (9 x 25 > 200) fires again
  };
  // The flag returned by one step is passed into the next; a fresh false each time would make the
  // fourth step fire again.
  bool shown = false;
  for (const Step& s : steps) {
    const TabAppendStep r = DecideTabAppend(s.rowCount, 24, 1, s.height, shown);
    EXPECT_EQ(r.fireTooMuchRows, s.fire) << "rows " << s.rowCount;
    EXPECT_EQ(r.tooMuchRowsShown, s.shownAfter) << "rows " << s.rowCount;
    shown = r.tooMuchRowsShown;
  }
}

TEST(PickListHeightTest, Table) {
  // The height is the smaller of lines and dropDownRows times 11, plus 4: 3 lines give 33 + 4 =
  // 37, and an empty list still takes 4.
  struct Case { int lines, dropDownRows, expected; };
  const Case cases[] = {{10, 7, 81}, {3, 7, 37}, {7, 7, 81}, {0, 7, 4}, {2, 1, 15}};
  for (const Case& c : cases)
    EXPECT_EQ(PickListHeight(c.lines, c.dropDownRows, 11), c.expected) << c.lines << "/" << c.dropDownRows;
}

TEST(PickListPositionTest, OpensAboveNearTheBottomOfTheScreen) {
  EXPECT_EQ(PickListPosition({50, 100}, 20, 81, 768), QPoint(50, 120));
  // Below the cell the list would end at 700 + 20 + 81 = 801, past 768, so it goes above, ending
  // at the cell's top.
  EXPECT_EQ(PickListPosition({50, 700}, 20, 81, 768), QPoint(50, 700 - 81));
  EXPECT_EQ(PickListPosition({50, 667}, 20, 81, 768), QPoint(50, 687));  // 687 + 81 = 768 still fits
}

TEST(IncrementalSearchTest, TwoSecondReset) {
  IncrementalSearch s;
  EXPECT_EQ(s.Feed('a', 10000), "a");
  EXPECT_EQ(s.Feed('b', 11500), "ab");
  // The pause is measured from the previous key, not from the first: 13500 - 11500 = 2000.
  EXPECT_EQ(s.Feed('x', 13500), "abx");  // exactly 2000 ms: still the same search
  EXPECT_EQ(s.Feed('c', 15501), "c");    // more than 2000 ms: starts again
  s.Clear();
  // Only 99 ms after the 'c', so without Clear this would give "cd".
  EXPECT_EQ(s.Feed('d', 15600), "d");
}

TEST(IncrementalSearchTest, KeepsAtMost32Characters) {
  IncrementalSearch s;
  // Keys 1 ms apart rule out the time reset, so the length limit alone cuts the text.
  for (int i = 0; i < 40; ++i) s.Feed('z', 100 + i);
  EXPECT_EQ(s.Text(), QString(32, 'z'));
}

TEST(FindPrefixTest, FirstLineFromTheTop) {
  const QStringList lines{"Disable", "abc", "Abd", "b"};
  EXPECT_EQ(FindPrefix(lines, "ab"), 1);
  EXPECT_EQ(FindPrefix(lines, "ABD"), 2);
  EXPECT_EQ(FindPrefix(lines, "b"), 3);
  EXPECT_EQ(FindPrefix(lines, "q"), -1);
}

TEST(CheckStateTest, ClickCycling) {
  // Without the third state, anything but unchecked becomes unchecked.
  struct Case { TCheckState from; bool threeState; TCheckState to; };
  const Case cases[] = {
      {csUnchecked, false, csChecked}, {csChecked, false, csUnchecked}, {csGrayed, false, csUnchecked},
      {csNone, false, csUnchecked},    {csUnchecked, true, csChecked},  {csChecked, true, csGrayed},
      {csGrayed, true, csUnchecked},   {csNone, true, csUnchecked},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToggleCheckState(c.from, c.threeState), c.to) << c.from << " three " << c.threeState;
}

TEST(CheckStateTest, StateIndexMapping) {
  const std::pair<int, TCheckState> reads[] = {
      {-1, csNone}, {0, csNone}, {1, csUnchecked}, {2, csChecked}, {3, csGrayed}, {4, csNone}};
  for (auto [index, state] : reads) EXPECT_EQ(CheckStateFromIndex(index), state) << index;
  // No state is written as -1 although 0 also reads as no state, so index 0 does not survive a
  // round trip.
  EXPECT_EQ(StateIndexFromCheckState(csNone), -1);
  EXPECT_EQ(StateIndexFromCheckState(csGrayed), 3);
}

}  // namespace
