#pragma once

// Free functions shared by the PSI/SI editor's dialogs: the two senders to
// the main window, the key filter of edit boxes and grids, the value-name
// tables of descriptor fields, the hexadecimal parser and the CA PID test.

#include "core/windows/formutils.h"
#include "psi/psidocument.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace psieditor {

// Key filter modes of the editor: the application core's modes plus 5.
enum KeyFilterKind : qint16 {
    KeyFilterKindNone = KeyFilterNone,
    KeyFilterKindDecimal = KeyFilterDecimal,
    KeyFilterKindDecimalPoint = KeyFilterDecimalPoint,
    KeyFilterKindHex = KeyFilterHex,
    KeyFilterKindAlnum = KeyFilterAlnum,
    KeyFilterKindBinary = KeyFilterAlnum + 1, // '0' and '1'
};

// Arguments of PSIShowMainMessage: how the text is taken, the buttons, the
// dialog type; and its answer for Yes.
inline constexpr quint8 TextAsKey = 0;
inline constexpr quint8 TextAsWritten = 1;
inline constexpr quint8 ButtonsYesNo = 1;
inline constexpr quint8 ButtonsOk = 2;
inline constexpr quint8 DialogInformation = 0;
inline constexpr quint8 DialogConfirmation = 1;
inline constexpr quint8 DialogWarning = 2;
inline constexpr int AnswerYes = 6;

// Message box through the main window; returns its answer (6 for Yes).
// Texts longer than 255 characters are cut.
int PSIShowMainMessage(const QString &title, const QString &text, quint8 textFlag, quint8 buttons,
                       quint8 dialogType, quint8 helpContext = 0);
void PSIReportProgress(const QString &status, const QString &deviceName, double fraction);

// Replaces a typed character that the mode refuses by the null character.
// Backspace, Ctrl+C, Ctrl+V and Ctrl+X always pass; modes other than 0-5 take
// every key.
void FilterEditKey(char16_t &key, qint16 mode);

// FilterEditKey as an event filter of an edit box or grid editor: refused
// typed characters are swallowed; keys without a character are left alone.
class EditKeyFilter : public KeyPressFilter {
    Q_OBJECT
public:
    explicit EditKeyFilter(qint16 mode, QObject *parent = nullptr) : KeyPressFilter(mode, parent) {}
    qint16 mode() const { return qint16(KeyPressFilter::mode()); }
    void setMode(qint16 mode) { KeyPressFilter::setMode(mode); }
    // Creates a filter owned by `edit` and installs it there.
    static EditKeyFilter *install(QObject *edit, qint16 mode);

protected:
    bool refuses(QObject *watched, char16_t code) const override;
};

// Holds what the operator types or pastes into a memo to `maxChars`
// characters; text set by code is kept whole (see LimitTyping).
void LimitMemoLength(QPlainTextEdit *memo, int maxChars);

// Display name of a descriptor field value; empty where the table has none.
QString PSIFieldValueName(const QString &category, quint32 value);
// Value of a display name; -1 (255 for "ServiceList") for an unknown name.
qint32 PSIFieldValueCode(const QString &category, const QString &name);

// Result of parsing hexadecimal text without showing anything.
enum class HexParseError { None, InvalidCharacter, TooLong };
struct HexParse {
    qint64 value = 0; // -1 on error
    HexParseError error = HexParseError::None;
};
// Digits only (no prefix, sign or blank); an empty text is 0; a value of
// 2^63 or more is too long. The first fault from the left decides the error.
HexParse ParseEditorHex(const QString &text);
// ParseEditorHex that reports an error through the main window ("Invalid Hex
// String:" or "Too Long String:" followed by the text) and then gives -1.
qint64 HexStrToInt64(const QString &text);

// Finds the descriptor a tree node shows (its own record first, then its
// reference into the table the tree was built from); nullptr when none.
using DescriptorResolver = std::function<const psi::TDescriptorSlot *(const psi::PsiTreeNode &)>;
DescriptorResolver DescriptorsOf(const psi::PMTArray &table);
DescriptorResolver DescriptorsOf(const psi::CATArray &table);
DescriptorResolver DescriptorsOf(const psi::NITArray &table);
DescriptorResolver DescriptorsOf(const psi::SDTArray &table);
DescriptorResolver DescriptorsOf(const psi::TPSIDocument &document);

// The 13-bit CA_PID of a CA descriptor's bytes (data bytes 2 and 3).
quint16 CADescriptorPID(const psi::TDescriptorSlot &descriptor);
// Whether a node shows a CA descriptor: image 9 and tag 9 in the state.
bool IsCADescriptorNode(const psi::PsiTreeNode &node);

// True when no other CA descriptor node among the candidates has the CA PID
// of `descriptor`. Candidates: the children of `node` for "Add" (the node the
// descriptor goes under), the siblings of `node` for "Modify" (the node being
// changed), none for any other operation. Shows nothing.
bool IsCAPIDUniqueInNode(const psi::PsiTreeNode *node, const psi::TDescriptorSlot &descriptor,
                         const QString &operation, const DescriptorResolver &resolve);

} // namespace psieditor
