/*
 * Checks typed keys against a filter mode, turns text and raw bytes into numbers or names, and
 * does the tree and grid chores that several windows share. A key press runs from eventFilter
 * through FilteredKeyCode, which reduces it to one character code, to refuses and KeyPassesFilter.
 * Hexadecimal text is parsed in ParseHexText alone; ParseHexValue returns its value silently and
 * HexStrToBytes adds a message box on error. The rule builders fill a TImpCellRule, which
 * SetColumnRule attaches to a grid column. The functions keep no state of their own; a filter
 * object holds just its mode.
 */
#include "core/windows/formutils.h"

#include "core/messages/mainmessages.h"
#include "core/windows/windowtexts.h"
#include "psi/valuenames.h"
#include "widgets/impstringgrid.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QTreeWidgetItem>

#include <map>
#include <utility>
#include <vector>

namespace {
constexpr char16_t KeyBackspace = 8;
constexpr char16_t KeyEscape = 27;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns -1 for a character that is no hexadecimal digit, which ParseHexText uses as its error
// test. Both cases count: 'b' and 'B' give 1 + 10 = 11.
int HexDigitValue(char16_t c)
{
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

using boxcodes::ButtonsOk;
using boxcodes::DialogInformation;

// The view keeps the expanded state of a node while its parent is collapsed, so the collapse
// visits the descendants too; otherwise they would show open again with the parent. The explicit
// stack replaces recursion, and children are reached through column 0.
void SetExpandedRecursively(QTreeView *tree, const QModelIndex &index, bool expand)
{
    if (expand) {
        tree->expandRecursively(index);
        return;
    }
    const QAbstractItemModel *model = tree->model();
    std::vector<QModelIndex> stack{index};
    while (!stack.empty()) {
        const QModelIndex i = stack.back();
        stack.pop_back();
        tree->collapse(i);
        for (int r = 0; r < model->rowCount(i); ++r)
            stack.push_back(model->index(r, 0, i));
    }
}
}  // namespace

// One key filter for the edit boxes and the grid's cell editors. Ctrl+C,
// Ctrl+V and Ctrl+X pass in every mode.
bool KeyPassesFilter(char16_t key, int mode)
{
    // Modes 0-4 as the cells have them; every other mode here takes every key.
    return mode < KeyFilterNone || mode > KeyFilterAlnum || widgets::CellKeyPasses(key, mode);
}

void FilterKeyPress(char16_t &key, int mode)
{
    if (!KeyPassesFilter(key, mode))
        key = 0;
}

KeyPressFilter::KeyPressFilter(int mode, QObject *parent) : QObject(parent), m_mode(mode) {}

KeyPressFilter *KeyPressFilter::install(QObject *edit, int mode)
{
    // The edit is the filter's parent, so the filter is deleted with it and the caller need not
    // keep the pointer.
    auto *filter = new KeyPressFilter(mode, edit);
    edit->installEventFilter(filter);
    return filter;
}

std::optional<char16_t> FilteredKeyCode(const QKeyEvent &key)
{
    if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut))
        return std::nullopt;
    // Delete types no character (some platforms give it the text 0x7F); like
    // the arrows it edits without being filtered.
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Delete)
        return std::nullopt;
    // The named keys are tested before the text, so their codes do not depend on what text a
    // platform gives them.
    if (key.key() == Qt::Key_Backspace)
        return KeyBackspace;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        return u'\r';
    if (key.key() == Qt::Key_Escape)
        return char16_t(27);
    // Just the first UTF-16 unit of the text is judged.
    if (!key.text().isEmpty())
        return key.text().front().unicode();
    return std::nullopt;  // no character: navigation and editing keys
}

bool KeyPressFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto &key = *static_cast<QKeyEvent *>(event);
    if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut)) {
        // They pass, the events already waiting handled first. One of those
        // may close the edit: then the key goes nowhere.
        const QPointer<QObject> edit(watched);
        QCoreApplication::processEvents();
        return edit.isNull();
    }
    const std::optional<char16_t> code = FilteredKeyCode(key);
    // True swallows the press. A key without a code gives false and reaches the edit untouched.
    return code && refuses(watched, *code);
}

bool KeyPressFilter::refuses(QObject *watched, char16_t code) const
{
    // A line edit types no character for Return and Escape: here they end a
    // grid cell's edit (commit, revert) and press the dialog's default and
    // cancel buttons, which this toolkit reaches only through the key press
    // the filter would otherwise swallow.
    if ((code == u'\r' || code == KeyEscape) && qobject_cast<QLineEdit *>(watched))
        return false;
    return !KeyPassesFilter(code, m_mode);
}

// Adds each digit at its final place, from left to right: "1F" gives 1 << 4 = 16, then 15 << 0,
// together 31. The first digit that fails decides the error, so a text that is both too long and
// invalid reports whichever is met first.
HexText ParseHexText(const QString &text)
{
    const qsizetype n = text.size();
    qint64 result = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int digit = HexDigitValue(text[i].unicode());
        if (digit < 0)
            return {-1, HexTextError::Invalid};
        // Zeros are skipped before the size test, so any number of leading zeros is accepted.
        if (digit == 0)
            continue;
        // The term digit x 16^(n-1-i) must fit a signed 64-bit integer.
        const qsizetype shift = 4 * (n - 1 - i);
        // Counts the significant bits of the digit. With 16 digits the first has shift 60: a 7
        // needs 3 bits, 63 in all, and fits; an 8 needs 4 bits and is refused, as it would reach
        // the sign bit.
        const int digitBits = digit >= 8 ? 4 : digit >= 4 ? 3 : digit >= 2 ? 2 : 1;
        if (shift + digitBits > 63)
            return {-1, HexTextError::TooLong};
        // Terms that fit never overflow the sum: their digits are disjoint.
        result += qint64(digit) << shift;
    }
    return {result, HexTextError::None};
}

qint64 ParseHexValue(const QString &text)
{
    // Valid text never gives a negative value, so -1 is a clear error mark.
    return ParseHexText(text).value;
}

qint64 HexStrToBytes(const QString &text)
{
    const HexText parse = ParseHexText(text);
    if (parse.error == HexTextError::Invalid)
        ShowMainMessage(QString(), FormText::InvalidHex + text, 0, ButtonsOk, DialogInformation);
    else if (parse.error == HexTextError::TooLong)
        ShowMainMessage(QString(), FormText::TooLong + text, 0, ButtonsOk, DialogInformation);
    return parse.value;
}

QString IPToString(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 24) & 0xFF);
}

int ReadSectionField(std::span<const quint8> buffer, int offset, int kind)
{
    // Tested before the bounds, so an unknown kind gives 0 even for an empty buffer.
    if (kind < 0 || kind > 4)
        return 0;
    const std::size_t start = offset > 0 ? std::size_t(offset) : 0;
    const std::size_t width = (kind == 2 || kind == 4) ? 1 : 2;
    // The start is compared first because the sizes are unsigned: a start past the end would make
    // the subtraction wrap to a huge number.
    if (start > buffer.size() || buffer.size() - start < width)
        return -1;
    const quint8 b0 = buffer[start];
    switch (kind) {
    case 0:
        // The top three bits of the first byte are not part of the number: E1 00 gives 1 * 256 + 0
        // = 256.
        return (b0 & 0x1F) * 256 + buffer[start + 1];
    case 1:
        // Here the top four bits are dropped: B0 12 gives 0 * 256 + 18 = 18.
        return (b0 & 0x0F) * 256 + buffer[start + 1];
    case 3:
        // The low byte comes first: 34 12 gives 0x1234.
        return b0 + buffer[start + 1] * 256;
    default:
        return b0;
    }
}

QString GetServiceTypeName(int code)
{
    return psi::GetServiceTypeName(code);
}

QString GetStreamTypeName(int code)
{
    return psi::GetStreamTypeName(code);
}

void GetFieldValueName(const QString &category, quint32 value, QString &text)
{
    psi::GetFieldValueName(category, value, text);
}

bool IsDescendantNode(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor)
{
    if (!node || !ancestor)
        return false;
    // The walk starts at the parent, so a node does not count as its own descendant.
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

bool IsDescendantNode(const QModelIndex &node, const QModelIndex &ancestor)
{
    if (!node.isValid() || !ancestor.isValid())
        return false;
    // Index equality includes the column, so `ancestor` must be in the column that the model's
    // parent() returns.
    for (QModelIndex p = node.parent(); p.isValid(); p = p.parent())
        if (p == ancestor)
            return true;
    return false;
}

QString ToggleExpandNodes(QTreeView *tree, const QString &caption)
{
    const bool expand = caption == FormText::ExpandAll || caption == FormText::ExpandChildren;
    if (tree && tree->selectionModel()) {
        // A row selected across several columns yields one index per column. Moving each to column
        // 0 and dropping repeats handles the row once.
        QList<QPersistentModelIndex> rows;
        for (const QModelIndex &index : tree->selectionModel()->selectedIndexes()) {
            const QPersistentModelIndex first = index.siblingAtColumn(0);
            if (!rows.contains(first))
                rows.append(first);
        }
        for (const QPersistentModelIndex &index : rows)
            SetExpandedRecursively(tree, index, expand);
    }
    // The answer depends on the caption alone, so it is the same with no tree or an empty
    // selection.
    return expand ? FormText::CollapseAll : FormText::ExpandAll;
}

bool FinishGridEdits(QWidget *window)
{
    if (!window)
        return true;
    // findChildren does not return the window itself, so a window that is a grid is asked
    // separately.
    if (auto *self = qobject_cast<TImpStringgrid *>(window); self && !self->FinishEditing())
        return false;
    for (TImpStringgrid *grid : window->findChildren<TImpStringgrid *>())
        if (!grid->FinishEditing())
            return false;
    return true;
}

TImpCellRule MainMessageCellRule(TImpCellRule rule)
{
    // Replaces any `show` the rule came with. The rule is a copy, so the caller's own stays as it
    // was.
    rule.show = [](const QString &title, const QString &text) {
        (void)ShowMainMessage(title, text, 0, ButtonsOk, DialogInformation, 0);
    };
    return rule;
}

void SetColumnRule(TImpStringgrid &grid, int col, const TImpCellRule &rule)
{
    // A column outside the grid is ignored.
    if (col >= 0 && col < grid.Columns().Count())
        grid.Columns()[col]->SetCellRule(MainMessageCellRule(rule));
}

TImpCellRule TextRule(int keyMode, int maxLength)
{
    TImpCellRule rule;
    rule.keyMode = keyMode;
    rule.maxLength = maxLength;
    return rule;
}

TImpCellRule DigitsRule(int keyMode, int maxLength, qint64 minValue, qint64 maxValue, const QString &title,
                        const QString &message, const QColor &frame)
{
    TImpCellRule rule;
    rule.keyMode = keyMode;
    rule.maxLength = maxLength;
    rule.base = keyMode == KeyFilterHex ? 16 : 10;
    const QString digits = keyMode == KeyFilterHex ? QStringLiteral("[0-9A-Fa-f]") : QStringLiteral("[0-9]");
    // The mask limits the length as well: hexadecimal with 4 digits gives "[0-9A-Fa-f]{0,4}",
    // decimal with 0 gives "[0-9]*". Both also match an empty text.
    rule.mask = maxLength > 0 ? digits + QStringLiteral("{0,%1}").arg(maxLength) : digits + QLatin1Char('*');
    rule.hasRange = true;
    rule.minValue = minValue;
    rule.maxValue = maxValue;
    rule.title = title;
    rule.message = message;
    rule.frame = frame;
    return rule;
}
