// The controls of one TS-over-IP output that the four-channel HD encoder's
// "IP Output n" pages and the chassis's output groups share: protocol, the
// FEC and IGMP lists, the source interface, the destination and both
// ports. The page around them owns the source list and the layout's look.
#pragma once

#include "devices/encoder/ipoutputrecord.h"

#include <QString>
#include <array>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;
class TIPEdit;

struct IPOutputControls {
    // The form's control names.
    struct Names {
        QString protocol, fecOffset, fecNA, igmp, sourceIP, sourceNetMask, sourceGateway, destIP, sourcePort,
            destPort;
    };
    // Where each caption and control stands: source, protocol, source IP,
    // mask, gateway, source port, destination IP and port, both FEC lists, IGMP.
    struct Cell {
        int row, col;
    };
    using Cells = std::array<Cell, 11>;

    // Ports of up to six characters, digits only when `digitPorts`.
    IPOutputControls(QWidget *parent, const Names &names, const QStringList &protocolItems, bool digitPorts);

    // Captions and controls into `grid`, the source list with `sourceCaption`; the IGMP caption.
    QLabel *layOut(QGridLayout *grid, QWidget *source, const QString &sourceCaption, const Cells &cells);
    // ShowIPOutput without the source; the FEC lists follow the protocol shown.
    void show(const ipout::TIPOutputParam &record);
    void setFECEnabled(bool enabled) const;
    [[nodiscard]] bool proMpegChosen() const;
    void read(ipout::ControlsInput &in) const;
    void restore(ipout::IPOutField field, const ipout::TIPOutputParam &record) const;

    QComboBox *protocol, *fecOffset, *fecNA, *igmp;
    TIPEdit *sourceIP, *sourceNetMask, *sourceGateway, *destIP;
    QLineEdit *sourcePort, *destPort;
    QLabel *fecOffsetLabel = nullptr, *fecNALabel = nullptr;
};
