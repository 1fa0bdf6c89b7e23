#include "core/windows/typinglimit.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <memory>

namespace {

// QLineEdit::setMaxLength would cut text set by code; this limit is held in
// two steps instead. Typed characters and keyboard pastes that do not fit are
// swallowed before they reach the edit (no flicker, no signal). Whatever else
// the operator does (a paste from the context menu, a drop, an input method)
// is checked after the fact and undone when it made an over-long text longer.
class TypingLimitGuard : public QObject {
public:
    TypingLimitGuard(QObject *edit, int limit) : QObject(edit), m_limit(limit) { setObjectName(Name); }

    static constexpr const char *Name = "TypingLimitGuard";
    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }

    static TypingLimitGuard *of(const QObject *edit)
    {
        return edit ? edit->findChild<TypingLimitGuard *>(QLatin1String(Name), Qt::FindDirectChildrenOnly) : nullptr;
    }

    // Whether inserting `inserted` characters in place of the selection
    // leaves the text within the limit. An over-long value set by code may
    // be shortened, but whatever the operator types ends within the limit:
    // overtyping it at its own length would make a value the field cannot
    // hold.
    bool fits(qsizetype length, qsizetype selected, qsizetype inserted) const
    {
        return m_limit < 0 || length - selected + inserted <= m_limit;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto &key = *static_cast<QKeyEvent *>(event);
        qsizetype inserted = 0;
        if (key.matches(QKeySequence::Paste)) {
            const QClipboard *clipboard = QGuiApplication::clipboard();
            inserted = clipboard ? clipboard->text().size() : 0;
        } else if (!key.text().isEmpty() && key.text().front().isPrint()
                   && !(key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            inserted = key.text().size();
        } else {
            return false;
        }
        return !fits(length(watched), selected(watched), inserted);
    }

private:
    static qsizetype length(QObject *edit)
    {
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            return line->text().size();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(edit))
            return memo->document()->characterCount() - 1;
        return 0;
    }
    static qsizetype selected(QObject *edit)
    {
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            return line->selectedText().size();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(edit))
            return memo->textCursor().selectedText().size();
        return 0;
    }

    int m_limit;
};

// Whether `after` is `before` with one run of characters taken out: the only
// change an operator may make to a text that stays over the limit.
bool IsCutFrom(const QString &after, const QString &before)
{
    if (after.size() >= before.size())
        return false;
    qsizetype head = 0;
    while (head < after.size() && after[head] == before[head])
        ++head;
    const qsizetype tail = after.size() - head;
    return QStringView(after).right(tail) == QStringView(before).right(tail);
}

bool KeepsOperatorEdit(const QString &text, const QString &before, int limit)
{
    return limit < 0 || text.size() <= limit || IsCutFrom(text, before);
}

TypingLimitGuard *EnsureGuard(QObject *edit, int limit, bool &created)
{
    TypingLimitGuard *guard = TypingLimitGuard::of(edit);
    created = guard == nullptr;
    if (created) {
        guard = new TypingLimitGuard(edit, limit);
        edit->installEventFilter(guard);
    }
    guard->setLimit(limit);
    return guard;
}

} // namespace

void LimitTyping(QLineEdit *edit, int maxLength)
{
    bool created = false;
    TypingLimitGuard *guard = EnsureGuard(edit, maxLength, created);
    if (!created)
        return;
    // setText clears the undo history; an edit of the operator's leaves an
    // undo step. So a change with nothing to undo was set by code.
    auto before = std::make_shared<QString>(edit->text());
    QObject::connect(edit, &QLineEdit::textChanged, guard, [edit, guard, before](const QString &text) {
        const int limit = guard->limit();
        const bool byOperator = edit->isUndoAvailable();
        if (byOperator && !KeepsOperatorEdit(text, *before, limit)) {
            const int cursor = int(std::min<qsizetype>(edit->cursorPosition(), before->size()));
            edit->setText(*before);  // clears the undo step: this handler then keeps it
            edit->setCursorPosition(cursor);
            return;
        }
        *before = text;
    });
}

void LimitTyping(QPlainTextEdit *memo, int maxChars)
{
    bool created = false;
    TypingLimitGuard *guard = EnsureGuard(memo, maxChars, created);
    if (!created)
        return;
    // setPlainText clears the undo history; an edit of the operator's leaves
    // an undo step. So a change with nothing to undo was set by code.
    auto before = std::make_shared<QString>(memo->toPlainText());
    QObject::connect(memo, &QPlainTextEdit::textChanged, guard, [memo, guard, before] {
        const QString text = memo->toPlainText();
        const int limit = guard->limit();
        const bool byOperator = memo->document()->isUndoAvailable();
        if (byOperator && !KeepsOperatorEdit(text, *before, limit)) {
            memo->setPlainText(*before);  // clears the undo step: this handler then keeps it
            memo->moveCursor(QTextCursor::End);
            return;
        }
        *before = text;
    });
}

int TypingLimit(const QObject *edit)
{
    const TypingLimitGuard *guard = TypingLimitGuard::of(edit);
    return guard ? guard->limit() : -1;
}
