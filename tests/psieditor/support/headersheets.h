// The NIT and SDT section sheets of the item editor as the operator fills
// them: controls set by name, then OK.
#pragma once

#include "psieditor/itemeditor.h"
#include "tests/psieditor/support/modaltest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <utility>

namespace psieditortest {

enum class Sheet { NIT, SDT };

// A control set as the operator sets it: a line edit's text or a list's item.
using Setting = std::pair<QString, QString>;

// Sets the controls and presses the sheet's OK.
inline void SetAndPressOk(psieditor::TPSIEditor &e, Sheet sheet, const QList<Setting> &settings)
{
    for (const auto &[name, value] : settings) {
        if (auto *edit = e.findChild<QLineEdit *>(name))
            edit->setText(value);
        else if (auto *list = e.findChild<QComboBox *>(name))
            list->setCurrentIndex(value.toInt());
        else
            qFatal("no control %s", qPrintable(name));
    }
    QPushButton *ok = sheet == Sheet::NIT ? e.okButton(psieditor::EditorSheet::NIT) : Find<QPushButton>(e, "Button21");
    ok->click();
}

} // namespace psieditortest
