/*
 * Exercises the functions behind the modulator window without opening one. A raw block is decoded
 * to a TQamParam, QamViewOf turns that into lists and texts for a given software version, and
 * ControlsOf reduces the view to the QamControls a user could edit. ValidateQAMParams then judges
 * those controls and StoreQAMParams folds them back into the fields. CheckQamEdit is a separate
 * path with its own limits, for leaving a single edit. The software version must be the same on
 * the way out and back, because it decides which lists exist and which fields are written.
 */
#include "devices/scrambler/qamparam.h"
#include "devices/scrambler/qamtexts.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

using namespace qam;
namespace T = QamTexts;

namespace {

// The stand-in's modulator: both ASI inputs, no DS3, output 1 QAM, output 2 ASI1.
TQamParam Modulator()
{
    // Fields not set here keep the defaults of TQamParam, and the tests lean on them: IFMode is
    // left out, yet the view has to come up with the free IF edit. Levels and the RF frequency
    // count in tenths, so 950 is shown as "95" and 4740 as "474", while 36000 and 6875 are shown
    // unscaled.
    TQamParam p;
    p.InputASI1 = 1;
    p.InputASI2 = 1;
    p.OutputASI1Source = 4;
    p.OutputASI2Source = 1;
    p.IFFrequency = 36000;
    p.IFLevel = 950;
    p.RFFrequency = 4740;
    p.RFLevel = 1100;
    p.SymbolRate = 6875;
    p.QAMOrder = 6;
    p.ModType = 1;
    p.RollOff = 1;
    return p;
}

// The controls as the show leaves them for `p` on software `version`.
QamControls ControlsOf(const TQamParam &p, const QString &version)
{
    const QamView v = QamViewOf(p, version);
    // A list with nothing selected (-1) gives an empty text instead of indexing the list.
    // StoreQAMParams takes an empty choice as a reason to leave the field alone.
    const auto text = [](const ListView &l) { return l.selected >= 0 ? l.items[l.selected] : QString(); };
    QamControls c;
    c.ds3InputEnabled = v.ds3Input.enabled;
    c.ds3InputText = text(v.ds3Input);
    c.output1Enabled = v.outputASI1.enabled;
    c.output1Text = text(v.outputASI1);
    c.output2Enabled = v.outputASI2.enabled;
    c.output2Text = text(v.outputASI2);
    c.modTypeText = text(v.modType);
    c.qamModeIndex = v.qamMode;
    c.symbolRate = v.symbolRate;
    c.ifEditVisible = v.ifShow == IFShow::FreeEdit;
    c.ifFrequency = v.ifFrequency;
    c.fixedIFText = v.fixedIF >= 0 ? T::FixedIFItems[v.fixedIF] : QString();
    c.ifLevel = v.ifLevel;
    c.rfFrequency = v.rfFrequency;
    c.rfLevel = v.rfLevel;
    c.rollOffIndex = v.rollOff;
    c.interleaverIndex = v.interleaver;
    return c;
}

}  // namespace

TEST(QamParam, EncodeRewritesOnlyTheFieldsAndKeepsEveryOtherByte)
{
    const QByteArray block = blocktest::Patterned(QamParamSize, 3, 7);
    const TQamParam p = *DecodeQamParam(block);
    // The block is both the source of the fields and the base they are written over, so an
    // unchanged round trip has to give back the same bytes.
    EXPECT_EQ(EncodeQamParam(block, p), block);

    TQamParam changed = p;
    // Each byte of the two values is different, so a swapped byte order would show: the values are
    // stored low byte first, 04 03 02 01 at offset 24 and EF BE at offset 40.
    changed.RFFrequency = 0x01020304;
    changed.Interleaver = 0xBEEF;
    const QByteArray out = EncodeQamParam(block, changed);
    EXPECT_EQ(out.left(24), block.left(24));
    EXPECT_EQ(out.mid(24, 4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(out.mid(28, 12), block.mid(28, 12));
    EXPECT_EQ(out.mid(40, 2), QByteArray("\xEF\xBE", 2));
    EXPECT_EQ(out.mid(42), block.mid(42));
    EXPECT_EQ(*DecodeQamParam(out), changed);
    // One byte short of the full size is refused with an empty result instead of a partly filled
    // one.
    EXPECT_FALSE(DecodeQamParam(block.left(QamParamSize - 1)));
}

TEST(QamParam, ChoiceTablesAreNotTheSameBothWays)
{
    EXPECT_EQ(QAMChoiceName(3, 0), QStringLiteral("DS3"));
    EXPECT_EQ(QAMChoiceName(4, 1), QStringLiteral("QAM"));
    EXPECT_EQ(QAMChoiceName(0, 1), QString());
    EXPECT_EQ(QAMChoiceName(2, 2), QStringLiteral("Annex B"));
    EXPECT_EQ(QAMChoiceName(3, 2), QString());
    // Read back, table 0 maps the DS3 protocols and table 2 both generations.
    EXPECT_EQ(QAMChoiceCode(QStringLiteral("Tandberg"), 0), quint16(2));
    // Code 3 of table 0 is named "DS3" above, but reading back that table expects a protocol name,
    // so the same text has no code.
    EXPECT_FALSE(QAMChoiceCode(QStringLiteral("DS3"), 0));
    // Blanks around the text do not matter, so " ASI2 " still gives 2.
    EXPECT_EQ(QAMChoiceCode(QStringLiteral(" ASI2 "), 2), quint16(2));
    EXPECT_EQ(QAMChoiceCode(QStringLiteral("Annex A/C"), 2), quint16(1));
    EXPECT_EQ(QAMChoiceCode(QStringLiteral("DS3"), 2), quint16(3));
    EXPECT_FALSE(QAMChoiceCode(QString(), 1));
}

TEST(QamParam, OldSoftwareOffersTheInstalledInputsAsModTypes)
{
    TQamParam p = Modulator();
    p.InputASI2 = 0;
    p.ModType = 1;
    // With the second input not installed, the old list shrinks to two items, and ModType 1 still
    // lands on ASI1.
    const QamView old = QamViewOf(p, QStringLiteral("1.0.9"));
    EXPECT_EQ(old.modType.items, (QStringList{T::Singltone, T::ASI1}));
    EXPECT_EQ(old.modType.selected, 1);
    EXPECT_FALSE(old.annexControls);
    EXPECT_EQ(old.interleaver, 0);  // "12x17"
    EXPECT_EQ(old.rollOff, 1);      // "15%"
    EXPECT_EQ(old.inputASI2.items, QStringList{T::Uninstalled});
    EXPECT_FALSE(old.inputASI2.enabled);
    EXPECT_EQ(old.inputASI1.items, QStringList{T::Installed});
    EXPECT_TRUE(old.inputASI1.enabled);

    // "1.1.0" is itself the first version with the annex lists, so the bound is inclusive.
    const QamView annex = QamViewOf(p, QStringLiteral("1.1.0"));
    EXPECT_EQ(annex.modType.items, T::AnnexModTypes);
    EXPECT_EQ(annex.modType.selected, 1);
    EXPECT_TRUE(annex.annexControls);
    // Text comparison: an empty version is the oldest; "10.9.9" sorts after "1.1.0".
    EXPECT_FALSE(QamViewOf(p, QString()).annexControls);
    EXPECT_TRUE(QamViewOf(p, QStringLiteral("10.9.9")).annexControls);
}

TEST(QamParam, OutputListsOfferWhatTheOtherOutputAndTheLoopbackCarry)
{
    TQamParam p = Modulator();
    p.OutputASI2Source = 0;
    p.DS3Output = 1;
    QamView v = QamViewOf(p, QStringLiteral("2.0.5"));
    // Source 4 is selected as position 2: `selected` is an index into the offered items, not the
    // stored source code.
    EXPECT_EQ(v.outputASI1.items, (QStringList{T::ASI1, T::DS3, T::QAM}));
    EXPECT_EQ(v.outputASI1.selected, 2);
    EXPECT_EQ(v.outputASI2.items, QStringList{T::Uninstalled});
    EXPECT_FALSE(v.outputASI2.enabled);
    EXPECT_EQ(v.ds3Output, 1);

    v = QamViewOf(Modulator(), QStringLiteral("2.0.5"));
    EXPECT_EQ(v.outputASI1.items, (QStringList{T::ASI1, T::ASI2, T::QAM}));
    EXPECT_EQ(v.outputASI2.items, (QStringList{T::ASI1, T::ASI2, T::QAM}));
    EXPECT_EQ(v.outputASI2.selected, 0);

    p = Modulator();
    p.DS3InputProtocol = 2;
    v = QamViewOf(p, QStringLiteral("2.0.5"));
    EXPECT_EQ(v.ds3Input.items, T::DS3ProtocolItems);
    // Protocol 2 sits at index 1, since the list has no entry for "no DS3 input".
    EXPECT_EQ(v.ds3Input.selected, 1);
    EXPECT_TRUE(v.ds3Input.enabled);
}

TEST(QamParam, NumbersAndModesAsShown)
{
    TQamParam p = Modulator();
    p.IFLevel = 955;
    p.QAMOrder = 8;
    QamView v = QamViewOf(p, QStringLiteral("2.0.5"));
    EXPECT_EQ(v.ifShow, IFShow::FreeEdit);
    EXPECT_EQ(v.ifLevel, QStringLiteral("95.5"));
    EXPECT_EQ(v.rfFrequency, QStringLiteral("474"));
    EXPECT_EQ(v.rfLevel, QStringLiteral("110"));
    EXPECT_EQ(v.qamMode, 5);  // "256 QAM"

    p.IFMode = 1;
    p.IFFrequency = 36125;
    // Orders 2 and 3 share the first item. Above that the index is the order less 3, as with 8 and
    // 5, and an order outside 2 to 8 selects nothing.
    for (const auto &[order, index] : {std::pair{2, 0}, {3, 0}, {1, -1}, {0, -1}, {9, -1}}) {
        p.QAMOrder = quint16(order);
        EXPECT_EQ(QamViewOf(p, QString()).qamMode, index) << order;
    }
    v = QamViewOf(p, QString());
    EXPECT_EQ(v.ifShow, IFShow::FixedList);
    EXPECT_EQ(v.fixedIF, 1);
    // The fixed list comes with a fixed level text: the field still holds 955, which the free edit
    // showed as "95.5".
    EXPECT_EQ(v.ifLevel, QStringLiteral("95"));
    EXPECT_FALSE(v.ifLevelEnabled);
    // A mode that is neither 0 nor 1 asks for no change to the IF controls.
    p.IFMode = 7;
    EXPECT_EQ(QamViewOf(p, QString()).ifShow, IFShow::Untouched);
}

TEST(QamParam, ApplyChecksGiveTheFirstFailure)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*edit)(QamControls &);
        QString message;
    };
    const Case cases[] = {
        {"if frequency", [](QamControls &c) { c.ifFrequency = "4999"; }, "IF FrequencyExceed Value Range:5000~70000!"},
        {"if frequency fraction", [](QamControls &c) { c.ifFrequency = "36000.5"; }, "Error Data Format"},
        {"if level", [](QamControls &c) { c.ifLevel = "99.6"; }, "IF LevelExceed Value Range:90~99.5!"},
        {"if level scale", [](QamControls &c) { c.ifLevel = "95.55"; }, "IF LevelMin Scale:0.1!"},
        {"symbol rate", [](QamControls &c) { c.symbolRate = "7001"; }, "Symbol RateExceed Value Range:1000~7000!"},
        {"rf frequency", [](QamControls &c) { c.rfFrequency = "861"; }, "RF FrequencyExceed Value Range:50~860!"},
        {"rf frequency scale", [](QamControls &c) { c.rfFrequency = "99.25"; }, "RF FrequencyMin Scale:0.1!"},
        {"rf level above apply range", [](QamControls &c) { c.rfLevel = "119"; },
         "RF LevelExceed Value Range:105~118!"},
        {"rf level scale", [](QamControls &c) { c.rfLevel = "110.25"; }, "RF LevelMin Scale:0.1"},
        {"not a number", [](QamControls &c) { c.rfLevel = "1l0"; }, "Error Data Format"},
        {"empty", [](QamControls &c) { c.symbolRate.clear(); }, "Error Data Format"},
        {"first failure wins", [](QamControls &c) { c.rfLevel = "200"; c.ifLevel = "80"; },
         "IF LevelExceed Value Range:90~99.5!"},
    };
    const QamControls good = ControlsOf(Modulator(), QStringLiteral("2.0.5"));
    // The starting controls must pass, otherwise a case could report a failure it did not cause.
    EXPECT_FALSE(ValidateQAMParams(good));
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one edit from leaking into the next.
        QamControls controls = good;
        c.edit(controls);
        EXPECT_EQ(ValidateQAMParams(controls).value_or(QString()), c.message) << c.name;
    }
    // The fixed IF list has no edit to check; its "95" level passes.
    QamControls fixed = good;
    fixed.ifEditVisible = false;
    // "1" is far below the 5000 limit, so this passes only if the hidden edit is skipped.
    fixed.ifFrequency = QStringLiteral("1");
    fixed.ifLevel = QStringLiteral("95");
    EXPECT_FALSE(ValidateQAMParams(fixed));
}

TEST(QamParam, StoreWritesTheControlsAndLeavesWhatTheyDoNotShow)
{
    TQamParam p = Modulator();
    p.OutputASI2Source = 0;
    p.RollOff = 2;
    p.Interleaver = 5;
    QamControls c = ControlsOf(p, QStringLiteral("1.0.9"));
    c.ifLevel = QStringLiteral("95.5");
    c.rfFrequency = QStringLiteral("474.3");
    c.symbolRate = QStringLiteral("5217.4");
    c.qamModeIndex = 0;
    c.output1Text = T::DS3;
    c.modTypeText = T::ASI2;
    // Decimal texts go back to tenths, "474.3" to 4743, while the symbol rate loses its fraction,
    // "5217.4" to 5217. The first QAM item is written as order 2.
    const TQamParam stored = StoreQAMParams(p, c, QStringLiteral("1.0.9"));
    EXPECT_EQ(stored.IFLevel, 955u);
    EXPECT_EQ(stored.RFFrequency, 4743u);
    EXPECT_EQ(stored.SymbolRate, 5217);
    EXPECT_EQ(stored.QAMOrder, 2);
    EXPECT_EQ(stored.OutputASI1Source, 3);
    EXPECT_EQ(stored.OutputASI2Source, 0);  // disabled: never written
    EXPECT_EQ(stored.ModType, 2);
    EXPECT_EQ(stored.RollOff, 2);            // before "1.1.0": untouched
    EXPECT_EQ(stored.Interleaver, 5);

    TQamParam fixedIF = Modulator();
    fixedIF.IFMode = 1;
    fixedIF.IFFrequency = 36125;
    fixedIF.IFLevel = 987;
    QamControls f = ControlsOf(fixedIF, QStringLiteral("2.0.5"));
    f.rollOffIndex = 2;
    f.interleaverIndex = 8;
    f.qamModeIndex = 4;
    const TQamParam out = StoreQAMParams(fixedIF, f, QStringLiteral("2.0.5"));
    EXPECT_EQ(out.IFFrequency, 36125u);
    // The control shows "95", yet the stored 987 survives: with the fixed IF list the level is not
    // written back.
    EXPECT_EQ(out.IFLevel, 987u);
    EXPECT_EQ(out.RollOff, 2);
    EXPECT_EQ(out.Interleaver, 8);
    EXPECT_EQ(out.QAMOrder, 7);

    // A list without a valid choice leaves its field alone.
    f.modTypeText.clear();
    f.fixedIFText.clear();
    const TQamParam unchanged = StoreQAMParams(fixedIF, f, QStringLiteral("2.0.5"));
    EXPECT_EQ(unchanged.ModType, fixedIF.ModType);
    EXPECT_EQ(unchanged.IFFrequency, 36125u);
}

TEST(QamParam, AnOrderWithoutItsOwnItemIsKeptUntilAnotherItemIsChosen)
{
    // order stored, item chosen (-1: as shown), order stored back
    const struct {
        // The first item stands for orders 2 and 3, so storing has to compare the chosen item with
        // the one the stored order shows. Stored 3 with item 0 stays 3 because nothing changed,
        // but stored 8 with item 0 becomes 2. Stored 0 shows no item, so choosing item 0 is a
        // change and writes 2.
        int stored, item, written;
    } cases[] = {{0, -1, 0}, {1, -1, 1}, {9, -1, 9}, {3, -1, 3}, {3, 0, 3}, {2, 0, 2},
                 {0, 0, 2}, {9, 5, 8}, {3, 1, 4}, {8, 0, 2}};
    for (const auto &c : cases) {
        TQamParam p = Modulator();
        p.QAMOrder = quint16(c.stored);
        QamControls controls = ControlsOf(p, QStringLiteral("2.0.5"));
        if (c.item >= 0)
            controls.qamModeIndex = c.item;
        EXPECT_EQ(StoreQAMParams(p, controls, QStringLiteral("2.0.5")).QAMOrder, c.written)
            << "stored " << c.stored << ", item " << c.item;
    }
}

TEST(QamParam, LeavingAnEditChecksItOnItsOwnTerms)
{
    struct Case {
        QamEdit edit;
        const char *text;
        QStringList messages;
        // Whether the edit has to be put back to the stored value. It is separate from the
        // messages: an empty RF level is reported but left as typed.
        bool restore;
    };
    // Limits differ from those of Apply: an RF level of 119 may be left here (105~120) though
    // Apply stops at 118. The RF frequency can report range and scale together, while the levels
    // stop at the range message.
    const Case cases[] = {
        {QamEdit::RFFrequency, "99.25", {"Min Scale:0.1!"}, true},
        {QamEdit::RFFrequency, "900.25", {"Exceed Value Range:50~860!", "Min Scale:0.1!"}, true},
        {QamEdit::RFFrequency, "x", {"Error Data Format!"}, true},
        {QamEdit::RFLevel, "119", {}, false},
        {QamEdit::RFLevel, "121.25", {"ExceedValueRange:105~120!"}, true},
        {QamEdit::RFLevel, "110.25", {"Min Scale:0.1!"}, true},
        {QamEdit::RFLevel, "", {"Error Data Format!"}, false},
        {QamEdit::IFLevel, "99.65", {"Exceed Value Range:90~99.5!"}, true},
        {QamEdit::IFLevel, "", {"Error Data Format!"}, true},
        {QamEdit::IFFrequency, "70001", {"Exceed Value Range:5000~70000!"}, true},
        {QamEdit::IFFrequency, "abc", {"Error Data Format!"}, false},
        {QamEdit::SymbolRate, "999", {"Exceed Value Range:1000~7000!"}, true},
        {QamEdit::SymbolRate, "6875", {}, false},
    };
    for (const Case &c : cases) {
        const EditCheck check = CheckQamEdit(c.edit, QString::fromLatin1(c.text));
        EXPECT_EQ(check.messages, c.messages) << c.text;
        EXPECT_EQ(check.restore, c.restore) << c.text;
    }
    TQamParam p = Modulator();
    // This text is formatted as the view does it, so a restored edit reads the same as a freshly
    // loaded one.
    EXPECT_EQ(StoredEditText(p, QamEdit::RFFrequency), QStringLiteral("474"));
    p.IFMode = 1;
    EXPECT_EQ(StoredEditText(p, QamEdit::IFLevel), QStringLiteral("95"));
}
