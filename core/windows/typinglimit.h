// The length limit of an edit box or memo. It holds what the operator types,
// pastes or drops, and nothing else: text that code sets is kept whole, so a
// stored value longer than its field is shown and sent back as it is (or
// refused by the window's own check), never cut to the field's length. The
// operator may shorten such a value; an edit that adds characters must end
// within the limit.
#pragma once

class QLineEdit;
class QObject;
class QPlainTextEdit;

// Installs (or resets) the limit of `edit`; a negative limit takes it off.
void LimitTyping(QLineEdit *edit, int maxLength);
void LimitTyping(QPlainTextEdit *memo, int maxChars);

// The limit installed on an edit box or memo; -1 for none.
[[nodiscard]] int TypingLimit(const QObject *edit);
