/*
 * Puts the flat XpStyle on widgets of the chosen kinds and gives them their earlier style back on
 * release. A TXPMenu belongs to one form, walks its widget tree and makes a TControlSubClass child
 * for a widget that passes the tests on kind, parent and Tag. One shared manager filters the
 * application's events, queues windows that appear and has the active component hook them as well.
 * When that component leaves, its hooks on other forms pass to a successor or are released. The
 * original style is remembered in the hook, so the code calls Release before it deletes one.
 */
#include "widgets/xpskinmanager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

using namespace widgets;

namespace {

// Made by the first component and freed by the last one to go, so it can be null between
// components.
TXPMenuManager* g_manager = nullptr;

// Compares the exact class name, so a subclass with its own meta-object does not match, where
// qobject_cast would accept it.
bool ClassIs(const QWidget* w, const char* name) {
  return qstrcmp(w->metaObject()->className(), name) == 0;
}

// The widget is the form or lies inside it, also inside a window the form owns.
bool Inside(const QWidget* form, const QWidget* w) {
  // A null form contains nothing. HandOver relies on this: with no leaving component, no hook
  // counts as lying in its form.
  if (!form) return false;
  for (; w; w = w->parentWidget())
    if (w == form) return true;
  return false;
}

// A posted event that makes sure the manager sees a message after a form was queued.
constexpr QEvent::Type kPendingEvent = QEvent::Type(QEvent::User + 0x3CB);

}  // namespace

namespace widgets {

bool IsBitmapButton(const QWidget* w) {
  const auto* b = qobject_cast<const QPushButton*>(w);
  return b && ClassIs(w, "QPushButton") && !b->icon().isNull();
}

// Tables, trees whose items cannot expand and lists in icon mode count as list views.
// ControlMember uses the answer to keep them out of the list box and tree view rows.
bool IsListView(const QWidget* w) {
  if (qobject_cast<const QTableView*>(w)) return true;
  if (const auto* tree = qobject_cast<const QTreeView*>(w)) return !tree->itemsExpandable();
  const auto* list = qobject_cast<const QListView*>(w);
  return list && list->viewMode() == QListView::IconMode;
}

// Returns the first row that both matches the widget and is switched on in the set, or -1. A plain
// QPushButton without an icon gives xcButton, 13, if bit 13 of the set is on.
int ControlMember(const QWidget* w, std::uint32_t set) {
  if (!w) return -1;
  const auto* edit = qobject_cast<const QLineEdit*>(w);
  const bool listView = IsListView(w);
  struct Row { bool match; int member; };
  const Row rows[] = {
      {qobject_cast<const QComboBox*>(w) != nullptr, xcCombo},
      {edit && edit->inputMask().isEmpty(), xcEdit},
      {edit && ClassIs(w, "QLineEdit") && !edit->inputMask().isEmpty(), xcMaskEdit},
      {qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w), xcMemo},
      {qobject_cast<const QCheckBox*>(w) != nullptr, xcCheckBox},
      {qobject_cast<const QRadioButton*>(w) != nullptr, xcRadioButton},
      {IsBitmapButton(w), xcBitBtn},
      {ClassIs(w, "QPushButton") && !IsBitmapButton(w), xcButton},
      {qobject_cast<const QToolButton*>(w) != nullptr, xcSpeedButton},
      {ClassIs(w, "QFrame"), xcPanel},
      {qobject_cast<const QGroupBox*>(w) != nullptr, xcGroupBox},
      {qobject_cast<const QListView*>(w) != nullptr && !listView, xcListBox},
      {qobject_cast<const QTreeView*>(w) != nullptr && !listView, xcTreeView},
      {listView, xcListView},
      {qobject_cast<const QProgressBar*>(w) != nullptr, xcProgressBar},
  };
  for (const Row& r : rows)
    if (r.match && Has(set, r.member)) return r.member;
  return -1;
}

// Classifies the parent of a control, not the control itself. A widget without a parent gives -1,
// so it cannot be hooked as a control.
int ContainerMember(const QWidget* parent, std::uint16_t set) {
  if (!parent) return -1;
  const QWidget* grand = parent->parentWidget();
  // QTabWidget keeps its pages in a QStackedWidget, so a page is known by its parent and
  // grandparent. The first cast fails on a null parent and stops the test before it is
  // dereferenced.
  const bool tabSheet = !parent->isWindow() && qobject_cast<const QStackedWidget*>(grand) &&
                        qobject_cast<const QTabWidget*>(grand->parentWidget());
  // Plain QWidget containers play the part of borderless panels in Qt forms,
  // and so do the docks and splitters that hold a main window's panes (the
  // device tree, the log view).
  const bool panel = !parent->isWindow() && !tabSheet &&
                     (ClassIs(parent, "QFrame") || ClassIs(parent, "QWidget") ||
                      qobject_cast<const QDockWidget*>(parent) || qobject_cast<const QSplitter*>(parent));
  struct Row { bool match; int member; };
  const Row rows[] = {
      {panel, xccPanel},
      {qobject_cast<const QGroupBox*>(parent) != nullptr, xccGroupBox},
      {tabSheet, xccTabSheet},
      {IsForm(parent), xccForm},
  };
  // Unlike ControlMember, the first match decides even when it is switched off. With a set of
  // 0x0020, which holds just xccPanel, a tab page matches xccTabSheet and gives -1; it does not
  // fall back to the panel row.
  for (const Row& r : rows)
    if (r.match) return Has(set, r.member) ? r.member : -1;
  return -1;
}

// Follows the menu's action upwards through the menus that contain it until a menu bar turns up,
// so nested submenus count as part of the main menu too.
bool IsMainMenuDropDown(const QMenu* menu) {
  if (!menu) return false;
  for (QObject* o : menu->menuAction()->associatedObjects()) {
    if (qobject_cast<QMenuBar*>(o)) return true;
    if (auto* parentMenu = qobject_cast<QMenu*>(o); parentMenu && parentMenu != menu && IsMainMenuDropDown(parentMenu))
      return true;
  }
  return false;
}

// A form is a top-level window that is not a pop-up, tool tip, splash screen, desktop or menu. The
// manager queues windows by this test.
bool IsForm(const QWidget* w) {
  if (!w || !w->isWindow()) return false;
  switch (w->windowType()) {
    case Qt::Popup: case Qt::ToolTip: case Qt::SplashScreen: case Qt::Desktop: return false;
    default: return !qobject_cast<const QMenu*>(w);
  }
}

}  // namespace widgets

// ---- TControlSubClass ----

TControlSubClass::TControlSubClass(TXPMenu* owner, QWidget* control)
    : QObject(owner), m_control(control) {
  // style() also answers with the application's style when the widget has none of its own, so a
  // style is remembered only if it was set explicitly. Otherwise Release leaves the widget
  // following the application again.
  if (control->testAttribute(Qt::WA_SetStyle)) m_orgStyle = control->style();
  m_orgHover = control->testAttribute(Qt::WA_Hover);
  if (qobject_cast<QMenu*>(control) || qobject_cast<QMenuBar*>(control)) {
    XpStyle::MarkMenuItems(control);
    control->installEventFilter(owner->Style());  // sees the items inserted from now on
  }
  // Deletion is deferred to the event loop, so a hook can outlive its control for a while; Hooks()
  // leaves out those whose control is gone.
  connect(control, &QObject::destroyed, this, [this] { deleteLater(); });
  control->setStyle(owner->Style());
}

// The parent is the owner, and the cast is unchecked, so a hook must be parented to nothing but a
// TXPMenu. TakeOver changes the owner by changing the parent.
TXPMenu* TControlSubClass::XPMenu() const { return static_cast<TXPMenu*>(parent()); }

void TControlSubClass::Release() {
  if (m_released) return;
  m_released = true;
  if (!m_control) return;
  // The event filter is found through the control's current style, so it has to be removed before
  // that style is replaced.
  if (auto* skin = qobject_cast<XpStyle*>(m_control->style())) m_control->removeEventFilter(skin);
  m_control->setStyle(m_orgStyle);
  m_control->setAttribute(Qt::WA_Hover, m_orgHover);
  m_control->update();
}

// Moves the hook to another component without touching the remembered style and hover flag, so a
// later Release still restores the state from before the first skin.
void TControlSubClass::TakeOver(TXPMenu* owner) {
  setParent(owner);
  if (!m_control || m_released) return;
  if (auto* skin = qobject_cast<XpStyle*>(m_control->style())) m_control->removeEventFilter(skin);
  m_control->setStyle(owner->Style());
  if (qobject_cast<QMenu*>(m_control) || qobject_cast<QMenuBar*>(m_control)) m_control->installEventFilter(owner->Style());
}

// ---- TXPMenu ----

TXPMenu::TXPMenu(QWidget* form, const XpMenuSettings& settings)
    : QObject(form), m_form(form), m_style(std::make_unique<XpStyle>(settings)) {
  // The manager must exist before AddMenu. The form is hooked here by its own component, and
  // AddMenu then records it as hooked so that the manager does not queue it.
  TXPMenuManager::CreateManager();
  if (settings.Active) HookComponents(m_form, true, true);
  g_manager->AddMenu(this);
}

TXPMenu::~TXPMenu() {
  // The own form is released first, so the handover in RemoveMenu finds just the hooks on other
  // forms. ReleaseAll at the end gives back whatever no successor took.
  if (m_form) ReleaseInside(m_form);
  if (g_manager) {
    g_manager->RemoveMenu(this);
    if (g_manager->XPMenuList().isEmpty()) TXPMenuManager::FreeManager();
  }
  ReleaseAll();
}

// Returns a separate list of the child hooks with a live control, so callers can delete or
// re-parent hooks while they walk it.
QList<TControlSubClass*> TXPMenu::Hooks() const {
  QList<TControlSubClass*> out;
  for (auto* h : findChildren<TControlSubClass*>(Qt::FindDirectChildrenOnly))
    if (h->Control()) out.push_back(h);
  return out;
}

bool TXPMenu::Hooks(const QWidget* control) const {
  for (auto* h : Hooks())
    if (h->Control() == control) return true;
  return false;
}

void TXPMenu::SetSettings(const XpMenuSettings& settings) {
  const XpMenuSettings old = Settings();
  XpMenuSettings next = settings;
  // These two flags keep their old values for now, because SetActive and SetDisableSubclassing
  // return early when nothing changes. They are applied at the end, after the other settings are
  // in the style.
  next.Active = old.Active;
  next.DisableSubclassing = old.DisableSubclassing;
  const bool setsChanged = old.XPControls != next.XPControls || old.XPContainers != next.XPContainers;
  if (old.Active && setsChanged) {
    // The kinds or containers changed, so the whole form is released and then hooked again under
    // the new sets; a widget no longer chosen gets its old style back.
    HookComponents(m_form, false, true);
    m_style->SetSettings(next);
    HookComponents(m_form, true, true);
  } else {
    m_style->SetSettings(next);
    // Menus the application draws itself are taken over (or left) at once.
    if (old.Active && old.OverrideOwnerDraw != next.OverrideOwnerDraw) HookComponents(m_form, true, true);
  }
  if (m_form) {
    for (auto* h : Hooks()) h->Control()->update();
  }
  if (settings.Active != old.Active) SetActive(settings.Active);
  if (settings.DisableSubclassing != old.DisableSubclassing) SetDisableSubclassing(settings.DisableSubclassing);
}

void TXPMenu::SetActive(bool on) {
  if (on == Active()) return;
  XpMenuSettings s = Settings();
  s.Active = on;
  m_style->SetSettings(s);
  if (on) HookComponents(m_form, true, true);
  else ReleaseAll();  // every hook gives its control back at once
}

void TXPMenu::SetDisableSubclassing(bool on) {
  const bool before = DisableSubclassing();
  if (on == before) return;
  XpMenuSettings s = Settings();
  s.DisableSubclassing = on;
  // Stored before any handover, since FindSuccessor reads this flag to decide who may become
  // active.
  m_style->SetSettings(s);
  if (!g_manager) return;
  // The component gives up the other forms but keeps the hooks on its own form.
  if (g_manager->ActiveXPMenu() == this) g_manager->HandOver(this);
  else if (!g_manager->ActiveXPMenu() && !before) g_manager->HandOver(nullptr);
}

void TXPMenu::HookComponents(QWidget* container, bool enable, bool update) {
  if (!container) return;
  // Releasing goes by the existing hooks and not by the settings, so it also reaches widgets that
  // the current sets would no longer choose.
  if (!enable) {
    ReleaseInside(container);
    return;
  }
  HookComponent(container, enable, update);
  for (QWidget* w : container->findChildren<QWidget*>()) HookComponent(w, enable, update);
}

void TXPMenu::HookComponent(QWidget* c, bool enable, bool update) {
  if (!c) return;
  const XpMenuSettings& s = Settings();
  bool selected = false;
  const bool menuWidget = qobject_cast<QMenu*>(c) || qobject_cast<QMenuBar*>(c);
  // A menu the application draws itself keeps its own drawing unless the
  // settings override it.
  const bool ownDrawing = menuWidget && c->testAttribute(Qt::WA_SetStyle) && !qobject_cast<XpStyle*>(c->style());
  if (menuWidget && ownDrawing && !s.OverrideOwnerDraw) return;
  if (auto* menu = qobject_cast<QMenu*>(c)) {
    // The drop-downs of the menu bar belong to the main menu.
    selected = IsMainMenuDropDown(menu) ? Has(s.XPControls, xcMainMenu) && Tag(c) != kNoSkinTag
                                        : Has(s.XPControls, xcPopupMenu);
  } else if (qobject_cast<QMenuBar*>(c)) {
    selected = Has(s.XPControls, xcMainMenu) && Tag(c) != kNoSkinTag;
  } else if (ControlMember(c, s.XPControls) >= 0) {
    // A control needs an accepted container as well, and a Tag of 999 on either the control or its
    // direct parent keeps it unskinned. A tag further up the tree has no effect here.
    selected = ContainerMember(c->parentWidget(), s.XPContainers) >= 0 && Tag(c) != kNoSkinTag &&
               Tag(c->parentWidget()) != kNoSkinTag;
  }
  if (!selected) return;
  if (!enable) {
    for (auto* h : Hooks())
      if (h->Control() == c) {
        h->Release();
        delete h;
      }
    return;
  }
  // A widget that any skin hooks already keeps that hook.
  if (c->testAttribute(Qt::WA_SetStyle) && qobject_cast<XpStyle*>(c->style())) return;
  // The hook becomes a child of this component, which owns it; no other pointer is kept, and
  // Hooks() finds it among the children.
  new TControlSubClass(this, c);
  if (update) c->update();
}

void TXPMenu::ReleaseInside(QWidget* form) {
  const QList<TControlSubClass*> hooks = Hooks();
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
    QWidget* c = (*it)->Control();
    if (Inside(form, c)) {
      (*it)->Release();
      delete *it;
    }
  }
}

// Unlike ReleaseInside, this also gives back controls on other forms that the component hooked
// while it was active.
void TXPMenu::ReleaseAll() {
  const QList<TControlSubClass*> hooks = Hooks();
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
    (*it)->Release();
    delete *it;
  }
}

// ---- TXPMenuManager ----

TXPMenuManager* TXPMenuManager::Instance() { return g_manager; }

void TXPMenuManager::CreateManager() {
  if (!g_manager) g_manager = new TXPMenuManager();
}

void TXPMenuManager::FreeManager() {
  delete g_manager;
  g_manager = nullptr;
}

// The filter sits on the application object and sees events for all its widgets, so a QApplication
// must exist before the first component is made.
TXPMenuManager::TXPMenuManager() { qApp->installEventFilter(this); }

TXPMenuManager::~TXPMenuManager() {
  if (qApp) qApp->removeEventFilter(this);
}

QList<QWidget*> TXPMenuManager::PendingForms() const {
  QList<QWidget*> out;
  for (const auto& f : m_pending)
    if (f) out.push_back(f);
  return out;
}

QList<QWidget*> TXPMenuManager::HookedForms() const {
  QList<QWidget*> out;
  for (const auto& f : m_hooked)
    if (f) out.push_back(f);
  return out;
}

// The set keeps a form from being connected twice. By the time destroyed arrives the widget is
// mostly torn down, so the captured pointer serves for comparison and removal and is not
// dereferenced.
void TXPMenuManager::Track(QWidget* form) {
  if (m_tracked.contains(form)) return;
  m_tracked.insert(form);
  connect(form, &QObject::destroyed, this, [this, form] {
    m_tracked.remove(form);
    m_pending.removeIf([form](const QPointer<QWidget>& p) { return !p || p == form; });
    m_hooked.removeIf([form](const QPointer<QWidget>& p) { return !p || p == form; });
  });
}

void TXPMenuManager::AddMenu(TXPMenu* menu) {
  m_menus.push_back(menu);
  if (menu->Form()) {
    // Recorded before CollectForms runs, which skips forms already in this list.
    m_hooked.push_back(menu->Form());
    Track(menu->Form());
  }
  if (!m_active && menu->Active() && !menu->DisableSubclassing()) {
    m_active = menu;
    CollectForms();
  }
}

void TXPMenuManager::RemoveMenu(TXPMenu* menu) {
  if (menu == m_active) HandOver(menu);
  m_menus.removeAll(menu);
}

// Takes the earliest added component that is active and allows subclassing, leaving out the one
// that is going.
TXPMenu* TXPMenuManager::FindSuccessor(TXPMenu* menu) const {
  for (TXPMenu* m : m_menus)
    if (m != menu && m->Active() && !m->DisableSubclassing()) return m;
  return nullptr;
}

void TXPMenuManager::CollectForms() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!IsForm(w) || HookedForms().contains(w) || PendingForms().contains(w)) continue;
    // A window with a component of its own is left to that component, which is found as a direct
    // child of the form.
    if (Tag(w) == kNoSkinTag || w->findChild<TXPMenu*>(QString(), Qt::FindDirectChildrenOnly)) continue;
    m_pending.push_back(w);
    Track(w);
  }
  // These windows may already be showing, so no Show event can be counted on; the posted event
  // gets the queue processed.
  if (!m_pending.isEmpty()) QCoreApplication::postEvent(this, new QEvent(kPendingEvent));
}

// Passes the active role on from a leaving component, or looks for a first holder when menu is
// null. Say A is active on form F1, B sits on F2, and A has also hooked F3: HandOver(A) leaves the
// F1 hooks with A, moves those of F3 to B and makes B active.
void TXPMenuManager::HandOver(TXPMenu* menu) {
  TXPMenu* successor = FindSuccessor(menu);
  QWidget* menuForm = menu ? menu->Form() : nullptr;
  if (successor && !m_active) {
    m_active = successor;
    CollectForms();
    return;
  }
  if (successor) {
    // The successor takes the hooks of the other forms over without hooking
    // them again, their menus included: those go on being drawn flat.
    for (TControlSubClass* h : m_active->Hooks())
      if (!Inside(menuForm, h->Control())) h->TakeOver(successor);
    m_active = successor;
    return;
  }
  // With no successor, the queue is dropped and the other forms get their own look back.
  m_pending.clear();
  for (QWidget* f : HookedForms())
    if (f != menuForm) UnhookForm(f);
  m_hooked.clear();
  // The forms of the remaining components stay out of the manager's hands.
  for (TXPMenu* m : m_menus)
    if (m != menu && m->Form()) m_hooked.push_back(m->Form());
  // Cleared last, because UnhookForm works through m_active and does nothing once it is null.
  m_active = nullptr;
}

void TXPMenuManager::UnhookForm(QWidget* form) {
  if (!m_active) return;
  m_active->ReleaseInside(form);
}

void TXPMenuManager::ProcessPending() {
  // Hooking a form sends events that come back through eventFilter; the flag stops them from
  // starting a second pass.
  if (m_processing || !m_active) return;
  m_processing = true;
  const QList<QWidget*> pending = PendingForms();
  // Emptied before hooking starts, so a window that shows during the pass is queued for the next
  // one and not lost.
  m_pending.clear();
  for (QWidget* f : pending) {
    if (HookedForms().contains(f)) continue;
    m_hooked.push_back(f);
    m_active->HookComponents(f, true, true);
  }
  m_processing = false;
}

// Several of these events may be posted for one queue. The first to find it filled does the work,
// and the rest find nothing to do.
bool TXPMenuManager::event(QEvent* e) {
  if (e->type() == kPendingEvent) {
    ProcessPending();
    return true;
  }
  return QObject::event(e);
}

// A pop-up menu made after its form was hooked (Qt builds many on demand) is
// hooked when it first shows, by the component that skins its form.
void TXPMenuManager::HookLateMenu(QMenu* menu) {
  if (menu->testAttribute(Qt::WA_SetStyle) && qobject_cast<XpStyle*>(menu->style())) return;
  QWidget* owner = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
  if (!owner) return;
  TXPMenu* skin = nullptr;
  // The component on the menu's own form comes first; the active one steps in only for a form the
  // manager has recorded as hooked.
  for (TXPMenu* m : m_menus)
    if (m->Form() == owner) skin = m;
  if (!skin && HookedForms().contains(owner)) skin = m_active;
  if (skin && skin->Active()) skin->HookComponent(menu, true, true);
}

bool TXPMenuManager::eventFilter(QObject* watched, QEvent* event) {
  // A window queued at its Show is hooked at the next event of another type, anywhere in the
  // application, or at the latest by the posted event.
  if (!m_pending.isEmpty() && !m_processing && event->type() != QEvent::Show) ProcessPending();
  // At its first polish, before the menu lays out its items; a menu that was
  // polished before the skin came is taken when it shows again.
  if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
    if (auto* menu = qobject_cast<QMenu*>(watched)) HookLateMenu(menu);
  if (event->type() == QEvent::Show && m_active && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (IsForm(w) && !HookedForms().contains(w) && !PendingForms().contains(w)) {
      m_pending.push_back(w);
      Track(w);
      QCoreApplication::postEvent(this, new QEvent(kPendingEvent));
    }
  }
  // The filter just observes, so events go on to their receivers.
  return false;
}

// The form owns the returned component as its parent and deletes it with itself. With Active false
// the component is registered but hooks nothing yet.
TXPMenu* InstallXpSkin(QWidget& form, const XpMenuSettings& settings) {
  return new TXPMenu(&form, settings);
}
