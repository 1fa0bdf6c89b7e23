// Opening a device window: from a backup file, or from what a device's
// library answers to the type's load. Input: the type (one byte), the source
// (bit 0: library), the device record's bytes (fuzz::Node), then the file or
// the library's answers (see fakenet/fakenetdll.cpp).
//
// Checks: whatever the file or the answers hold, the load, the window's
// decoding at show time and its closing stay in bounds; a refused file
// opens no window.

#include "core/backup/backupfiles.h"
#include "core/backup/backupreaders.h"
#include "core/network/netbridge.h"
#include "core/operations/initialloads.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "devices/common/deviceframe.h"
#include "devices/registry.h"
#include "fuzz/support/fuzzsupport.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMdiArea>

#include <memory>

using namespace fuzz;

namespace {

using SetAnswers = void (*)(const uint8_t *, std::size_t);

SetAnswers AnswerSetter()
{
    static SetAnswers set = [] {
        const QString folder = QStringLiteral(ZEVU_FUZZ_NETLIB_DIR);
        NetBridge::Unload();
        NetBridge::SetLibraryFolder(folder);
        // The same file the bridge loads, so the same library instance.
        static QLibrary lib(folder + QStringLiteral("/") + QLatin1String(NETDLL_LIBRARY_FILE));
        if (!lib.load())
            Violated("the answering library does not load");
        auto f = reinterpret_cast<SetAnswers>(lib.resolve("FuzzSetAnswers"));
        if (!f)
            Violated("the answering library has no FuzzSetAnswers");
        return f;
    }();
    return set;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Init();
    RegisterAllDeviceWindows();
    RegisterBackupOperations();
    // Operations a window starts are not run.
    DeviceFrame::SetOperationStarter([](DeviceFrame &, OperationArgs) { return true; });
    AnswerSetter();
}

void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The windows fill the toolkit's caches (fonts, glyphs, styles) as they
// meet new content, so nearly every input ends with more blocks held than
// it began with, and the fuzzer then scans the whole heap for leaks after
// it: most of a run went into those scans. The check per input is off by
// default; the leak check at the end of the run still reports real leaks.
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
    const bool fromLibrary = in.byte() & 1;
    TDevicenode record = Node(type, in);
    const QByteArray rest = in.rest();

    auto area = std::make_unique<QMdiArea>();
    area->resize(1000, 800);
    area->show();
    SetDeviceWindowArea(area.get());
    OperationSlots().clear();
    if (fromLibrary) {
        AnswerSetter()(reinterpret_cast<const uint8_t *>(rest.constData()), std::size_t(rest.size()));
        const StopFlag stop = MakeStopFlag();
        if (std::optional<LoadResult> load = LoadDeviceParams(record, stop))
            ShowOrCreateDeviceForm(&record, std::move(*load));
    } else {
        const QString path = ScratchFile(QStringLiteral("window.bac"), rest);
        const TDevicenode before = record;
        LoadResult probe;
        TDevicenode probeNode = record;
        const bool readable = LoadBackupFile(path, probeNode, probe);
        const bool opened = OpenDeviceFromBackup(&record, path);
        Require(readable || !opened, "a refused backup file opened a window");
        // Opening from a file marks the record; nothing else may change when the file is refused.
        TDevicenode expected = before;
        expected.MarkFlag = record.MarkFlag;
        Require(readable || record == expected, "a refused backup file changed the device");
    }
    Settle();
    area.reset();
    SetDeviceWindowArea(nullptr);
    Settle();
    return 0;
}

// Per type: the simulated device's answers to the load, and for the core's
// types a backup file written from that load.
void FuzzSeeds(const SeedWriter &write)
{
    for (const char *type : DeviceTypes) {
        QByteArray answers;
        const std::optional<LoadResult> load = SimLoad(QLatin1String(type), &answers);
        if (!load)
            continue;
        const std::array<quint8, 6> cards = qstrcmp(type, "Vek") == 0 ? std::array<quint8, 6>{0x80, 0x81, 0x81, 0x81, 0x81, 0}
                                                                       : std::array<quint8, 6>{};
        const quint32 capability = qstrcmp(type, "MultiEnc") == 0 ? 10 : qstrcmp(type, "IPEncMux") == 0 ? 0x1000 : 0;
        const QByteArray nodeBytes = NodeBytes(6, capability, cards);
        const QByteArray head = QByteArray(1, char(TypeIndex(type)));
        write(head + '\x01' + nodeBytes + answers);
        Input in(reinterpret_cast<const uint8_t *>(nodeBytes.constData()), std::size_t(nodeBytes.size()));
        const TDevicenode node = Node(QLatin1String(type), in);
        const QString path = ScratchPath(QStringLiteral("seed.bac"));
        if (WriteCoreBackup(path, node, *load))
            write(head + '\x00' + nodeBytes + FileBytes(path));
    }
}
