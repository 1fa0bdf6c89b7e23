// The candidates Y a page refuses on purpose, and the X typed back it
// refuses on purpose, each with the rule it keeps and the refusal's text: a
// refusal for no rule listed here is a fault (a valid edit refused).
#pragma once

#include "tests/psieditor/support/editroundtrip.h"

namespace editroundtrip {

// A language code is three characters, counted after the blanks at its
// ends are dropped (an edited text is written without them).
inline bool NotThreeCharacters(const Step &s)
{
    const QString refusal = s.refusal.trimmed();
    return WithoutEdgeBlanks(s.y.toLatin1()).size() != 3 &&
           (refusal.endsWith(QLatin1String("Must Be 3")) || refusal.endsWith(QLatin1String("Must Be 3!")));
}

// The columns of the entry grids whose values must differ row from row:
// page, grid, column, the entry size and the field's bytes in an entry.
struct UniqueColumn {
    const char *page, *grid;
    int column, entryBytes, at, size;
};
inline const UniqueColumn kUniqueColumns[] = {
    {"nit lcn", "LogicalChannel", 1, 4, 0, 2},      {"nit service list", "ServiceList", 1, 3, 0, 2},
    {"sdt nvod", "NVODList", 1, 6, 0, 2},            {"sdt nvod", "NVODList", 3, 6, 4, 2},
    {"sdt caid", "ImpStringgrid1", 1, 2, 0, 2},           {"pmt iso639", "MultiLingList", 1, 4, 0, 3},
};

// Y, as the field's bytes, is what another stored entry holds there; the
// grid validation refuses it without a box.
inline bool RepeatedInUniqueColumn(const Step &s)
{
    if (!s.refusal.trimmed().endsWith(QLatin1String("Can not Repeat!")))
        return false;
    for (const UniqueColumn &u : kUniqueColumns) {
        const int row = GridRow(s.control, u.grid);
        if (s.page != QLatin1String(u.page) || !row || GridColumn(s.control) != u.column)
            continue;
        QByteArray value = s.y.toLatin1();
        if (u.size == 2) {
            const std::optional<int> id = HexOf(s.y);
            if (!id || *id > 0xFFFF)
                return false;
            value = QByteArray(1, char(*id >> 8)) + char(*id);
        }
        const QByteArray data = s.stored.mid(2);
        for (int k = 0; (k + 1) * u.entryBytes <= data.size(); ++k)
            if (k != row - 1 && data.mid(k * u.entryBytes + u.at, u.size) == value)
                return true;
    }
    return false;
}

// A zero-ended text (network name 0x40, stuffing 0x42) written over its
// stored descriptor keeps the stored bytes after the old text's zero byte:
// the new text, its zero byte and those bytes pass 255 data bytes.
inline bool ZeroEndedTextPastTheLimit(const Step &s)
{
    if (s.stored.size() < 2 || (uint8_t(s.stored[0]) != 0x40 && uint8_t(s.stored[0]) != 0x42) ||
        s.refusal.trimmed() != QLatin1String("Data Exceed LengthLimit : 255!"))
        return false;
    const QByteArray data = s.stored.mid(2, uint8_t(s.stored[1]));
    const qsizetype zero = data.indexOf('\0');
    const qsizetype kept = zero < 0 ? 0 : data.size() - zero - 1;
    const QByteArray typed = s.y.toLatin1();
    const QByteArray text = uint8_t(s.stored[0]) == 0x40 ? WithoutEdgeBlanks(typed) : MemoLinesRewritten(typed);
    return text.size() + 1 + kept > 255;
}

// The terrestrial centre frequency as a count of 10 Hz (the integer digits
// and five fraction digits); nothing for a text that is no such number.
inline std::optional<qulonglong> TensOfHzOf(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() > 2 || (parts.size() == 2 && parts[1].size() > 5))
        return std::nullopt;
    const QString digits = parts[0] + (parts.size() == 2 ? parts[1] : QString()).leftJustified(5, QLatin1Char('0'));
    bool ok = !digits.isEmpty();
    for (const QChar c : digits)
        ok = ok && c.isDigit();
    const qulonglong v = ok ? digits.toULongLong(&ok) : 0;
    return ok ? std::optional<qulonglong>(v) : std::nullopt;
}

// A table that has no room for a descriptor its page wrote (a document,
// the SDT-other set, a device table at the dialog's OK): the refusals of
// the tables' section lengths and section counts. A value at a bound or a
// list at its row limit may meet them there.
inline bool TableHasNoRoom(const QString &refusal)
{
    static const QStringList texts = {
        QStringLiteral("Exceed Length Limit 363\r\nCan not Add Data!"),           // a document's PMT
        QStringLiteral("Section Exceed MaxItem Limit 1\r\nCan not Add Data!"),    // a document's CAT
        QStringLiteral("Section Exceed MaxItem Limit 2\r\nCan not Add Data!"),    // an SDT, the SDT-other set
        QStringLiteral("Section Exceed MaxItem Limit 3\r\nCan not Add Data!"),    // a NIT
        QStringLiteral("Exceed Length Limit 1024\r\nCan not Add Data!"),          // the CAT page
        QStringLiteral("Exceed LengthLimit 1024\r\nCan not Add Data!"),
        QStringLiteral("Exceed Length Limit 1024"),                                 // a device NIT
        QStringLiteral("Exceed LengthLimit 363"),                                   // a device PMT at OK
        QStringLiteral("Exceed LengthLimit 1024"),                                  // a device CAT at OK
        QStringLiteral("Exceed Max ItemLimit 2"),                                   // a device SDT at OK
    };
    return texts.contains(refusal);
}

inline const std::vector<Rewrite> &RefusedEdits()
{
    static const std::vector<Rewrite> rules = {
        {"pmt generic", "Edit32",
         "an added descriptor's tag is 0x11 to 0xFE (\"Descriptor Tag Exceed Value Range 0x11~0x3F,0x40~0xFE\"); "
         "a modified one takes any tag",
         [](const Step &s) {
             const std::optional<int> tag = HexOf(s.y);
             return tag && (*tag < 0x11 || *tag > 0xFE) &&
                    s.refusal.trimmed() == QLatin1String("Descriptor Tag Exceed Value Range 0x11~0x3F,0x40~0xFE");
         }},
        {"*", "*",
         "a network name or stuffing text that, with its zero byte and the stored bytes kept after the old "
         "text's zero byte, passes 255 data bytes (\"Data Exceed LengthLimit : 255!\")",
         ZeroEndedTextPastTheLimit},
        {"*", "*", "a language code of other than three characters (\"Must Be 3\", \"Must Be 3!\")", NotThreeCharacters},
        {"*", "*",
         "a cell typed into an empty row leaves the row's other required cells empty: the grid validation marks "
         "one and OK ends without a box",
         [](const Step &s) {
             const QString r = s.refusal.trimmed();
             return s.x.isEmpty() && s.control.contains(QLatin1Char('[')) &&
                    (r.endsWith(QLatin1String("Cannot Be Empty!")) || r.endsWith(QLatin1String("Cannot BeEmpty")) ||
                     r == QLatin1String("Invalid Type!") || r == QLatin1String("Error Data Format!"));
         }},
        {"*", "*",
         "the linkage type list's last item \"Unknown Type\" stands for a stored type without an item: picked, OK "
         "refuses it (\"InvalidType\")",
         [](const Step &s) {
             return (s.control == QLatin1String("ComboBox10") || s.control.endsWith(QLatin1String("LinkageType"))) &&
                    s.y == QLatin1String("10") && s.refusal == QLatin1String("InvalidType");
         }},
        {"*", "*",
         "the user-defined linkage or hand-over type item asks for the user's value, which a fresh choice leaves "
         "empty "
         "(\"InputUserValue\")",
         [](const Step &s) {
             const bool type = (s.control == QLatin1String("ComboBox10") ||
                                s.control.endsWith(QLatin1String("LinkageType"))) && s.y == QLatin1String("9");
             const bool handOver = (s.control == QLatin1String("ComboBox11") ||
                                    s.control.endsWith(QLatin1String("LinkHandoverType"))) &&
                                   s.y == QLatin1String("4");
             return (type || handOver) && s.refusal == QLatin1String("InputUserValue");
         }},
        {"nit terrestrial", "MaskEdit1",
         "a centre frequency above 42949.67295 MHz: its count of 10 Hz does not fit the descriptor's 32 bits "
         "(\"Frequency Param Format Error!\")",
         [](const Step &s) {
             const std::optional<qulonglong> count = TensOfHzOf(s.y);
             return count && *count > 0xFFFFFFFFull && s.refusal.trimmed() == QLatin1String("Frequency Param Format Error!");
         }},
        {"pmt video", "Edit33",
         "a frame rate code outside 9-15: 16 does not fit the four bits, whatever the message says "
         "(\"Exceed Value Range 9~16!\"); a text that is no number (\"Error Data Format!\")",
         [](const Step &s) {
             bool number = false;
             const int y = s.y.toInt(&number);
             if (!number)
                 return s.refusal.trimmed().endsWith(QLatin1String("Error Data Format!"));
             return (y < 9 || y > 15) &&
                    s.refusal.trimmed().endsWith(QLatin1String("Exceed Value Range 9~16!"));
         }},
        {"*", "*", "a generic descriptor's tag outside 0x11-0x3F and 0x80-0xFE",
         [](const Step &s) {
             const std::optional<int> tag = HexOf(s.y);
             return tag && !((*tag >= 0x11 && *tag <= 0x3F) || (*tag >= 0x80 && *tag <= 0xFE)) &&
                    s.refusal.trimmed().endsWith(QLatin1String("0x11~0x3F,0x80~0xFE"));
         }},
        {"*", "*", "a section's version number above 31 (\"Version Number Exceed ValueRange:0~31!\")",
         [](const Step &s) {
             return s.y.toInt() > 31 && s.refusal.contains(QLatin1String("Version Number Exceed ValueRange")) &&
                    s.refusal.trimmed().endsWith(QLatin1String("0~31!"));
         }},
        {"*", "*", "a value the list already holds in a column whose values must differ (the grid validation marks it)",
         RepeatedInUniqueColumn},
        {"nit announcement", "*",
         "a reference type of 1-3 asks for the entry's four IDs, which a fresh choice leaves empty "
         "(\"... Cannot Be Empty!\")",
         [](const Step &s) {
             const qint32 named = psieditor::PSIFieldValueCode(QStringLiteral("ReferenceType"), s.y);
             const int type = named >= 0 ? named : s.y.toInt();
             return GridRow(s.control, "CAIDList") && GridColumn(s.control) == 2 && type >= 1 && type <= 3 &&
                    s.refusal.trimmed().endsWith(QLatin1String("Cannot Be Empty!"));
         }},
        {"nit announcement", "*",
         "an announcement type above 15 or a reference type above 7 (\"Exceed ValueRange 0~15\", \"Exceed Value "
         "Range 0~7\")",
         [](const Step &s) {
             const int col = GridColumn(s.control);
             const QString r = s.refusal.trimmed();
             return GridRow(s.control, "CAIDList") &&
                    ((col == 1 && s.y.toInt() > 15 && r.endsWith(QLatin1String("Exceed ValueRange 0~15"))) ||
                     (col == 2 && s.y.toInt() > 7 && r.endsWith(QLatin1String("Exceed Value Range 0~7"))));
         }},
        {"pmt vbi", "*", "a VBI data cell of an odd number of hex digits (\"... Data Length Cannot Be Odd\")",
         [](const Step &s) {
             return GridRow(s.control, "VBIDataList") && GridColumn(s.control) == 4 && s.y.size() % 2 == 1 &&
                    s.refusal.trimmed().endsWith(QLatin1String("Cannot Be Odd"));
         }},
        {"pmt vbi", "*",
         "a line service typed into the row of another service, whose parity cell is empty: its parity is no type "
         "(\"Invalid Type!\")",
         [](const Step &s) {
             const int row = GridRow(s.control, "VBIDataList");
             const std::optional<VBIRowPlace> at = VBIRowOf(s.stored, row);
             const std::optional<int> y = VBIServiceOf(s.y);
             return GridColumn(s.control) == 1 && at && at->lineAt < 0 && y && VBILineService(uint8_t(*y)) &&
                    s.refusal == QLatin1String("Invalid Type!");
         }},
        {"pmt vbi", "*", "a service ID, not of a line service, that another entry holds (\"Can not Repeat!\")",
         [](const Step &s) {
             const std::optional<int> y = VBIServiceOf(s.y);
             if (!GridRow(s.control, "VBIDataList") || GridColumn(s.control) != 1 || !y || VBILineService(uint8_t(*y)) ||
                 !s.refusal.trimmed().endsWith(QLatin1String("Can not Repeat!")))
                 return false;
             for (const VBIRow &r : VBIRows(s.stored))
                 if (r.id == *y)
                     return true;
             return false;
         }},
        {"pmt vbi", "*", "a VBI line offset above 31 (\"Exceed ValueRange 0~31!\")",
         [](const Step &s) {
             return GridRow(s.control, "VBIDataList") && GridColumn(s.control) == 3 && s.y.toInt() > 31 &&
                    s.refusal.trimmed().endsWith(QLatin1String("0~31!"));
         }},
        {"pmt iso639", "ComboBox21",
         "the user-defined audio type item asks for its value, which a fresh choice leaves empty (\"Please Input "
         "User Value 64~255!\")",
         [](const Step &s) {
             return s.y == QLatin1String("4") && s.refusal.trimmed().endsWith(QLatin1String("User Value 64~255!"));
         }},
        {"pmt iso639", "Edit35", "a user audio type outside 64-255 (\"Exceed Value Range 64~255!\")",
         [](const Step &s) {
             return (s.y.toInt() < 64 || s.y.toInt() > 255) && s.refusal.trimmed().endsWith(QLatin1String("64~255!"));
         }},
        {"mosaic cell dialog", "*",
         "the \"unknown\" presentation or linkage item asks for its value, which a fresh choice leaves empty",
         [](const Step &s) {
             return (s.control == QLatin1String("ComboBox1") && s.y == QLatin1String("4")) ||
                    (s.control == QLatin1String("ComboBox2") && s.y == QLatin1String("5"));
         }},
        {"pmt teletext", "*", "a teletext magazine above 7 (\"Exceed Value Range 0~7\")",
         [](const Step &s) {
             return GridRow(s.control, "TeleTextList") && GridColumn(s.control) == 3 && s.y.toInt() > 7 &&
                    s.refusal.trimmed().endsWith(QLatin1String("Exceed Value Range 0~7"));
         }},
        {"nit announcement", "*",
         "an announcement's original_network_id, transport_stream_id or service_id above 65535 (\"Exceed Value Range! "
         "0~65535\")",
         [](const Step &s) {
             return GridRow(s.control, "CAIDList") && GridColumn(s.control) >= 3 && GridColumn(s.control) <= 5 &&
                    s.y.toInt() > 65535 && s.refusal.trimmed().endsWith(QLatin1String("Exceed Value Range! 0~65535"));
         }},
        {"nit announcement", "*", "an announcement's component tag above 255 (\"Exceed Value Range : 0~255!\")",
         [](const Step &s) {
             return GridRow(s.control, "CAIDList") && GridColumn(s.control) == 6 && s.y.toInt() > 255 &&
                    s.refusal.trimmed().endsWith(QLatin1String("ComponentTag Exceed Value Range : 0~255!"));
         }},
    };
    return rules;
}

// The data bytes a row added on a list page takes, from its typed cells;
// nothing for a page whose rows this does not know.
inline std::optional<int> AddedRowBytes(const QString &page, const QStringList &cells)
{
    if (const int per = EntryBytesOf(page))
        return per;
    // The language code, then each name (the network's; the provider's and
    // the service's) with its length byte.
    if (page != QLatin1String("nit multilingual") && page != QLatin1String("sdt multilingual"))
        return std::nullopt;
    int bytes = 3;
    for (qsizetype c = 1; c < cells.size(); ++c)
        bytes += 1 + int(WithoutEdgeBlanks(cells[c].toLatin1()).size());
    return bytes;
}

// A row added on a list page, its cells typed as another row shows (y, the
// cells joined by kCellSeparator), refused at OK: the rules the refusal may
// keep.
inline const std::vector<Rewrite> &RefusedAdds()
{
    static const std::vector<Rewrite> rules = {
        {"*", "*", "the table has no room for the descriptor with the new row", [](const Step &s) {
             return TableHasNoRoom(s.refusal.trimmed());
         }},
        {"*", "*",
         "the descriptor's data with the new row pass 255 bytes (\"Data Exceed LengthLimit : 255!\", \"Data Exceed "
         "Length Limit:255!\", \"Descriptor Exceed Length Limit 255!\")",
         [](const Step &s) {
             static const QStringList texts = {QStringLiteral("Data Exceed LengthLimit : 255!"),
                                               QStringLiteral("Data Exceed Length Limit:255!"),
                                               QStringLiteral("Descriptor Exceed Length Limit 255!")};
             const std::optional<int> row = AddedRowBytes(s.page, s.y.split(kCellSeparator));
             return texts.contains(s.refusal.trimmed()) && row && s.stored.size() >= 2 &&
                    uint8_t(s.stored[1]) + *row > 255;
         }},
        {"*", "*", "a cell of the new row, typed as it is, meets a rule RefusedEdits() states for a typed cell",
         [](const Step &s) {
             const QStringList cells = s.y.split(kCellSeparator);
             const QString grid = s.control.section(QLatin1Char('['), 0, 0);
             const QString row = s.control.section(QLatin1Char(','), 1, 1);
             for (int c = 1; c <= int(cells.size()); ++c) {
                 Step cell = s;
                 cell.control = QStringLiteral("%1[%2,%3").arg(grid).arg(c).arg(row);
                 cell.x = cell.y = cells[c - 1];
                 if (ExplainedBy(RefusedEdits(), cell))
                     return true;
             }
             return false;
         }},
    };
    return rules;
}

inline bool AddedRowRefusalStated(const Step &s) { return ExplainedBy(RefusedAdds(), s) != nullptr; }

// The item X stands for a value typed in an edit of its own, and the page
// opened on what the edit wrote (Y's value) shows that edit empty: chosen
// back, the item asks for the value. Judged from the bytes the edit wrote:
// there the field holds a value of a list item, not of the user's item.
inline bool UserValueAskedAgain(const Step &s)
{
    const auto at = [&s](int i) { return i < s.edited.size() ? int(uint8_t(s.edited[i])) : -1; };
    const QString r = s.refusal.trimmed();
    const bool asks = r == QLatin1String("InputUserValue");
    if (s.page == QLatin1String("sdt linkage") && s.control == QLatin1String("ComboBox10"))
        return asks && s.x == QLatin1String("9") && at(8) >= 0 && (at(8) < 0x80 || at(8) > 0xFE);
    if (s.page == QLatin1String("sdt linkage") && s.control == QLatin1String("ComboBox11"))
        return asks && s.x == QLatin1String("4") && at(8) == 8 && at(9) >= 0 && at(9) <= 63;
    if (s.page == QLatin1String("pmt iso639") && s.control == QLatin1String("ComboBox21")) {
        // The audio type: the first entry's, or the lone byte of a list without a language.
        const int type = s.edited.size() >= 6 ? at(5) : at(2);
        return s.x == QLatin1String("4") && type >= 0 && type <= 3 && r.endsWith(QLatin1String("User Value 64~255!"));
    }
    if (s.page == QLatin1String("mosaic cell dialog") && s.control == QLatin1String("ComboBox1"))
        return asks && s.x == QLatin1String("4") && at(3) >= 0 && at(3) <= 3;
    if (s.page == QLatin1String("mosaic cell dialog") && s.control == QLatin1String("ComboBox2"))
        return asks && s.x == QLatin1String("5") && at(5) >= 0 && at(5) <= 4;
    return false;
}

// Why X, typed back, may be refused on purpose: X asks again for what Y's
// layout dropped, or for the value an item stands for.
inline const std::vector<Rewrite> &RefusedBacks()
{
    static const std::vector<Rewrite> refusals = {
        {"*", "*", "a NIT list item that stood for a stored value, chosen again, asks for a value of its own",
         [](const Step &s) {
             return NitItemStandsForStoredValue(s) ||
                    (s.control.endsWith(QLatin1String("LinkageType")) && s.x == QLatin1String("9"));
         }},
        {"*", "*", "a NIT list choice that changes the layout or another field asks again for what it dropped",
         NitChoiceChangesLayout},
        {"*", "*",
         "a memo's text typed again is written with CR LF line ends: a stored text with lone line ends may then "
         "pass the 255 data bytes",
         [](const Step &s) {
             if (s.control == QLatin1String("stuff"))
                 return NitTextRewritten(s.stored, true).size() - 2 > 255;
             if (s.page == QLatin1String("sdt data broadcast") && s.control == QLatin1String("Memo4"))
                 return DataBroadcastTextRewritten(s.stored).size() - 2 > 255;
             return false;
         }},
        {"*", "*", "a stored text of blanks only (' '), typed again, is empty where the field is required",
         [](const Step &s) {
             return std::all_of(s.x.begin(), s.x.end(), [](QChar c) { return c == QLatin1Char(' '); });
         }},
        {"pmt vbi", "*",
         "a line service typed back into the row the field names, which the edit's regrouping gave a row of another "
         "service (empty parity): its parity is no type",
         [](const Step &s) {
             const int row = GridRow(s.control, "VBIDataList");
             const std::optional<VBIRowPlace> at = VBIRowOf(s.edited, row);
             const qint32 x = psieditor::PSIFieldValueCode(QStringLiteral("DataServiceID"), s.x);
             return GridColumn(s.control) == 1 && at && at->lineAt < 0 && x >= 0 && VBILineService(uint8_t(x)) &&
                    s.refusal == QLatin1String("Invalid Type!") &&
                    (!VBIRegroups(s) || VBIRowRegrouped(s.stored, row, s.y) == s.edited);
         }},
        {"nit announcement", "*",
         "a reference type without IDs chosen for an entry with them drops its IDs: typed back, the type asks for them",
         [](const Step &s) {
             const int row = GridRow(s.control, "CAIDList");
             const int stored = AnnouncementEntryAt(s.stored, row), edited = AnnouncementEntryAt(s.edited, row);
             const auto ids = [](const QByteArray &w, int at) {
                 return at >= 0 && (uint8_t(w[at]) & 7) >= 1 && (uint8_t(w[at]) & 7) <= 3;
             };
             return GridColumn(s.control) == 2 && ids(s.stored, stored) && edited >= 0 && !ids(s.edited, edited) &&
                    s.refusal.endsWith(QLatin1String("Cannot Be Empty!"));
         }},
        {"*", "*",
         "a user-defined linkage type outside 0x80-0xFE is no user-defined type: the list shows it as unknown, and OK "
         "on the unknown item is refused (\"InvalidType\")",
         [](const Step &s) {
             bool ok = false;
             const int y = s.y.toInt(&ok, 16);
             const bool sdt = s.page == QLatin1String("sdt linkage") && s.control == QLatin1String("Edit6");
             return (s.control.endsWith(QLatin1String("UserDefine1")) || (sdt && s.refusal == QLatin1String("InvalidType"))) &&
                    ok && (y < 0x80 || y > 0xFE);
         }},
        {"*", "*",
         "an item whose value is typed in an edit of its own (the user-defined link type, the unknown roaming type, "
         "the reserved audio type, the mosaic's unknown presentation and linkage) shows that edit empty on a page "
         "opened on a value of another item; chosen back, it asks for the value (\"InputUserValue\", \"Please "
         "Input User Value 64~255!\")",
         UserValueAskedAgain},
        {"sdt data broadcast", "Edit25",
         "a stored language code with blanks at its ends, typed again, is trimmed to other than three characters "
         "(\"Must Be 3!\")",
         [](const Step &s) {
             return WithoutEdgeBlanks(s.x.toLatin1()).size() != 3 && s.refusal.trimmed().endsWith(QLatin1String("Must Be 3!"));
         }},
    };
    return refusals;
}

} // namespace editroundtrip
