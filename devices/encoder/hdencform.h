// Small form helpers of the encoder windows: labelled rows, lists that show
// a stored position, the four fields of an address edit and the row of a
// window's bottom buttons.
#pragma once

#include "devices/common/netaddress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class QComboBox;
class QGridLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;
class TIPEdit;
class TxpBitBtn;

namespace hdform {

// A caption and its control at (row, col) and (row, col + 1); the label.
QLabel *AddRow(QGridLayout *grid, int row, int col, const QString &caption, QWidget *control);
// Captions and their controls two a row from `firstRow` on, in reading
// order (columns 0-1, then 2-3); the labels in the same order.
using CaptionedControl = std::pair<QString, QWidget *>;
QList<QLabel *> AddPairs(QGridLayout *grid, const QList<CaptionedControl> &pairs, int firstRow = 0);
// A caption with its unit: "Video Bitrate (Kbps)".
QString WithUnit(const QString &caption, const QString &unit);
QComboBox *MakeList(QWidget *parent, const QString &name, const QStringList &items);
QLineEdit *MakeEdit(QWidget *parent, const QString &name, int maxLength);
TIPEdit *MakeIPEdit(QWidget *parent, const QString &name, bool readOnly = false);
// A MAC edit (six hex pairs joined by "-").
QLineEdit *MakeMacEdit(QWidget *parent, const QString &name, bool readOnly);
// Selects `index`, or nothing when it lies outside the list.
void SelectIndex(QComboBox *box, int index);
// Selects the item with this text, or nothing.
void SelectText(QComboBox *box, const QString &text);
// Refills a list with `items` (no selection).
void Refill(QComboBox *box, const QStringList &items);
IPv4Bytes FieldsOf(const TIPEdit *edit);
void EnableAll(std::initializer_list<QWidget *> widgets, bool enabled);

// The edits of a channel's program identity.
struct ProgramEdits {
    QLineEdit *pmt = nullptr, *pcr = nullptr, *vid = nullptr, *aud = nullptr;
    QLineEdit *serviceName = nullptr, *providerName = nullptr, *tsid = nullptr, *serviceId = nullptr;
};
// Rows 0-3 of an HD encoder's "System Parameters" group: the four PIDs, the
// two names, the TS and service IDs, two a row.
void AddProgramRows(QGridLayout *grid, const ProgramEdits &edits);
// Narrow margins and spacing for a layout of nested pages, so that a window
// of pages within pages still fits a 1024 x 768 screen.
void Compact(QLayout *layout);
// A page's apply button, named `name`, right-aligned on a row of its own
// at the end of `layout`.
TxpBitBtn *AddApplyButton(QVBoxLayout *layout, QWidget *page, const QString &caption, const QString &name);

}  // namespace hdform
