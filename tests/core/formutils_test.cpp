/*
 * Checks the helpers shared by the windows: key filtering in edits, hex and address conversion,
 * section fields, name tables and tree walking. Plain functions are tested with tables of input
 * and expected output. Tests with widgets call EnsureTestApp first, since a QWidget needs an
 * application object, and send key events synchronously, so the outcome can be read on the next
 * line. Message boxes are caught by a sink that has to be registered before the call that may
 * raise one.
 */
#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "core/windows/windowtexts.h"
#include "support/testapp.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidgetItem>
#include <QKeyEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// Sends a key press without a release. sendEvent delivers it before returning, through the event
// filters installed on the widget, so the caller can check the edit at once.
void Type(QWidget *w, Qt::Key key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}

// Stands in for the main window: it keeps each box request for inspection and answers Ok at once,
// so no test waits for a user. The other notifications are dropped.
struct RecordingSink : MainWindowSink {
    std::vector<TMessageBoxRequest> boxes;
    int showMessageBox(const TMessageBoxRequest &r) override { boxes.push_back(r); return ResultOk; }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

// FilterKeyPress reports through its argument: a key that passes stays as it was, a refused one
// becomes 0.
TEST(FilterKeyPress, ModesTable)
{
    struct Case {
        int mode;
        char16_t key;
        bool passes;
    };
    // Codes 3, 22 and 24 are the characters of Ctrl+C, Ctrl+V and Ctrl+X, and 8 is Backspace; they
    // pass even in mode 0, which refuses the digit and the letter tried here. Code 13 is refused
    // in modes 0 and 1 but passes in mode 5. Modes 5 and -1 lie outside the filtering range and
    // let their keys through. 0xE9 is a letter outside ASCII, which mode 4 refuses.
    const Case cases[] = {
        {0, 8, true},     {0, u'5', false},  {0, u'a', false},  {0, 3, true},
        {0, 22, true},    {0, 24, true},     {0, 13, false},
        {1, u'7', true},  {1, u'.', false},  {1, 13, false},    {1, 8, true},
        {1, u'a', false}, {2, u'.', true},   {2, u'9', true},   {2, u',', false},
        {3, u'F', true},  {3, u'f', true},   {3, u'g', false},  {3, u'G', false},
        {3, u'0', true},  {4, u'z', true},   {4, u'Z', true},   {4, u'_', false},
        {4, u' ', false}, {4, 9, false},     {4, 27, false},    {4, 0xE9, false},
        {5, u'.', true},  {5, 13, true},     {-1, u'#', true},
    };
    for (const Case &c : cases) {
        // A copy is needed because the call overwrites its argument, and the case still has to
        // supply the expected value.
        char16_t key = c.key;
        FilterKeyPress(key, c.mode);
        EXPECT_EQ(key, c.passes ? c.key : char16_t(0)) << "mode " << c.mode << " key " << int(c.key);
    }
}

TEST(KeyPressFilter, LineEditTakesOnlyWhatTheModePasses)
{
    EnsureTestApp();
    QLineEdit edit;
    // In hex mode G, the dot and z are swallowed, so typing 1fG.z9 leaves 1f9.
    KeyPressFilter::install(&edit, KeyFilterHex);
    // The key code names the key, while the event's text carries the character as typed, including
    // its case. Both are set so that the event looks like real typing.
    for (const QChar c : QStringLiteral("1fG.z9"))
        Type(&edit, Qt::Key(QKeySequence(c)[0].key()), QString(c));
    EXPECT_EQ(edit.text(), "1f9");
    Type(&edit, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(edit.text(), "1f");
    Type(&edit, Qt::Key_Left);  // keys without a character pass
    EXPECT_EQ(edit.cursorPosition(), 1);
    // Delete edits even where the platform gives it the text 0x7F.
    Type(&edit, Qt::Key_Delete, QString(QChar(0x7F)));
    // Left moved the cursor from 2 to 1, so Delete removes the f behind it and leaves the 1.
    EXPECT_EQ(edit.text(), "1");
    // Return and Escape type nothing but reach the edit and its dialog (the
    // default and cancel buttons, the end of a grid cell's edit).
    int returns = 0;
    QObject::connect(&edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
    Type(&edit, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(edit.text(), "1");
}

// Ctrl+V passes the filter in every mode, and with it the clipboard's text
// whole: only typed characters are held to the mode.
TEST(KeyPressFilter, PastePassesInEveryMode)
{
    EnsureTestApp();
    struct Case {
        int mode;
        const char *clip;
        const char *after;
    };
    // Each expected text is the 7 already in the edit followed by the whole clipboard text. 12G4
    // keeps its G in hex mode, although a typed G would be dropped. The last row uses a mode one
    // above KeyFilterAlnum.
    const Case cases[] = {
        {KeyFilterHex, "1fA0", "71fA0"},
        {KeyFilterHex, "12G4", "712G4"},
        {KeyFilterDecimal, "12.5", "712.5"},
        {KeyFilterNone, "x", "7x"},
        {KeyFilterAlnum + 1, "a-b c", "7a-b c"},
    };
    for (const Case &c : cases) {
        QLineEdit edit(QStringLiteral("7"));
        // The cursor goes behind the 7 with nothing selected, so the paste appends instead of
        // replacing: 7 and 1fA0 give 71fA0.
        edit.end(false);
        KeyPressFilter::install(&edit, c.mode);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clip));
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QCoreApplication::sendEvent(&edit, &paste);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.after)) << c.clip << " mode " << c.mode;
    }
}

// Ctrl+C, Ctrl+V and Ctrl+X let the events already waiting run before the
// edit takes the key; when one of them closes the edit, the key goes nowhere.
TEST(KeyPressFilter, ClipboardKeysRunTheWaitingEventsFirst)
{
    EnsureTestApp();
    const struct {
        Qt::Key key;
        const char *text;
    } keys[] = {{Qt::Key_C, "\x03"}, {Qt::Key_V, "\x16"}, {Qt::Key_X, "\x18"}};
    for (const auto &k : keys) {
        QLineEdit edit(QStringLiteral("ab"));
        // Copy and cut need a selection to act on, and with the whole text selected a paste
        // replaces it. A cut or paste that came first would therefore show in the text the queued
        // call reads.
        edit.selectAll();
        KeyPressFilter::install(&edit, KeyFilterHex);
        QGuiApplication::clipboard()->setText(QStringLiteral("c"));
        QString textWhenRun;
        // A queued call waits until events are processed, and sendEvent alone does not do that. If
        // textWhenRun holds ab, the waiting events ran inside the key's handling and before the
        // edit changed; had the call not run, the string would still be empty.
        QMetaObject::invokeMethod(&edit, [&] { textWhenRun = edit.text(); }, Qt::QueuedConnection);
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::ControlModifier, QString::fromLatin1(k.text));
        QCoreApplication::sendEvent(&edit, &press);
        EXPECT_EQ(textWhenRun, QStringLiteral("ab")) << k.text[0];
    }
    // This edit lives on the heap because the queued call deletes it in the middle of its own key
    // press. The stack edits above could not be deleted that way.
    auto *edit = new QLineEdit(QStringLiteral("ab"));
    KeyPressFilter::install(edit, KeyFilterHex);
    // The QPointer turns null when the edit is deleted, so the check at the end does not touch the
    // dead object.
    QPointer<QLineEdit> alive(edit);
    // The application object is the receiver of the call, not the edit, so the object the call is
    // delivered to outlives the delete.
    QMetaObject::invokeMethod(qApp, [edit] { delete edit; }, Qt::QueuedConnection);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QCoreApplication::sendEvent(edit, &press);
    EXPECT_TRUE(alive.isNull());
}

// In a dialog, Return in a filtered edit presses the default button and
// Escape the cancel: the filter leaves both keys to the dialog.
TEST(KeyPressFilter, ReturnAndEscapeReachTheDialog)
{
    EnsureTestApp();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QDialog dialog;
        auto *edit = new QLineEdit(&dialog);
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        // Return in a dialog clicks its default button, and that click is connected to accept.
        // Without the default there would be no Accepted result to observe.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        KeyPressFilter::install(edit, KeyFilterHex);
        dialog.show();
        edit->setFocus();
        const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\x1b");
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(edit, &press);
        EXPECT_EQ(dialog.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected) << key;
        // A fresh dialog's result already equals Rejected, so for Escape the result alone proves
        // little. The closed dialog shows that the key arrived.
        EXPECT_FALSE(dialog.isVisible());
    }
}

// An accepted text gives its value and no box. A refused one gives -1 and one box, whose text is
// the message followed by the input.
TEST(HexStrToBytes, ValuesAndErrors)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    struct Case {
        const char *text;
        qint64 value;
        const QString *message;  // expected box prefix, null: no box
    };
    // 1A is 1 * 16 + 10 = 26, and an empty text counts as 0. The limit is the value, not the
    // number of digits: twenty digits with leading zeros give 1, while 8000000000000000, one above
    // the largest qint64, is too long. A prefix such as 0x or a leading space is an invalid digit.
    const Case cases[] = {
        {"1A", 26, nullptr},
        {"ff", 255, nullptr},
        {"", 0, nullptr},
        {"7FFFFFFFFFFFFFFF", std::numeric_limits<qint64>::max(), nullptr},
        {"00000000000000000001", 1, nullptr},
        {"1G", -1, &FormText::InvalidHex},
        {"0x10", -1, &FormText::InvalidHex},
        {" 1", -1, &FormText::InvalidHex},
        {"10000000000000000", -1, &FormText::TooLong},
        {"8000000000000000", -1, &FormText::TooLong},
    };
    for (const Case &c : cases) {
        // The sink is shared by the cases, so boxes of the previous one have to go before this one
        // is counted.
        sink.boxes.clear();
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(HexStrToBytes(text), c.value) << c.text;
        if (!c.message) {
            EXPECT_TRUE(sink.boxes.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(sink.boxes.size(), 1u) << c.text;
        EXPECT_EQ(sink.boxes[0].Title, "");
        EXPECT_EQ(sink.boxes[0].Text, *c.message + text);
        EXPECT_EQ(sink.boxes[0].Buttons, 2);
        EXPECT_EQ(sink.boxes[0].DialogType, 0);
    }
    SetMainWindowSink(nullptr);
}

TEST(IPToString, LeastSignificantByteFirst)
{
    // The lowest byte comes first: 0xC0 is 192, 0xA8 is 168, then 0x00 and 0x01, which gives
    // 192.168.0.1.
    EXPECT_EQ(IPToString(0x0100A8C0u), "192.168.0.1");
    EXPECT_EQ(IPToString(0), "0.0.0.0");
    EXPECT_EQ(IPToString(0xFFFFFFFFu), "255.255.255.255");
}

TEST(ReadSectionField, KindsAndBounds)
{
    const std::array<quint8, 4> bytes{0xE1, 0x00, 0xF0, 0x11};
    struct Case {
        int offset, kind, value;
    };
    // Kind 0 drops the top three bits of a big-endian pair: 0xE100 becomes 0x100. Kind 1 at offset
    // 2 turns 0xF011 into 0x011, which is 17. Kind 3 reads the low byte first, so F0 11 becomes
    // 0x11F0. A negative offset reads from the start. A field that does not fit gives -1, as kind
    // 0 does at offset 3 with one byte left, but kinds 5 and 7 give 0, even at offset 9.
    const Case cases[] = {
        {0, 0, 0x100}, {-3, 0, 0x100}, {2, 1, 17},  {0, 2, 0xE1}, {1, 4, 0x00},
        {2, 3, 0x11F0}, {3, 0, -1},    {4, 2, -1},  {9, 2, -1},   {0, 5, 0},
        {9, 7, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadSectionField(bytes, c.offset, c.kind), c.value)
            << "offset " << c.offset << " kind " << c.kind;
}

TEST(NameTables, ServiceAndStreamTypes)
{
    // Names are compared letter for letter, so the expected text has to keep the table's own
    // spelling. Code 16 has a name although its neighbours 13 and 17 have none.
    const std::pair<int, const char *> services[] = {
        {1, "Digital TV"},  {4, "NVOD Refrerence"}, {9, "Unknown type"}, {0, "Unknown type"},
        {13, "Unknown type"}, {16, "MHP Service"},  {17, "Unknown type"},
    };
    for (const auto &[code, name] : services)
        EXPECT_EQ(GetServiceTypeName(code), name) << code;
    // Codes need not fit a byte: 512 shares its name with 126, and 256 with 127.
    const std::pair<int, const char *> streams[] = {
        {0, "UserPrivatePID"}, {2, "VID PID"}, {4, "AUD PID"}, {6, "PVT PID"},
        {27, "H.264 Video"},   {126, "EMM PID"}, {512, "EMM PID"}, {127, "ECM PID"},
        {256, "ECM PID"},      {128, "Digicypher-2 Video"}, {129, "Dolby-AC3 Audio"},
    };
    for (const auto &[code, name] : streams)
        EXPECT_EQ(GetStreamTypeName(code), name) << code;
}

TEST(NameTables, FieldValueNames)
{
    struct Case {
        const char *category;
        quint32 value;
        const char *expected;
    };
    // Categories differ in what they do with a value they do not name. HandOver and AudioType
    // write Unknown Type, while Identity 0 and DevGraphics 13 leave the caller's text alone, as an
    // unknown category does.
    const Case cases[] = {
        {"Identity", 0, "unchanged"},
        {"Identity", 3, "Normal User"},
        {"Linkage", 200, "user Defined"},
        {"Linkage", 8, "Mobile Wander"},
        {"HandOver", 0, "Unknown Type"},
        {"FrameRateCode", 7, "59.94"},
        {"AudioType", 3, "Viusal Impaired"},
        {"AudioType", quint32(-1), "Unknown Type"},
        {"DataServiceID", 9, "Reserved"},
        {"TeleTextType", 5, "TeleText Sub For Impaired"},
        {"DevGraphics", 12, "Mixer"},
        {"DevGraphics", 13, "unchanged"},
        {"ObjectType", 3, "Cabinet"},
        {"DevType", 10, "20*2EncMux"},
        {"StreamType", 9, "13818-1/11172-1"},
        {"StreamType", 10, "Generic"},
        {"NoSuchCategory", 1, "unchanged"},
    };
    for (const Case &c : cases) {
        // The marker text is set afresh for each case, because a lookup may write nothing and the
        // text of the previous case would then pass for a result.
        QString text = QStringLiteral("unchanged");
        GetFieldValueName(QString::fromLatin1(c.category), c.value, text);
        EXPECT_EQ(text, c.expected) << c.category << " " << c.value;
    }
}

TEST(IsDescendantNode, WalksUpToTheRoot)
{
    // The root owns the items below it, so the smart pointer frees the whole tree.
    auto root = std::make_unique<QTreeWidgetItem>();
    auto *child = new QTreeWidgetItem(root.get());
    auto *grandchild = new QTreeWidgetItem(child);
    EXPECT_TRUE(IsDescendantNode(grandchild, root.get()));
    EXPECT_TRUE(IsDescendantNode(grandchild, child));
    // A node does not count as its own descendant; the same holds for the root and, below, for a
    // model index.
    EXPECT_FALSE(IsDescendantNode(grandchild, grandchild));
    EXPECT_FALSE(IsDescendantNode(root.get(), child));
    EXPECT_FALSE(IsDescendantNode(root.get(), root.get()));

    QStandardItemModel model;
    auto *a = new QStandardItem("a");
    auto *b = new QStandardItem("b");
    a->appendRow(b);
    // An item has a valid index only once it belongs to a model, so both indexes are taken after
    // this append.
    model.appendRow(a);
    EXPECT_TRUE(IsDescendantNode(b->index(), a->index()));
    EXPECT_FALSE(IsDescendantNode(a->index(), a->index()));
}

TEST(ToggleExpandNodes, ExpandsAndCollapsesSelectedSubtrees)
{
    EnsureTestApp();
    QStandardItemModel model;
    auto *top = new QStandardItem("top");
    auto *mid = new QStandardItem("mid");
    mid->appendRow(new QStandardItem("leaf"));
    top->appendRow(mid);
    auto *other = new QStandardItem("other");
    other->appendRow(new QStandardItem("x"));
    model.appendRow(top);
    model.appendRow(other);
    QTreeView tree;
    tree.setModel(&model);
    // The selection holds top alone, which is why other has to stay collapsed below.
    tree.selectionModel()->select(top->index(), QItemSelectionModel::Select);

    // The text passed in decides the direction, and the text returned is the opposite command,
    // ready for the next call. Expanding reaches below the selected node to mid, not just top.
    EXPECT_EQ(ToggleExpandNodes(&tree, FormText::ExpandAll), FormText::CollapseAll);
    EXPECT_TRUE(tree.isExpanded(top->index()));
    EXPECT_TRUE(tree.isExpanded(mid->index()));
    EXPECT_FALSE(tree.isExpanded(other->index()));

    EXPECT_EQ(ToggleExpandNodes(&tree, FormText::CollapseAll), FormText::ExpandAll);
    EXPECT_FALSE(tree.isExpanded(top->index()));
    EXPECT_FALSE(tree.isExpanded(mid->index()));

    // The program trees' item reads "Expand ChildNodes": it expands too.
    EXPECT_EQ(ToggleExpandNodes(&tree, FormText::ExpandChildren), FormText::CollapseAll);
    EXPECT_TRUE(tree.isExpanded(mid->index()));
}

}  // namespace
