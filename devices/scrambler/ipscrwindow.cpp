/*
 * Adds two editable IP records to the scrambler window it derives from. showBlocks() decodes them
 * from slots 6 and 7 of a load, the show methods fill the pages, and Apply or Apply Host IP writes
 * the typed values into a record and sends it encoded. Beside each record the window keeps the
 * bytes the device is taken to hold, and a later read-back is merged against these so that unsent
 * edits survive. Both sends put the record back when the start is refused. A record that was not
 * loaded stays empty, and its show, store and adopt steps then do nothing.
 */
#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/editsontop.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/windows/formutils.h"
#include "devices/common/frametexts.h"
#include "devices/scrambler/ipscrtexts.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace IPScrTexts;

namespace {

// Byte i of the result is the value of field i of the edit; the array's own size sets how many
// fields are read.
IPv4Bytes AddressOf(const TIPEdit *edit)
{
    IPv4Bytes b{};
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = edit->GetField(int(i))->Value();
    return b;
}

// A position past the last item clears the selection instead of showing a wrong one: a stored
// protocol of 2 in the two-item UDP/RTP box selects -1.
void ShowPosition(QComboBox *box, int position)
{
    box->setCurrentIndex(position < box->count() ? position : -1);
}

// The object name matters beyond styling, since findChild() looks controls up by it.
QComboBox *Combo(const QString &name, const QStringList &items, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

TIPEdit *AddressEdit(const QString &name, QWidget *parent)
{
    auto *edit = new TIPEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// Caption and control rows of a group.
QGroupBox *Group(const QString &name, const QString &title, const QList<QPair<QString, QWidget *>> &rows,
                 QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(name);
    auto *g = new QGridLayout(group);
    for (int r = 0; r < rows.size(); ++r) {
        // Adding a widget to the group's layout makes the group its parent, so controls created on
        // the page or the window move into the group here.
        g->addWidget(new QLabel(rows[r].first, group), r, 0);
        g->addWidget(rows[r].second, r, 1);
    }
    return group;
}

}  // namespace

// The base constructor has to finish first: the code below hangs its group and page on psiGroup()
// and parameterPages(), which the base class provides.
TFrmIPSCR::TFrmIPSCR(QWidget *parent)
    : TFrmOldScr(Variant{SetIPSCR, ParseIPSCR, 39}, parent)
{
    setObjectName(FormName);
    setWindowTitle(FormName);
    QGroupBox *hostGroup = buildHostGroup();
    // The host group goes directly below the PSI group, hence the index plus one. This works only
    // while the PSI group's parent is laid out by a QVBoxLayout; with another layout the group
    // would not be inserted.
    if (auto *basic = qobject_cast<QVBoxLayout *>(psiGroup()->parentWidget()->layout()))
        basic->insertWidget(basic->indexOf(psiGroup()) + 1, hostGroup);
    // Index 1 makes this the second tab, and the tab widget takes ownership of the page, which is
    // created without a parent.
    parameterPages()->insertTab(1, buildIPPage(), IPParameters);
    keepOnlyECMGExitChecks();
}

// Builds the group whose three addresses belong to m_hostIPParam. They are separate from the three
// host edits of the "IP Parameters" page, which belong to m_ipParam.
QGroupBox *TFrmIPSCR::buildHostGroup()
{
    m_groupHostIP = AddressEdit(QStringLiteral("IPEdit4"), this);
    m_groupNetMask = AddressEdit(QStringLiteral("IPEdit5"), this);
    m_groupGateway = AddressEdit(QStringLiteral("IPEdit6"), this);
    QGroupBox *group = Group(QStringLiteral("GroupBox6"), HostIPParameters,
                             {{IPAdress, m_groupHostIP}, {SubnetMask, m_groupNetMask}, {DefaultGateway, m_groupGateway}},
                             this);
    m_applyHostIP = makeButton(ApplyHostIP, group);
    m_applyHostIP->setObjectName(QStringLiteral("BitBtn1"));
    // The three address rows fill grid rows 0 to 2, so the button takes row 3 in the control
    // column.
    static_cast<QGridLayout *>(group->layout())->addWidget(m_applyHostIP, 3, 1);
    connect(m_applyHostIP, &QPushButton::clicked, this, [this] { applyHostIP(); });
    return group;
}

// Builds the edits that showIPParams() fills and storeIPParams() reads. A new field needs its
// place in both, or it would be shown but not sent, or the reverse.
QWidget *TFrmIPSCR::buildIPPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet7"));
    m_hostIP = AddressEdit(QStringLiteral("IPEdit7"), page);
    m_hostNetMask = AddressEdit(QStringLiteral("IPEdit8"), page);
    m_hostGateway = AddressEdit(QStringLiteral("IPEdit9"), page);
    m_receiveProtocol = Combo(QStringLiteral("ComboBox46"), {UDP, RTP}, page);
    m_receiveDestIP = AddressEdit(QStringLiteral("IPEdit16"), page);
    m_receiveDestPort = addEdit(QStringLiteral("Edit47"), 6, KeyFilterDecimal);
    // Disable comes first because the record's SendEnable number is used as the item position: 0
    // is Disable, 1 is Enable.
    m_sendEnable = Combo(QStringLiteral("ComboBox8"), {Disable, Enable}, page);
    m_sendProtocol = Combo(QStringLiteral("ComboBox9"), {UDP, RTP}, page);
    m_sendSourcePort = addEdit(QStringLiteral("Edit53"), 6, KeyFilterDecimal);
    m_sendDestIP = AddressEdit(QStringLiteral("IPEdit3"), page);
    m_sendDestPort = addEdit(QStringLiteral("Edit12"), 6, KeyFilterDecimal);

    auto *v = new QVBoxLayout(page);
    v->addWidget(Group(QStringLiteral("GroupBox7"), HostIPParameters,
                       {{HostIP, m_hostIP}, {HostNetMask, m_hostNetMask}, {HostGateway, m_hostGateway}}, page));
    v->addWidget(Group(QStringLiteral("GroupBox8"), ReceiveIPParameters,
                       {{Protocol, m_receiveProtocol}, {DestinationIP, m_receiveDestIP},
                        {DestinationPort, m_receiveDestPort}},
                       page));
    v->addWidget(Group(QStringLiteral("GroupBox9"), SendIPParameters,
                       {{SendEnable, m_sendEnable}, {Protocol, m_sendProtocol}, {SourcePort, m_sendSourcePort},
                        {DestinationIP, m_sendDestIP}, {DestinationPort, m_sendDestPort}},
                       page));
    v->addStretch(1);
    return page;
}

// Of the scrambler's checks on leaving an edit only the ECMG port and ECMG
// channel ID of both channels are kept; the others are left to Apply. The
// EMMG TCP port of channel 2 takes any key.
void TFrmIPSCR::keepOnlyECMGExitChecks()
{
    // A name that is not found is skipped, so a missing edit does no harm here.
    for (const char *name : {"Edit1", "Edit2", "Edit9", "Edit10", "Edit11", "Edit18", "Edit19", "Edit20"})
        if (auto *edit = findChild<QLineEdit *>(QLatin1String(name)))
            dropExitCheck(edit);
    // The search stops at direct children, so only filters parented to this edit itself are
    // deleted.
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("Edit18")))
        qDeleteAll(edit->findChildren<KeyPressFilter *>(Qt::FindDirectChildrenOnly));
}

// ---- show ---------------------------------------------------------------------------

bool TFrmIPSCR::showBlocks(const LoadResult &load)
{
    // Both records are cleared first, so a load that lacks a slot leaves no record of the previous
    // load behind.
    m_ipParam.reset();
    m_hostIPParam.reset();
    if (load.slot[6])
        m_ipParam = ipscr::DecodeIPScrIPParam(*load.slot[6]);
    if (load.slot[7])
        m_hostIPParam = ipscr::DecodeIPScrHostIPParam(*load.slot[7]);
    // The baseline is the decoded record encoded again, not the raw slot. It therefore has the
    // same form as the bytes the adopt methods later compare it with, and it is empty when there
    // is no record.
    m_ipAsStored = m_ipParam ? ipscr::EncodeIPScrIPParam(*m_ipParam) : QByteArray();
    m_hostIPAsStored = m_hostIPParam ? ipscr::EncodeIPScrHostIPParam(*m_hostIPParam) : QByteArray();
    // A merged view left from an earlier read-back belongs to the old records and must not be
    // shown over the new ones.
    m_ipShown.reset();
    m_hostIPShown.reset();
    // The base class runs last, so if it calls back into showOutputParams() the pages are filled
    // from this load's records.
    return TFrmOldScr::showBlocks(load);
}

// Extends the base class's filling of the pages with the two IP records, each of which is skipped
// when it was not loaded.
void TFrmIPSCR::showOutputParams()
{
    TFrmOldScr::showOutputParams();
    showIPParams();
    showHostIPParams();
}

// Reads only m_ipParam, which is why showSettledRecords() swaps another record into that member to
// have it shown. Without a record the page keeps what it last showed.
void TFrmIPSCR::showIPParams()
{
    if (!m_ipParam)
        return;
    const ipscr::TIPScrIPParam &p = *m_ipParam;
    m_hostIP->SetIPString(IPToString(p.HostIP));
    m_hostNetMask->SetIPString(IPToString(p.HostNetMask));
    m_hostGateway->SetIPString(IPToString(p.HostGateway));
    ShowPosition(m_receiveProtocol, p.ReceiveProtocol);
    m_receiveDestIP->SetIPString(IPToString(p.ReceiveDestIP));
    m_receiveDestPort->setText(QString::number(p.ReceiveDestPort));
    ShowPosition(m_sendEnable, p.SendEnable);
    ShowPosition(m_sendProtocol, p.SendProtocol);
    m_sendSourcePort->setText(QString::number(p.SendSourcePort));
    m_sendDestIP->SetIPString(IPToString(p.SendDestIP));
    m_sendDestPort->setText(QString::number(p.SendDestPort));
}

// Fills the group on "Basic Parameters" from m_hostIPParam; like showIPParams() it is also used
// with a swapped-in record.
void TFrmIPSCR::showHostIPParams()
{
    if (!m_hostIPParam)
        return;
    m_groupHostIP->SetIPString(IPToString(m_hostIPParam->HostIP));
    m_groupNetMask->SetIPString(IPToString(m_hostIPParam->HostNetMask));
    m_groupGateway->SetIPString(IPToString(m_hostIPParam->HostGateway));
}

// ---- store and apply ----------------------------------------------------------------

bool TFrmIPSCR::storeExtraParams() { return storeIPParams(); }

bool TFrmIPSCR::apply()
{
    // The copy is taken before the base Apply because storeExtraParams() writes the typed values
    // straight into m_ipParam. When Apply returns false the copy goes back; when it returns true
    // the edited record stays.
    m_ipParamHeld = m_ipParam;
    if (TFrmOldScr::apply())
        return true;
    m_ipParam = m_ipParamHeld;
    return false;
}

// Describes the IP block of a send by three actions: take the sent bytes as the device's, return
// the record to the device's bytes, or adopt a read-back. The sent bytes are captured by value
// when the list is built, so a later change of m_ipParam cannot alter what the first action
// records.
DeviceWindow::BlockCommits TFrmIPSCR::extraSentBlocks()
{
    return {{QStringLiteral("IPScrIPParam"), std::nullopt,
             [this, sent = m_ipParam ? ipscr::EncodeIPScrIPParam(*m_ipParam) : QByteArray()] { m_ipAsStored = sent; },
             [this] { m_ipParam = ipscr::DecodeIPScrIPParam(m_ipAsStored); },
             [this](const LoadResult &readBack) { return adoptIPParam(readBack); }}};
}

// The records are what the device holds; the pages show them with the
// typed edits on top and hold those for the next Apply.
bool TFrmIPSCR::adoptIPParam(const LoadResult &readBack)
{
    // Both sides are needed: without the slot there is nothing to adopt, and without a record
    // there is nothing to merge it with.
    if (!readBack.slot[6] || !m_ipParam)
        return false;
    // The slot may be longer than the record, so it is cut to the record's size before it is
    // merged and kept.
    const QByteArray device = readBack.slot[6]->left(ipscr::IPParamSize);
    const QByteArray window = ipscr::EncodeIPScrIPParam(*m_ipParam);
    // The old baseline tells an edit from a value that merely changed on the device. If SendEnable
    // was stored as 0, the window still has 0 and the device now reports 1, the operator changed
    // nothing and 1 is shown; a port typed over its stored value stays as typed.
    const QByteArray shown = scr::EditsOnTop(device, m_ipAsStored, window, scr::IPScrIPFields());
    // A separate view is kept only when it differs from the window's record; otherwise the page
    // needs no refresh.
    if (shown != window)
        m_ipShown = ipscr::DecodeIPScrIPParam(shown);
    // The baseline may be replaced only now, since the merge above still needed the old one.
    m_ipAsStored = device;
    m_ipParam = ipscr::DecodeIPScrIPParam(device);
    return true;
}

// Does for the host IP record and slot 7 what adoptIPParam() does for slot 6, with its own size,
// field list and baseline; a change to the merge belongs in both.
bool TFrmIPSCR::adoptHostIPParam(const LoadResult &readBack)
{
    if (!readBack.slot[7] || !m_hostIPParam)
        return false;
    const QByteArray device = readBack.slot[7]->left(ipscr::HostIPParamSize);
    const QByteArray window = ipscr::EncodeIPScrHostIPParam(*m_hostIPParam);
    const QByteArray shown = scr::EditsOnTop(device, m_hostIPAsStored, window, scr::IPScrHostIPFields());
    if (shown != window)
        m_hostIPShown = ipscr::DecodeIPScrHostIPParam(shown);
    m_hostIPAsStored = device;
    m_hostIPParam = ipscr::DecodeIPScrHostIPParam(device);
    return true;
}

void TFrmIPSCR::showSettledRecords()
{
    // The exchange empties m_ipShown, so each merged view is shown once. The first swap puts it
    // where showIPParams() reads and the second brings the device's record back, leaving the typed
    // edits in the controls only.
    if (auto shown = std::exchange(m_ipShown, std::nullopt); shown && m_ipParam) {
        std::swap(*shown, *m_ipParam);
        showIPParams();
        std::swap(*shown, *m_ipParam);
    }
    // The same swap for the host IP group; the two records settle independently of each other.
    if (auto shown = std::exchange(m_hostIPShown, std::nullopt); shown && m_hostIPParam) {
        std::swap(*shown, *m_hostIPParam);
        showHostIPParams();
        std::swap(*shown, *m_hostIPParam);
    }
}

void TFrmIPSCR::applyOperationResult(const OperationResult &result)
{
    // The base class handles the result first, so the settled values are shown on top of whatever
    // it did. Only the host address operation, which this class adds, is followed up here.
    TFrmOldScr::applyOperationResult(result);
    if (result.operation == SetIPScrHostIPParam)
        showSettled();
}

// False means only that there is no IP record to store into. A refused port still gives true,
// because the record remains sendable with that port's stored value.
bool TFrmIPSCR::storeIPParams()
{
    if (!m_ipParam)
        return false;
    ipscr::IPPageInput in;
    in.hostIP = AddressOf(m_hostIP);
    in.hostNetMask = AddressOf(m_hostNetMask);
    in.hostGateway = AddressOf(m_hostGateway);
    // An index of -1, left by ShowPosition() for a number outside the list, is passed on as it is.
    in.receiveProtocol = m_receiveProtocol->currentIndex();
    in.receiveDestIP = AddressOf(m_receiveDestIP);
    in.receiveDestPort = m_receiveDestPort->text();
    in.sendEnable = m_sendEnable->currentIndex();
    in.sendProtocol = m_sendProtocol->currentIndex();
    in.sendSourcePort = m_sendSourcePort->text();
    in.sendDestIP = AddressOf(m_sendDestIP);
    in.sendDestPort = m_sendDestPort->text();
    // This call changes m_ipParam itself, so the ports shown again below come from the record
    // after the store.
    const ipscr::IPStoreResult r = ipscr::StoreIPParams(in, *m_ipParam);
    // A refused port keeps its stored value, shown again; the rest goes out.
    for (const auto &refused : r.refused) {
        showFieldMessage(refused.message);
        switch (refused.field) {
        case ipscr::IPPageEdit::ReceiveDestPort:
            m_receiveDestPort->setText(QString::number(m_ipParam->ReceiveDestPort));
            break;
        case ipscr::IPPageEdit::SendSourcePort:
            m_sendSourcePort->setText(QString::number(m_ipParam->SendSourcePort));
            break;
        case ipscr::IPPageEdit::SendDestPort: m_sendDestPort->setText(QString::number(m_ipParam->SendDestPort)); break;
        case ipscr::IPPageEdit::None: break;
        }
    }
    return true;
}

// Overwrites the record with the three typed addresses; the caller keeps a copy if it may have to
// undo this.
void TFrmIPSCR::storeHostIPParams()
{
    if (m_hostIPParam)
        ipscr::StoreHostIPParams(AddressOf(m_groupHostIP), AddressOf(m_groupNetMask), AddressOf(m_groupGateway),
                                 *m_hostIPParam);
}

OperationArgs TFrmIPSCR::setArgs(quint32 mask) const
{
    OperationArgs a = TFrmOldScr::setArgs(mask);
    // Cell 4 of the table carries the IP record beside the scrambler's own blocks. Without a
    // record the cell stays as the base class left it.
    if (m_ipParam)
        a.table[4] = ipscr::EncodeIPScrIPParam(*m_ipParam);
    return a;
}

// Like every operation of the window it waits for an idle device: a device
// holding an operation slot takes no second one, and a host address changed
// under a running send would cut that send off.
bool TFrmIPSCR::applyHostIP()
{
    if (!m_hostIPParam)
        return false;
    // The edited record is the window's only once the send has started: a
    // refused start leaves the record, and a backup saved after it, as loaded.
    const ipscr::TIPScrHostIPParam held = *m_hostIPParam;
    storeHostIPParams();
    OperationArgs a;
    a.operation = SetIPScrHostIPParam;
    // Encoding has to follow storeHostIPParams(), or the old addresses would be sent.
    a.data[1] = ipscr::EncodeIPScrHostIPParam(*m_hostIPParam);
    a.sizeCell = subType();
    StartOptions options;
    options.progressWord = SettingIPMux;
    options.fraction = 0.1;
    options.dllMessage = FrameTexts::CanNotLoadDLLSpaced;
    // The block list gives the same three actions as extraSentBlocks(), here for the host IP
    // record: take the sent bytes, return to the stored bytes, or adopt a read-back. They work on
    // members through this, while the sent bytes are a copy of their own.
    if (startFrameOperation(std::move(a), options,
                            {{QStringLiteral("IPScrHostIPParam"), std::nullopt,
                              [this, sent = ipscr::EncodeIPScrHostIPParam(*m_hostIPParam)] { m_hostIPAsStored = sent; },
                              [this] { m_hostIPParam = ipscr::DecodeIPScrHostIPParam(m_hostIPAsStored); },
                              [this](const LoadResult &readBack) { return adoptHostIPParam(readBack); }}}))
        return true;
    *m_hostIPParam = held;
    return false;
}

// The blocks come from the records and not from the edits, so values typed but not yet applied are
// not in the backup. A record that was not loaded leaves its block unset.
OperationArgs TFrmIPSCR::backupArgs() const
{
    ScrBackupBlocks b = backupBlocks();
    if (m_ipParam)
        b.ipBlock = ipscr::EncodeIPScrIPParam(*m_ipParam);
    if (m_hostIPParam)
        b.hostIPBlock = ipscr::EncodeIPScrHostIPParam(*m_hostIPParam);
    return ScrBackupArgs(TypeKey, b);
}
