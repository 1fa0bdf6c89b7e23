// The modal "System Setting" dialog: broadcast interfaces and auto refresh.
#pragma once

#include "core/settings/settings.h"
#include "core/windows/windowtexts.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class SystemSettingDialog : public QDialog {
    Q_OBJECT
public:
    // `info` is edited in place on OK; `refreshDeviceTree` runs when the
    // broadcast list changed; the file is `configPath`.
    SystemSettingDialog(TSysInfo &info, QStringList localIPs, QString configPath,
                        std::function<void()> refreshDeviceTree, QWidget *parent = nullptr);

    QListWidget *ListBox1 = nullptr;  // local addresses
    QListWidget *ListBox2 = nullptr;  // broadcast addresses
    QCheckBox *CheckBox3 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *BitBtn1 = nullptr;  // Add
    QPushButton *BitBtn2 = nullptr;  // Remove
    QPushButton *Button1 = nullptr;  // OK
    QPushButton *Button2 = nullptr;  // Cancel

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    // Returns whether the dialog was closed.
    bool Button1Click();

private:
    void buildLayout();
    void centreOnScreen();

    TSysInfo &m_info;
    QStringList m_localIPs;
    QString m_configPath;
    std::function<void()> m_refreshDeviceTree;
};

using TFrmsystem = SystemSettingDialog;
