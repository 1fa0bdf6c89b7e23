#pragma once

// The descriptor pages of the NIT and SDT sheets: one page a descriptor
// kind, filled from a stored descriptor and encoded on OK.

#include "psi/psirecords.h"
#include "psieditor/fieldbindings.h"
#include "psieditor/itemeditor.h"
#include "psieditor/pagecontrols.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace psieditor {

class DescriptorPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Fills the page from a stored descriptor (Modify). False: the descriptor
    // cannot be shown (the page has said why).
    virtual bool fill(const psi::TDescriptorSlot &d) = 0;
    // Encodes the page; nothing when it passed. Refusals are returned, not
    // shown (the sheet shows them).
    virtual PageVerdict encode(psi::TDescriptorSlot &out) = 0;
};

// What a page was filled from. A page still showing it writes the stored
// descriptor back whole once its checks passed: a stored descriptor may be
// shorter or longer than the layout its fields show.
class StoredUntilEdited {
public:
    void filled(const QWidget *page, const psi::TDescriptorSlot &d)
    {
        m_stored = d;
        m_loadedState = ControlsState(page);
    }
    PageVerdict written(const QWidget *page, PageVerdict verdict, psi::TDescriptorSlot &out) const
    {
        if (!verdict && m_stored && ControlsState(page) == m_loadedState)
            out = *m_stored;
        return verdict;
    }

private:
    std::optional<psi::TDescriptorSlot> m_stored;
    QStringList m_loadedState;
};

// A page over one codec whose fields its controls hold: filling it puts the
// decoded fields into the controls, OK encodes them. `Page` is the sheet's
// page class.
template <typename Page, typename Fields>
class FieldsPage : public Page, public FieldBindings<Fields> {
public:
    FieldsPage(typename FieldBindings<Fields>::Decoder decode, typename FieldBindings<Fields>::Encoder encode,
               QWidget *parent = nullptr)
        : Page(parent), FieldBindings<Fields>(decode, encode)
    {
    }
    bool fill(const psi::TDescriptorSlot &d) override
    {
        this->load(d);
        m_stored.filled(this, d);
        return true;
    }
    PageVerdict encode(psi::TDescriptorSlot &out) override { return m_stored.written(this, this->store(out), out); }

private:
    StoredUntilEdited m_stored;
};

} // namespace psieditor
