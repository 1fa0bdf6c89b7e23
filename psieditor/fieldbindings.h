#pragma once

// The controls of a descriptor page bound to the fields of the page's codec.
// Each bound control copies itself into the fields and takes its value back
// from them, so the page shows what the decoder read from a stored
// descriptor and hands the encoder what the operator typed.

#include "psi/psirecords.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/itemeditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace psieditor {

template <typename Fields>
class FieldBindings {
public:
    using Decoder = Fields (*)(const psi::TDescriptorSlot &);
    using Encoder = PageVerdict (*)(const Fields &, psi::TDescriptorSlot &);
    using ReadControl = std::function<void(Fields &)>;
    using WriteControl = std::function<void(const Fields &)>;

    // `encode` may be null for a page that encodes its fields itself.
    FieldBindings(Decoder decode, Encoder encode) : m_decode(decode), m_encode(encode) {}

    // `read` copies the control into the fields, `write` the fields into the control.
    void bind(ReadControl read, WriteControl write) { m_bindings.push_back({std::move(read), std::move(write)}); }
    // A text field: what the operator left as loaded goes back as loaded
    // (EditedText), so the codec never trims a stored text.
    void bindText(QLineEdit *edit, QString Fields::*field)
    {
        auto loaded = std::make_shared<QString>();
        bind([edit, field, loaded](Fields &f) { f.*field = EditedText(edit->text(), *loaded); },
             [edit, field, loaded](const Fields &f) {
                 edit->setText(f.*field);
                 *loaded = edit->text();
             });
    }
    void bindItem(QComboBox *list, int Fields::*field)
    {
        bind([list, field](Fields &f) { f.*field = list->currentIndex(); },
             [list, field](const Fields &f) { list->setCurrentIndex(f.*field); });
    }

    // A field no control shows (a stored value that a list has no item
    // for): it is held as it was loaded and handed back to the encoder.
    template <typename Value>
    void bindKept(Value Fields::*field)
    {
        auto held = std::make_shared<Value>(Fields{}.*field);
        bind([held, field](Fields &f) { f.*field = *held; }, [held, field](const Fields &f) { *held = f.*field; });
    }

    // The bound controls' fields, and the bound controls set from fields (in
    // the order they were bound).
    Fields fields() const
    {
        Fields f{};
        for (const Binding &b : m_bindings)
            b.read(f);
        return f;
    }
    void setFields(const Fields &f)
    {
        for (const Binding &b : m_bindings)
            b.write(f);
    }

    // Shows a stored descriptor; encodes the controls into `out`.
    void load(const psi::TDescriptorSlot &d) { setFields(m_decode(d)); }
    PageVerdict store(psi::TDescriptorSlot &out) const { return m_encode(fields(), out); }

private:
    struct Binding {
        ReadControl read;
        WriteControl write;
    };
    Decoder m_decode;
    Encoder m_encode;
    std::vector<Binding> m_bindings;
};

} // namespace psieditor
