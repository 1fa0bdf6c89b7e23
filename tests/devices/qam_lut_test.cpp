/*
 * Checks the QAM PID table as it passes between three forms: the device's bytes, a list of entries
 * with an input word and an output PID, and the text grid an operator edits. Decoding and grid
 * building lead from bytes to text, and storing leads back, checking the cells before it replaces
 * the table. The grid edits work on the text alone, so a bad cell comes to light only at the
 * store. The tests share no state; each builds its own grid through the helper below.
 */
#include "devices/scrambler/qamlut.h"

#include <gtest/gtest.h>

using namespace qam;

namespace {

// Puts the header in row 0 and numbers the data rows from 1, so a row's index equals the number in
// its first cell. Callers pass only the three cells after the number.
GridRows Grid(const QList<QStringList> &dataRows)
{
    GridRows rows{{"Number", "InputPort", "Input PID", "Output PID"}};
    int n = 1;
    for (const QStringList &r : dataRows)
        rows.append(QStringList{QString::number(n++)} + r);
    return rows;
}

// Starts at 1 to skip the header; the result shows whether an edit renumbered the rows.
QStringList Numbers(const GridRows &rows)
{
    QStringList out;
    for (int r = 1; r < rows.size(); ++r)
        out.append(rows[r][0]);
    return out;
}

}  // namespace

TEST(QamLut, TableRoundTripsThroughTheDeviceBytesAndTheGrid)
{
    QByteArray area(800, '\0');
    // An input word is port index * 8192 + PID, with index 0 for ASI1, 1 for ASI2 and 2 for DS3.
    // The first entry is 2 * 8192 + 100 = 16484, or 0x4064, stored low byte first as 64 40.
    const TQAMPidTable table{{quint16(2 * 8192 + 100), 33}, {quint16(8191), 8191}, {quint16(8192 + 5), 6}};
    // Three entries of two 16-bit words each fill 12 bytes, the length given to the decoder below.
    area.replace(0, 12, EncodeQamLut(table));
    EXPECT_EQ(EncodeQamLut(table).left(4), QByteArray("\x64\x40\x21\x00", 4));  // 16484, 33
    const auto decoded = DecodeQamLut(area, 12);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, table);
    EXPECT_FALSE(DecodeQamLut(area, 0));
    EXPECT_FALSE(DecodeQamLut(std::nullopt, 12));
    // The length is capped by the area: 800 bytes / 4 per entry = 200 entries, although 5000 were
    // asked for.
    EXPECT_EQ(DecodeQamLut(area, 5000)->size(), 200);  // never past the area

    const GridRows rows = LutGridRows(decoded);
    EXPECT_EQ(rows[1], (QStringList{"1", "DS3", "100", "33"}));
    EXPECT_EQ(rows[3], (QStringList{"3", "ASI2", "5", "6"}));
    std::optional<TQAMPidTable> rebuilt;
    ASSERT_TRUE(StoreLUTTable(rows, rebuilt).ok());
    EXPECT_EQ(rebuilt, decoded);
}

TEST(QamLut, GridShowsAnEmptyNumberedRowWithoutATable)
{
    EXPECT_EQ(LutGridRows(std::nullopt), Grid({{"", "", ""}}));
    TQAMPidTable six(6);
    EXPECT_EQ(Numbers(LutGridRows(six)), (QStringList{"1", "2", "3", "4", "5", "6"}));
}

TEST(QamLut, AddInsertsAtTheCursorOrAppendsAndStopsAtEighty)
{
    GridRows rows = Grid({{"ASI1", "1", "11"}, {"ASI1", "2", "12"}, {"ASI1", "3", "13"}, {"ASI1", "4", "14"},
                          {"ASI1", "5", "15"}});
    ASSERT_TRUE(LutAddRow(rows, 2));
    EXPECT_EQ(rows[2], (QStringList{"2", "", "", ""}));
    EXPECT_EQ(rows[3], (QStringList{"3", "ASI1", "2", "12"}));
    EXPECT_EQ(Numbers(rows), (QStringList{"1", "2", "3", "4", "5", "6"}));
    // With the cursor on the last row the new row goes after it, so row 6 keeps its output 15 and
    // the blank becomes row 7.
    ASSERT_TRUE(LutAddRow(rows, 6));
    EXPECT_EQ(rows[6][3], QStringLiteral("15"));
    EXPECT_EQ(rows[7], (QStringList{"7", "", "", ""}));

    GridRows full = Grid(QList<QStringList>(LutMaxRows, QStringList{"ASI1", "1", "2"}));
    const GridRows before = full;
    EXPECT_FALSE(LutAddRow(full, 3));
    EXPECT_EQ(full, before);
    EXPECT_EQ(LutLimitMessage(), QStringLiteral("Exceed Max Item Limit 80"));
}

TEST(QamLut, DeleteEmptiesALoneRowAndRemovesAnyOther)
{
    GridRows lone = Grid({{"ASI2", "7", "8"}});
    LutDeleteRow(lone, 1);
    EXPECT_EQ(lone, Grid({{"", "", ""}}));

    GridRows rows = Grid({{"ASI1", "1", "11"}, {"ASI1", "2", "12"}, {"ASI1", "3", "13"}});
    LutDeleteRow(rows, 3);
    EXPECT_EQ(rows, Grid({{"ASI1", "1", "11"}, {"ASI1", "2", "12"}}));
    rows = Grid({{"ASI1", "1", "11"}, {"ASI1", "2", "12"}, {"ASI1", "3", "13"}});
    LutDeleteRow(rows, 1);
    EXPECT_EQ(rows, Grid({{"ASI1", "2", "12"}, {"ASI1", "3", "13"}}));
}

TEST(QamLut, StoreRefusesAndKeepsTheTable)
{
    struct Case {
        const char *name;
        QList<QStringList> rows;
        QString message;
    };
    const Case cases[] = {
        {"same port and input", {{"ASI1", "100", "200"}, {"ASI2", "100", "201"}, {"ASI1", "100", "202"}},
         "NO. 3 Row Input PID InputValue PID Table Conflict"},
        {"same output", {{"ASI1", "33", "33"}, {"ASI2", "34", "33"}},
         "NO. 2 Row Output PID Output Value PIDTableConflict"},
        {"input range", {{"ASI1", "1", "2"}, {"ASI1", "2", "3"}, {"ASI2", "8192", "4"}},
         "NO. 3 Row Input PID Exceed Value Range 0~8191"},
        {"negative", {{"ASI1", "1", "-2"}}, "NO. 1 Row Output PID Exceed Value Range 0~8191"},
        {"empty cell", {{"ASI1", "1", "2"}, {"", "2", "3"}}, "NO. 2 Row InputPort Can not Be Empty!"},
        {"not a number", {{"ASI1", "1x", "2"}}, "Param Format Error!"},
        // A lone row that names a PID needs every cell: no half entry is sent.
        {"half lone row", {{"ASI1", "5", ""}}, "NO. 1 Row Output PID Can not Be Empty!"},
        // Passed over, it would send the typed PIDs under a stale or zero port word.
        {"lone row without port", {{"", "5", "6"}}, "NO. 1 Row InputPort Can not Be Empty!"},
        // Cells name numbers and ports: a leading zero or the port's other
        // name gives no second entry for one input PID.
        {"leading zero input", {{"ASI1", "100", "200"}, {"ASI1", "0100", "201"}},
         "NO. 2 Row Input PID InputValue PID Table Conflict"},
        {"other name of the port", {{"ASI1", "100", "200"}, {"ASI", "100", "201"}},
         "NO. 2 Row Input PID InputValue PID Table Conflict"},
        {"leading zero output", {{"ASI1", "33", "0200"}, {"ASI2", "34", "200"}},
         "NO. 2 Row Output PID Output Value PIDTableConflict"},
    };
    // A refused store must leave this entry untouched, so a partly converted grid never reaches
    // the table.
    const std::optional<TQAMPidTable> previous = TQAMPidTable{{7, 8}};
    for (const Case &c : cases) {
        std::optional<TQAMPidTable> table = previous;
        const LutStore result = StoreLUTTable(Grid(c.rows), table);
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(table, previous) << c.name;
    }
    std::optional<TQAMPidTable> table;
    // In a grid of several rows, an empty input PID is reported by its cell position: column 2 is
    // Input PID, and row 2 counts from the header at 0.
    const LutStore empty = StoreLUTTable(Grid({{"ASI1", "1", "2"}, {"ASI1", "", "3"}}), table);
    EXPECT_EQ(empty.emptyCol, 2);
    EXPECT_EQ(empty.emptyRow, 2);
}

TEST(QamLut, StoreAcceptsWhatOnlyLooksLikeAConflict)
{
    std::optional<TQAMPidTable> table = TQAMPidTable{{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    // Output 8191 may be shared, unlike 33 in the refused cases. Input 100 appears twice but on
    // different ports, giving the words 100 and 8192 + 100 = 8292.
    const GridRows rows = Grid({{"ASI1", "100", "8191"}, {"ASI2", "100", "08191"}, {"ASI", "0101", "50"}});
    ASSERT_TRUE(StoreLUTTable(rows, table).ok());
    const TQAMPidTable expected{{100, 8191}, {quint16(8192 + 100), 8191}, {101, 50}};
    EXPECT_EQ(table, expected);  // cut to the grid's rows

    // An unknown port text keeps the entry's input word; a new entry has none.
    table = TQAMPidTable{{quint16(8192 + 9), 1}};
    // The first row keeps the word 8201, so its typed 5 is not used while its output becomes 6.
    // The second row has no earlier entry and gets the word 0.
    ASSERT_TRUE(StoreLUTTable(Grid({{"QPSK", "5", "6"}, {"QPSK", "7", "8"}}), table).ok());
    EXPECT_EQ(table, (TQAMPidTable{{quint16(8192 + 9), 6}, {0, 8}}));
}

TEST(QamLut, AnEmptyLoneRowDropsTheTable)
{
    std::optional<TQAMPidTable> table = TQAMPidTable{{1, 2}};
    // A port alone does not make an entry: with both PIDs empty the lone row means no table, and
    // the store still succeeds.
    ASSERT_TRUE(StoreLUTTable(Grid({{"ASI1", "", ""}}), table).ok());
    EXPECT_FALSE(table);
    // A cell holding just a space counts as empty too.
    ASSERT_TRUE(StoreLUTTable(Grid({{"", " ", ""}}), table).ok());
    EXPECT_FALSE(table);
}
