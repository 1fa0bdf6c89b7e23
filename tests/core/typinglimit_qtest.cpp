// The typing limit holds what the operator types, pastes or drops, never a
// text that code sets.
#include "core/windows/typinglimit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

// Checks the typing limit on QLineEdit and QPlainTextEdit by driving real widgets with simulated
// keys, clipboard pastes and direct paste() calls, then comparing the text left behind. Each test
// builds its own widgets and sets the limit before any text goes in, so code-set text meets a
// limit already in force. Two of the tests run once per row of the table built by the matching
// _data slot. The clipboard is shared by the whole application, so each test that pastes fills it
// first.
class TypingLimitTest : public QObject {
    Q_OBJECT
private slots:
    void textSetByCodeIsKeptWhole_data();
    void textSetByCodeIsKeptWhole();
    void typingStopsAtTheLimit();
    void anOverLongValueCanBeShortenedButNotLengthened();
    void anOverLongValueIsNotOvertypedAtItsLength_data();
    void anOverLongValueIsNotOvertypedAtItsLength();
    void pasteThatDoesNotFitIsRefusedWhole();
    void pasteFromOutsideTheKeyboardIsUndone();
    void memoHoldsTypingOnly();
};

// Four rows are longer than their limit; "1234" in 4 sits exactly on it, the boundary case.
void TypingLimitTest::textSetByCodeIsKeptWhole_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("text");
    QTest::newRow("bitrate 38000 in 4") << 4 << QStringLiteral("38000");
    QTest::newRow("PID 65535 in 4") << 4 << QStringLiteral("65535");
    QTest::newRow("picture 128 in 2") << 2 << QStringLiteral("128");
    QTest::newRow("at the limit") << 4 << QStringLiteral("1234");
    QTest::newRow("provider 40 in 30") << 30 << QString(40, u'p');
}

void TypingLimitTest::textSetByCodeIsKeptWhole()
{
    QFETCH(int, limit);
    QFETCH(QString, text);
    QLineEdit edit;
    LimitTyping(&edit, limit);
    edit.setText(text);
    QCOMPARE(edit.text(), text);
    // Reading the limit back shows that a longer text does not raise it: after "38000" it is still
    // 4.
    QCOMPARE(TypingLimit(&edit), limit);
    QPlainTextEdit memo;
    LimitTyping(&memo, limit);
    memo.setPlainText(text);
    QCOMPARE(memo.toPlainText(), text);
}

void TypingLimitTest::typingStopsAtTheLimit()
{
    QLineEdit edit;
    LimitTyping(&edit, 4);
    QTest::keyClicks(&edit, QStringLiteral("123456"));
    QCOMPARE(edit.text(), QStringLiteral("1234"));
    // A selection is replaced, so typing over it fits.
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("98"));
    QCOMPARE(edit.text(), QStringLiteral("98"));
}

void TypingLimitTest::anOverLongValueCanBeShortenedButNotLengthened()
{
    QLineEdit edit;
    LimitTyping(&edit, 4);
    edit.setText(QStringLiteral("38000"));
    // With the cursor behind the last digit, an accepted 7 would give "380007".
    edit.setCursorPosition(5);
    QTest::keyClick(&edit, Qt::Key_7);
    QCOMPARE(edit.text(), QStringLiteral("38000"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("3800"));
    // Backspace has brought the text down to four characters, exactly the limit, so a further
    // digit is refused as in any full field.
    QTest::keyClick(&edit, Qt::Key_9);
    QCOMPARE(edit.text(), QStringLiteral("3800"));
}

void TypingLimitTest::anOverLongValueIsNotOvertypedAtItsLength_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    // Stored 65535 in a two-digit field: "95535" would be a value nobody stored.
    QTest::newRow("typed over one digit") << QStringLiteral("type") << QStringLiteral("65535");
    QTest::newRow("pasted over one digit") << QStringLiteral("keypaste") << QStringLiteral("65535");
    QTest::newRow("menu paste over one digit") << QStringLiteral("menupaste") << QStringLiteral("65535");
    // Replacing all five digits leaves one character, which fits in two, so this edit goes
    // through.
    QTest::newRow("typed over all") << QStringLiteral("typeall") << QStringLiteral("9");
}

void TypingLimitTest::anOverLongValueIsNotOvertypedAtItsLength()
{
    QFETCH(QString, how);
    QFETCH(QString, expected);
    QLineEdit edit;
    LimitTyping(&edit, 2);
    edit.setText(QStringLiteral("65535"));
    // Only the leading 6 is selected, so replacing it would keep the length at five, still over
    // the limit of two.
    edit.setSelection(0, 1);
    QApplication::clipboard()->setText(QStringLiteral("9"));
    if (how == QLatin1String("type")) {
        QTest::keyClick(&edit, Qt::Key_9);
    } else if (how == QLatin1String("keypaste")) {
        QTest::keySequence(&edit, QKeySequence::Paste);
    } else if (how == QLatin1String("menupaste")) {
        edit.paste();
    } else {
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_9);
    }
    QCOMPARE(edit.text(), expected);
    // Cutting a run out of it is still allowed, over the limit or not.
    edit.setText(QStringLiteral("65535"));
    // Selects the two 5s after the 6. Deleting them leaves "635", still one over the limit, yet
    // accepted because the text gets shorter.
    edit.setSelection(1, 2);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), QStringLiteral("635"));
}

// 2 + 3 characters make 5, over the limit of 4, and nothing is inserted, not even the "34" that
// would fit. The second paste makes exactly 4 and goes in at the end, so the refused one must
// leave the cursor there.
void TypingLimitTest::pasteThatDoesNotFitIsRefusedWhole()
{
    QLineEdit edit;
    LimitTyping(&edit, 4);
    edit.setText(QStringLiteral("12"));
    edit.setCursorPosition(2);
    QApplication::clipboard()->setText(QStringLiteral("345"));
    QTest::keySequence(&edit, QKeySequence::Paste);
    QCOMPARE(edit.text(), QStringLiteral("12"));
    QApplication::clipboard()->setText(QStringLiteral("34"));
    QTest::keySequence(&edit, QKeySequence::Paste);
    QCOMPARE(edit.text(), QStringLiteral("1234"));
}

void TypingLimitTest::pasteFromOutsideTheKeyboardIsUndone()
{
    // The context menu's Paste calls paste() straight away.
    QLineEdit edit;
    LimitTyping(&edit, 4);
    edit.setText(QStringLiteral("12"));
    edit.setCursorPosition(2);
    QApplication::clipboard()->setText(QStringLiteral("345"));
    edit.paste();
    QCOMPARE(edit.text(), QStringLiteral("12"));
    QPlainTextEdit memo;
    LimitTyping(&memo, 4);
    memo.setPlainText(QStringLiteral("12"));
    // setPlainText leaves the cursor at the start, so it is moved for the paste to land behind
    // "12".
    memo.moveCursor(QTextCursor::End);
    memo.paste();
    QCOMPARE(memo.toPlainText(), QStringLiteral("12"));
}

// Ten characters set by code stay in a memo limited to 6: typing adds nothing, while Backspace
// still works at nine left. Once emptied, the memo takes the first six of eight keys.
void TypingLimitTest::memoHoldsTypingOnly()
{
    QPlainTextEdit memo;
    LimitTyping(&memo, 6);
    memo.setPlainText(QString(10, u'A'));
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral("BC"));
    QCOMPARE(memo.toPlainText(), QString(10, u'A'));
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QCOMPARE(memo.toPlainText(), QString(9, u'A'));
    memo.clear();
    QTest::keyClicks(&memo, QStringLiteral("12345678"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("123456"));
}

QTEST_MAIN(TypingLimitTest)
#include "typinglimit_qtest.moc"
