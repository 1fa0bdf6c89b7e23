/*
 * Tests a custom-painted push button by rendering it into an image and reading single pixels, and
 * by sending it mouse, key and focus events and counting its clicks. Apply() brings a button into
 * one of the Look states, which the painting tests then sample at fixed points of the default 75 x
 * 25 face. Most painting tests set an empty caption first, so that no text covers the sampled
 * pixels. The click tests cover the two press modes, latched and ordinary, as well as modal
 * dialogs, the cancel button and disabled buttons.
 */
#include <QDialog>
#include <QHBoxLayout>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "widgets/gradient.h"
#include "widgets/xpbitbtn.h"

using namespace widgets;

namespace {

// Hot means the pointer is over the button. FlatHot is the same with the gradient switched off.
enum class Look { Normal, Hot, Pressed, PressedHot, Disabled, DisabledHot, FlatHot };

// Sends the hover event straight to the widget, so the result depends neither on where the real
// pointer is nor on the widget being shown.
void Enter(QWidget* w) {
  QEnterEvent e(QPointF(10, 10), QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)));
  QCoreApplication::sendEvent(w, &e);
}

// Disabling comes last, so DisabledHot is a button that was already hovered when it was disabled.
// setDown() presses without a mouse event and therefore without a click.
void Apply(TxpBitBtn& b, Look look) {
  if (look == Look::FlatHot) b.SetGradient(false);
  if (look == Look::Hot || look == Look::PressedHot || look == Look::DisabledHot || look == Look::FlatHot)
    Enter(&b);
  if (look == Look::Pressed || look == Look::PressedHot) b.setDown(true);
  if (look == Look::Disabled || look == Look::DisabledHot) b.setEnabled(false);
}

// Columns of the caption's ink on a button laid out at its size hint plus
// `extraWidth`, in the given look.
int CaptionColumns(const QString& caption, Look look, int extraWidth) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  auto* b = new TxpBitBtn(&row);
  b->SetCaption(caption);
  b->setMinimumWidth(b->sizeHint().width() + extraWidth);
  layout->addWidget(b);
  // The stretch takes up the 100 spare pixels of the row, so the button stays at the width asked
  // for.
  layout->addStretch(1);
  row.resize(b->minimumWidth() + 100, 40);
  row.show();
  if (!QTest::qWaitForWindowExposed(&row)) return -1;
  Apply(*b, look);
  const QImage face = b->grab().toImage();
  int columns = 0;
  for (int x = 0; x < face.width(); ++x)
    for (int y = 0; y < face.height(); ++y) {
      const QColor c = face.pixelColor(x, y);
      // Matches the navy caption (0, 0, 128). The frame (0, 60, 116) is kept out by its green of
      // 60, and the silver shadow and the orange hover frame by their red.
      if (c.red() < 90 && c.green() < 50 && c.blue() > 90) {
        ++columns;
        // One matching pixel is enough, so a column counts once however much ink it holds.
        break;
      }
    }
  return columns;
}

}  // namespace

// Lets Look travel in a QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, so it cannot move into the namespace above.
Q_DECLARE_METATYPE(Look)

class XpBitBtnTest : public QObject {
  Q_OBJECT

 private slots:
  void longCaptionFitsInsideTheFrame_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Look>("look");
    for (const char* c : {"SDT_Other", "Apply  Backup Parameters", "Multilingual Service Name Descriptor"}) {
      QTest::addRow("%s normal", c) << QString::fromLatin1(c) << Look::Normal;
      QTest::addRow("%s pressed hot", c) << QString::fromLatin1(c) << Look::PressedHot;
    }
  }
  // Laid out at its own size hint, the button shows its whole caption: as
  // many columns of caption as the same caption on a button wide enough.
  void longCaptionFitsInsideTheFrame() {
    QFETCH(QString, caption);
    QFETCH(Look, look);
    // The button 400 pixels wider serves as the reference, so no column count is written down that
    // would depend on the installed font. A clipped caption would show fewer columns.
    QCOMPARE(CaptionColumns(caption, look, 0), CaptionColumns(caption, look, 400));
  }

  void newButton() {
    TxpBitBtn b;
    QCOMPARE(b.size(), QSize(75, 25));
    QCOMPARE(b.Caption(), QString("XP BitBtn"));
    QVERIFY(b.font().bold());
    QCOMPARE(b.palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    QVERIFY(b.Gradient());
    QCOMPARE(b.ImageIndex(), -1);
    QVERIFY(!b.LatchedPress());
  }

  // Colours sampled from the rendered face of an empty-caption 75 x 25 button.
  void faceColours_data() {
    QTest::addColumn<Look>("look");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("expected");
    // Column 37 is the middle of 75. Going down it, rows 0 to 3 are four nested rings, the face
    // fills rows 4 to 20, and the rings follow in reverse up to row 24. Hover recolours ring 3,
    // and only pressed and hot together turn the gradient upside down: row 4 takes the dark colour
    // of row 20 and the other way round.
    const struct { const char* name; Look look; QPoint at; QColor c; } rows[] = {
        {"outer", Look::Normal, {37, 0}, QColor(214, 211, 211)},
        {"frame", Look::Normal, {37, 1}, QColor(0, 60, 116)},
        {"top line", Look::Normal, {37, 2}, QColor(206, 231, 255)},
        {"inner rect", Look::Normal, {37, 3}, QColor(188, 212, 246)},
        {"face top", Look::Normal, {37, 4}, QColor(253, 253, 253)},
        {"face band 1", Look::Normal, {37, 6}, QColor(246, 246, 249)},
        {"face remainder", Look::Normal, {37, 20}, QColor(205, 204, 223)},
        {"bottom line", Look::Normal, {37, 22}, QColor(105, 130, 238)},
        {"white side", Look::Normal, {3, 12}, QColor(255, 255, 255)},
        {"hot frame", Look::Hot, {37, 3}, QColor(248, 179, 48)},
        {"hot face unchanged", Look::Hot, {37, 4}, QColor(253, 253, 253)},
        {"pressed face unchanged", Look::Pressed, {37, 4}, QColor(253, 253, 253)},
        {"pressed hot: dark top", Look::PressedHot, {37, 4}, QColor(205, 204, 223)},
        {"pressed hot: light bottom", Look::PressedHot, {37, 20}, QColor(253, 253, 253)},
        {"pressed hot: orange", Look::PressedHot, {37, 3}, QColor(248, 179, 48)},
        {"disabled face", Look::Disabled, {37, 12}, QColor(241, 241, 237)},
        {"disabled frame", Look::Disabled, {37, 1}, QColor(196, 195, 191)},
        {"disabled outer", Look::Disabled, {37, 0}, QColor(214, 211, 211)},
        {"disabled: no hover frame", Look::DisabledHot, {37, 3}, QColor(241, 241, 237)},
        {"flat hot: silver frame", Look::FlatHot, {37, 3}, QColor(192, 192, 192)},
    };
    for (const auto& r : rows) QTest::newRow(r.name) << r.look << r.at << r.c;
  }
  void faceColours() {
    QFETCH(Look, look);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);
    TxpBitBtn b;
    b.SetCaption(QString());
    Apply(b, look);
    const QImage img = b.grab().toImage();
    QCOMPARE(img.size(), QSize(75, 25));
    // Building a QColor from the pixel value drops its alpha, so only red, green and blue are
    // compared.
    QCOMPARE(QColor(img.pixel(at)), expected);
  }

  void disabledCornersTakeTheFaceColour() {
    TxpBitBtn b;
    b.setEnabled(false);
    const QImage img = b.grab().toImage();
    // Passing through rgb() reduces the palette colour to 8 bits per channel, the same form the
    // pixel has; QColor's comparison would otherwise also see finer differences.
    const QColor face(b.palette().color(QPalette::Button).rgb());
    for (QPoint c : {QPoint(0, 0), QPoint(74, 0), QPoint(74, 24), QPoint(0, 24)})
      QCOMPARE(QColor(img.pixel(c)), face);
  }

  // Every face row of a 25-pixel button against the band rule.
  void faceFollowsTheBandRule() {
    TxpBitBtn b;
    b.SetCaption(QString());
    const QImage img = b.grab().toImage();
    // The face is 25 - 2 * 4 = 17 rows high and 25 / 3 = 8 bands are asked for. Each is 17 / 8 = 2
    // rows high, which covers 16, and the row left over makes the ninth band.
    const auto bands = GradientBands(17, xpcolors::kFaceTop, xpcolors::kFaceBottom, 0, 25 / 3);
    QCOMPARE(int(bands.size()), 9);
    for (const GradientBand& band : bands)
      for (int y = band.offset; y < band.offset + band.size; ++y)
        QCOMPARE(QColor(img.pixel(20, 4 + y)), QColor(band.color));
  }

  // Enabled: the caption in the font colour over a silver shadow; disabled:
  // once, in the grey caption colour.
  void captionColours_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<QColor>>("present");
    QTest::addColumn<QList<QColor>>("absent");
    // The match is exact, so blended pixels at the edges of the letters do not count; each
    // expected colour needs at least one fully inked pixel.
    const QColor navy(0, 0, 128), silver(192, 192, 192), grey(161, 161, 146);
    QTest::newRow("enabled") << true << QList<QColor>{navy, silver} << QList<QColor>{grey};
    QTest::newRow("disabled") << false << QList<QColor>{grey} << QList<QColor>{navy, silver};
  }
  void captionColours() {
    QFETCH(bool, enabled);
    QFETCH(QList<QColor>, present);
    QFETCH(QList<QColor>, absent);
    TxpBitBtn b;
    b.SetCaption("WWWW");
    b.setEnabled(enabled);
    const QImage img = b.grab().toImage();
    // Alpha is forced to opaque before storing, because QColor::rgb() returns opaque values and
    // the lookups below would miss otherwise. The ranges cover the face without its four rings.
    QSet<QRgb> seen;
    for (int y = 4; y < 21; ++y)
      for (int x = 4; x < 71; ++x) seen.insert(img.pixel(x, y) | 0xFF000000u);
    for (const QColor& c : present) QVERIFY2(seen.contains(c.rgb()), qPrintable(c.name()));
    for (const QColor& c : absent) QVERIFY2(!seen.contains(c.rgb()), qPrintable(c.name()));
  }

  void focusRectangleInvertsTheFace() {
    QWidget w;
    auto* other = new QLineEdit(&w);
    auto* b = new TxpBitBtn(&w);
    b->move(0, 40);
    b->SetCaption(QString());
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Parks the focus elsewhere, so that the first image surely shows the button without its focus
    // rectangle.
    other->setFocus();
    QVERIFY(!b->hasFocus());
    const QImage before = b->grab().toImage();
    b->setFocus();
    QVERIFY(b->hasFocus());
    const QImage after = b->grab().toImage();
    QCOMPARE(QColor(before.pixel(4, 4)), QColor(253, 253, 253));
    // Inversion turns 253 into 255 - 253 = 2. The pixel (4, 4) is the top left corner of the face,
    // where the rectangle begins.
    QCOMPARE(QColor(after.pixel(4, 4)), QColor(2, 2, 2));
  }

  void flatLook() {
    TxpBitBtn b;
    b.SetCaption(QString());
    b.SetGradient(false);
    QImage img = b.grab().toImage();
    QCOMPARE(QColor(img.pixel(37, 1)), QColor(Qt::white));
    QCOMPARE(QColor(img.pixel(37, 24)), QColor(b.palette().color(QPalette::Shadow).rgb()));
    // Pressing swaps the two edge colours: the light edge moves from the top to the bottom, which
    // makes the flat button look sunken.
    b.setDown(true);
    img = b.grab().toImage();
    QCOMPARE(QColor(img.pixel(37, 1)), QColor(b.palette().color(QPalette::Shadow).rgb()));
    QCOMPARE(QColor(img.pixel(37, 24)), QColor(Qt::white));
  }

  void modalResult_data() {
    QTest::addColumn<int>("modalResult");
    QTest::addColumn<bool>("handlerDisables");
    QTest::addColumn<int>("dialogResult");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("cancel closes") << 2 << false << 2 << false;
    QTest::newRow("zero keeps open") << 0 << false << 0 << true;
    // The dialog is closed only after the click handlers have run, and not if one of them has
    // disabled the button. The click itself still counts, and the result stays 0.
    QTest::newRow("handler disables") << 1 << true << 0 << true;
  }
  void modalResult() {
    QFETCH(int, modalResult);
    QFETCH(bool, handlerDisables);
    QFETCH(int, dialogResult);
    QFETCH(bool, stillOpen);
    QDialog dialog;
    auto* b = new TxpBitBtn(&dialog);
    b->SetModalResult(modalResult);
    QSignalSpy clicks(b, &TxpBitBtn::OnClick);
    if (handlerDisables) connect(b, &TxpBitBtn::OnClick, b, [b] { b->setEnabled(false); });
    // open() returns at once, unlike exec(), which would block here before the click could be
    // sent.
    dialog.open();
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(dialog.result(), dialogResult);
    QCOMPARE(dialog.isVisible(), stillOpen);
  }

  void disabledButtonDoesNotClick() {
    TxpBitBtn b;
    QSignalSpy clicks(&b, &TxpBitBtn::OnClick);
    b.setEnabled(false);
    QTest::mouseClick(&b, Qt::LeftButton);
    // The same must hold for a click made by the program, not just for one made with the mouse.
    b.Click();
    QCOMPARE(clicks.count(), 0);
  }

  // Steps on a shown button, one word each: "press" and "release" over it,
  // "out" (the left button released outside), "dclick" over it, "+Key" and
  // "-Key" a key pressed and released, "blur" the focus lost. Latched (the stream chooser's buttons):
  // a press released outside stays pressed, and any key released then clicks.
  // Ordinary (every other button): a press released outside clicks nothing,
  // and only the key that pressed the button clicks it.
  void clicks_data() {
    QTest::addColumn<bool>("latched");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("down");
    // Example for "press out -Shift": in latched mode the button is still down after "out" with no
    // click, and releasing Shift then clicks it and lets it up. In ordinary mode "out" already
    // lets it up, so later key releases find nothing pressed. For Space in ordinary mode,
    // releasing Shift changes nothing and the button stays down until Space itself is released,
    // while Escape cancels the press.
    const struct { const char* name; bool latched; const char* steps; int clicks; bool down; } rows[] = {
        {"latched: press, out", true, "press out", 0, true},
        {"latched: press, out, release over", true, "press out release", 1, false},
        {"latched: press, out, Shift released", true, "press out -Shift", 1, false},
        {"latched: press, release, dclick", true, "press release dclick", 2, false},
        {"latched: Enter", true, "+Return -Return", 1, false},
        {"latched: Space", true, "+Space -Space", 1, false},
        {"latched: Space, A released", true, "+Space -A", 1, false},
        {"latched: A alone", true, "+A -A", 0, false},
        {"latched: press, out, focus lost", true, "press out blur", 0, true},
        {"latched: press, out, focus lost, Shift released", true, "press out blur -Shift", 1, false},
        {"latched: Space, focus lost, A released", true, "+Space blur -A", 1, false},
        {"press, out", false, "press out", 0, false},
        {"press, out, release over", false, "press out release", 0, false},
        {"press, out, keys released", false, "press out -Shift -Control -Left -A -Space -Return", 0, false},
        {"press, out, Shift pressed and released", false, "press out +Shift -Shift", 0, false},
        {"press, release", false, "press release", 1, false},
        {"Enter", false, "+Return -Return", 1, false},
        {"Space", false, "+Space -Space", 1, false},
        {"Space, Shift released", false, "+Space -Shift", 0, true},
        {"Space, Shift released, Space released", false, "+Space -Shift -Space", 1, false},
        {"Space, Escape", false, "+Space +Escape -Space", 0, false},
        {"Space held down", false, "+Space +Space +Space -Space", 1, false},
    };
    for (const auto& r : rows)
      QTest::newRow(r.name) << r.latched << QString::fromLatin1(r.steps) << r.clicks << r.down;
  }
  void clicks() {
    QFETCH(bool, latched);
    QFETCH(QString, steps);
    QFETCH(int, clicks);
    QFETCH(bool, down);
    TxpBitBtn b;
    // The mode is set before the first step, so the whole sequence runs under one rule.
    b.SetLatchedPress(latched);
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    QSignalSpy clicked(&b, &TxpBitBtn::OnClick);
    const QPoint over(10, 10), outside(200, 200);
    const QHash<QString, Qt::Key> keys{{"Return", Qt::Key_Return}, {"Space", Qt::Key_Space},
                                       {"Shift", Qt::Key_Shift},   {"Control", Qt::Key_Control},
                                       {"Left", Qt::Key_Left},     {"Escape", Qt::Key_Escape},
                                       {"A", Qt::Key_A}};
    // Keys currently down. For "+Space +Space +Space" the first press is a plain one and the next
    // two are marked as repeats, which must not add clicks. A release without an earlier press, as
    // in "press out -Shift", is allowed on purpose.
    QSet<int> held;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
      if (step == QLatin1String("press")) {
        QTest::mousePress(&b, Qt::LeftButton, {}, over);
      } else if (step == QLatin1String("release")) {
        QTest::mouseRelease(&b, Qt::LeftButton, {}, over);
      } else if (step == QLatin1String("out")) {
        // The pointer leaves with the button still held before the release comes, in the order a
        // real drag would deliver it.
        QTest::mouseMove(&b, outside);
        QTest::mouseRelease(&b, Qt::LeftButton, {}, outside);
      } else if (step == QLatin1String("blur")) {
        // Sent by hand, so no second widget has to take the focus. sendEvent() delivers before it
        // returns, which an event living on the stack requires.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&b, &out);
      } else if (step == QLatin1String("dclick")) {
        QTest::mouseDClick(&b, Qt::LeftButton, {}, over);
      } else {
        // Catches a mistyped step: "relase" ends up here, and "elase" is no known key, so the row
        // fails with the word shown instead of running with an empty key.
        QVERIFY2(keys.contains(step.mid(1)), qPrintable(step));
        const Qt::Key key = keys.value(step.mid(1));
        if (step.startsWith(QLatin1Char('+'))) {
          // A key pressed again while held is the platform's repeat.
          QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), held.contains(key));
          QApplication::sendEvent(&b, &press);
          held.insert(key);
        } else {
          QTest::keyRelease(&b, key);
          held.remove(key);
        }
      }
    }
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(b.isDown(), down);
  }

  void escClicksTheCancelButton() {
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    auto* b = new TxpBitBtn(&dialog);
    b->move(0, 40);
    b->SetCancel(true);
    b->SetModalResult(2);
    QSignalSpy clicks(b, &TxpBitBtn::OnClick);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The button must react although the focus is in the line edit, so Escape has to reach it by
    // way of the dialog.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(clicks.count(), 1);
    // Escape alone would reject the dialog with result 0, so the 2 shows that the button's click
    // closed it.
    QCOMPARE(dialog.result(), 2);
  }

  void rightClickOpensNoMenu() {
    // A context menu event that a widget ignores is passed on to its parent, so the counter here
    // reveals whether the button let it through.
    struct Parent : QWidget {
      int menus = 0;
      void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
    } parent;
    auto* b = new TxpBitBtn(&parent);
    QSignalSpy clicks(b, &TxpBitBtn::OnClick);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(b, &menu);
    QTest::mouseClick(b, Qt::RightButton);
    QCOMPARE(parent.menus, 0);
    QCOMPARE(clicks.count(), 0);
  }

  void glyphAndImageListExcludeEachOther() {
    TxpBitBtn b;
    QPixmap glyph(16, 16);
    glyph.fill(Qt::red);
    const QList<QPixmap> images{glyph};
    // The button is handed the address of the list, so setting a glyph has to show up as a null
    // pointer and an index of -1.
    b.SetImageList(&images);
    b.SetImageIndex(0);
    b.SetGlyph(glyph);
    QCOMPARE(b.ImageList(), nullptr);
    QCOMPARE(b.ImageIndex(), -1);
    // The disabled glyph is grey with the plain mean of the channels: red gives (255 + 0 + 0) / 3
    // = 85, whereas the weighted qGray() would give 87.
    QCOMPARE(QColor(b.DisabledGlyph().toImage().pixel(0, 0)), QColor(85, 85, 85));
    b.SetImageList(&images);
    QVERIFY(b.Glyph().isNull());
  }
};

// Supplies main() and runs the private slots; functions ending in _data feed the test of the same
// name and are not tests themselves.
QTEST_MAIN(XpBitBtnTest)
#include "xpbitbtn_qtest.moc"
