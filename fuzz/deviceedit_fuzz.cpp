// An edit of a device window, made and undone: the window opens on a
// generated state of the simulated device, a field is changed and applied,
// the window opens anew on what the device holds, the field is changed back
// and applied (tests/devices/support/editroundtrip.h). Input: the variant
// (two bytes, an index into the variant table), the state's seed (four
// bytes), then the fields to take there and back (two bytes each, places
// among the window's fields, taken modulo their count; at most eight).
//
// Check: the window opened anew shows the change (unless a listed device
// rule replaces it), and the device then holds what it held before the
// edit, byte for byte. Fields include grid cells; odd seeds also vary the
// lookup tables and access-criteria lists.

#include "fuzz/support/fuzzsupport.h"
#include "tests/devices/support/editroundtrip.h"

#include <cstdio>
#include <map>

namespace {

editroundtrip::Runner &Runner()
{
    static editroundtrip::Runner *runner = [] {
        fuzz::Init();
        auto *r = new editroundtrip::Runner;
        if (!r->start())
            fuzz::Violated("the simulated head end does not start");
        return r;
    }();
    return *runner;
}

// The variant's device, presented to the simulated head end once, with the
// blocks its states start from.
struct Device {
    TDevicenode *record = nullptr;
    editroundtrip::Own own;
};

Device &DeviceOf(int variant)
{
    static windowtest::Records records;
    static std::map<int, Device> devices;
    Device &d = devices[variant];
    if (!d.record) {
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        d.record = records.keep(variants::RecordOf(v, 8000 + variant));
        if (!variants::Present(v, *d.record))
            fuzz::Violated("the simulated head end does not present a variant");
        d.own = editroundtrip::OwnBlocks(v, *d.record);
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::DefaultFuzzerFlags(argc, argv, {"-detect_leaks=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    editroundtrip::Runner &runner = Runner();
    fuzz::Input in(data, size);
    const int variant = in.u16() % int(variants::All().size());
    const quint32 seed = quint32(in.u16()) | quint32(in.u16()) << 16;
    const variants::Variant &v = variants::All()[std::size_t(variant)];
    Device &device = DeviceOf(variant);
    if (!editroundtrip::Generate(*device.record, device.own, seed))
        fuzz::Violated("the simulated head end refused a generated block");
    const QList<int> accepted = runner.settle(device.record);
    DeviceWindow *window = accepted.isEmpty() ? nullptr : runner.reopen(device.record);
    const int fields = window ? int(editroundtrip::Fields(window).size()) : 0;
    QList<int> indices;
    while (fields > 0 && in.remaining() >= 2 && indices.size() < 8)
        indices << in.u16() % fields;
    const auto outcome = runner.run(device.record, QLatin1String(v.type), indices, accepted);
    if (!outcome.faults.isEmpty()) {
        std::fprintf(stderr, "%s, seed %u: %s\n", v.tag, seed, qPrintable(outcome.faults.join(QLatin1Char('\n'))));
        fuzz::Violated("an edit made and undone left the device holding other bytes");
    }
    return 0;
}

// Per window type: its first variant, two seeds, the first fields and a spread of them.
void FuzzSeeds(const fuzz::SeedWriter &write)
{
    QStringList seen;
    for (std::size_t n = 0; n < variants::All().size(); ++n) {
        const QString type = QString::fromLatin1(variants::All()[n].type);
        if (seen.contains(type))
            continue;
        seen << type;
        for (quint32 seed : {1u, 2u}) {
            QByteArray input;
            const auto u16 = [&input](int value) { input += char(value & 0xFF) + QByteArray(1, char(value >> 8 & 0xFF)); };
            u16(int(n));
            u16(int(seed & 0xFFFF));
            u16(int(seed >> 16));
            for (int field = int(seed) - 1; field < 40; field += 7)
                u16(field);
            write(input);
        }
    }
}
