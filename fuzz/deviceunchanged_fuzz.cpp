// Every Apply of a device window, pressed without an edit, writes back what
// the device held. Input: the window type (one byte), then the bytes of the
// blocks the simulated device of that type stores, block after block in the
// order of their names, each over the block's default bytes and at its
// default length (an input that ends early leaves the rest as default).
//
// The simulated head end holds the blocks, the window loads them from it,
// and every Apply button that can be pressed is pressed in turn (Yes to its
// confirmation). Check: after each press the device's blocks are the ones it
// held before, byte for byte (a CAT without descriptors or an SDT without
// services may go out as no section). So what an Apply sends is what was
// stored, or it sends nothing (a refusal). A block that does not load opens
// no window, and nothing is checked.

#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/initialloads.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "devices/common/deviceframe.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/chassismain.h"
#include "devices/encoder/encipparam.h"
#include "devices/encoder/multiencslot.h"
#include "devices/encoder/vekslot.h"
#include "devices/registry.h"
#include "devices/scrambler/qamparam.h"
#include "fuzz/support/fuzzsupport.h"
#include "tests/devices/support/chassisrewrites.h"
#include "tests/devices/support/scrtables.h"
#include "tests/devices/support/sectioncrc.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

using namespace fuzz;

namespace {

// Answers Yes to the questions an Apply asks before it sends, No to any other.
class ApplySink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        if (r.Buttons == 2)
            return ResultOk;
        return kConfirmations.contains(r.Text) ? ResultYes : ResultNo;
    }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}

    inline static const QStringList kConfirmations = {QStringLiteral("Confirm to apply the programs?"),
                                                      QStringLiteral("Confirm to apply the parameters?")};
};

ApplySink &Sink()
{
    static ApplySink *sink = new ApplySink;
    return *sink;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Init();
    RegisterAllDeviceWindows();
    SetMainWindowSink(&Sink());
    // Operations run for real, against the simulated head end.
    DeviceFrame::SetOperationStarter(nullptr);
}

using Blocks = std::map<QString, QByteArray>;

QJsonObject StateOf(const TDevicenode &device)
{
    QFile file(SimStateFile(device.SN));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The device's stored blocks, keyed "name#index".
Blocks Stored(const TDevicenode &device)
{
    // "SaveDefault" changes no block and makes the simulated device keep them all in its file.
    if (!NetBridge::ParamOperation(QStringLiteral("SaveDefault"), QByteArray(), device.IP, nullptr, nullptr, nullptr))
        Violated("the simulated device does not save");
    const QJsonObject blocks = StateOf(device).value(QStringLiteral("blocks")).toObject();
    Blocks out;
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
        out[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    return out;
}

// The simulated device of `type` from its defaults; its blocks.
Blocks FreshDevice(const TDevicenode &device)
{
    if (!SimControl(R"({"cmd":"reset","wipeState":true})"))
        Violated("the simulated head end does not reset");
    return Stored(device);
}

// Makes the simulated device hold `blocks`.
void Store(const TDevicenode &device, const Blocks &blocks)
{
    QJsonObject encoded;
    for (const auto &[key, bytes] : blocks)
        encoded.insert(key, QString::fromLatin1(bytes.toBase64()));
    QJsonObject state;
    state.insert(QStringLiteral("blocks"), encoded);
    ScratchFile(QStringLiteral("simstate/") + device.SN + QStringLiteral(".json"), QJsonDocument(state).toJson());
    if (!SimControl(R"({"cmd":"reset"})"))
        Violated("the simulated head end does not reset");
}

bool WaitForOperations()
{
    const QDeadlineTimer deadline(20000);
    while (RunningOperationCount() > 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    return true;
}

void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Enabled, and neither it nor a page or tab around it is hidden.
bool Pressable(QAbstractButton *button, QWidget *window)
{
    if (!button->isEnabled() || button->isHidden())
        return false;
    for (QWidget *w = button->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs) {
            if (!tabs->isTabVisible(tabs->indexOf(w)) || !tabs->isTabEnabled(tabs->indexOf(w)))
                return false;
        } else if (w->isHidden()) {
            return false;
        }
    }
    return true;
}

// Rebuilt by every Apply from what it holds: with nothing in it, the table goes out as no section.
bool MayGoEmpty(const QString &key)
{
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    return name.endsWith(QLatin1String("OutputCAT")) || name.endsWith(QLatin1String("OutputSDT"));
}

// The IP scrambler's own rule: a receive destination that is not a
// multicast group (first number 224 to 239) is stored as the host IP, so
// the device receives on its own address.
bool ReceiveAddressToHost(const QString &type, const QString &key, qsizetype offset, const QByteArray &sent,
                          const QByteArray &stored)
{
    if (type != QLatin1String("IPScr") || !key.startsWith(QLatin1String("IPScrIPParam#")) || offset < 24
        || offset >= 28 || sent.size() < 28 || stored.size() < 28)
        return false;
    const int first = quint8(stored[24]);
    return (first < 224 || first > 239) && sent.mid(24, 4) == sent.mid(0, 4);
}

// A chassis main block with the "Mux Program" bits of the slots without a
// card as stored (the chassis's own rule, see chassisrewrites.h).
QByteArray ChassisProgramsAsStored(const QString &type, const QString &key, const QByteArray &sent,
                                   const QByteArray &stored, const Blocks &before)
{
    const bool chassis = type == QLatin1String("MultiEnc") || type == QLatin1String("Vek");
    if (!chassis || !key.endsWith(QLatin1String("#0")))
        return sent;
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    std::array<bool, 5> present{};
    for (int slot = 1; slot <= 5; ++slot) {
        const auto block = before.find(name + QLatin1Char('#') + QString::number(slot));
        present[std::size_t(slot - 1)] = block != before.end() && !block->second.isEmpty();
    }
    return AbsentSlotProgramsAsStored(type, sent, stored, present);
}

// The scramblers' own rewrite: every Apply sets the CA descriptors of their
// PMTs and CAT from the channel and program settings (adding those of the
// channels in use, taking out those of the others); what else the tables
// hold goes back as stored.
bool ScramblerTablesAsStored(const QString &type, const QString &key, const QByteArray &sent, const QByteArray &stored)
{
    if (type != QLatin1String("Scr") && type != QLatin1String("IPScr"))
        return false;
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    const bool pmt = name.endsWith(QLatin1String("ScrPMT"));
    if (!pmt && !name.endsWith(QLatin1String("ScrCAT")))
        return false;
    return !generatedscr::TablesDiffer(pmt, sent, stored);
}

[[noreturn]] void Fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    Violated("an Apply without an edit changed what the device held");
}

void Compare(const QString &type, const QString &button, const Blocks &before, const Blocks &after)
{
    for (const auto &[key, written] : after) {
        const auto found = before.find(key);
        const QByteArray stored = found != before.end() ? found->second : QByteArray();
        const QByteArray sent = ChassisProgramsAsStored(type, key, written, stored, before);
        if (sent == stored || (sent.isEmpty() && MayGoEmpty(key)) || ScramblerTablesAsStored(type, key, sent, stored))
            continue;
        qsizetype at = 0;
        qsizetype end = 0;
        while (at < sent.size() && at < stored.size()) {
            if (sent[at] == stored[at] || ChassisSourceToNotUsed(type, key, at, sent[at])
                || ReceiveAddressToHost(type, key, at, sent, stored))
                ++at;
            else if (sectioncrc::CrcMadeRight(sent, stored, at, end))
                at = end;
            else
                break;
        }
        if (at == sent.size() && at == stored.size())
            continue;
        Fail(QStringLiteral("%1 \"%2\" %3 byte %4 of %5 (stored %6 bytes): stored %7, sent %8")
                 .arg(type, button, key)
                 .arg(at)
                 .arg(sent.size())
                 .arg(stored.size())
                 .arg(QString::fromLatin1(stored.mid(at, 16).toHex(' ')),
                      QString::fromLatin1(sent.mid(at, 16).toHex(' '))));
    }
}

void PressEveryApply(const QString &type, const TDevicenode &device, DeviceWindow *window)
{
    QList<QAbstractButton *> applies;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && Pressable(b, window))
            applies << b;
    for (QAbstractButton *button : applies) {
        const QString caption = button->text();
        const Blocks before = Stored(device);
        button->click();
        if (!WaitForOperations())
            Fail(type + QStringLiteral(" \"") + caption + QStringLiteral("\" did not end"));
        Compare(type, caption, before, Stored(device));
    }
}

// The input's bytes over the default blocks, each at its default length.
Blocks Overlay(Blocks blocks, Input &in)
{
    for (auto &[key, bytes] : blocks) {
        const QByteArray given = in.take(std::size_t(bytes.size()));
        bytes.replace(0, given.size(), given);
    }
    return blocks;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    DefaultFuzzerFlags(argc, argv, {"-detect_leaks=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Setup();
    Input in(data, size);
    const QString type = QLatin1String(DeviceTypes[in.byte() % DeviceTypeCount]);
    const std::optional<TDevicenode> found = SimDevice(type);
    if (!found)
        return 0;
    auto device = std::make_unique<TDevicenode>(*found);
    Store(*device, Overlay(FreshDevice(*device), in));

    auto area = std::make_unique<QMdiArea>();
    area->resize(1200, 1000);
    area->show();
    SetDeviceWindowArea(area.get());
    OperationSlots().clear();
    const StopFlag stop = MakeStopFlag();
    if (std::optional<LoadResult> load = LoadDeviceParams(*device, stop))
        if (DeviceWindow *window = ShowOrCreateDeviceForm(device.get(), std::move(*load))) {
            Settle();
            PressEveryApply(type, *device, window);
        }
    Settle();
    area.reset();
    SetDeviceWindowArea(nullptr);
    Settle();
    return 0;
}

namespace {

// Decodes the block `key`, lets `edit` change the record and encodes it back
// over the block; a block the device does not hold stays as it is.
template <typename Decode, typename Encode, typename Edit>
void EditBlock(Blocks &blocks, const char *key, Decode decode, Encode encode, Edit edit)
{
    const auto found = blocks.find(QLatin1String(key));
    if (found == blocks.end())
        return;
    if (auto record = decode(found->second)) {
        edit(*record);
        found->second = encode(found->second, *record);
    }
}

void EditIPOutput(Blocks &blocks, const char *key, chassis::Kind kind, quint8 protocol, quint8 igmp, quint8 fec)
{
    EditBlock(
        blocks, key, [kind](const QByteArray &b) { return chassis::IPOutputOf(b, kind, 1); },
        [kind](const QByteArray &b, const chassis::TIPOutputParam &o) { return chassis::WithIPOutput(b, kind, 1, o); },
        [=](chassis::TIPOutputParam &o) {
            o.Protocol = protocol;
            o.IGMP = igmp;
            o.FECColumnOffset = fec;
            o.FECColumnNA = quint8(fec == 3 ? 17 : 3);
        });
}

void EditTsOverIPProtocol(Blocks &blocks, const char *key, quint8 protocol)
{
    EditBlock(
        blocks, key, tsip::Decode, [](const QByteArray &, const tsip::TIPEncIPParam &p) { return tsip::Encode(p); },
        [protocol](tsip::TIPEncIPParam &p) { p.outputs[0].protocol = protocol; });
}

void EditEncoderFEC(Blocks &blocks, const char *key, quint8 fec)
{
    EditBlock(
        blocks, key, encip::Decode, [](const QByteArray &, const encip::TEncIPParam &p) { return encip::Encode(p); },
        [fec](encip::TEncIPParam &p) {
            p.Protocol = 2;
            p.FECColumnOffset = fec;
            p.FECColumnNA = fec;
        });
}

void EditQAMOrder(Blocks &blocks, quint16 order)
{
    EditBlock(blocks, "Qam#0", qam::DecodeQamParam, qam::EncodeQamParam,
              [order](qam::TQamParam &p) { p.QAMOrder = order; });
}

// Stored values that no list item shows, over a device's default blocks:
// each goes back as stored.
struct ValueSeed {
    const char *type;
    void (*edit)(Blocks &);
};
const ValueSeed kValueSeeds[] = {
    {"Qam", [](Blocks &b) { EditQAMOrder(b, 0); }},
    {"Qam", [](Blocks &b) { EditQAMOrder(b, 9); }},
    {"IPEnc", [](Blocks &b) { EditTsOverIPProtocol(b, "IPEncIPParam#0", 7); }},
    {"IPEncMux", [](Blocks &b) { EditTsOverIPProtocol(b, "IPEncMuxIPParam#0", 2); }},
    {"Enc", [](Blocks &b) { EditEncoderFEC(b, "EncIPParam#0", 3); }},
    {"HDEnc", [](Blocks &b) { EditEncoderFEC(b, "HDEncIPParam#0", 17); }},
    {"MultiEnc", [](Blocks &b) { EditIPOutput(b, "MultiEncParam#0", chassis::Kind::SD, 2, 3, 3); }},
    {"Vek", [](Blocks &b) { EditIPOutput(b, "VekParam#0", chassis::Kind::HD, 2, 3, 17); }},
    {"MultiEnc",
     [](Blocks &b) {
         EditBlock(
             b, "MultiEncParam#1", multienc::DecodeSlot,
             [](const QByteArray &, const multienc::TMultiEncSlotParam &p) { return multienc::EncodeSlot(p); },
             [](multienc::TMultiEncSlotParam &p) { p.Channels[1].AudioBitrate = 100; });
     }},
    {"Vek",
     [](Blocks &b) {
         EditBlock(
             b, "VekParam#1", vek::DecodeSlot,
             [](const QByteArray &, const vek::TVekSlotParam &p) { return vek::EncodeSlot(p); },
             [](vek::TVekSlotParam &p) { p.Channels[0].AudioBitrate = 100; });
     }},
};

QByteArray Joined(const Blocks &blocks)
{
    QByteArray out;
    for (const auto &[key, bytes] : blocks)
        out += bytes;
    return out;
}

} // namespace

// Per type: the simulated device's default blocks, the same with a few
// bytes changed at fixed-seed places, and the stored values of kValueSeeds.
void FuzzSeeds(const SeedWriter &write)
{
    for (const char *type : DeviceTypes) {
        const std::optional<TDevicenode> device = SimDevice(QLatin1String(type));
        if (!device)
            continue;
        const QByteArray defaults = Joined(FreshDevice(*device));
        const QByteArray head(1, char(TypeIndex(type)));
        write(head + defaults);
        for (unsigned seed : {1u, 2u}) {
            std::mt19937 random(seed * 1000 + unsigned(TypeIndex(type)));
            QByteArray changed = defaults;
            for (int n = 0; n < 8 && !changed.isEmpty(); ++n)
                changed[qsizetype(random() % unsigned(changed.size()))] = char(random() & 0xFF);
            write(head + changed);
        }
        for (const ValueSeed &seed : kValueSeeds)
            if (qstrcmp(seed.type, type) == 0) {
                Blocks blocks = FreshDevice(*device);
                seed.edit(blocks);
                write(head + Joined(blocks));
            }
    }
}
