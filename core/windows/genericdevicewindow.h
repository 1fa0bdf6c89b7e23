// The window a device type opens until it has its own: the device's header
// fields and every loaded block as a read-only hex view.
#pragma once

#include "core/windows/devicewindow.h"
#include "core/windows/windowtexts.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class GenericDeviceWindow : public DeviceWindow {
    Q_OBJECT
public:
    explicit GenericDeviceWindow(QWidget *parent = nullptr);

    QString headerText() const;
    QString blocksText() const;

protected:
    void showLoad(const LoadResult &load) override;
    void nodeChanged() override;

private:
    QLabel *m_header = nullptr;
    QPlainTextEdit *m_blocks = nullptr;
    QPushButton *m_refresh = nullptr;
};

// One block as hex rows of 16 bytes with offsets.
QString HexDump(const QByteArray &bytes, qint32 shownLength = -1);
// Every block of a load, titled by where a window finds it.
QString DescribeLoad(const LoadResult &load);
