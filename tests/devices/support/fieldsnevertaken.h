// The fields of a window type that no state of any device lets the edit
// round trip take, each group with its reason: a row names the fields whose
// key (editroundtrip::FieldKeys: class, control name, page path) its pattern
// matches. Every other field of the type must be taken by some variant, and
// a row that names a field some variant took is stale.
#pragma once

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace fieldsnevertaken {

// Holds a table of exemptions for a test and looks them up by window type and field key. RowNaming
// walks Table() in order, skips rows of another type and searches the key with the row's
// expression, which PatternOf compiled on first use. The rows and the compiled expressions live in
// two parallel vectors joined by position, so a row is identified by its address inside the table.
// Both are built once and then only read.
struct NeverTaken {
    // Compared whole and case-sensitively with the window type, so a "Mux" row does not reach
    // "NewMux" or "MuxScr".
    const char *type;
    // Without ^ and $ it matches anywhere in the key, which is how one row covers a whole page.
    const char *pattern;  // a regular expression, searched in the field's key
    const char *reason;
};

namespace why {
// Its rows match the tab title alone, exactly as spelled in them, so every control class on that
// page is covered.
inline constexpr const char *ProgramPage =
    "the program page: its tab shows only while a node of the program tree is opened on it, and it ends with OK or "
    "Cancel, not an Apply";
// For "MuxScr" this applies only under "Mux and SCR Parameters"; the same "AC Setting" page under
// "Mux Parameters" falls to ScramblerPagesHidden.
inline constexpr const char *PickedProgram =
    "the AC index and ECM PID of the program picked in the program tree: blank, or disabled for a channel out of "
    "use, until a tree node is picked";
inline constexpr const char *HostShown =
    "the device's own host address, mask, gateway and MAC: shown, never written from this page";
inline constexpr const char *ResolutionShown = "the video resolution: shown, always disabled";
// Two lists a channel page, the keys ending #2 and #5.
inline constexpr const char *EncoderInputsHidden =
    "the video and audio input lists: never shown on this type's encoder pages";
// Only the list ending #2 is exempt here; one ending #5 still has to be taken.
inline constexpr const char *EncoderVideoInputHidden =
    "the video input list: never shown on this type's encoder pages";
// The rows cover #2 to #5, so the page's first edit, whose key has no number, is still required.
inline constexpr const char *EncoderPidsHidden =
    "the PMT, PCR, video and audio PID edits: always hidden on this type's encoder pages (they hold the stored "
    "PIDs)";
// The pattern names no control class, so it takes in whatever sits on that page, but its closing $
// leaves out keys with a number after the page path.
inline constexpr const char *ChassisSecondASI =
    "the second ASI output: read and sent back, not offered (its tab is hidden)";
inline constexpr const char *ChassisFecIgmp =
    "FEC and IGMP of the chassis IP outputs: sent back as read, not offered (hidden; FEC also disabled, as no "
    "protocol on offer has it)";
inline constexpr const char *ScramblerPagesHidden =
    "the scrambler board's pages in a window without that board: hidden; with the board the outer tab reads "
    "\"Mux and SCR Parameters\" and they are taken there";
}  // namespace why

// Building the table inside the function makes it ready whenever another initializer asks for it.
// Callers must keep the reference and not copy rows, because PatternOf works from a row's address.
inline const std::vector<NeverTaken> &Table()
{
    // Ranges in the patterns are exact counts. ( #([2-9]|1[0-2]))? before $ accepts a key with no
    // number or with #2 to #12, twelve fields in all, while #13 stays required. Spaces are literal
    // too, including the double one in "QComboBox  part". Where two rows of a type match one key,
    // the earlier one is reported.
    static const std::vector<NeverTaken> table = {
        {"Scr", R"(^(QComboBox ComboBox[36]|QLineEdit Edit[56]) on "Parameters Setting"/"AC Setting"$)", why::PickedProgram},
        {"Scr", R"(^QComboBox ComboBox7 on "Parameters Setting"/"Basic Parameters"$)", "the output mode: shown, always disabled"},
        {"IPScr", R"(^(QComboBox ComboBox[36]|QLineEdit Edit[56]) on "Parameters Setting"/"AC Setting"$)", why::PickedProgram},
        {"IPScr", R"(^QComboBox ComboBox7 on "Parameters Setting"/"Basic Parameters"$)", "the output mode: shown, always disabled"},

        {"Qam", R"(^QComboBox ComboBox(9|2) on "Configuration"$)",
         "the ASI inputs: one item, \"Installed\" or \"Uninstalled\", what the device has fitted"},
        {"Qam", R"(^QComboBox ComboBox6 on "Configuration"$)", "the DS3 output: shown, always disabled"},

        {"Mux", R"("Program Infomation")", why::ProgramPage},
        {"NewMux", R"("Program Infomation")", why::ProgramPage},

        {"MuxScr", R"("Program Infomation")", why::ProgramPage},
        {"MuxScr", R"(^QComboBox  part on "Encode Parameters"/"Channel \d" #[25]$)", why::EncoderInputsHidden},
        {"MuxScr", R"(^QLineEdit  part on "Encode Parameters"/"Channel \d" #[2-5]$)", why::EncoderPidsHidden},
        {"MuxScr", R"(^(QComboBox|QLineEdit)  part on "Mux and SCR Parameters"/"Parameters Setting"/"AC Setting"( #2)?$)",
         why::PickedProgram},
        {"MuxScr", R"(on "Mux Parameters"/"Parameters Setting"/("Basic Parameters"/"Channel \d"|"AC Setting"))",
         why::ScramblerPagesHidden},
        // The page hidden of the two "Basic Parameters" pages lists its
        // controls first: four table enables, six lists, one or two edits.
        {"MuxScr",
         R"(^(QCheckBox  part on "Mux Parameters"/"Parameters Setting"/"Basic Parameters"( #[2-4])?)"
         R"(|QComboBox  part on "Mux Parameters"/"Parameters Setting"/"Basic Parameters"( #[2-6])?)"
         R"(|QLineEdit  part on "Mux Parameters"/"Parameters Setting"/"Basic Parameters"( #2)?)$)",
         why::ScramblerPagesHidden},
        {"MuxScr",
         R"(^(QCheckBox  part on "Mux and SCR Parameters"/"Parameters Setting"/"Basic Parameters"( #[2-4])?)"
         R"(|QComboBox  part on "Mux and SCR Parameters"/"Parameters Setting"/"Basic Parameters"( #[2-6])?)"
         R"(|QLineEdit  part on "Mux and SCR Parameters"/"Parameters Setting"/"Basic Parameters")$)",
         "the multiplexer's own \"Basic Parameters\" page: hidden while the scrambler board is fitted, whose page "
         "shows the same fields; taken under \"Mux Parameters\""},

        {"IPEncMux", R"("Program Infomation")", why::ProgramPage},
        {"IPEncMux", R"(^QComboBox  part on "Encode Parameters"/"Channel \d" #2$)", why::EncoderVideoInputHidden},
        {"IPEncMux", R"(^QLineEdit  part on "Encode Parameters"/"Channel \d" #[2-5]$)", why::EncoderPidsHidden},
        {"IPEncMux", R"(^(TIPFieldEdit  part on .*"Host IP Parameters"( #([2-9]|1[0-2]))?|QLineEdit  part on .*"Host IP Parameters")$)",
         why::HostShown},

        {"IPEnc", R"("Program Infomation")", why::ProgramPage},
        {"IPEnc", R"(^QComboBox  part on "Encode Parameters"/"Channel \d" #[25]$)", why::EncoderInputsHidden},
        {"IPEnc", R"(^(TIPFieldEdit  part on .*"Host IP Parameters"( #([2-9]|1[0-2]))?|QLineEdit  part on .*"Host IP Parameters")$)",
         why::HostShown},
        {"IPEnc", R"(^QComboBox  part on "Output Parameters"/"Parameters Setting"$)",
         "the output packet length: shown, always disabled"},

        {"Enc", R"(^(QLineEdit MaskEdit2|TIPFieldEdit IPEdit[5-7] part) on "IP Parameters")", why::HostShown},
        {"HDEnc", R"(^(QLineEdit MaskEdit2|TIPFieldEdit IPEdit[5-7] part) on "IP Parameters")", why::HostShown},
        {"HDEnc", R"(^QComboBox ComboBox9 on "Encoder Parameters"$)", why::ResolutionShown},

        {"HDEnc4", R"(^(QLineEdit MaskEdit2|TIPFieldEdit IPEdit[5-7] part) on "Output Parameters"/"Mux Parameters")",
         why::HostShown},
        {"HDEnc4", R"(^QComboBox ComboBox(29|21|13|9) on "Encoder Parameters"/"Channel \d"$)", why::ResolutionShown},
        {"HDEnc4", R"(^QComboBox ComboBox(36|39|40|41) on "Encoder Parameters"/"Channel \d"$)",
         "the channel enable list: never shown"},
        {"HDEnc4", R"(^QComboBox ComboBox(65|59|66) on "Encoder Parameters"/"Channel [2-4]"$)",
         "the audio gain of channels 2 to 4: shown, disabled (only channel 1 has a gain)"},

        {"MultiEnc", R"(on "Main Slot"/"Basic Parameters"/"ASI OutPut2 Parameters"$)", why::ChassisSecondASI},
        {"MultiEnc", R"(^QComboBox IP(FECNA|FECOffset|IGMP)\d+ on "Main Slot"/"IP Output Parameters"/)", why::ChassisFecIgmp},
        {"MultiEnc", R"(^(QLineEdit MaskEdit2|TIPFieldEdit Host(IP|NetMask|Gateway) part) on "Main Slot"/"Basic Parameters"( #\d+)?$)",
         why::HostShown},
        {"Vek", R"(on "Main Slot"/"Basic Parameters"/"ASI OutPut2 Parameters"$)", why::ChassisSecondASI},
        {"Vek", R"(^QComboBox IP(FECNA|FECOffset|IGMP)\d+ on "Main Slot"/"IP Output Parameters"/)", why::ChassisFecIgmp},
        {"Vek", R"(^(QLineEdit MaskEdit2|TIPFieldEdit Host(IP|NetMask|Gateway) part) on "Main Slot"/"Basic Parameters"( #\d+)?$)",
         why::HostShown},
        {"Vek", R"(^QComboBox Slot\d[AB]VideoResolution on "Slot \d"$)", why::ResolutionShown},
    };
    return table;
}

// `row` must be an element of Table() itself; a copy would give a meaningless index.
inline const QRegularExpression &PatternOf(const NeverTaken &row)
{
    // Compiled once, since RowNaming may try many rows for each key.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> out;
        // One entry for each row in table order, with none skipped, or the positions would no
        // longer agree. An expression that does not compile still takes its place and simply
        // matches nothing.
        for (const NeverTaken &r : Table())
            out.emplace_back(QString::fromUtf8(r.pattern));
        return out;
    }();
    // The distance from the table's first row is the index: the third row gives 2 and so
    // patterns[2].
    return patterns[std::size_t(&row - Table().data())];
}

// The row of `type` that names the field `key`, or nullptr.
inline const NeverTaken *RowNaming(const QString &type, const QString &key)
{
    // For "HDEnc4", a key starting QComboBox ComboBox21 on a channel page stops at the resolution
    // row, and ComboBox36 passes it and stops at the channel enable row. The type is compared
    // first, so other types' expressions are not run. The returned pointer refers into the static
    // table and is not the caller's to free.
    for (const NeverTaken &row : Table())
        if (type == QLatin1String(row.type) && PatternOf(row).match(key).hasMatch())
            return &row;
    // No exemption: some variant has to take this field.
    return nullptr;
}

}  // namespace fieldsnevertaken
