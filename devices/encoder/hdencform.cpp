/*
 * Builds and fills the controls of the encoder windows' pages. The functions keep no state: some
 * create named controls under a given parent and lay them out in grids, others set or read a
 * control's value.
 */
#include "devices/encoder/hdencform.h"
#include "core/windows/typinglimit.h"

#include "devices/common/tsoverip.h"
#include "devices/encoder/encodertexts.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace hdform {

// The label gets the control's parent as its own, so the control must exist and already be
// parented.
QLabel *AddRow(QGridLayout *grid, int row, int col, const QString &caption, QWidget *control)
{
    auto *label = new QLabel(caption, control->parentWidget());
    grid->addWidget(label, row, col);
    grid->addWidget(control, row, col + 1);
    return label;
}

QList<QLabel *> AddPairs(QGridLayout *grid, const QList<CaptionedControl> &pairs, int firstRow)
{
    QList<QLabel *> labels;
    // Pair i goes to row firstRow + i / 2, starting at column 0 or 2. With firstRow 0, the sixth
    // pair (i = 5) lands on row 2 with its label in column 2 and its control in column 3.
    for (qsizetype i = 0; i < pairs.size(); ++i)
        labels << AddRow(grid, firstRow + int(i / 2), int(i % 2) * 2, pairs[i].first, pairs[i].second);
    return labels;
}

QString WithUnit(const QString &caption, const QString &unit) { return caption + QStringLiteral(" (") + unit + ')'; }

QComboBox *MakeList(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

QLineEdit *MakeEdit(QWidget *parent, const QString &name, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // A maxLength of 0 or less leaves typing unlimited.
    if (maxLength > 0)
        LimitTyping(edit, maxLength);
    return edit;
}

TIPEdit *MakeIPEdit(QWidget *parent, const QString &name, bool readOnly)
{
    auto *edit = new TIPEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(150);  // four fields must stay readable beside narrow lists
    if (readOnly)
        edit->SetReadOnly(true);
    return edit;
}

QLineEdit *MakeMacEdit(QWidget *parent, const QString &name, bool readOnly)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setInputMask(TsIpTexts::MacMask);
    edit->setReadOnly(readOnly);
    return edit;
}

// In a list of three items, 0 to 2 select and 3 or -1 clears the selection.
void SelectIndex(QComboBox *box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

// findText gives -1 for an unknown text, which clears the selection; the match is exact and
// case-sensitive.
void SelectText(QComboBox *box, const QString &text) { box->setCurrentIndex(box->findText(text)); }

void Refill(QComboBox *box, const QStringList &items)
{
    box->clear();
    box->addItems(items);
    // Adding items to an empty box selects the first one, so the selection has to be cleared last.
    box->setCurrentIndex(-1);
}

IPv4Bytes FieldsOf(const TIPEdit *edit)
{
    IPv4Bytes b{};
    for (int i = 0; i < 4; ++i)
        b[std::size_t(i)] = edit->GetField(i)->Value();
    return b;
}

void EnableAll(std::initializer_list<QWidget *> widgets, bool enabled)
{
    for (QWidget *w : widgets)
        w->setEnabled(enabled);
}

// All eight edits must be set, as AddRow dereferences each control. Reordering the pairs moves
// them on the form.
void AddProgramRows(QGridLayout *grid, const ProgramEdits &e)
{
    namespace T = EncoderTexts;
    AddPairs(grid, {{T::PMTPID, e.pmt}, {T::PCRPID, e.pcr}, {T::VIDPID, e.vid}, {T::AUDPID, e.aud},
                    {T::ServiceName, e.serviceName}, {T::ServiceProviderName, e.providerName}, {T::TSID, e.tsid},
                    {T::ServiceID, e.serviceId}});
}

void Compact(QLayout *layout)
{
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
}

// The stretch pushes the button to the right edge. Connecting its click is left to the caller.
TxpBitBtn *AddApplyButton(QVBoxLayout *layout, QWidget *page, const QString &caption, const QString &name)
{
    auto *apply = new TxpBitBtn(page);
    apply->SetCaption(caption);
    apply->setObjectName(name);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    return apply;
}

}  // namespace hdform
