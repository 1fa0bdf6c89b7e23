#include "devices/encoder/hdencform.h"

#include "devices/common/tsoverip.h"
#include "devices/encoder/hdencparam.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace hdform {

QLabel *AddRow(QGridLayout *grid, int row, int col, const QString &caption, QWidget *control)
{
    auto *label = new QLabel(caption, control->parentWidget());
    grid->addWidget(label, row, col);
    grid->addWidget(control, row, col + 1);
    return label;
}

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
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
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

void SelectIndex(QComboBox *box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

void SelectText(QComboBox *box, const QString &text) { box->setCurrentIndex(box->findText(text)); }

void Refill(QComboBox *box, const QStringList &items)
{
    box->clear();
    box->addItems(items);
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

void AddProgramRows(QGridLayout *grid, const ProgramEdits &e)
{
    namespace T = HDEncTexts;
    AddRow(grid, 0, 0, T::PMTPID, e.pmt);
    AddRow(grid, 0, 2, T::PCRPID, e.pcr);
    AddRow(grid, 1, 0, T::VIDPID, e.vid);
    AddRow(grid, 1, 2, T::AUDPID, e.aud);
    AddRow(grid, 2, 0, T::ServiceName, e.serviceName);
    AddRow(grid, 2, 2, T::ServiceProviderName, e.providerName);
    AddRow(grid, 3, 0, T::TSID, e.tsid);
    AddRow(grid, 3, 2, T::ServiceID, e.serviceId);
}

void AddButtonRow(QVBoxLayout *layout, TxpBitBtn *apply, const QString &applyName, TxpBitBtn *refresh,
                  const QString &refreshCaption)
{
    apply->setObjectName(applyName);
    refresh->SetCaption(refreshCaption);
    refresh->setObjectName(QStringLiteral("BitBtn6"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(refresh);
    layout->addLayout(buttons);
}

}  // namespace hdform
