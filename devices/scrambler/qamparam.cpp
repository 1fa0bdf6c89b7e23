/*
 * Translates the QAM modulator's parameter block into a record, the record into what the window
 * shows, and the window's controls back into a record. DecodeQamParam() and QamViewOf() serve the
 * way in; ValidateQAMParams(), StoreQAMParams() and EncodeQamParam() the way out, in that order,
 * since the store does not repeat the range checks. CheckQamEdit() and StoredEditText() serve a
 * single edit. Codes outside the known lists show as no selection, and levels and the RF frequency
 * are stored in tenths.
 */
#include "devices/scrambler/qamparam.h"

#include "devices/common/framemodel.h"
#include "devices/scrambler/qamtexts.h"
#include "psi/recordviews.h"

#include <QLocale>
#include <cmath>

namespace qam {

namespace T = QamTexts;

namespace {

// Byte positions in the block. The IF and RF frequencies and levels take 4 bytes, the other fields
// 2. Bytes 0 and 1 have no field here.
enum Offset : std::size_t {
    InputASI1At = 2, InputASI2At = 4, DS3InputAt = 6, Output1At = 8, Output2At = 10, DS3OutputAt = 12,
    IFModeAt = 14, IFFrequencyAt = 16, IFLevelAt = 20, RFFrequencyAt = 24, RFLevelAt = 28,
    SymbolRateAt = 32, QAMOrderAt = 34, ModTypeAt = 36, RollOffAt = 38, InterleaverAt = 40,
};

using Reader = psi::LeView<const uint8_t>;
using Writer = psi::LeView<uint8_t>;

// Pairs a stored code with a pointer to its text constant, so the tables keep no copies of the
// texts.
struct Choice {
    quint16 code;
    const QString *text;
};

// Names shown for codes, by table.
const QList<Choice> &NameTable(int table)
{
    static const QList<Choice> oldModTypes{{0, &T::Singltone}, {1, &T::ASI1}, {2, &T::ASI2}, {3, &T::DS3}};
    // Also used for reading texts back, through CodeTable(1), so the output sources translate the
    // same way in both directions.
    static const QList<Choice> sources{{1, &T::ASI1}, {2, &T::ASI2}, {3, &T::DS3}, {4, &T::QAM}};
    static const QList<Choice> modTypes{{0, &T::Singltone}, {1, &T::AnnexAC}, {2, &T::AnnexB}};
    static const QList<Choice> none;
    switch (table) {
    case 0: return oldModTypes;
    case 1: return sources;
    case 2: return modTypes;
    }
    return none;
}

// Codes read back from texts, by table (table 0 reads the DS3 protocol).
const QList<Choice> &CodeTable(int table)
{
    static const QList<Choice> protocols{{1, &T::PhilipsProtocol}, {2, &T::Tandberg}, {3, &T::Other}};
    // Takes the names of both firmware generations, so the store needs no version test: "ASI1" and
    // the Annex A/C name both give 1.
    static const QList<Choice> modTypes{{0, &T::Singltone}, {1, &T::ASI1}, {1, &T::AnnexAC},
                                        {2, &T::ASI2},      {2, &T::AnnexB}, {3, &T::DS3}};
    static const QList<Choice> none;
    switch (table) {
    case 0: return protocols;
    case 1: return NameTable(1);
    case 2: return modTypes;
    }
    return none;
}

bool WholeTenths(double value)
{
    // The tolerance absorbs binary rounding, as a decimal such as 99.3 has no exact double. 95.25
    // gives 952.5, which is half a step off and fails.
    const double tenths = value * 10.0;
    return std::fabs(tenths - std::round(tenths)) < 1e-6;
}

// The limits themselves count as inside.
bool Outside(double value, double min, double max) { return value < min || value > max; }

quint32 Tenths(double value) { return quint32(std::llround(value * 10.0)); }

ListView SingleItem(const QString &text, bool enabled) { return {{text}, 0, enabled}; }

ListView InputView(quint16 installed)
{
    if (installed == 1)
        return SingleItem(T::Installed, true);
    return SingleItem(T::Uninstalled, false);  // 0, and the form's design state for other values
}

// An empty text means the code had no name, and it gives -1 like a text that is not in the list.
int IndexOf(const QStringList &items, const QString &text) { return text.isEmpty() ? -1 : int(items.indexOf(text)); }

// A source of 0 marks an output as not installed and turns it into a disabled one-item list. The
// items are the sources present, so their positions vary with the equipment.
void ShowOutputs(const TQamParam &p, QamView &v)
{
    const bool out1 = p.OutputASI1Source != 0;
    const bool out2 = p.OutputASI2Source != 0;
    v.outputASI1 = out1 ? ListView{{}, -1, true} : SingleItem(T::Uninstalled, false);
    v.outputASI2 = out2 ? ListView{{}, -1, true} : SingleItem(T::Uninstalled, false);
    const auto addToExisting = [&](const QString &text) {
        if (out1)
            v.outputASI1.items.append(text);
        if (out2)
            v.outputASI2.items.append(text);
    };
    if (out1)
        addToExisting(T::ASI1);
    if (out2)
        addToExisting(T::ASI2);
    if (p.DS3Output == 1)
        addToExisting(T::DS3);
    addToExisting(T::QAM);
    // The selection goes by name and waits until the list is complete. With only output 1 and the
    // DS3 output present the list is ASI1, DS3, QAM, so source 3 selects position 1.
    if (out1)
        v.outputASI1.selected = IndexOf(v.outputASI1.items, QAMChoiceName(p.OutputASI1Source, 1));
    if (out2)
        v.outputASI2.selected = IndexOf(v.outputASI2.items, QAMChoiceName(p.OutputASI2Source, 1));
}

// Mode 0 gives free edits and mode 1 a fixed list with a fixed level. Any other mode leaves these
// parts of the view at their defaults.
void ShowIF(const TQamParam &p, QamView &v)
{
    if (p.IFMode == 0) {
        v.ifShow = IFShow::FreeEdit;
        v.ifFrequency = QString::number(p.IFFrequency);
        v.ifLevel = TenthsText(p.IFLevel);
        v.ifLevelEnabled = true;
    } else if (p.IFMode == 1) {
        v.ifShow = IFShow::FixedList;
        // A stored frequency that is not in the fixed list shows no selection.
        v.fixedIF = IndexOf(T::FixedIFItems, QString::number(p.IFFrequency));
        v.ifLevel = T::FixedIFLevel;
        v.ifLevelEnabled = false;
    }
}

}  // namespace

std::optional<TQamParam> DecodeQamParam(const QByteArray &block)
{
    // The size is tested first because the reads below are used without a check of their own.
    if (block.size() < QamParamSize)
        return std::nullopt;
    const Reader r(psi::bytesOf(block));
    TQamParam p;
    p.InputASI1 = *r.u16(InputASI1At);
    p.InputASI2 = *r.u16(InputASI2At);
    p.DS3InputProtocol = *r.u16(DS3InputAt);
    p.OutputASI1Source = *r.u16(Output1At);
    p.OutputASI2Source = *r.u16(Output2At);
    p.DS3Output = *r.u16(DS3OutputAt);
    p.IFMode = *r.u16(IFModeAt);
    p.IFFrequency = *r.u32(IFFrequencyAt);
    p.IFLevel = *r.u32(IFLevelAt);
    p.RFFrequency = *r.u32(RFFrequencyAt);
    p.RFLevel = *r.u32(RFLevelAt);
    p.SymbolRate = *r.u16(SymbolRateAt);
    p.QAMOrder = *r.u16(QAMOrderAt);
    p.ModType = *r.u16(ModTypeAt);
    p.RollOff = *r.u16(RollOffAt);
    p.Interleaver = *r.u16(InterleaverAt);
    return p;
}

QByteArray EncodeQamParam(const QByteArray &block, const TQamParam &p)
{
    // Starting from the given block keeps the bytes that have no field in the record. A short
    // block is filled up with zeros and a longer one keeps its tail.
    QByteArray out = block;
    if (out.size() < QamParamSize)
        out.resize(QamParamSize, '\0');
    const Writer w(psi::bytesOf(out));
    w.setU16(InputASI1At, p.InputASI1);
    w.setU16(InputASI2At, p.InputASI2);
    w.setU16(DS3InputAt, p.DS3InputProtocol);
    w.setU16(Output1At, p.OutputASI1Source);
    w.setU16(Output2At, p.OutputASI2Source);
    w.setU16(DS3OutputAt, p.DS3Output);
    w.setU16(IFModeAt, p.IFMode);
    w.setU32(IFFrequencyAt, p.IFFrequency);
    w.setU32(IFLevelAt, p.IFLevel);
    w.setU32(RFFrequencyAt, p.RFFrequency);
    w.setU32(RFLevelAt, p.RFLevel);
    w.setU16(SymbolRateAt, p.SymbolRate);
    w.setU16(QAMOrderAt, p.QAMOrder);
    w.setU16(ModTypeAt, p.ModType);
    w.setU16(RollOffAt, p.RollOff);
    w.setU16(InterleaverAt, p.Interleaver);
    return out;
}

// An unknown code gives an empty text, which IndexOf() turns into no selection.
QString QAMChoiceName(int code, int table)
{
    for (const Choice &c : NameTable(table))
        if (c.code == code)
            return *c.text;
    return {};
}

// A text without a code gives nullopt, and StoreQAMParams() then leaves the stored field alone.
std::optional<quint16> QAMChoiceCode(const QString &text, int table)
{
    const QString trimmed = text.trimmed();
    for (const Choice &c : CodeTable(table))
        if (*c.text == trimmed)
            return c.code;
    return std::nullopt;
}

bool HasAnnexModTypes(const QString &softwareVersion) { return VersionFrom(softwareVersion, T::AnnexFirmware); }
bool HasPSIPage(const QString &softwareVersion) { return VersionFrom(softwareVersion, T::PSIFirmware); }

QString TenthsText(quint32 value)
{
    // Whole numbers are shown without a fraction: 995 becomes "99.5" and 990 becomes "99".
    const QString whole = QString::number(value / 10);
    return value % 10 == 0 ? whole : whole + QLatin1Char('.') + QString::number(value % 10);
}

std::optional<double> ParseDecimal(const QString &text)
{
    bool ok = false;
    // The C locale makes the point the decimal sign whatever the system's language.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Infinity and not-a-number are refused here, as a not-a-number would pass every range
    // comparison.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int QAMModeIndex(quint16 order)
{
    // Order 2 is item 0, and from order 4 on the item is the order less 3, so 4 is item 1 and 5 is
    // item 2. Order 3 also lands on item 0, while 0 and 1 fall below the list and give -1.
    const int mode = order == 2 ? 0 : int(order) - 3;
    return mode >= 0 && mode < T::QAMModeItems.size() ? mode : -1;
}

quint16 QAMOrderOfMode(int item, quint16 stored)
{
    // An unchanged selection keeps the stored order. Without this an order of 3, shown as item 0,
    // would turn into 2, and so would an order that shows no selection.
    if (item == QAMModeIndex(stored))
        return stored;
    // The reverse of QAMModeIndex(): item 1 gives 4, and item 0 or none gives 2.
    return item <= 0 ? 2 : quint16(item + 3);
}

QamView QamViewOf(const TQamParam &p, const QString &softwareVersion)
{
    const bool annex = HasAnnexModTypes(softwareVersion);
    QamView v;
    v.inputASI1 = InputView(p.InputASI1);
    v.inputASI2 = InputView(p.InputASI2);
    // Protocol codes 1 to 3 are list positions 0 to 2; a higher code keeps the list enabled with
    // nothing selected.
    if (p.DS3InputProtocol == 0)
        v.ds3Input = SingleItem(T::Uninstalled, false);
    else
        v.ds3Input = {T::DS3ProtocolItems, p.DS3InputProtocol <= 3 ? p.DS3InputProtocol - 1 : -1, true};
    ShowOutputs(p, v);
    v.ds3Output = p.DS3Output < T::DS3OutputItems.size() ? p.DS3Output : -1;

    v.modType.enabled = true;
    if (annex) {
        v.modType.items = T::AnnexModTypes;
    } else {
        // Without the Annex names the list offers the single tone and the installed inputs only,
        // so a stored type whose input is absent shows no selection.
        v.modType.items = QStringList{T::Singltone};
        if (p.InputASI1 == 1)
            v.modType.items.append(T::ASI1);
        if (p.InputASI2 == 1)
            v.modType.items.append(T::ASI2);
        if (p.DS3InputProtocol != 0)
            v.modType.items.append(T::DS3);
    }
    // The table has to match the list chosen above, because the same code has a different name in
    // each: 1 is "ASI1" in the old one and Annex A/C in the new.
    v.modType.selected = IndexOf(v.modType.items, QAMChoiceName(p.ModType, annex ? 2 : 0));
    v.annexControls = annex;
    if (annex) {
        v.interleaver = p.Interleaver < T::InterleaverItems.size() ? p.Interleaver : -1;
        v.rollOff = p.RollOff < T::RollOffItems.size() ? p.RollOff : -1;
    } else {
        // Firmware without the Annex types shows fixed values here whatever the record holds, and
        // StoreQAMParams() does not write them back.
        v.interleaver = int(T::InterleaverItems.indexOf(T::OldInterleaver));
        v.rollOff = int(T::RollOffItems.indexOf(T::OldRollOff));
    }

    ShowIF(p, v);
    v.rfFrequency = TenthsText(p.RFFrequency);
    v.rfLevel = TenthsText(p.RFLevel);
    v.symbolRate = QString::number(p.SymbolRate);
    v.qamMode = QAMModeIndex(p.QAMOrder);
    return v;
}

// ---- checks and store -----------------------------------------------------------

std::optional<QString> ValidateQAMParams(const QamControls &c)
{
    // The first finding ends the check, so the order of the tests decides which message appears.
    // With the edit hidden the IF frequency comes from the fixed list and is not tested.
    if (c.ifEditVisible) {
        const auto f = ParseDecimal(c.ifFrequency);
        // The field is stored as an integer: a fraction is no valid value.
        if (!f || *f != std::trunc(*f))
            return T::ErrorDataFormat;
        if (Outside(*f, 5000, 70000))
            return T::IFFrequency + T::IFFrequencyRange;
    }
    // The level is tested in either IF mode, so the text shown for a fixed IF has to pass as well.
    const auto level = ParseDecimal(c.ifLevel);
    if (!level)
        return T::ErrorDataFormat;
    if (Outside(*level, 90, 99.5))
        return T::IFLevel + T::IFLevelRangeApply;
    if (!WholeTenths(*level))
        return T::IFLevel + T::MinScale;
    // Only the range is tested; a fraction passes and is rounded by the store.
    const auto symbolRate = ParseDecimal(c.symbolRate);
    if (!symbolRate)
        return T::ErrorDataFormat;
    if (Outside(*symbolRate, 1000, 7000))
        return T::SymbolRate + T::SymbolRateRange;
    const auto rf = ParseDecimal(c.rfFrequency);
    if (!rf)
        return T::ErrorDataFormat;
    if (Outside(*rf, 50, 860))
        return T::RFFrequency + T::RFFrequencyRange;
    if (!WholeTenths(*rf))
        return T::RFFrequency + T::MinScale;
    const auto rfLevel = ParseDecimal(c.rfLevel);
    if (!rfLevel)
        return T::ErrorDataFormat;
    // The upper limit is tighter than the 120 that CheckQamEdit() allows, so 119 can be typed and
    // left in the field but stops here.
    if (Outside(*rfLevel, 105, 118))
        return T::RFLevel + T::RFLevelRangeApply;
    if (!WholeTenths(*rfLevel))
        return T::RFLevel + T::MinScaleNoMark;
    return std::nullopt;
}

// Works on its own copy of the record and returns it, so the caller's record changes only when the
// result is assigned. Fields without a control here, such as the installed inputs and the IF mode,
// pass through.
TQamParam StoreQAMParams(TQamParam p, const QamControls &c, const QString &softwareVersion)
{
    // Keeps the stored value when the text has no code.
    const auto store = [](quint16 &field, std::optional<quint16> code) {
        if (code)
            field = *code;
    };
    if (c.ds3InputEnabled)
        store(p.DS3InputProtocol, QAMChoiceCode(c.ds3InputText, 0));
    if (c.output1Enabled)
        store(p.OutputASI1Source, QAMChoiceCode(c.output1Text, 1));
    if (c.output2Enabled)
        store(p.OutputASI2Source, QAMChoiceCode(c.output2Text, 1));
    store(p.ModType, QAMChoiceCode(c.modTypeText, 2));
    p.QAMOrder = QAMOrderOfMode(c.qamModeIndex, p.QAMOrder);
    if (const auto rate = ParseDecimal(c.symbolRate))
        p.SymbolRate = quint16(std::lround(*rate));
    // The mode comes from the stored record and decides which control holds the frequency. In mode
    // 1 the level is not written, since the window shows a fixed text in its place.
    if (p.IFMode == 0) {
        if (const auto level = ParseDecimal(c.ifLevel))
            p.IFLevel = Tenths(*level);
        if (const auto f = ParseDecimal(c.ifFrequency))
            p.IFFrequency = quint32(std::llround(*f));
    } else if (p.IFMode == 1) {
        if (const auto f = ParseEditInteger(c.fixedIFText); f && *f >= 0)
            p.IFFrequency = quint32(*f);
    }
    // Stored in tenths: 474.5 becomes 4745.
    if (const auto rf = ParseDecimal(c.rfFrequency))
        p.RFFrequency = Tenths(*rf);
    if (const auto rfLevel = ParseDecimal(c.rfLevel))
        p.RFLevel = Tenths(*rfLevel);
    // The list position is itself the code here, and -1 for no selection keeps the stored value.
    if (HasAnnexModTypes(softwareVersion)) {
        if (c.rollOffIndex >= 0)
            p.RollOff = quint16(c.rollOffIndex);
        if (c.interleaverIndex >= 0)
            p.Interleaver = quint16(c.interleaverIndex);
    }
    return p;
}

EditCheck CheckQamEdit(QamEdit edit, const QString &text)
{
    struct Rule {
        double min, max;
        const QString *range;
        bool tenths;           // the x 10 check follows
        bool tenthsAlways;     // ... also after a range message
        bool restoreOnFormat;
    };
    // The rows are picked by the number of the QamEdit value, so their order must follow that
    // enumeration.
    static const Rule rules[] = {
        {5000, 70000, &T::IFFrequencyRange, false, false, false},  // IF frequency
        {90, 99.5, &T::IFLevelRange, true, false, true},           // IF level
        {50, 860, &T::RFFrequencyRange, true, true, true},         // RF frequency
        {105, 120, &T::RFLevelRangeField, true, false, false},     // RF level
        {1000, 7000, &T::SymbolRateRange, false, false, true},     // symbol rate
    };
    const Rule &rule = rules[int(edit)];
    EditCheck check;
    const auto value = ParseDecimal(text);
    // Text that is no number ends the check, as there is no value to compare. Whether the edit is
    // then reset depends on the rule.
    if (!value) {
        check.messages.append(ScrTexts::ErrorDataFormatBang);
        check.restore = rule.restoreOnFormat;
        return check;
    }
    const bool outside = Outside(*value, rule.min, rule.max);
    if (outside) {
        check.messages.append(*rule.range);
        check.restore = true;
    }
    // After a range message the tenths test runs only where the rule asks for it. An RF frequency
    // of 900.25 gives both messages, an IF level of 100.25 only the one about the range.
    if (rule.tenths && (!outside || rule.tenthsAlways) && !WholeTenths(*value)) {
        check.messages.append(T::MinScale);
        check.restore = true;
    }
    return check;
}

// Gives the text of the stored value in the form ShowIF() and QamViewOf() use, including the fixed
// level text in IF mode 1, so a restored edit looks as it did when first shown.
QString StoredEditText(const TQamParam &p, QamEdit edit)
{
    switch (edit) {
    case QamEdit::IFFrequency: return QString::number(p.IFFrequency);
    case QamEdit::IFLevel: return p.IFMode == 1 ? T::FixedIFLevel : TenthsText(p.IFLevel);
    case QamEdit::RFFrequency: return TenthsText(p.RFFrequency);
    case QamEdit::RFLevel: return TenthsText(p.RFLevel);
    case QamEdit::SymbolRate: return QString::number(p.SymbolRate);
    }
    return {};
}

}  // namespace qam
