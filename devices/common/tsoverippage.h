// The TS-over-IP tabs of the IP encoders: the stream interface with one
// output (older firmware, on the output page) or eight channel rows (the IP
// page), and the host tab whose alarm address alone is editable. The page
// binds its controls to a TIPEncIPParam; the window owns the block.
#pragma once

#include "devices/common/tsoverip.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class TIPEdit;

// The host fields the host tab shows (they live in the window's own block).
struct TsIpHost {
    IPv4Bytes hostIP{};
    IPv4Bytes hostNetMask{};
    IPv4Bytes hostGateway{};
    IPv4Bytes alarmIP{};
    MacBytes hostMAC{};
};

class TTsIpPage : public QWidget {
    Q_OBJECT
public:
    enum Mode { SingleOutput, ChannelOutputs };
    explicit TTsIpPage(Mode mode, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    int rowCount() const { return int(m_rows.size()); }
    // ShowTSIPParams / ShowChannelIPParams.
    void showParams(const tsip::TIPEncIPParam &param, const TsIpHost &host);
    tsip::PageInput input() const;
    // ReadTSIPParams / ReadChannelIPParams: writes the tab into `param`.
    // A port that is not a number shows the conversion error and leaves
    // `param` as it was; a bad MAC group shows the hex message and stores 0xFF.
    [[nodiscard]] bool readParams(tsip::TIPEncIPParam &param);
    IPv4Bytes alarmIP() const;

    QComboBox *protocolList(int row) const { return m_rows[row].protocol; }
    TIPEdit *destIPEdit(int row) const { return m_rows[row].destIP; }
    QLineEdit *destPortEdit(int row) const { return m_rows[row].destPort; }
    QLineEdit *sourcePortEdit(int row) const { return m_rows[row].sourcePort; }
    QLineEdit *macEdit() const { return m_mac; }
    TIPEdit *streamIPEdit() const { return m_streamIP; }

private:
    struct Row {
        QComboBox *protocol = nullptr;
        TIPEdit *destIP = nullptr;
        QLineEdit *destPort = nullptr;
        QLineEdit *sourcePort = nullptr;
    };
    void setRowEnabled(const Row &row, bool enabled);

    Mode m_mode;
    QList<Row> m_rows;
    QList<bool> m_chosen;  // per row: an item picked since the last show
    QList<std::optional<quint8>> m_shownProtocol;  // per row: the byte the last show showed
    TIPEdit *m_streamIP, *m_streamMask, *m_streamGateway;
    QLineEdit *m_mac;
    TIPEdit *m_hostIP, *m_hostMask, *m_hostGateway, *m_alarmIP;
    QLineEdit *m_hostMac;
};
