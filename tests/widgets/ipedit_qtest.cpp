/*
 * Checks a four-field IP address edit through its string interface and through simulated keys.
 * init() builds a new window holding one edit for each test and cleanup() destroys both, so no
 * test depends on another. Tests about keys, the caret or focus call ShowActive() first, because
 * focus only settles in an active window, and several then call ClearField() to type into an empty
 * field. Signal spies are created after the starting values are in place, so they count only what
 * the step under test causes.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "widgets/ipedit.h"

class IPEditTest : public QObject {
  Q_OBJECT

  TIPEdit* edit = nullptr;
  // Parent and owner of edit: cleanup() deletes just this, and edit then dangles until the next
  // init() assigns it.
  QWidget* window = nullptr;

  // Activation is asynchronous, hence the wait. Until the window is active, setFocus() does not
  // give a field the real keyboard focus that the key tests rely on.
  void ShowActive() {
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
  }
  // Reads the stored numbers, which can differ from the shown texts: a cleared field shows nothing
  // but still holds its last number.
  QList<int> Values() const {
    QList<int> v;
    for (int i = 0; i < 4; ++i) v << edit->GetField(i)->Value();
    return v;
  }
  // Puts the caret in field i with an empty text.
  void ClearField(int i) {
    edit->GetField(i)->setFocus();
    edit->GetField(i)->selectAll();
    QTest::keyClick(edit->GetField(i), Qt::Key_Delete);
    QCOMPARE(edit->GetField(i)->text(), QString());
  }

 private slots:
  // QtTest calls this before each test function and also before each data row, so a row never sees
  // the fields an earlier row left behind.
  void init() {
    window = new QWidget;
    edit = new TIPEdit(window);
    window->resize(200, 60);
  }
  void cleanup() {
    delete window;
    window = nullptr;
  }

  void newControl() {
    QCOMPARE(edit->size(), QSize(125, 21));
    QCOMPARE(edit->GetIPString(), QString("0.0.0.0"));
    QCOMPARE(edit->GetField(0)->text(), QString("0"));
    QVERIFY(edit->font().bold());
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, edit->GetField(4));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, edit->GetField(-1));
  }

  void setIPString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("fields");
    QTest::addColumn<QString>("ipString");
    // What the fields hold when a text is refused as a whole. Texts with too few dots are refused;
    // with enough dots, a bad part becomes 255 and the other parts are still taken.
    const QList<int> before{7, 8, 9, 10};
    QTest::newRow("plain") << "192.168.0.1" << QList<int>{192, 168, 0, 1} << "192.168.0.1";
    QTest::newRow("three parts") << "10.0.0" << before << "7.8.9.10";
    QTest::newRow("five parts") << "1.2.3.4.5" << QList<int>{1, 2, 3, 4} << "1.2.3.4";
    QTest::newRow("empty part") << "1..3.4" << QList<int>{1, 255, 3, 4} << "1.255.3.4";
    QTest::newRow("too big") << "300.1.1.1" << QList<int>{255, 1, 1, 1} << "255.1.1.1";
    QTest::newRow("letters") << "ab.cd.ef.gh" << QList<int>{255, 255, 255, 255} << "255.255.255.255";
    QTest::newRow("empty") << "" << before << "7.8.9.10";
  }
  void setIPString() {
    QFETCH(QString, text);
    QFETCH(QList<int>, fields);
    QFETCH(QString, ipString);
    // Starts from values that differ from the defaults, so a refused text can be told apart from
    // one that resets the fields to 0.
    edit->SetIPString("7.8.9.10");
    QSignalSpy changes(edit, &TIPEdit::OnChange);
    QSignalSpy errors(edit, &TIPEdit::OnError);
    edit->SetIPString(text);
    QCOMPARE(Values(), fields);
    for (int i = 0; i < 4; ++i) QCOMPARE(edit->GetField(i)->text(), QString::number(fields[i]));
    QCOMPARE(edit->GetIPString(), ipString);
    // Values set by the program stay silent, even in the row where 300 is replaced by 255; only
    // edits in a field raise the signals.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(errors.count(), 0);
  }

  // Setting the text while a field has the focus neither fires a change nor moves the caret.
  void setIPStringKeepsFocus() {
    ShowActive();
    edit->GetField(1)->setFocus();
    // Each part has three digits, which would move the focus on if they were typed, so this
    // catches a setter that is treated like typing.
    edit->SetIPString("111.222.133.144");
    QCOMPARE(edit->FocusedField(), 1);
  }

  void typingOutOfRange() {
    ShowActive();
    edit->SetIPString("1.2.3.4");
    // The text is gone but the number 2 remains, so typing "3" counts as a change from 2 to 3.
    ClearField(1);
    QSignalSpy changes(edit, &TIPEdit::OnChange);
    QList<int> errorFields;
    QString stringDuringError;
    bool errorDuringError = false;
    // Captures what a handler sees while the error is being reported. The signal arrives inside
    // keyClicks(), so the locals are still alive and filled in before the checks below run.
    connect(edit, &TIPEdit::OnError, this, [&](int field) {
      errorFields << field;
      stringDuringError = edit->GetIPString();
      errorDuringError = edit->GetError();
    });
    QTest::keyClicks(edit->GetField(1), "300");
    QCOMPARE(errorFields, QList<int>{1});
    QCOMPARE(stringDuringError, QString("255"));
    QVERIFY(errorDuringError);
    QCOMPARE(edit->GetField(1)->text(), QString("255"));
    QCOMPARE(edit->GetField(1)->Value(), 255);
    QVERIFY(!edit->GetError());
    // The replacement text 255 also has three digits, but unlike three valid typed digits it must
    // not move the focus on.
    QCOMPARE(edit->FocusedField(), 1);
    QCOMPARE(edit->GetIPString(), QString("1.255.3.4"));
    // "3" and "30" changed the value (2 -> 3 -> 30), the replacement to 255 once more
    QCOMPARE(changes.count(), 3);
  }

  void threeDigitsMoveOn() {
    ShowActive();
    ClearField(0);
    // Gives the next field something to select, so the check below can tell that arriving there
    // selects the whole text and typing would replace it.
    edit->GetField(1)->SetValue(168);
    QTest::keyClicks(edit->GetField(0), "192");
    QCOMPARE(edit->FocusedField(), 1);
    QCOMPARE(edit->GetField(1)->selectedText(), QString("168"));
    QCOMPARE(edit->GetIPString(), QString("192.168.0.0"));
  }

  void dotKey_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("focusAfter");
    // A dot in an empty field must not skip it, or a doubled dot would leave a field without a
    // typed number.
    QTest::newRow("empty field stays") << "" << 2;
    QTest::newRow("12 moves on") << "12" << 3;
  }
  void dotKey() {
    QFETCH(QString, text);
    QFETCH(int, focusAfter);
    ShowActive();
    ClearField(2);
    QTest::keyClicks(edit->GetField(2), text);
    QTest::keyClick(edit->GetField(2), '.');
    QCOMPARE(edit->FocusedField(), focusAfter);
    QCOMPARE(edit->GetField(2)->text(), text);  // the dot is never inserted
  }

  void backspaceAtStartMovesBack() {
    ShowActive();
    edit->SetIPString("1.23.45.6");
    edit->GetField(2)->setFocus();
    edit->GetField(2)->setCursorPosition(0);
    // With nothing left of the caret, Backspace only moves: the caret lands behind the 3 of "23",
    // and neither text loses a digit.
    QTest::keyClick(edit->GetField(2), Qt::Key_Backspace);
    QCOMPARE(edit->FocusedField(), 1);
    QCOMPARE(edit->GetField(1)->cursorPosition(), 2);
    QCOMPARE(edit->GetField(1)->text(), QString("23"));
    QCOMPARE(edit->GetField(2)->text(), QString("45"));
  }

  void arrowKeysAtTheEdges_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("focusAfter");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<bool>("selected");  // the whole text, caret at `caret`
    QTest::newRow("right at end") << 1 << 2 << int(Qt::Key_Right) << 2 << 0 << false;
    QTest::newRow("right inside") << 1 << 1 << int(Qt::Key_Right) << 1 << 2 << false;
    QTest::newRow("left at start") << 2 << 0 << int(Qt::Key_Left) << 1 << 2 << false;
    QTest::newRow("left in field 0") << 0 << 0 << int(Qt::Key_Left) << 0 << 0 << false;
    QTest::newRow("right in field 3") << 3 << 2 << int(Qt::Key_Right) << 3 << 2 << false;
    // As after three digits moved the caret on: the text is selected.
    QTest::newRow("right at end, text selected") << 1 << 2 << int(Qt::Key_Right) << 2 << 0 << true;
    QTest::newRow("left at start, text selected") << 2 << 0 << int(Qt::Key_Left) << 1 << 2 << true;
  }
  void arrowKeysAtTheEdges() {
    QFETCH(int, field);
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(int, focusAfter);
    QFETCH(int, caretAfter);
    QFETCH(bool, selected);
    ShowActive();
    edit->SetIPString("10.20.30.40");
    TIPFieldEdit *f = edit->GetField(field);
    f->setFocus();
    const int length = int(f->text().size());
    // For caret 0 the call is setSelection(2, -2), for caret 2 it is setSelection(0, 2). Selected
    // rows therefore need a caret at one of the two ends.
    if (selected)  // selecting backwards leaves the caret at the start
      f->setSelection(caret == 0 ? length : 0, caret == 0 ? -length : length);
    else
      f->setCursorPosition(caret);
    QCOMPARE(f->cursorPosition(), caret);
    QCOMPARE(f->hasSelectedText(), selected);
    QTest::keyClick(f, Qt::Key(key));
    QCOMPARE(edit->FocusedField(), focusAfter);
    QCOMPARE(edit->GetField(focusAfter)->cursorPosition(), caretAfter);
    // A field that has lost the focus must not keep its selection; one that still has the focus
    // may.
    QVERIFY(!f->hasSelectedText() || focusAfter == field);
  }

  void emptyFieldKeepsLastValue() {
    ShowActive();
    edit->SetIPString("10.20.30.40");
    QSignalSpy changes(edit, &TIPEdit::OnChange);
    ClearField(3);
    QCOMPARE(edit->GetField(3)->Value(), 40);
    QCOMPARE(edit->GetIPString(), QString("10.20.30.40"));
    QCOMPARE(changes.count(), 0);
  }

  void onlyDigitsAreInserted() {
    ShowActive();
    ClearField(0);
    // The one digit among signs, letters and blanks shows that the others are dropped singly, not
    // the whole run.
    QTest::keyClicks(edit->GetField(0), "a -x1+,");
    QCOMPARE(edit->GetField(0)->text(), QString("1"));
  }

  void pastedTextIsValidated() {
    ShowActive();
    ClearField(0);
    // insert() bypasses the key handling that filters characters, so the resulting text is judged
    // as a whole: "x9" is no number and becomes 255.
    edit->GetField(0)->insert("x9");
    QCOMPARE(edit->GetField(0)->text(), QString("255"));
    QCOMPARE(edit->GetField(0)->Value(), 255);
  }

  // Each dot shows whole in the middle of its gap, clear of the fields on
  // both sides, and stands on the digits' baseline.
  void dotsShowInTheGaps() {
    ShowActive();
    edit->SetIPString("188.188.188.188");
    const QImage img = edit->grab().toImage();
    const QRect field = edit->GetField(0)->geometry();
    const QFontMetrics digits(edit->GetField(0)->font());
    // Centres a text line in the field, rounding half a pixel down the field, then goes down by
    // the ascent. Ink standing on a baseline ends one row above it, hence baseline - 1 below.
    const int baseline = field.top() + (field.height() - digits.height() + 1) / 2 + digits.ascent();
    for (int k = 0; k < 3; ++k) {
      const int gapLeft = edit->GetField(k)->geometry().right() + 1;
      const int gapRight = edit->GetField(k + 1)->geometry().left();
      const int side = TIPEdit::DotSide(gapRight - gapLeft);
      // If a gap holds no ink, these stay -1 and the check first > gapLeft fails.
      int first = -1, last = -1, bottom = -1;
      for (int x = gapLeft; x < gapRight; ++x)
        for (int y = 0; y < img.height(); ++y)
          if (qGray(img.pixel(x, y)) < 160) {  // dark ink on white
            if (first < 0) first = x;
            last = x;
            bottom = std::max(bottom, y);
          }
      QCOMPARE(last - first + 1, side);
      // One clear column is required on each side, so in a gap of 4 columns the dot can be at most
      // 2 wide.
      QVERIFY(first > gapLeft);
      QVERIFY(last < gapRight - 1);
      QCOMPARE(bottom, baseline - 1);
    }
  }

  // In a layout the edit keeps a line edit's height and the width of its four fields.
  void keepsALineEditsHeightInALayout() {
    auto* layout = new QVBoxLayout(window);
    auto* line = new QLineEdit(window);
    line->setFont(edit->font());
    layout->addWidget(edit);
    layout->addWidget(line);
    // Narrower than the edit's 125 and much taller than two lines, so the layout is pressed to
    // squeeze the width and stretch the height.
    window->resize(90, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(edit->height(), std::max(21, line->sizeHint().height()));
    QVERIFY(edit->width() >= 125);
    for (int i = 0; i < 4; ++i) QVERIFY(edit->rect().contains(edit->GetField(i)->geometry()));
  }

  void readOnlyReachesAllFields() {
    edit->SetReadOnly(true);
    for (int i = 0; i < 4; ++i) QVERIFY(edit->GetField(i)->isReadOnly());
    // Changes field 0 alone, behind the edit's back, to show that ReadOnly() keeps no flag of its
    // own.
    edit->GetField(0)->setReadOnly(false);
    QVERIFY(!edit->ReadOnly());  // read from field 0
  }
};

// Generates a main() with the application object that widgets need. The .moc include has to follow
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(IPEditTest)
#include "ipedit_qtest.moc"
