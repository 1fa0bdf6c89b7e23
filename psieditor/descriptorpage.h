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
#include <utility>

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

// What a page was filled from, and what it showed of it then. A page still
// showing that writes the stored descriptor back whole once its own checks
// passed: a codec writes its fields over the stored descriptor, but fields
// encoded as shown need not give back what a stored one holds (a descriptor
// cut short of its fields, a length running past its end, entries in an
// order the grid regroups). `Shown` is what the page compares: the state of
// its controls, or a model of its own.
template <typename Shown>
class StoredDescriptor {
public:
    void filled(const psi::TDescriptorSlot &d, Shown shown)
    {
        m_stored = d;
        m_shown = std::move(shown);
    }
    // A descriptor being added: nothing stored.
    void reset() { m_stored.reset(); }
    // The encoder's verdict; on a pass, the stored bytes replace what was
    // encoded when `now` (read before the checks, which may trim what they
    // visit) is what the page was filled with.
    PageVerdict written(PageVerdict verdict, const Shown &now, psi::TDescriptorSlot &out) const
    {
        if (!verdict && m_stored && now == m_shown)
            out = *m_stored;
        return verdict;
    }

private:
    std::optional<psi::TDescriptorSlot> m_stored;
    Shown m_shown{};
};

// The stored descriptor of a page whose controls tell what it shows.
class StoredUntilEdited : public StoredDescriptor<QStringList> {
public:
    void filled(const QWidget *page, const psi::TDescriptorSlot &d) { StoredDescriptor::filled(d, ControlsState(page)); }
    PageVerdict written(const QWidget *page, PageVerdict verdict, psi::TDescriptorSlot &out) const
    {
        return StoredDescriptor::written(std::move(verdict), ControlsState(page), out);
    }
    using StoredDescriptor::written;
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
    PageVerdict encode(psi::TDescriptorSlot &out) override { return written(this->store(out), out); }

protected:
    // What a page that encodes its fields itself returns.
    PageVerdict written(PageVerdict verdict, psi::TDescriptorSlot &out) const
    {
        return m_stored.written(this, std::move(verdict), out);
    }

private:
    StoredUntilEdited m_stored;
};

} // namespace psieditor
