#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

#include "widgets/xpmenuskin.h"
#include "widgets/xpstyle.h"

class TXPMenu;

namespace widgets {

// The XPControls member whose kind `w` is, when that member is in `xpControls`;
// -1 when no member selects it. Rows are tested in a fixed order and the first
// that matches with its member set decides.
int ControlMember(const QWidget* w, std::uint32_t xpControls);
// The XPContainers member of a control's parent, when set in `xpContainers`; -1 otherwise.
int ContainerMember(const QWidget* parent, std::uint16_t xpContainers);
// A top-level window that counts as a form (not a pop-up, tool tip or splash).
bool IsForm(const QWidget* w);
// A drop-down of a menu bar, or a sub-menu of one: part of the main menu.
bool IsMainMenuDropDown(const class QMenu* menu);

}  // namespace widgets

// The hook of one skinned widget: the widget draws with the skin's style until
// it is released, which gives its own style back.
class TControlSubClass : public QObject {
  Q_OBJECT
 public:
  TControlSubClass(TXPMenu* owner, QWidget* control);
  QWidget* Control() const { return m_control; }
  TXPMenu* XPMenu() const;
  void Release();                // the widget gets its own style back
  void TakeOver(TXPMenu* owner); // a successor hooks the same widget

 private:
  QPointer<QWidget> m_control;
  QPointer<QStyle> m_orgStyle;  // none when the widget used the application style
  bool m_orgHover = false;
  bool m_released = false;
};

// The skin component of a form: while Active it draws the form's menus and
// selected controls flat, and (the first one that is active) every other
// form of the application too, through the menu manager.
class TXPMenu : public QObject {
  Q_OBJECT
 public:
  // Creates the component on `form` with the given settings, hooks the form
  // when they are Active and registers with the menu manager.
  explicit TXPMenu(QWidget* form, const widgets::XpMenuSettings& settings = {});
  ~TXPMenu() override;

  QWidget* Form() const { return m_form; }
  XpStyle* Style() const { return m_style.get(); }
  const widgets::XpMenuSettings& Settings() const { return m_style->Settings(); }
  // Colours take effect at the next drawing; new control or container sets
  // re-hook the form at once while Active.
  void SetSettings(const widgets::XpMenuSettings& settings);

  bool Active() const { return Settings().Active; }
  void SetActive(bool on);
  bool DisableSubclassing() const { return Settings().DisableSubclassing; }
  void SetDisableSubclassing(bool on);

  void HookComponents(QWidget* container, bool enable, bool update);
  void HookComponent(QWidget* component, bool enable, bool update);

  QList<TControlSubClass*> Hooks() const;  // in hooking order
  bool Hooks(const QWidget* control) const;

 private:
  friend class TXPMenuManager;
  void ReleaseInside(QWidget* form);
  void ReleaseAll();

  QPointer<QWidget> m_form;
  std::unique_ptr<XpStyle> m_style;
};

// Spreads the skin of the first active component to the other forms of the
// application, also to forms opened later, and hands it over when that
// component goes away. Exists while at least one component exists.
class TXPMenuManager : public QObject {
  Q_OBJECT
 public:
  static TXPMenuManager* Instance();  // none when no component exists

  TXPMenu* ActiveXPMenu() const { return m_active; }
  QList<QWidget*> PendingForms() const;
  QList<QWidget*> HookedForms() const;
  const QList<TXPMenu*>& XPMenuList() const { return m_menus; }

  void AddMenu(TXPMenu* menu);
  void RemoveMenu(TXPMenu* menu);
  void HandOver(TXPMenu* menu);
  TXPMenu* FindSuccessor(TXPMenu* menu) const;
  void CollectForms();
  void UnhookForm(QWidget* form);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;

 private:
  friend class TXPMenu;
  TXPMenuManager();
  ~TXPMenuManager() override;
  static void CreateManager();
  static void FreeManager();
  void Track(QWidget* form);
  void ProcessPending();
  void HookLateMenu(class QMenu* menu);

  QList<TXPMenu*> m_menus;
  QList<QPointer<QWidget>> m_pending;
  QList<QPointer<QWidget>> m_hooked;
  QSet<const QObject*> m_tracked;  // forms whose destruction takes them off the lists
  TXPMenu* m_active = nullptr;
  bool m_processing = false;
};

// Puts the skin on `form` (by default with the settings of the mosaic cell
// dialog); the component lives as long as the form or until deleted.
TXPMenu* InstallXpSkin(QWidget& form,
                       const widgets::XpMenuSettings& settings = widgets::MosaicCellSkinSettings());
