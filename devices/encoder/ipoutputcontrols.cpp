/*
 * Builds the widgets of one TS-over-IP output, places them in a page's grid and carries values
 * between them and the output's record. The constructor only creates the controls; layOut adds the
 * captions and fills the two FEC label pointers, so it belongs before show and setFECEnabled,
 * which pass those labels on. show writes a record into the controls, read gathers positions,
 * address fields and port texts for the checks in ipout, and restore puts back a single port.
 * Values are not checked here.
 */
#include "devices/encoder/ipoutputcontrols.h"

#include "core/windows/formutils.h"
#include "devices/encoder/encodertexts.h"
#include "devices/encoder/hdencform.h"
#include "devices/encoder/hdencparam.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <numeric>
#include <utility>

using namespace hdform;

namespace {

// Both the position in the protocol list and the Protocol byte of the record, so the page's
// protocol items have to keep this one third.
constexpr int ProtocolProMpeg = 2;

// Six characters leave room for numbers above 65535, such as 70000, so the length limit does not
// replace the later range check.
QLineEdit *PortEdit(QWidget *parent, const QString &name, bool digits)
{
    QLineEdit *e = MakeEdit(parent, name, 6);
    if (digits)
        KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

}  // namespace

IPOutputControls::IPOutputControls(QWidget *parent, const Names &n, const QStringList &protocolItems,
                                   bool digitPorts)
    : protocol(MakeList(parent, n.protocol, protocolItems)),
      fecOffset(MakeList(parent, n.fecOffset, EncoderTexts::FECItems)),
      fecNA(MakeList(parent, n.fecNA, EncoderTexts::FECItems)),
      igmp(MakeList(parent, n.igmp, EncoderTexts::IGMPItems)),
      sourceIP(MakeIPEdit(parent, n.sourceIP)),
      sourceNetMask(MakeIPEdit(parent, n.sourceNetMask)),
      sourceGateway(MakeIPEdit(parent, n.sourceGateway)),
      destIP(MakeIPEdit(parent, n.destIP)),
      sourcePort(PortEdit(parent, n.sourcePort, digitPorts)),
      destPort(PortEdit(parent, n.destPort, digitPorts))
{
}

// The cell order is fixed: c[i] must describe the same control here and in the `controls` array
// below, or the tab order no longer matches the screen.
QLabel *IPOutputControls::layOut(QGridLayout *grid, QWidget *source, const QString &sourceCaption,
                                 const Cells &c)
{
    namespace T = IPOutputTexts;
    AddRow(grid, c[0].row, c[0].col, sourceCaption, source);
    AddRow(grid, c[1].row, c[1].col, T::Protocol, protocol);
    AddRow(grid, c[2].row, c[2].col, T::SourceIP, sourceIP);
    AddRow(grid, c[3].row, c[3].col, T::SourceNetMask, sourceNetMask);
    AddRow(grid, c[4].row, c[4].col, T::SourceGateway, sourceGateway);
    AddRow(grid, c[5].row, c[5].col, T::SourcePort, sourcePort);
    AddRow(grid, c[6].row, c[6].col, T::DestinationIP, destIP);
    AddRow(grid, c[7].row, c[7].col, T::DestinationPort, destPort);
    fecOffsetLabel = AddRow(grid, c[8].row, c[8].col, T::FECColumnOffset, fecOffset);
    fecNALabel = AddRow(grid, c[9].row, c[9].col, T::FECColumnNA, fecNA);
    QLabel *igmpLabel = AddRow(grid, c[10].row, c[10].col, T::IGMP, igmp);
    // The keyboard walks the controls as they are read: row by row.
    const std::array<QWidget *, 11> controls = {source,     protocol, sourceIP,  sourceNetMask, sourceGateway, sourcePort,
                                                destIP,     destPort, fecOffset, fecNA,         igmp};
    // Holds indexes into both `c` and `controls`. Cells (0,0), (1,0) and (0,2) at indexes 0, 1 and
    // 2 sort to 0, 2, 1, since the row is compared before the column.
    std::array<std::size_t, 11> order{};
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&c](std::size_t a, std::size_t b) {
        return std::pair(c[a].row, c[a].col) < std::pair(c[b].row, c[b].col);
    });
    // Each call links one control to the next, so the loop starts at 1 and eleven controls get ten
    // links.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(controls[order[i - 1]], controls[order[i]]);
    return igmpLabel;
}

void IPOutputControls::show(const ipout::TIPOutputParam &r)
{
    SelectIndex(protocol, r.Protocol);
    // A stored FEC value outside 4..16 shows no item, and so goes back as stored.
    fecOffset->setCurrentIndex(hdvalues::FECIndex(r.FECColumnOffset));
    fecNA->setCurrentIndex(hdvalues::FECIndex(r.FECColumnNA));
    SelectIndex(igmp, r.IGMP);
    sourceIP->SetIPString(IPToString(r.SourceIP));
    sourceNetMask->SetIPString(IPToString(r.SourceNetMask));
    sourceGateway->SetIPString(IPToString(r.SourceGateway));
    destIP->SetIPString(IPToString(r.DestIP));
    sourcePort->setText(QString::number(r.SourcePort));
    destPort->setText(QString::number(r.DestPort));
    // Comes after the protocol list is set, because proMpegChosen asks the list and not the
    // record.
    setFECEnabled(proMpegChosen());
}

void IPOutputControls::setFECEnabled(bool enabled) const
{
    EnableAll({fecOffsetLabel, fecNALabel, fecOffset, fecNA}, enabled);
}

bool IPOutputControls::proMpegChosen() const { return protocol->currentIndex() == ProtocolProMpeg; }

// Lists are read as positions, -1 when nothing is selected, and ports as raw text, so that the
// later check can refuse them with a message.
void IPOutputControls::read(ipout::ControlsInput &in) const
{
    in.protocol = protocol->currentIndex();
    in.fecOffset = fecOffset->currentIndex();
    in.fecNA = fecNA->currentIndex();
    in.igmp = igmp->currentIndex();
    in.sourceIP = FieldsOf(sourceIP);
    in.sourceNetMask = FieldsOf(sourceNetMask);
    in.sourceGateway = FieldsOf(sourceGateway);
    in.destIP = FieldsOf(destIP);
    in.sourcePort = sourcePort->text();
    in.destPort = destPort->text();
}

// Only the refused port goes back to its stored number; the operator's other edits stay in place.
void IPOutputControls::restore(ipout::IPOutField field, const ipout::TIPOutputParam &r) const
{
    if (field == ipout::IPOutField::SourcePort)
        sourcePort->setText(QString::number(r.SourcePort));
    else
        destPort->setText(QString::number(r.DestPort));
}
