#pragma once

// The ten descriptor pages of the PMT sheet: thin widgets that bind their
// controls to the plain codecs of pmtdescriptorcodecs.h.

#include "psi/psirecords.h"
#include "psieditor/descriptorpage.h"
#include "psieditor/itemeditor.h"
#include "psieditor/pmtdescriptorcodecs.h"

#include <QString>
#include <QStringList>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <functional>
#include <optional>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImpStringgrid;

namespace psieditor {

// ---- Widgets -------------------------------------------------------------------
// A hexadecimal memo: typed keys filtered, at most `maxChars` characters,
// `onLeave` called when it loses the focus.
class HexMemo : public QPlainTextEdit {
public:
    HexMemo(int maxChars, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    std::function<void()> onLeave;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// One page of PageControl3.
class PMTDescriptorPage : public QWidget {
public:
    using QWidget::QWidget;
    // Defaults when the page is shown for a new descriptor.
    void prepareNew();
    // Shows a stored descriptor; the page remembers it and what it shows of it.
    void showDescriptor(const psi::TDescriptorSlot &d);
    // Builds the descriptor after the page's checks. A page still showing a
    // stored descriptor as loaded hands back the stored bytes whole: what it
    // cannot show (reserved bits, partial entries, entry order) stays.
    PageVerdict encode(const QString &operation, const QString &itemKey, psi::TDescriptorSlot &out);

protected:
    virtual void resetNew() {}
    virtual void load(const psi::TDescriptorSlot &d) = 0;
    virtual PageVerdict build(const QString &operation, const QString &itemKey, psi::TDescriptorSlot &out) = 0;

private:
    StoredUntilEdited m_stored;
};

// PageControl3 with its ten pages.
class PMTDescriptorPages : public QTabWidget {
public:
    explicit PMTDescriptorPages(QWidget *parent = nullptr);
    PMTDescriptorPage *page(PMTPage p) const { return m_pages[static_cast<std::size_t>(p)]; }
    PMTPage currentPage() const { return static_cast<PMTPage>(currentIndex()); }
    // Shows only the tab of `p` (or every tab when `onlyThis` is false).
    void selectPage(PMTPage p, bool onlyThis);
    void setCATabVisible(bool visible);

private:
    std::array<PMTDescriptorPage *, PMTPageCount> m_pages{};
};

} // namespace psieditor
