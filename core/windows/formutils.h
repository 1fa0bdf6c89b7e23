// Small stateless helpers shared by the device windows, the PSI/SI editor and
// the PSI library: the key filter of edit boxes, the hexadecimal parser, IPv4
// and section-field readers, value-name tables and two program-tree helpers.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <span>

#include "widgets/impcolumns.h"

class QKeyEvent;
class QWidget;
class TImpStringgrid;
class QModelIndex;
class QTreeView;
class QTreeWidgetItem;

// Key filter modes: 0 Backspace only, 1 decimal digits, 2 digits and ".",
// 3 hexadecimal digits, 4 letters and digits, any other mode every key.
enum KeyFilterMode : int {
    KeyFilterNone = 0,
    KeyFilterDecimal = 1,
    KeyFilterDecimalPoint = 2,
    KeyFilterHex = 3,
    KeyFilterAlnum = 4,
};

// Whether a typed character code passes the mode's filter.
[[nodiscard]] bool KeyPassesFilter(char16_t key, int mode);
// Replaces a refused character by the null character, which edit boxes ignore.
void FilterKeyPress(char16_t &key, int mode);

// The same filter as an event filter for any QLineEdit (or other edit box):
// typed characters the mode refuses are swallowed; copy, paste and cut pass
// after the events already waiting are handled; keys without a character
// (arrows, Delete, Home...) and Tab focus moves are left alone.
class KeyPressFilter : public QObject {
    Q_OBJECT
public:
    explicit KeyPressFilter(int mode, QObject *parent = nullptr);
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    // Creates a filter owned by `edit` and installs it there.
    static KeyPressFilter *install(QObject *edit, int mode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Whether a typed character code is swallowed; the mode's filter decides.
    virtual bool refuses(QObject *watched, char16_t code) const;

private:
    int m_mode;
};

// The character code a key press types, as the key filters see it (Backspace
// 8, Return 13, Escape 27); none for copy/paste/cut, Tab focus moves, Delete
// and keys without a character, which the filters leave alone.
[[nodiscard]] std::optional<char16_t> FilteredKeyCode(const QKeyEvent &key);

// Hexadecimal text parsed without any message box: 0 for an empty text;
// value -1 on error.
enum class HexTextError { None, Invalid, TooLong };
struct HexText {
    qint64 value = 0;
    HexTextError error = HexTextError::None;
};
HexText ParseHexText(const QString &text);

// The value of a hexadecimal text; 0 for an empty text; -1 with the
// "Invalid Hex String!:" or "Too Long String!:" box on error.
qint64 HexStrToBytes(const QString &text);
// The same without any message box; -1 on error.
qint64 ParseHexValue(const QString &text);

// A 32-bit IPv4 value as dotted text, the least significant byte first.
QString IPToString(quint32 value);

// One field of section bytes at `offset` (0 or below: the first byte):
// 0 a 13-bit PID, 1 a 12-bit length, 2 and 4 a byte, 3 a 16-bit little-endian
// word; 0 for any other kind. -1 when the field lies outside the buffer.
int ReadSectionField(std::span<const quint8> buffer, int offset, int kind);

QString GetServiceTypeName(int code);
QString GetStreamTypeName(int code);
// Sets `text` to the name of `value` in the category's table; leaves it as it
// is when neither the value nor an "other" entry is in the table.
void GetFieldValueName(const QString &category, quint32 value, QString &text);

// Whether `ancestor` is the parent of `node`, or its parent, up to the root.
[[nodiscard]] bool IsDescendantNode(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor);
[[nodiscard]] bool IsDescendantNode(const QModelIndex &node, const QModelIndex &ancestor);

// Expands (caption "Expand All Nodes" or "Expand ChildNodes") or collapses
// (any other caption) every selected node with all its descendants; returns
// the caption the menu item shows next.
QString ToggleExpandNodes(QTreeView *tree, const QString &caption);

// Ends the open cell edit of every grid under `window` (see
// TImpStringgrid::FinishEditing); false at the first refused cell, whose
// message has been shown. Every Apply, Add, OK and close that reads grid
// cells calls it first and stops on false.
[[nodiscard]] bool FinishGridEdits(QWidget *window);

// A cell rule whose refusals go to the main window's message box.
TImpCellRule MainMessageCellRule(TImpCellRule rule);
// Gives column `col` of a grid that rule, its refusals told through the main window.
void SetColumnRule(TImpStringgrid &grid, int col, const TImpCellRule &rule);
// A text column: typed keys pass the key mode (KeyFilterNone..KeyFilterAlnum;
// any other mode takes every key), at most `maxLength` characters.
TImpCellRule TextRule(int keyMode, int maxLength);
// A number column: key mode 1 (decimal) or 3 (hexadecimal), at most
// `maxLength` digits (0: any count), a committed value within minValue...maxValue, else
// `title`:`message` and the cell framed in `frame`.
TImpCellRule DigitsRule(int keyMode, int maxLength, qint64 minValue, qint64 maxValue, const QString &title,
                        const QString &message, const QColor &frame = QColor(255, 0, 0));
