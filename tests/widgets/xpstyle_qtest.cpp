#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "widgets/xpmenuskin.h"
#include "widgets/xpskinmanager.h"
#include "widgets/xpstyle.h"

using namespace widgets;

namespace {

const QRgb kParent = qRgb(236, 233, 216);

QColor Px(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

std::unique_ptr<XpStyle> MosaicStyle() {
  auto style = std::make_unique<XpStyle>(MosaicCellSkinSettings());
  style->SetSystemColors(SystemColors{});
  return style;
}

QImage RenderMenuItem(XpStyle& style, QStyleOptionMenuItem opt, QSize size) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  opt.rect = QRect(QPoint(0, 0), size);
  style.drawControl(QStyle::CE_MenuItem, &opt, &p, nullptr);
  return img;
}

QStyleOptionMenuItem Item(const QString& text, QStyle::State state) {
  QStyleOptionMenuItem opt;
  opt.text = text;
  opt.menuItemType = QStyleOptionMenuItem::Normal;
  opt.checkType = QStyleOptionMenuItem::NotCheckable;
  opt.state = state;
  return opt;
}

// A form with one edit, for the manager tests.
struct Form {
  std::unique_ptr<QDialog> dlg = std::make_unique<QDialog>();
  QLineEdit* edit = new QLineEdit(dlg.get());
  explicit Form(int tag = 0) {
    if (tag) dlg->setProperty(kTagProperty, tag);
    dlg->resize(120, 60);
  }
  bool Skinned() const { return qobject_cast<XpStyle*>(edit->style()) != nullptr; }
};

}  // namespace

class XpStyleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QCursor::setPos(-500, -500); }  // no widget starts under the mouse

  void menuItemColours_data() {
    QTest::addColumn<int>("kind");  // 0 normal, 1 selected, 2 disabled and selected
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("expected");
    const XpDerivedColors c = UpdateColors(MosaicCellSkinSettings(), SystemColors{}, true);
    const QColor idleFar(LightenColor(c.DrawIconBackColor, 96));
    QTest::newRow("normal: first column") << 0 << QPoint(0, 10) << QColor(LightenColor(c.DrawIconBackColor, 1));
    QTest::newRow("normal: icon column fades fast") << 0 << QPoint(2, 10) << QColor(LightenColor(c.DrawIconBackColor, 7));
    QTest::newRow("normal: far right") << 0 << QPoint(190, 10) << idleFar;
    QTest::newRow("selected: fill") << 1 << QPoint(100, 3) << QColor(c.DrawSelectColor);
    QTest::newRow("selected: top frame") << 1 << QPoint(100, 1) << QColor(128, 0, 128);
    QTest::newRow("selected: row above the box") << 1 << QPoint(100, 0) << QColor(LightenColor(c.DrawIconBackColor, 96));
    QTest::newRow("selected: flat right frame") << 1 << QPoint(198, 10) << QColor(128, 0, 128);
    QTest::newRow("selected: last column is background") << 1 << QPoint(199, 10) << idleFar;
    QTest::newRow("disabled selected: no box") << 2 << QPoint(100, 3) << idleFar;
  }
  void menuItemColours() {
    QFETCH(int, kind);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);
    auto style = MosaicStyle();
    QStyle::State state = QStyle::State_Enabled;
    if (kind == 1) state |= QStyle::State_Selected;
    if (kind == 2) state = QStyle::State_Selected;
    const QImage img = RenderMenuItem(*style, Item(QString(), state), QSize(200, 24));
    QCOMPARE(Px(img, at.x(), at.y()), expected);
  }

  void separatorAndCheckMark() {
    auto style = MosaicStyle();
    QStyleOptionMenuItem sep = Item(QString(), QStyle::State_Enabled);
    sep.menuItemType = QStyleOptionMenuItem::Separator;
    const QImage line = RenderMenuItem(*style, sep, QSize(200, 4));
    QCOMPARE(Px(line, 37, 2), QColor(0, 128, 0));   // 7 pixels in from the icon column
    QVERIFY(Px(line, 36, 2) != QColor(0, 128, 0));
    QCOMPARE(Px(line, 199, 2), QColor(0, 128, 0));

    QStyleOptionMenuItem checked = Item(QString(), QStyle::State_Enabled);
    checked.checkType = QStyleOptionMenuItem::NonExclusive;
    checked.checked = true;
    const QImage box = RenderMenuItem(*style, checked, QSize(200, 24));
    // 10 x 10 box centred in the 30-pixel icon column, framed in the checked colour.
    QCOMPARE(Px(box, 10, 7), QColor(0, 128, 128));
    QCOMPARE(Px(box, 19, 16), QColor(0, 128, 128));
    const XpDerivedColors c = style->Colors();
    QCOMPARE(Px(box, 11, 8), QColor(c.DrawCheckedFillColor));
    QCOMPARE(Px(box, 12, 12), QColor(0, 0, 0));  // the tick
  }

  void popupBorderAndShadow() {
    auto style = MosaicStyle();
    QMenu menu;
    menu.setStyle(style.get());
    menu.addAction(QStringLiteral("One"));
    menu.addAction(QStringLiteral("Two"));
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage img = menu.grab().toImage();
    const int W = img.width(), H = img.height();
    const XpDerivedColors c = style->Colors();
    QCOMPARE(Px(img, 0, 0), QColor(c.DrawBorderColor));
    QCOMPARE(Px(img, 1, 10), QColor(c.DrawIconBackColor));  // the strip joining the icon column
    QCOMPARE(Px(img, W - 3, 10), QColor(c.DrawBorderColor));
    QCOMPARE(Px(img, W - 1, H - 1), QColor(c.DrawShadowColor));
    QCOMPARE(Px(img, 5, H - 2), QColor(c.DrawShadowColor));
    // The two rows above the first item stop at the right border.
    QCOMPARE(Px(img, W - 3, 1), QColor(c.DrawBorderColor));
    QCOMPARE(Px(img, W - 3, 2), QColor(c.DrawBorderColor));
    QVERIFY(!menu.mask().contains(QPoint(W - 1, 0)));
    QVERIFY(!menu.mask().contains(QPoint(0, H - 1)));
    QVERIFY(menu.mask().contains(QPoint(W - 1, H - 1)));
    menu.close();
  }

  void editFlatBorder() {
    auto style = MosaicStyle();
    QWidget parent;
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(kParent));
    parent.setPalette(pal);
    auto* sink = new QLineEdit(&parent);  // holds the focus first
    sink->move(0, 60);
    auto* edit = new QLineEdit(&parent);
    auto* frameless = new QLineEdit(&parent);
    frameless->setFrame(false);
    frameless->move(0, 40);
    edit->setStyle(style.get());
    frameless->setStyle(style.get());
    parent.resize(150, 80);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    sink->setFocus();
    QCOMPARE(Px(edit->grab().toImage(), 0, 0), QColor(ShadeColor(kParent, 60)));
    QCOMPARE(Px(edit->grab().toImage(), edit->width() - 1, 5), QColor(ShadeColor(kParent, 60)));
    QCOMPARE(Px(frameless->grab().toImage(), 0, 0), edit->palette().color(QPalette::Base));
    parent.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&parent));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(Px(edit->grab().toImage(), 0, 0), QColor(LightenColor(qRgb(128, 0, 128), 60)));
  }

  void checkBoxLooks_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("frame");
    const SystemColors sys;
    const XpDerivedColors c = UpdateColors(MosaicCellSkinSettings(), sys, true);
    QTest::newRow("idle") << int(QStyle::State_Enabled) << QColor(sys.window) << QColor(sys.btnShadow);
    QTest::newRow("hot") << int(QStyle::State_Enabled | QStyle::State_MouseOver) << QColor(c.DrawSelectColor)
                         << QColor(c.DrawSelectBorderColor);
    QTest::newRow("focused") << int(QStyle::State_Enabled | QStyle::State_HasFocus) << QColor(c.DrawSelectColor)
                             << QColor(c.DrawSelectBorderColor);
    QTest::newRow("held down") << int(QStyle::State_Enabled | QStyle::State_Sunken)
                               << QColor(c.DrawCheckedSelFillColor) << QColor(sys.btnShadow);
    QTest::newRow("grayed") << int(QStyle::State_Enabled | QStyle::State_NoChange) << QColor(192, 192, 192)
                            << QColor(sys.btnShadow);
  }
  void checkBoxLooks() {
    QFETCH(int, state);
    QFETCH(QColor, fill);
    QFETCH(QColor, frame);
    auto style = MosaicStyle();
    QStyleOptionButton opt;
    opt.state = QStyle::State(state);
    opt.rect = XpStyle::CheckBoxRect(QRect(0, 0, 80, 22), false);
    QCOMPARE(opt.rect, QRect(0, 3, 15, 16));
    QImage img(80, 22, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, nullptr);
    p.end();
    QCOMPARE(Px(img, 2, 10), frame);  // box (2, 5) - (12, 16)
    QCOMPARE(Px(img, 3, 6), fill);
  }

  // Hot is the mouse over the control or the focus in it: a focused push
  // button shows the hot face, a focused radio button the hot frame.
  void focusShowsTheHotLook_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("hot");
    QTest::newRow("idle") << int(QStyle::State_Enabled) << false;
    QTest::newRow("mouse over") << int(QStyle::State_Enabled | QStyle::State_MouseOver) << true;
    QTest::newRow("focused") << int(QStyle::State_Enabled | QStyle::State_HasFocus) << true;
  }
  void focusShowsTheHotLook() {
    QFETCH(int, state);
    QFETCH(bool, hot);
    auto style = MosaicStyle();
    const XpDerivedColors c = style->Colors();
    const SystemColors sys;
    QPushButton button;
    QStyleOptionButton opt;
    opt.state = QStyle::State(state);
    opt.rect = QRect(0, 0, 75, 25);
    QImage img(75, 25, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    style->drawControl(QStyle::CE_PushButton, &opt, &p, &button);
    p.end();
    const QRgb face = hot ? LightenColor(sys.btnFace, c.HotTintPercent) : c.DrawIconBackColor;
    QCOMPARE(Px(img, 37, 4), QColor(face));

    QStyleOptionButton radio;
    radio.state = QStyle::State(state);
    radio.rect = QRect(0, 0, 16, 16);
    QImage dot(16, 16, QImage::Format_ARGB32);
    dot.fill(Qt::black);
    QPainter q(&dot);
    style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, &q, nullptr);
    q.end();
    QCOMPARE(Px(dot, 2, 8), QColor(hot ? c.DrawSelectBorderColor : sys.btnShadow));  // left edge of the ring
  }

  // Menu-bar titles: the one under the mouse gets the hot box (the title less
  // 7 pixels on the right, outlined all round); the one whose menu is open
  // gets the selection with its shadow on the right.
  void menuBarTitleHotAndSelected() {
    const XpMenuSettings s = MosaicCellSkinSettings();
    const XpDerivedColors c = UpdateColors(s, SystemColors{}, true);
    const QRect rw(0, 0, 60, 20);
    const auto render = [&](bool selected, bool hot) {
      MenuItemState item;
      item.topLevel = true;
      item.selected = selected;
      item.hot = hot;
      QImage img(60, 20, QImage::Format_ARGB32);
      img.fill(Qt::black);
      QPainter p(&img);
      DrawMenuItem(p, rw, item, s, c);
      return img;
    };
    const QImage hot = render(false, true);
    QCOMPARE(Px(hot, 10, 10), QColor(c.DrawSelectColor));
    QCOMPARE(Px(hot, 10, 19), QColor(c.DrawSelectBorderColor));  // outlined at the bottom too
    QCOMPARE(Px(hot, 52, 10), QColor(c.DrawSelectBorderColor));  // right edge 7 pixels in
    QCOMPARE(Px(hot, 56, 10), QColor(c.DrawMenuBarColor));       // the bar beyond it
    const QImage open = render(true, false);
    QCOMPARE(Px(open, 10, 19), QColor(c.DrawSelectColor));
    const QImage idle = render(false, false);
    QCOMPARE(Px(idle, 10, 10), QColor(c.DrawMenuBarColor));
  }

  // A disabled checked item keeps the fill its background left behind: with
  // the gradient, the colour of the last (near-white) column.
  void disabledCheckMarkTakesTheBackgroundFill() {
    const XpMenuSettings s = MosaicCellSkinSettings();
    const XpDerivedColors c = UpdateColors(s, SystemColors{}, true);
    MenuItemState item;
    item.caption = QStringLiteral("Locked");
    item.enabled = false;
    item.checkable = true;
    item.checked = true;
    QImage img(120, 22, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    DrawMenuItem(p, QRect(0, 0, 120, 22), item, s, c);
    p.end();
    // The 10 x 10 box sits at (10, 6) in the 30-pixel icon column.
    QCOMPARE(Px(img, 10, 8), QColor(c.DrawDisabledColor));
    QCOMPARE(Px(img, 12, 8), QColor(LightenColor(c.DrawIconBackColor, 96)));
  }

  // The hot flag follows the last of focus and mouse: taking the focus makes
  // a button hot, the mouse leaving it afterwards makes it cold although it
  // keeps the focus.
  void hotFollowsTheLastOfFocusAndMouse() {
    auto style = MosaicStyle();
    const XpDerivedColors c = style->Colors();
    const SystemColors sys;
    QPushButton button;
    style->polish(&button);
    const auto face = [&] {
      QStyleOptionButton opt;
      opt.state = QStyle::State_Enabled | QStyle::State_HasFocus;
      opt.rect = QRect(0, 0, 75, 25);
      QImage img(75, 25, QImage::Format_ARGB32);
      img.fill(Qt::black);
      QPainter p(&img);
      style->drawControl(QStyle::CE_PushButton, &opt, &p, &button);
      p.end();
      return Px(img, 37, 4);
    };
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(&button, &in);
    QCOMPARE(face(), QColor(LightenColor(sys.btnFace, c.HotTintPercent)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    QCOMPARE(face(), QColor(c.DrawIconBackColor));
    style->unpolish(&button);

    // A combo box: its button face is the hot one after the focus came in,
    // the focused one after the mouse left.
    QComboBox combo;
    style->polish(&combo);
    const auto comboImage = [&] {
      QStyleOptionComboBox opt;
      opt.state = QStyle::State_Enabled | QStyle::State_HasFocus;
      opt.rect = QRect(0, 0, 80, 22);
      opt.palette = combo.palette();
      QImage img(80, 22, QImage::Format_ARGB32);
      img.fill(Qt::black);
      QPainter p(&img);
      style->drawComplexControl(QStyle::CC_ComboBox, &opt, &p, &combo);
      p.end();
      return img;
    };
    const auto comboFace = [&] { return Px(comboImage(), 80 - 4, 5); };
    QCoreApplication::sendEvent(&combo, &in);
    QCOMPARE(comboFace(), QColor(c.DrawSelectColor));
    QCoreApplication::sendEvent(&combo, &leave);
    QCOMPARE(comboFace(), QColor(c.DrawCheckedFillColor));
    // Focused without hot, the frame still grows to the client's edge and the
    // button one pixel to the left: frame at x = 0, button line at x = 80 - 14.
    const QImage focused = comboImage();
    const QColor focusBorder(LightenColor(c.DrawSelectBorderColor, 60));
    QCOMPARE(Px(focused, 0, 10), focusBorder);
    QCOMPARE(Px(focused, 80 - 14, 10), focusBorder);
    QCOMPARE(Px(focused, 80 - 19, 10), QColor(combo.palette().color(QPalette::Base)));
    style->unpolish(&combo);
  }

  // Check boxes and list borders take the hot look while the control has the
  // focus, also after the mouse left it (the hot flag is then clear).
  void focusedWithoutHot_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("check box") << QStringLiteral("check");
    QTest::newRow("list border") << QStringLiteral("list");
  }
  void focusedWithoutHot() {
    QFETCH(QString, kind);
    auto style = MosaicStyle();
    const XpDerivedColors c = style->Colors();
    QWidget parent;
    QWidget* control = kind == QLatin1String("check") ? static_cast<QWidget*>(new QCheckBox(&parent))
                                                      : new QListView(&parent);
    style->polish(control);
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(control, &in);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control, &leave);
    QImage img(80, 22, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    if (kind == QLatin1String("check")) {
      QStyleOptionButton opt;
      opt.state = QStyle::State_Enabled | QStyle::State_HasFocus;
      opt.rect = XpStyle::CheckBoxRect(QRect(0, 0, 80, 22), false);
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, control);
      p.end();
      QCOMPARE(Px(img, 2, 10), QColor(c.DrawSelectBorderColor));
      QCOMPARE(Px(img, 3, 6), QColor(c.DrawSelectColor));
    } else {
      QStyleOptionFrame opt;
      opt.state = QStyle::State_Enabled | QStyle::State_HasFocus;
      opt.rect = QRect(0, 0, 80, 22);
      opt.frameShape = QFrame::StyledPanel;
      style->drawControl(QStyle::CE_ShapedFrame, &opt, &p, control);
      p.end();
      QCOMPARE(Px(img, 0, 10), QColor(LightenColor(c.DrawSelectBorderColor, 60)));
    }
    style->unpolish(control);
  }

  // A hot check box or radio button turns cold when its check state is set
  // or its enabled state changes, though the mouse stays over it.
  void hotClearedByCheckOrEnabledChange_data() {
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("enabledChange");
    QTest::newRow("check box checked") << false << false;
    QTest::newRow("radio button checked") << true << false;
    QTest::newRow("check box disabled and enabled") << false << true;
    QTest::newRow("radio button disabled and enabled") << true << true;
  }
  void hotClearedByCheckOrEnabledChange() {
    QFETCH(bool, radio);
    QFETCH(bool, enabledChange);
    auto style = MosaicStyle();
    const XpDerivedColors c = style->Colors();
    const SystemColors sys;
    QWidget parent;
    QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(&parent))
                                    : new QCheckBox(&parent);
    style->polish(button);
    const auto frame = [&] {
      QImage img(80, 22, QImage::Format_ARGB32);
      img.fill(Qt::black);
      QPainter p(&img);
      QStyleOptionButton opt;
      opt.state = QStyle::State_Enabled;
      if (radio) {
        opt.rect = QRect(0, 0, 16, 16);
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &opt, &p, button);
        return Px(img, 2, 8);
      }
      opt.rect = XpStyle::CheckBoxRect(QRect(0, 0, 80, 22), false);
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, button);
      return Px(img, 2, 10);
    };
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    QCOMPARE(frame(), QColor(c.DrawSelectBorderColor));
    if (enabledChange) {
      button->setEnabled(false);
      button->setEnabled(true);
    } else {
      button->setChecked(true);
    }
    QCOMPARE(frame(), QColor(sys.btnShadow));
    style->unpolish(button);
  }

  // A speed button never counts as focused: its hot glyph is raised and
  // shadowed whether or not the toolkit gave it the focus.
  void speedButtonGlyphRisesWithTheFocus() {
    auto style = MosaicStyle();
    QPixmap pm(16, 16);
    pm.fill(Qt::blue);
    QToolButton button;
    const auto render = [&](QStyle::State extra) {
      QStyleOptionToolButton opt;
      opt.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Raised | extra;
      opt.rect = QRect(0, 0, 40, 30);
      opt.icon = QIcon(pm);
      opt.iconSize = QSize(16, 16);
      opt.toolButtonStyle = Qt::ToolButtonIconOnly;
      opt.subControls = QStyle::SC_ToolButton;
      QImage img(40, 30, QImage::Format_ARGB32);
      img.fill(Qt::black);
      QPainter p(&img);
      style->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, &button);
      return img;
    };
    const QImage plain = render({});
    QCOMPARE(render(QStyle::State_HasFocus), plain);
    // Raised by (-1, -1) from (12, 7): the glyph's top-left pixel is at (11, 6).
    QCOMPARE(Px(plain, 11, 6), QColor(Qt::blue));
  }

  // Where a speed button puts its glyph beside or above the caption.
  void speedButtonGlyphPlace_data() {
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<int>("toolButtonStyle");
    QTest::addColumn<QString>("place");
    QTest::newRow("beside, left to right") << false << int(Qt::ToolButtonTextBesideIcon) << "left";
    QTest::newRow("beside, right to left") << true << int(Qt::ToolButtonTextBesideIcon) << "right";
    QTest::newRow("text under the icon") << false << int(Qt::ToolButtonTextUnderIcon) << "top";
  }
  void speedButtonGlyphPlace() {
    QFETCH(bool, rtl);
    QFETCH(int, toolButtonStyle);
    QFETCH(QString, place);
    auto style = MosaicStyle();
    QPixmap pm(16, 16);
    pm.fill(Qt::blue);
    QToolButton button;
    QStyleOptionToolButton opt;
    opt.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Raised;
    opt.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    opt.rect = QRect(0, 0, 80, 50);
    opt.icon = QIcon(pm);
    opt.iconSize = QSize(16, 16);
    opt.text = QStringLiteral("Run");
    opt.toolButtonStyle = Qt::ToolButtonStyle(toolButtonStyle);
    opt.subControls = QStyle::SC_ToolButton;
    QImage img(80, 50, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    style->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, &button);
    p.end();
    QRect glyph;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (Px(img, x, y) == QColor(Qt::blue)) glyph |= QRect(x, y, 1, 1);
    QCOMPARE(glyph.size(), QSize(16, 16));
    const QPoint c = glyph.center();
    if (place == QLatin1String("left")) QVERIFY2(c.x() < 30, qPrintable(QString::number(c.x())));
    if (place == QLatin1String("right")) QVERIFY2(c.x() > 50, qPrintable(QString::number(c.x())));
    if (place == QLatin1String("top")) {
      QVERIFY(qAbs(c.x() - 39) <= 1);
      QVERIFY2(c.y() < 20, qPrintable(QString::number(c.y())));
    }
  }

  // A disabled glyph is the glyph's own first picture, greyed and lightened
  // once by the flat look (not a picture the toolkit greyed already).
  void disabledGlyphIsGreyedOnce_data() {
    QTest::addColumn<bool>("speed");
    QTest::newRow("bitmap button") << false;
    QTest::newRow("speed button") << true;
  }
  void disabledGlyphIsGreyedOnce() {
    QFETCH(bool, speed);
    auto style = MosaicStyle();
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    QPushButton push;
    QToolButton tool;
    if (speed) {
      QStyleOptionToolButton opt;
      opt.state = QStyle::State_Raised;
      opt.rect = img.rect();
      opt.icon = QIcon(pm);
      opt.iconSize = QSize(16, 16);
      opt.toolButtonStyle = Qt::ToolButtonIconOnly;
      opt.subControls = QStyle::SC_ToolButton;
      style->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, &tool);
    } else {
      QStyleOptionButton opt;
      opt.state = QStyle::State_None;
      opt.rect = img.rect();
      opt.icon = QIcon(pm);
      opt.iconSize = QSize(16, 16);
      style->drawControl(QStyle::CE_PushButton, &opt, &p, &push);
    }
    p.end();
    const XpMenuSettings s = MosaicCellSkinSettings();
    const QRgb grey = LightenColor(GrayColor(qRgb(255, 0, 0), s.GrayLevel), 40);
    QCOMPARE(Px(img, 20, 16), QColor(grey));
  }

  // The group box erases the toolkit's frame in its own colour before it
  // draws the flat one: a line one pixel inside on the left, right and bottom.
  void groupBoxErasesTheOldFrame() {
    auto style = MosaicStyle();
    const QRgb parentColour = qRgb(200, 210, 220), control = qRgb(90, 160, 40);
    QWidget parent;
    QPalette pp = parent.palette();
    pp.setColor(QPalette::Window, QColor(parentColour));
    parent.setPalette(pp);
    auto* group = new QGroupBox(QStringLiteral("Cell"), &parent);
    QPalette gp = group->palette();
    gp.setColor(QPalette::Window, QColor(control));
    group->setPalette(gp);
    QStyleOptionGroupBox opt;
    opt.initFrom(group);
    opt.rect = QRect(0, 0, 100, 60);
    opt.text = group->title();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    QImage img(100, 60, QImage::Format_ARGB32);
    img.fill(QColor(parentColour));
    QPainter p(&img);
    style->drawComplexControl(QStyle::CC_GroupBox, &opt, &p, group);
    p.end();
    QCOMPARE(Px(img, 1, 40), QColor(control));   // left
    QCOMPARE(Px(img, 98, 40), QColor(control));  // right
    QCOMPARE(Px(img, 50, 58), QColor(control));  // bottom
    QCOMPARE(Px(img, 0, 40), QColor(LightenColor(control, 60)));
    QCOMPARE(Px(img, 50, 59), QColor(ShadeColor(control, 60)));
    QCOMPARE(Px(img, 50, 30), QColor(parentColour));  // inside: left as it was
  }

  // Panel bevels (raised: light top-left; lowered: dark top-left; one line
  // per pixel of width) and the progress bar's outline.
  void panelAndProgressBarFrames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("width");
    QTest::newRow("raised panel") << QStringLiteral("panel") << int(QStyle::State_Raised) << 1;
    QTest::newRow("lowered panel, 2 wide") << QStringLiteral("panel") << int(QStyle::State_Sunken) << 2;
    QTest::newRow("progress bar") << QStringLiteral("progress") << 0 << 1;
    QTest::newRow("hot progress bar") << QStringLiteral("progress") << int(QStyle::State_MouseOver) << 1;
  }
  void panelAndProgressBarFrames() {
    QFETCH(QString, kind);
    QFETCH(int, state);
    QFETCH(int, width);
    auto style = MosaicStyle();
    const XpDerivedColors c = style->Colors();
    const QRgb colour = qRgb(100, 150, 200), parentColour = qRgb(210, 200, 190);
    QWidget parent;
    QPalette pp = parent.palette();
    pp.setColor(QPalette::Window, QColor(parentColour));
    parent.setPalette(pp);
    QImage img(60, 20, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    QRgb topLeft, bottomRight;
    if (kind == QLatin1String("panel")) {
      auto* frame = new QFrame(&parent);
      QPalette fp = frame->palette();
      fp.setColor(QPalette::Window, QColor(colour));
      frame->setPalette(fp);
      QStyleOptionFrame opt;
      opt.state = QStyle::State_Enabled | QStyle::State(state);
      opt.rect = img.rect();
      opt.frameShape = QFrame::Panel;
      opt.lineWidth = width;
      style->drawControl(QStyle::CE_ShapedFrame, &opt, &p, frame);
      const bool lowered = state & QStyle::State_Sunken;
      topLeft = lowered ? ShadeColor(colour, 60) : LightenColor(colour, 60);
      bottomRight = lowered ? LightenColor(colour, 60) : ShadeColor(colour, 60);
    } else {
      auto* bar = new QProgressBar(&parent);
      QStyleOptionProgressBar opt;
      opt.initFrom(bar);
      opt.state = QStyle::State_Enabled | QStyle::State_Horizontal | QStyle::State(state);
      opt.rect = img.rect();
      opt.minimum = 0;
      opt.maximum = 100;
      opt.progress = 40;
      style->drawControl(QStyle::CE_ProgressBar, &opt, &p, bar);
      topLeft = bottomRight = state ? c.DrawSelectBorderColor : ShadeColor(parentColour, 60);
    }
    p.end();
    for (int i = 0; i < width; ++i) {
      QCOMPARE(Px(img, i, 10), QColor(topLeft));
      QCOMPARE(Px(img, 30, i), QColor(topLeft));
      QCOMPARE(Px(img, 59 - i, 10), QColor(bottomRight));
      QCOMPARE(Px(img, 30, 19 - i), QColor(bottomRight));
    }
  }

  void checkBoxWidgetTick() {
    auto style = MosaicStyle();
    QWidget parent;
    auto* box = new QCheckBox(QStringLiteral("Cell"), &parent);
    box->setStyle(style.get());
    box->setChecked(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->resize(80, 22);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    const QImage img = box->grab().toImage();
    const QRect r = XpStyle::CheckBoxRect(box->rect(), false).adjusted(2, 2, -2, -2);
    const int x = r.x(), y = r.y() + r.height();
    QCOMPARE(Px(img, x + 2, y - 5), QColor(SystemColors{}.highlight));
    QCOMPARE(Px(img, x + 6, y - 6), QColor(SystemColors{}.highlight));
    QCOMPARE(Px(img, r.x(), r.y() + 4), QColor(SystemColors{}.btnShadow));
  }

  // ---- the menu manager ----

  void skinSpreadsToOpenAndLaterForms() {
    Form open, tagged(999), owner;
    open.dlg->show();
    tagged.dlg->show();
    auto* skipped = new QLabel(QStringLiteral("x"), open.dlg.get());
    TXPMenu* menu = InstallXpSkin(*owner.dlg);
    QVERIFY(owner.Skinned());  // its own form at once
    TXPMenuManager* mgr = TXPMenuManager::Instance();
    QVERIFY(mgr);
    QCOMPARE(mgr->ActiveXPMenu(), menu);
    QVERIFY(mgr->PendingForms().contains(open.dlg.get()));
    QVERIFY(!mgr->PendingForms().contains(tagged.dlg.get()));
    QTRY_VERIFY(open.Skinned());
    QVERIFY(!tagged.Skinned());
    QVERIFY(qobject_cast<XpStyle*>(skipped->style()) == nullptr);

    Form later, laterTagged(999);
    QCoreApplication::processEvents();
    QVERIFY(!later.Skinned());  // not while it is being built: when it opens
    later.dlg->show();
    QTRY_VERIFY(later.Skinned());
    QCOMPARE(later.edit->style(), menu->Style());
    // A form opened later is taken whatever its tag; only controls placed
    // directly on a tagged container stay as they are.
    auto* group = new QGroupBox(laterTagged.dlg.get());
    auto* inGroup = new QLineEdit(group);
    laterTagged.dlg->show();
    QTRY_VERIFY(mgr->HookedForms().contains(laterTagged.dlg.get()));
    QVERIFY(!laterTagged.Skinned());
    QVERIFY(menu->Hooks(inGroup));

    // Closing the skinning form gives every other form its own look back.
    owner.dlg.reset();
    QVERIFY(TXPMenuManager::Instance() == nullptr);
    QVERIFY(!open.Skinned());
    QVERIFY(!later.Skinned());
    QCOMPARE(open.edit->style(), QApplication::style());
  }

  void tagAndContainerRules() {
    Form owner;
    auto* taggedEdit = new QLineEdit(owner.dlg.get());
    taggedEdit->setProperty(kTagProperty, 999);
    auto* group = new QGroupBox(owner.dlg.get());
    group->setProperty(kTagProperty, 999);
    auto* inTaggedGroup = new QLineEdit(group);
    auto* plainGroup = new QGroupBox(owner.dlg.get());
    auto* inGroup = new QLineEdit(plainGroup);
    auto* masked = new QLineEdit(owner.dlg.get());
    masked->setInputMask(QStringLiteral("999"));
    auto* popup = new QMenu(owner.dlg.get());
    TXPMenu* menu = InstallXpSkin(*owner.dlg);
    QVERIFY(menu->Hooks(owner.edit));
    QVERIFY(!menu->Hooks(taggedEdit));
    QVERIFY(!menu->Hooks(inTaggedGroup));
    QVERIFY(menu->Hooks(inGroup));
    QVERIFY(menu->Hooks(plainGroup));
    QVERIFY(!menu->Hooks(group));  // its parent form is fine; its own tag keeps it out
    QVERIFY(menu->Hooks(masked));
    QVERIFY(menu->Hooks(popup));

    XpMenuSettings s = menu->Settings();
    s.XPControls &= ~SetOf(xcEdit);
    menu->SetSettings(s);  // a new control set re-hooks the form at once
    QVERIFY(!menu->Hooks(owner.edit));
    QVERIFY(menu->Hooks(masked));
    menu->SetActive(false);
    QVERIFY(menu->Hooks().isEmpty());
    QCOMPARE(masked->style(), QApplication::style());
  }

  // Each kind of control is selected by its own member; bitmap buttons
  // (push buttons with a glyph) and list views (tables, flat lists with
  // columns) have rows of their own.
  void controlRows() {
    QWidget form;
    auto* glyph = new QPushButton(QIcon(QPixmap(16, 16)), QStringLiteral("OK"), &form);
    auto* plain = new QPushButton(QStringLiteral("OK"), &form);
    auto* table = new QTableView(&form);
    auto* flat = new QTreeView(&form);
    flat->setItemsExpandable(false);
    auto* tree = new QTreeView(&form);
    auto* list = new QListView(&form);
    auto* icons = new QListView(&form);
    icons->setViewMode(QListView::IconMode);
    auto* speed = new QToolButton(&form);
    const struct { QWidget* w; int member; } rows[] = {
        {glyph, xcBitBtn}, {plain, xcButton}, {table, xcListView}, {flat, xcListView}, {tree, xcTreeView},
        {list, xcListBox}, {icons, xcListView}, {speed, xcSpeedButton}};
    for (const auto& r : rows) QCOMPARE(ControlMember(r.w, kAllXPControls), r.member);
    QCOMPARE(ControlMember(glyph, kAllXPControls & ~SetOf(xcBitBtn)), -1);
    QCOMPARE(ControlMember(table, kAllXPControls & ~SetOf(xcListView)), -1);
  }

  // The main window's device tree sits in a dock, which counts as a panel.
  void dockedTreeIsFlattened() {
    QMainWindow main;
    auto* dock = new QDockWidget(&main);
    auto* tree = new QTreeView;
    dock->setWidget(tree);
    main.addDockWidget(Qt::LeftDockWidgetArea, dock);
    main.show();
    Form owner;
    TXPMenu* skin = InstallXpSkin(*owner.dlg);
    QTRY_VERIFY(skin->Hooks(tree));
  }

  // Drop-downs of the menu bar are part of the main menu: hooked only when
  // the settings select main menus. Pop-up menus made later are hooked when
  // they first show.
  void menuBarDropDownsAndLateMenus() {
    QMainWindow form;
    QMenu* dropDown = form.menuBar()->addMenu(QStringLiteral("Window"));
    QMenu* sub = dropDown->addMenu(QStringLiteral("Sort"));
    auto* popup = new QMenu(&form);
    TXPMenu* skin = InstallXpSkin(form);  // the mosaic settings: no main menus
    QVERIFY(skin->Hooks(popup));
    QVERIFY(!skin->Hooks(dropDown));
    QVERIFY(!skin->Hooks(sub));
    XpMenuSettings s = skin->Settings();
    s.XPControls |= SetOf(xcMainMenu);
    skin->SetSettings(s);
    QVERIFY(skin->Hooks(dropDown));
    QVERIFY(skin->Hooks(sub));

    form.show();
    auto* late = new QMenu(&form);
    late->addAction(QStringLiteral("Add Service"));
    QVERIFY(!skin->Hooks(late));
    late->popup(QPoint(20, 20));
    QTRY_VERIFY(skin->Hooks(late));
    QVERIFY(QTest::qWaitForWindowExposed(late));
    QCOMPARE(late->size(), late->sizeHint());  // laid out with the skin's item sizes
    late->close();
  }

  // A menu the application draws with its own style keeps it, unless the
  // settings override owner drawing; switching that on takes it over at once.
  void overrideOwnerDraw() {
    Form owner;
    std::unique_ptr<QStyle> own(QStyleFactory::create(QStringLiteral("Fusion")));
    auto* menu = new QMenu(owner.dlg.get());
    menu->setStyle(own.get());
    TXPMenu* skin = InstallXpSkin(*owner.dlg);
    QVERIFY(!skin->Hooks(menu));
    QCOMPARE(menu->style(), own.get());
    XpMenuSettings s = skin->Settings();
    s.OverrideOwnerDraw = true;
    skin->SetSettings(s);
    QVERIFY(skin->Hooks(menu));
    skin->SetActive(false);
    QCOMPARE(menu->style(), own.get());
  }

  // Items inserted into a hooked menu are drawn by the skin only when it
  // detects insertions (AutoDetect); otherwise they keep the base look.
  void autoDetectNewItems_data() {
    QTest::addColumn<bool>("autoDetect");
    QTest::newRow("detects") << true;
    QTest::newRow("does not detect") << false;
  }
  void autoDetectNewItems() {
    QFETCH(bool, autoDetect);
    Form owner;
    auto* menu = new QMenu(owner.dlg.get());
    QAction* first = menu->addAction(QStringLiteral("First"));
    XpMenuSettings settings = MosaicCellSkinSettings();
    settings.AutoDetect = autoDetect;
    InstallXpSkin(*owner.dlg, settings);
    QAction* later = menu->addAction(QStringLiteral("Later"));
    menu->popup(QPoint(20, 20));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QImage img = menu->grab().toImage();
    const auto columnColour = [&](QAction* a) {
      const QRect g = menu->actionGeometry(a);
      return Px(img, g.x() + 2, g.center().y());
    };
    QCOMPARE(columnColour(later) == columnColour(first), autoDetect);
    menu->close();
  }

  // The widest caption fits: owner-drawn items get the room for a check mark.
  void menuItemsLeaveRoomForTheCaption() {
    auto style = MosaicStyle();
    QMenu menu;
    menu.setStyle(style.get());
    QAction* a = menu.addAction(QStringLiteral("Add Service"));
    menu.addAction(QStringLiteral("Delete"));
    menu.ensurePolished();
    menu.adjustSize();
    const QFontMetrics fm(style->Settings().Font);
    const int needed = style->Settings().IconWidth + 3 + fm.horizontalAdvance(QStringLiteral(" Add Service"));
    QVERIFY2(menu.actionGeometry(a).width() >= needed,
             qPrintable(QString::number(menu.actionGeometry(a).width()) + " < " + QString::number(needed)));
  }

  // A combo box's drop-down list keeps the base look of its items.
  void comboListKeepsTheBaseLook() {
    auto style = MosaicStyle();
    QComboBox combo;
    QStyleOptionMenuItem opt = Item(QStringLiteral("Item"), QStyle::State_Enabled | QStyle::State_Selected);
    opt.rect = QRect(0, 0, 120, 20);
    QImage skinned(120, 20, QImage::Format_ARGB32), base(120, 20, QImage::Format_ARGB32);
    skinned.fill(Qt::black);
    base.fill(Qt::black);
    {
      QPainter p(&skinned);
      style->drawControl(QStyle::CE_MenuItem, &opt, &p, &combo);
    }
    {
      QPainter p(&base);
      style->baseStyle()->drawControl(QStyle::CE_MenuItem, &opt, &p, &combo);
    }
    QCOMPARE(skinned, base);
    QCOMPARE(style->sizeFromContents(QStyle::CT_MenuItem, &opt, QSize(40, 10), &combo),
             style->baseStyle()->sizeFromContents(QStyle::CT_MenuItem, &opt, QSize(40, 10), &combo));
  }

  // With DrawMenuBar a title takes MenuBarColor, also for the shadow of its
  // selection, even where the system colours would give the bar another one.
  void drawMenuBarColoursTheTitle() {
    XpMenuSettings s = MosaicCellSkinSettings();
    s.UseSystemColors = true;
    s.DrawMenuBar = true;
    s.MenuBarColor = XpColor::Rgb(200, 40, 40);
    XpStyle style(s);
    style.SetSystemColors(SystemColors{});
    // Selected and sunken: the title's menu is open.
    QStyleOptionMenuItem opt =
        Item(QStringLiteral("File"), QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Sunken);
    opt.rect = QRect(0, 0, 60, 20);
    QImage img(60, 20, QImage::Format_ARGB32);
    img.fill(Qt::black);
    {
      QPainter p(&img);
      QMenuBar bar;
      style.drawControl(QStyle::CE_MenuBarItem, &opt, &p, &bar);
    }
    QCOMPARE(Px(img, 60 - 7, 0), QColor(ShadeColor(qRgb(200, 40, 40), 10)));
  }

  // Speed buttons are drawn whole; bitmap buttons follow their Tag bits.
  void speedAndBitmapButtons() {
    Form owner;
    auto* speed = new QToolButton(owner.dlg.get());
    speed->setText(QStringLiteral("S"));
    speed->setGeometry(0, 0, 40, 24);
    auto* glyph = new QPushButton(QIcon(QPixmap(16, 16)), QStringLiteral("OK"), owner.dlg.get());
    glyph->setGeometry(0, 30, 75, 25);
    auto* plainGlyph = new QPushButton(QIcon(QPixmap(16, 16)), QStringLiteral("OK"), owner.dlg.get());
    plainGlyph->setProperty(kTagProperty, 1001);
    plainGlyph->setGeometry(0, 60, 75, 25);
    XpMenuSettings s = MosaicCellSkinSettings();
    s.XPControls |= SetOf(xcBitBtn);
    TXPMenu* skin = InstallXpSkin(*owner.dlg, s);
    QVERIFY(skin->Hooks(speed) && skin->Hooks(glyph) && skin->Hooks(plainGlyph));
    const XpDerivedColors c = skin->Style()->Colors();
    const QRgb edge = ShadeColor(skin->Style()->SystemColorValues().btnShadow, 50);
    const QImage speedImg = speed->grab().toImage();
    QCOMPARE(Px(speedImg, 39, 12), QColor(edge));             // dark bottom-right edge
    QCOMPARE(Px(speedImg, 20, 3), QColor(c.DrawIconBackColor));  // the face
    const QImage glyphImg = glyph->grab().toImage();
    QCOMPARE(Px(glyphImg, 74, 12), QColor(edge));
    const QImage plainImg = plainGlyph->grab().toImage();
    for (int x : {72, 73, 74}) QVERIFY(Px(plainImg, x, 12) != QColor(edge));  // no edge of its own
    // 1001 holds the bits of 1000 too: the face is tinted from the parent.
    const QRgb parent = owner.dlg->palette().color(owner.dlg->backgroundRole()).rgb();
    QCOMPARE(Px(plainImg, 70, 12), QColor(LightenColor(parent, c.ParentTintPercent)));
  }

  void successorTakesOverOtherForms() {
    Form first, second, other;
    other.dlg->show();
    TXPMenu* a = InstallXpSkin(*first.dlg);
    TXPMenu* b = InstallXpSkin(*second.dlg);
    TXPMenuManager* mgr = TXPMenuManager::Instance();
    QCOMPARE(mgr->ActiveXPMenu(), a);
    QTRY_VERIFY(other.Skinned());
    QCOMPARE(other.edit->style(), a->Style());
    first.dlg.reset();
    QCOMPARE(mgr->ActiveXPMenu(), b);
    QCOMPARE(other.edit->style(), b->Style());
    QVERIFY(b->Hooks(other.edit));
    QVERIFY(second.Skinned());

    b->SetDisableSubclassing(true);  // no successor: the other forms are given back
    QVERIFY(mgr->ActiveXPMenu() == nullptr);
    QVERIFY(!other.Skinned());
    QVERIFY(second.Skinned());  // its own form stays skinned
  }
};

QTEST_MAIN(XpStyleTest)
#include "xpstyle_qtest.moc"
