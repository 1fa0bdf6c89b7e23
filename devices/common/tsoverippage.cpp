/*
 * Builds the TS-over-IP page, with eight channel rows or a single output, and moves values between
 * its controls and a TIPEncIPParam. showParams fills the controls and remembers the protocol byte
 * each list was shown for; a pick by the operator marks its row as chosen. input gathers both with
 * the control values, and readParams passes them to ReadPage. m_rows, m_chosen and m_shownProtocol
 * share one index, so they must grow together.
 */
#include "devices/common/tsoverippage.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace tsip;

namespace {

// Field i goes to byte i, the order in which IPWordFromBytes packs the address.
IPv4Bytes FieldsOf(const TIPEdit *edit)
{
    IPv4Bytes b{};
    for (int i = 0; i < 4; ++i)
        b[std::size_t(i)] = edit->GetField(i)->Value();
    return b;
}

QLineEdit *PortEdit(QWidget *parent, const QString &initial)
{
    auto *e = new QLineEdit(initial, parent);
    // Wider than the five digits of 65535, so ReadPage's reduction to 16 bits can still come into
    // play.
    LimitTyping(e, 6);
    KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

QLineEdit *MacEdit(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    // The mask's N accepts any letter or digit, not just hex, so a group such as "GG" can be typed
    // and is only caught by MacFromText.
    e->setInputMask(TsIpTexts::MacMask);
    return e;
}

}  // namespace

TTsIpPage::TTsIpPage(Mode mode, QWidget *parent) : QWidget(parent), m_mode(mode)
{
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    // Both tab pages start without a parent; addTab hands them to the tab widget, which then owns
    // them.
    auto *ts = new QWidget;
    auto *hostTab = new QWidget;
    tabs->addTab(ts, TsIpTexts::TSIPParameters);
    tabs->addTab(hostTab, TsIpTexts::HostIPParameters);

    auto *g = new QGridLayout(ts);
    m_streamIP = new TIPEdit(ts);
    m_streamMask = new TIPEdit(ts);
    m_streamGateway = new TIPEdit(ts);
    m_mac = MacEdit(ts);
    g->addWidget(new QLabel(TsIpTexts::StreamIP, ts), 0, 0);
    g->addWidget(m_streamIP, 0, 1);
    g->addWidget(new QLabel(TsIpTexts::StreamNetMask, ts), 0, 2);
    g->addWidget(m_streamMask, 0, 3);
    g->addWidget(new QLabel(TsIpTexts::StreamGateway, ts), 1, 0);
    g->addWidget(m_streamGateway, 1, 1);
    g->addWidget(new QLabel(TsIpTexts::StreamMAC, ts), 1, 2);
    g->addWidget(m_mac, 1, 3);

    const int rows = mode == ChannelOutputs ? OutputCount : 1;
    // The item order must match ListUDP, ListRTP and ListDisable, because ProtocolFromList stores
    // the position of UDP and RTP as the protocol byte itself.
    const QStringList items = mode == ChannelOutputs ? QStringList{TsIpTexts::UDP, TsIpTexts::RTP, TsIpTexts::Disable}
                                                     : QStringList{TsIpTexts::UDP, TsIpTexts::RTP};
    // Grid rows 0 and 1 hold the stream controls. With the headings in row 2, channel 1 lands in
    // row 3; the single output starts in row 2.
    int top = 2;
    if (mode == ChannelOutputs) {
        const QStringList heads = {TsIpTexts::ChannelNo, TsIpTexts::Protocol, TsIpTexts::DestinationIP,
                                   TsIpTexts::DestinationPort, TsIpTexts::SourcePort};
        for (int c = 0; c < heads.size(); ++c)
            g->addWidget(new QLabel(heads[c], ts), top, c);
        ++top;
    }
    for (int n = 0; n < rows; ++n) {
        Row row;
        row.protocol = new QComboBox(ts);
        row.protocol->addItems(items);
        row.destIP = new TIPEdit(ts);
        row.destPort = PortEdit(ts, TsIpTexts::DefaultDestPort);
        row.sourcePort = PortEdit(ts, TsIpTexts::DefaultSourcePort);
        if (mode == ChannelOutputs) {
            g->addWidget(new QLabel(TsIpTexts::Channel + QString::number(n + 1), ts), top + n, 0);
            g->addWidget(row.protocol, top + n, 1);
            g->addWidget(row.destIP, top + n, 2);
            g->addWidget(row.destPort, top + n, 3);
            g->addWidget(row.sourcePort, top + n, 4);
            // `row` is captured by copy: it is a local of this loop pass, and the copied pointers
            // stay valid while the page lives. The signal also fires when code changes the index,
            // so showParams triggers it too.
            connect(row.protocol, &QComboBox::currentIndexChanged, this,
                    [this, row](int index) { setRowEnabled(row, index != ListDisable); });
        } else {
            const QList<QPair<QString, QWidget *>> fields = {{TsIpTexts::Protocol, row.protocol},
                                                              {TsIpTexts::DestinationIP, row.destIP},
                                                              {TsIpTexts::DestinationPort, row.destPort},
                                                              {TsIpTexts::SourcePort, row.sourcePort}};
            for (int i = 0; i < fields.size(); ++i) {
                // Two label and field pairs per grid row: Source Port (i = 3) goes to row top + 1,
                // label in column 2 and edit in column 3.
                g->addWidget(new QLabel(fields[i].first, ts), top + i / 2, (i % 2) * 2);
                g->addWidget(fields[i].second, top + i / 2, (i % 2) * 2 + 1);
            }
        }
        // activated comes only from the operator, and also when the item already shown is picked
        // again. currentIndexChanged would miss that pick and would fire for showParams as well.
        connect(row.protocol, &QComboBox::activated, this, [this, n] { m_chosen[n] = true; });
        m_rows.append(row);
        m_chosen.append(false);
        // Empty until the first showParams; ReadPage then falls back on the protocol byte of the
        // block it is given.
        m_shownProtocol.append(std::nullopt);
    }
    // The rows stand together at the top of the page.
    g->setRowStretch(g->rowCount(), 1);

    auto *hg = new QGridLayout(hostTab);
    m_hostIP = new TIPEdit(hostTab);
    m_hostMask = new TIPEdit(hostTab);
    m_hostGateway = new TIPEdit(hostTab);
    m_alarmIP = new TIPEdit(hostTab);
    m_hostMac = MacEdit(hostTab);
    // These host values are for display only. The alarm address stays editable because alarmIP()
    // reads it back. The casts give the list one common pointer type.
    for (QWidget *shownOnly : {static_cast<QWidget *>(m_hostIP), static_cast<QWidget *>(m_hostMask),
                               static_cast<QWidget *>(m_hostGateway), static_cast<QWidget *>(m_hostMac)})
        shownOnly->setEnabled(false);
    const QList<QPair<QString, QWidget *>> host = {{TsIpTexts::HostIP, m_hostIP},     {TsIpTexts::HostNetMask, m_hostMask},
                                                   {TsIpTexts::HostGateway, m_hostGateway}, {TsIpTexts::HostMAC, m_hostMac},
                                                   {TsIpTexts::AlarmIP, m_alarmIP}};
    for (int i = 0; i < host.size(); ++i) {
        hg->addWidget(new QLabel(host[i].first, hostTab), i / 2, (i % 2) * 2);
        hg->addWidget(host[i].second, i / 2, (i % 2) * 2 + 1);
    }
    hg->setRowStretch(hg->rowCount(), 1);
}

void TTsIpPage::setRowEnabled(const Row &row, bool enabled)
{
    row.destIP->setEnabled(enabled);
    QPalette pal = row.destIP->palette();
    // setColor without a colour group overwrites all of the edit's groups, so after one enabled
    // call its own disabled colour is black. The grey is therefore taken from the page's palette.
    pal.setColor(QPalette::Text, enabled ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::Text));
    row.destIP->setPalette(pal);
    row.destPort->setEnabled(enabled);
    row.sourcePort->setEnabled(enabled);
}

void TTsIpPage::showParams(const TIPEncIPParam &p, const TsIpHost &host)
{
    const bool eight = m_mode == ChannelOutputs;
    for (int n = 0; n < m_rows.size(); ++n) {
        const Row &row = m_rows[n];
        const TsIpOutput &o = p.outputs[std::size_t(n)];
        row.protocol->setCurrentIndex(ListFromProtocol(o.protocol, eight));
        // A fresh show forgets earlier picks, so an untouched list sends the byte recorded on the
        // next line. The index alone could not give it back: 7 and 9 both show as -1.
        m_chosen[n] = false;
        m_shownProtocol[n] = o.protocol;
        // Called directly because setCurrentIndex emits nothing when the index stays the same, and
        // because here the stored byte decides, not the list position.
        if (eight)
            setRowEnabled(row, !RowDisabled(o.protocol));
        row.destIP->SetIPString(IPToString(o.destIP));
        row.destPort->setText(QString::number(o.destPort));
        row.sourcePort->setText(QString::number(o.sourcePort));
    }
    m_streamIP->SetIPString(IPToString(p.StreamIP));
    m_streamMask->SetIPString(IPToString(p.StreamNetMask));
    m_streamGateway->SetIPString(IPToString(p.StreamGateway));
    m_mac->setText(MacText(p.StreamMAC));
    m_hostIP->SetIPString(IPBytesText(host.hostIP));
    m_hostMask->SetIPString(IPBytesText(host.hostNetMask));
    m_hostGateway->SetIPString(IPBytesText(host.hostGateway));
    m_alarmIP->SetIPString(IPBytesText(host.alarmIP));
    m_hostMac->setText(MacText(host.hostMAC));
}

PageInput TTsIpPage::input() const
{
    PageInput in;
    in.streamIP = FieldsOf(m_streamIP);
    in.streamNetMask = FieldsOf(m_streamMask);
    in.streamGateway = FieldsOf(m_streamGateway);
    // displayText keeps the separators and the "_" of unfilled places, so group i stays at
    // character 3i. text() drops the blanks, which would shift later groups of a half-filled
    // address.
    in.macText = m_mac->displayText();
    for (int n = 0; n < m_rows.size(); ++n) {
        const Row &row = m_rows[n];
        // Filled by position, so the order must follow the members of RowInput.
        in.rows.append({row.protocol->currentIndex(), FieldsOf(row.destIP), row.destPort->text(), row.sourcePort->text(),
                        m_chosen[n], m_shownProtocol[n]});
    }
    return in;
}

bool TTsIpPage::readParams(TIPEncIPParam &param)
{
    const ReadResult r = ReadPage(param, input());
    // Only a port that does not convert gets here; the operator sees the message and `param` is
    // left as it was.
    if (!r.param) {
        ShowMainMessage(QString(), r.error, 0, 2, 3);
        return false;
    }
    // Told after the fact: the read still succeeds, and `param` takes 0xFF for these groups.
    for (const QString &group : r.badMacGroups)
        HexStrToBytes(group);  // "Invalid Hex String!:" with the group
    param = *r.param;
    return true;
}

// The alarm address has no field in TIPEncIPParam, so readParams does not deliver it and the
// caller must fetch it here.
IPv4Bytes TTsIpPage::alarmIP() const { return FieldsOf(m_alarmIP); }
