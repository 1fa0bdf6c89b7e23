/*
 * Pins down the helpers behind the PSI item editor: key filtering, hex parsing, conversion between
 * field values and names, the check that a CA PID occurs once under a node, and the length limits
 * of descriptor memos. Most tests run a table of inputs against exact expected results. The widget
 * tests need a QApplication, got through EnsureWidgetApp, and send real events or insert text so
 * that the installed filters act as in the dialog. The CA PID tests build small node trees by hand
 * and hand the check a resolver that turns a node into its descriptor slot.
 */
#include "psieditor/editorutils.h"

#include "core/messages/mainmessages.h"
#include "psi/tabletree.h"
#include "psieditor/nitdescriptorpages.h"
#include "psieditor/sdtdescriptorpages.h"
#include "tests/psieditor/support/sinktest.h"
#include "tests/psieditor/support/widgetapp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace psieditor;
using namespace psieditortest;

namespace {

// Supplies the sink whose boxes list records the message box requests, so a test can read an error
// text without a dialog opening.
class WithSink : public SinkTest {};

} // namespace

TEST(FilterEditKey, ModesTable)
{
    // FilterEditKey changes the key in place: a refused key becomes 0 and a kept one stays as it
    // was, so the result is compared with either c.key or 0.
    struct Case {
        qint16 mode;
        char16_t key;
        bool kept;
    };
    // Mode 1 keeps digits, 2 adds the point, 3 keeps hex digits of either case, 4 letters, and 5
    // only 0 and 1. Mode 0 refuses both printable keys tried, while 7 and -1 let theirs through.
    // Backspace (8) has to pass even in mode 0, or text could not be deleted.
    const Case cases[] = {
        {1, u'7', true},  {1, u'.', false}, {1, u'a', false}, {1, 8, true},    {2, u'.', true},
        {2, u'5', true},  {2, u',', false}, {3, u'c', true},  {3, u'C', true}, {3, u'g', false},
        {3, u'G', false}, {4, u'z', true},  {4, u'Q', true},  {4, u'_', false}, {5, u'0', true},
        {5, u'1', true},  {5, u'2', false}, {5, u'a', false}, {5, 8, true},    {0, u'5', false},
        {0, u'a', false}, {0, 8, true},     {7, u'#', true},  {-1, u'x', true},
    };
    for (const Case &c : cases) {
        char16_t key = c.key;
        FilterEditKey(key, c.mode);
        EXPECT_EQ(key, c.kept ? c.key : char16_t(0)) << "mode " << c.mode << " key " << int(c.key);
    }
    // Ctrl+C, Ctrl+V and Ctrl+X arrive as the control characters 3, 22 and 24. Each mode from 0 to
    // 7 must let them through, or the clipboard shortcuts would stop working in filtered fields.
    for (qint16 mode = 0; mode <= 7; ++mode)
        for (char16_t ctrl : {char16_t(3), char16_t(22), char16_t(24)}) {
            char16_t key = ctrl;
            FilterEditKey(key, mode);
            EXPECT_EQ(key, ctrl) << "mode " << mode;
        }
}

TEST(EditKeyFilter, BinaryEditDropsOtherDigits)
{
    // Without an application no QLineEdit can be created, so the test is skipped before the first
    // widget.
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    QLineEdit edit;
    EditKeyFilter::install(&edit, KeyFilterKindBinary);
    for (const QString &text : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("x")}) {
        // The key code is Key_unknown throughout, so the filter can tell the presses apart only by
        // their text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.text(), QStringLiteral("10"));
}

TEST_F(WithSink, HexStrToInt64Table)
{
    struct Case {
        QString text;
        qint64 value;
        QString message; // empty: none
    };
    // 21 characters are more than the 16 hex digits of a 64-bit value, yet leading zeros must not
    // count as too long: the result is 1.
    const QString zeros20 = QString(20, QLatin1Char('0'));
    // The largest accepted value is 7FFFFFFFFFFFFFFF; one more, 8000000000000000, would need the
    // sign bit and is refused. Since no accepted text gives a negative number, -1 can only mean
    // failure. Empty text is no failure and gives 0 without a message.
    const std::vector<Case> cases = {
        {QStringLiteral("1F"), 31, {}},
        {QStringLiteral("ff"), 255, {}},
        {QString(), 0, {}},
        {QStringLiteral("7FFFFFFFFFFFFFFF"), std::numeric_limits<qint64>::max(), {}},
        {QStringLiteral("8000000000000000"), -1, QStringLiteral("Too Long String:8000000000000000")},
        {QStringLiteral("0x10"), -1, QStringLiteral("Invalid Hex String:0x10")},
        {zeros20 + QStringLiteral("1"), 1, {}},
        {QStringLiteral("-1"), -1, QStringLiteral("Invalid Hex String:-1")},
        {QStringLiteral(" 1"), -1, QStringLiteral("Invalid Hex String: 1")},
        // The first fault from the left decides: the 1 is already too large.
        {QStringLiteral("1") + QString(16, QLatin1Char('0')) + QStringLiteral("g"), -1,
         QStringLiteral("Too Long String:1") + QString(16, QLatin1Char('0')) + QStringLiteral("g")},
    };
    for (const Case &c : cases) {
        // One sink serves the whole table, so a box left from the previous case would spoil the
        // count for this one.
        sink.boxes.clear();
        EXPECT_EQ(HexStrToInt64(c.text), c.value) << c.text.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(sink.boxes.empty()) << c.text.toStdString();
            continue;
        }
        // Has to be an ASSERT: front() on an empty list is undefined, so the test must stop here
        // if no box was requested.
        ASSERT_EQ(sink.boxes.size(), 1u) << c.text.toStdString();
        const TMessageBoxRequest &box = sink.boxes.front();
        EXPECT_EQ(box.Text, c.message);
        EXPECT_TRUE(box.Title.isEmpty());
        EXPECT_EQ(box.TextFlag, 1);
        EXPECT_EQ(box.Buttons, 2);
        EXPECT_EQ(box.DialogType, 0);
    }
}

TEST(PSIFieldValueName, Table)
{
    struct Case {
        const char *category;
        quint32 value;
        const char *name;
    };
    // The answer for a value without a name of its own depends on the category: FrameRateCode 9
    // gives "Unknown Type", Linkage 9 "Generic" and DevGraphics 13 an empty text. Categories are
    // case-sensitive, so "streamtype" finds nothing. Names are compared letter for letter.
    const Case cases[] = {
        {"FrameRateCode", 4, "29.97"},
        {"FrameRateCode", 9, "Unknown Type"},
        {"HandOver", 0, "Unknown Type"},
        {"HandOver", 3, "Handover To Related"},
        {"Identity", 0, ""},
        {"Identity", 1, "Super Administrator"},
        {"StreamType", 0x1B, "Generic"},
        {"StreamType", 9, "13818-1/11172-1"},
        {"Linkage", 9, "Generic"},
        {"Linkage", 8, "Mobile Wander"},
        {"AudioType", 3, "Viusal Impaired"},
        {"DataServiceID", 3, "Reserved"},
        {"DataServiceID", 8, "Reserved"},
        {"TeleTextType", 6, "Reserved"},
        {"DevGraphics", 12, "Mixer"},
        {"DevGraphics", 13, ""},
        {"DevType", 9, "16*4Mux"},
        {"ObjectType", 4, ""},
        {"streamtype", 1, ""},
        {"Nothing", 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PSIFieldValueName(QLatin1String(c.category), c.value), QLatin1String(c.name))
            << c.category << " " << c.value;
}

TEST(PSIFieldValueCode, Table)
{
    struct Case {
        const char *category;
        const char *name;
        qint32 value;
    };
    // -1 stands for no match, be it an unknown category or a name in the wrong case. "Reserved"
    // also gives -1, since DataServiceID shows it for 3 and 8 alike and it cannot lead back to one
    // value. This lookup does not mirror PSIFieldValueName everywhere: "SatRec" gives 13, while
    // DevGraphics 13 has an empty name.
    const Case cases[] = {
        {"ServiceList", "Mosaic", 6},
        {"ServiceList", "MHP", 16},
        {"ServiceList", "Unknown", 255},
        {"TeleTextType", "TeleText Sub", 2},
        {"DevGraphics", "MuxBackView", 4},
        {"DevGraphics", "SatRec", 13},
        {"FieldParity", "Odd", 1},
        {"FieldParity", "Even", 0},
        {"FieldParity", "odd", -1},
        {"AnnounceType", "Emergency Alaram", 0},
        {"ReferenceType", "Broadcast Announcement By the Service in the Other Stream", 3},
        {"DataServiceID", "Reserved", -1},
        {"ObjectType", "Cabinet", 3},
        {"Other", "Port", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PSIFieldValueCode(QLatin1String(c.category), QLatin1String(c.name)), c.value)
            << c.category << " " << c.name;
}

// A pick list filled with names must convert back to the same values.
TEST(PSIFieldValueCode, NamesRoundTripThroughBothTables)
{
    for (const char *category : {"DataServiceID", "TeleTextType", "ObjectType"}) {
        const QString cat = QLatin1String(category);
        for (quint32 v = 0; v < 16; ++v) {
            const QString name = PSIFieldValueName(cat, v);
            const qint32 code = PSIFieldValueCode(cat, name);
            // Names shared by several values, such as "Reserved", have no code and are passed
            // over. A name that does have a code must give exactly the value it came from.
            if (code >= 0) {
                EXPECT_EQ(static_cast<quint32>(code), v) << category << " " << name.toStdString();
            }
        }
    }
}

namespace {

// Builds a CA descriptor body: two bytes of CA system id, then three reserved bits set to 1 and
// the 13-bit PID. PID 0x101 becomes E1 01. The PID must not exceed 0x1FFF, as higher bits would
// vanish in the reserved ones.
psi::TDescriptorSlot CaSlot(quint16 pid, quint8 tag = 9)
{
    psi::TDescriptorSlot d;
    d.tag = tag;
    d.length = 4;
    d.data[0] = 0x06;
    d.data[1] = 0x02;
    d.data[2] = static_cast<uint8_t>(0xE0 | (pid >> 8));
    d.data[3] = static_cast<uint8_t>(pid);
    return d;
}

// A parent with descriptor nodes that own their slots.
struct CaTree {
    psi::PsiTreeNode parent;
    // Callers hold the returned reference across later add calls, so the parent must not move its
    // existing children. The node state takes its tag from the slot, which keeps the two in
    // agreement.
    psi::PsiTreeNode &add(const psi::TDescriptorSlot &slot, int image = 9)
    {
        psi::PsiTreeNode &n = parent.add(QStringLiteral("d"), image, psi::PSINodeState::pack(2, 0, 0, 0, slot.tag));
        n.owned = std::make_shared<psi::OwnedRecord>(slot);
        return n;
    }
};

} // namespace

TEST(IsCAPIDUniqueInNode, Cases)
{
    // Looks only at the record a node owns, and gives null for a node without one or with a record
    // of another type.
    const DescriptorResolver ownOnly = [](const psi::PsiTreeNode &n) -> const psi::TDescriptorSlot * {
        return n.owned ? std::get_if<psi::TDescriptorSlot>(n.owned.get()) : nullptr;
    };
    {
        CaTree t;
        psi::PsiTreeNode &edited = t.add(CaSlot(0x100));
        t.add(CaSlot(0x101));
        // Modify leaves the edited node itself out of the comparison, so keeping PID 0x100 is fine
        // while the sibling's 0x101 clashes. Add is given the parent and compares with every
        // child. Delete accepts even a PID that a sibling uses.
        EXPECT_TRUE(IsCAPIDUniqueInNode(&edited, CaSlot(0x100), QStringLiteral("Modify"), ownOnly));
        EXPECT_FALSE(IsCAPIDUniqueInNode(&edited, CaSlot(0x101), QStringLiteral("Modify"), ownOnly));
        EXPECT_FALSE(IsCAPIDUniqueInNode(&t.parent, CaSlot(0x100), QStringLiteral("Add"), ownOnly));
        EXPECT_TRUE(IsCAPIDUniqueInNode(&t.parent, CaSlot(0x102), QStringLiteral("Add"), ownOnly));
        EXPECT_TRUE(IsCAPIDUniqueInNode(&edited, CaSlot(0x101), QStringLiteral("Delete"), ownOnly));
        // The reserved bits above the 13-bit PID do not count.
        psi::TDescriptorSlot flagged = CaSlot(0x101);
        // E1 becomes 01, so the bytes differ from the sibling's while the PID is still 0x101.
        flagged.data[2] &= 0x1F;
        EXPECT_FALSE(IsCAPIDUniqueInNode(&edited, flagged, QStringLiteral("Modify"), ownOnly));
    }
    {
        // Same bytes 4-5 under another tag do not count; a CA descriptor of a
        // device tree (image 49, tag 9) does.
        CaTree t;
        psi::PsiTreeNode &edited = t.add(CaSlot(0x100));
        t.add(CaSlot(0x200, 0x53), 49);
        t.add(CaSlot(0x300), 49);
        EXPECT_TRUE(IsCAPIDUniqueInNode(&edited, CaSlot(0x200), QStringLiteral("Modify"), ownOnly));
        EXPECT_FALSE(IsCAPIDUniqueInNode(&edited, CaSlot(0x300), QStringLiteral("Modify"), ownOnly));
    }
}

TEST(IsCAPIDUniqueInNode, ResolvesNodesOfADeviceCAT)
{
    // These nodes own no record. Each points by index into the CAT's descriptor list, so the check
    // works only through the resolver made from that array.
    psi::CATArray cats(1);
    cats[0].descriptors.push_back(CaSlot(0x50));
    cats[0].descriptors.push_back(CaSlot(0x60));
    psi::PsiTreeNode section;
    psi::PsiTreeNode *nodes[2];
    for (int i = 0; i < 2; ++i)
        nodes[i] = &section.add(QStringLiteral("CA"), 9, psi::PSINodeState::descriptor(2, 0, i, 9),
                                psi::DataRef::descriptorOf(0, -1, -1, psi::LocCAT, i));
    const DescriptorResolver resolve = DescriptorsOf(cats);
    EXPECT_FALSE(IsCAPIDUniqueInNode(nodes[0], CaSlot(0x60), QStringLiteral("Modify"), resolve));
    EXPECT_TRUE(IsCAPIDUniqueInNode(nodes[0], CaSlot(0x50), QStringLiteral("Modify"), resolve));
    EXPECT_FALSE(IsCAPIDUniqueInNode(&section, CaSlot(0x50), QStringLiteral("Add"), resolve));
}

TEST(IsCAPIDUniqueInNode, ResolvesNodesOfTheDocument)
{
    auto doc = std::make_unique<psi::TPSIDocument>();
    psi::TPMTSection pmt;
    pmt.programDescriptors.push_back(CaSlot(0x70));
    doc->pmts.push_back(pmt);
    psi::PsiTreeNode program;
    // The reference names the program loop of PMT 0, so the resolver has to pick the right list
    // inside the document as well as the right index.
    program.add(QStringLiteral("CA"), 9, psi::PSINodeState::descriptor(6, 0, 0, 9),
                psi::DataRef::descriptorOf(0, -1, -1, psi::LocPMTProgram, 0));
    EXPECT_FALSE(IsCAPIDUniqueInNode(&program, CaSlot(0x70), QStringLiteral("Add"), DescriptorsOf(*doc)));
    EXPECT_TRUE(IsCAPIDUniqueInNode(&program, CaSlot(0x71), QStringLiteral("Add"), DescriptorsOf(*doc)));
}

// The memos of the NIT and SDT descriptor pages hold their pages' limits, for
// pasted text as for typed text: a paste that does not fit is refused whole.
TEST(DescriptorMemos, HoldTheirPagesLimits)
{
    ASSERT_TRUE(psieditortest::EnsureWidgetApp());
    NITGenericPage networkGeneric(true), streamGeneric(false);
    NITLinkagePage networkLinkage(true), streamLinkage(false);
    NITStuffingPage stuffing;
    SdtGenericPage sdtGeneric;
    SdtLinkagePage sdtLinkage;
    SdtDataBroadcastPage dataBroadcast;
    struct Case {
        QWidget *page;
        const char *memo;
        int limit;
    };
    // One page class can have two limits: NITGenericPage takes 500 characters for the network and
    // 490 for a stream. Memos are found by object name, so renaming a control breaks its row.
    const std::vector<Case> cases{
        {&networkGeneric, "Memo1", 500},        {&streamGeneric, "userData", 490},
        {&networkLinkage, "NITLinkagePData", 486}, {&streamLinkage, "LinkagePData", 486},
        {&stuffing, "stuff", 253},              {&sdtGeneric, "Memo2", 486},
        {&sdtLinkage, "Memo3", 486},            {&dataBroadcast, "Memo4", 248},
    };
    for (const Case &c : cases) {
        auto *memo = c.page->findChild<QPlainTextEdit *>(QLatin1String(c.memo));
        ASSERT_TRUE(memo) << c.memo;
        // The oversized insert comes first, into an empty memo. A size of 0 proves that the text
        // was refused and not cut to the limit, and leaves room for the second insert to fill the
        // memo exactly.
        memo->insertPlainText(QString(c.limit + 10, QLatin1Char('A')));
        EXPECT_EQ(memo->toPlainText().size(), 0) << c.memo;
        memo->insertPlainText(QString(c.limit, QLatin1Char('A')));
        EXPECT_EQ(memo->toPlainText().size(), c.limit) << c.memo;
    }
}

// Enter in a filtered hex memo makes no line break; Esc is left to the dialog.
TEST(EditKeyFilter, MemoKeepsEnterOut)
{
    ASSERT_TRUE(psieditortest::EnsureWidgetApp());
    QPlainTextEdit memo;
    EditKeyFilter::install(&memo, KeyFilterKindHex);
    memo.setPlainText(QStringLiteral("AB"));
    // With the cursor at the end, a line break that got through would show as "AB" plus a newline.
    memo.moveCursor(QTextCursor::End);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(&memo, &enter);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("AB"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QCoreApplication::sendEvent(&memo, &esc);
    // A QKeyEvent starts out accepted, so this holds only if a handler called ignore() on it.
    EXPECT_FALSE(esc.isAccepted()); // ignored by the memo, so it travels on to the dialog
}
