// The read-back checks the HD encoder windows share: a failed check shows
// its message and names the edit to set back; range errors of some fields
// only warn and keep the stored value.
#pragma once

#include "devices/common/framemodel.h"
#include "devices/encoder/sdencoderchannel.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace hdcheck {

template <typename Field>
class Checks {
public:
    // `rule` checks an edit's text against its field's range.
    using Rule = std::function<FieldResult(const QString &, Field)>;
    Checks(QStringList &messages, QList<Field> &restore, Rule rule)
        : m_messages(messages), m_restore(restore), m_rule(std::move(rule))
    {
    }

    bool fail(const QString &message, std::optional<Field> field = std::nullopt)
    {
        m_messages << message;
        if (field)
            m_restore << *field;
        return false;
    }
    // Any failure ends the read-back.
    [[nodiscard]] bool strict(const QString &text, Field field, qint64 &value)
    {
        const FieldResult result = m_rule(text, field);
        value = result.value;
        return result.ok() || fail(result.message, field);
    }
    // A range error shows its message and keeps `value` (the stored one);
    // a text that is not a number ends the read-back.
    [[nodiscard]] bool lenient(const QString &text, Field field, qint64 &value)
    {
        const FieldResult result = m_rule(text, field);
        if (result.error == FieldError::Format)
            return fail(result.message, field);
        if (result.error == FieldError::Range) {
            fail(result.message, field);
            return true;
        }
        value = result.value;
        return true;
    }
    // A trimmed name of at most 40 bytes, every character with an 8-bit code.
    [[nodiscard]] bool name(const QString &text, const QString &message, const QString &caption, Field field)
    {
        if (text.trimmed().toLatin1().size() > sdenc::NameSize)
            return fail(message, field);
        const QString refusal = sdenc::NameCharsRefusal(text, caption);
        return refusal.isEmpty() || fail(refusal, field);
    }
    // A number without a check of its own: the conversion error ends the read-back.
    [[nodiscard]] bool number(const QString &text, qint64 &value)
    {
        const std::optional<qint64> parsed = ParseEditInteger(text);
        if (!parsed)
            return fail(ConversionErrorMessage(text));
        value = *parsed;
        return true;
    }

private:
    QStringList &m_messages;
    QList<Field> &m_restore;
    Rule m_rule;
};

}  // namespace hdcheck
