// The window of the HD encoder chassis ("Vek"): the main slot and five
// slots of two HD encoder channels, sent with the block "VekParam". A slot
// has a block only when its card-type byte names an HD encoder card.
#pragma once

#include "devices/encoder/chassispages.h"
#include "devices/encoder/chassiswindow.h"
#include "devices/encoder/vekslot.h"

#include <array>

class QComboBox;
class QLineEdit;

// One channel ("Channel A" or "Channel B") of a slot page.
class TVekChannelGroup : public QGroupBox {
    Q_OBJECT
public:
    TVekChannelGroup(int slot, int channel, QWidget *parent = nullptr);

    // The audio format items follow the hardware version.
    void showChannel(const vek::TVekChannelParam &record, const QString &hardwareVersion);
    vek::ChannelInput input() const;
    void restore(vek::SlotField field, const vek::TVekChannelParam &record);

private:
    QLineEdit *edit(const char *what, int maxLength, bool digits);
    QComboBox *list(const char *what, const QStringList &items);

    QString m_names;  // object name prefix "Slot<n><A|B>"
    std::array<QLineEdit *, vek::NumberFieldCount> m_numbers{};
    QLineEdit *m_serviceName, *m_providerName;
    QComboBox *m_outputMode, *m_resolution, *m_gop, *m_audioBitrate, *m_gain, *m_audioFormat;
};

class TVekSlotPage : public TChassisSlotPage {
    Q_OBJECT
public:
    explicit TVekSlotPage(int slot, QWidget *parent = nullptr);

    void showSlot(const QByteArray &block, const TDevicenode &node) override;
    bool readSlot(QByteArray &block, QString &message) override;

private:
    std::array<TVekChannelGroup *, 2> m_channels{};
};

class TFrmVek : public TChassisWindow {
    Q_OBJECT
public:
    explicit TFrmVek(QWidget *parent = nullptr);
};
