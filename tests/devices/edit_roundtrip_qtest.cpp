// Device windows over generated stored bytes, fields edited and edited back
// (support/editroundtrip.h): for every variant of a window type, ten states
// from fixed seeds; in each, the fields that can be taken there (reachable,
// with an Apply that sent the state unedited) and that no variant of the
// type took yet are taken first, a few per state, so that the variants of a
// type together take every field of its windows but those that
// fieldsnevertaken.h names with the reason no state can take them: the last
// test asserts it (ctest runs every variant of a type in one entry). Each variant
// tells how many fields it took and why it passed over the others; one that
// takes none must say why in kTakesNone.
// EDIT_ROUNDTRIP_TYPE names the window type ("Scr" without it);
// EDIT_ROUNDTRIP_PART ("k/n") runs only the k-th of n shares of its
// variants, for a quicker look at a few of them. ZEVU_SEEDS (tests/support/seeds.h) runs
// other seeds. A state whose Applies all refuse the generated values takes
// no round trip: it is counted and named with the refusal in the output.
// Planted faults (a block the window would have sent wrong, written over
// the stand-in's store after an Apply) must each fail the round trip.

#include "tests/devices/support/editroundtrip.h"
#include "tests/devices/support/fieldsnevertaken.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/support/seeds.h"
#include "tests/support/shares.h"

#include <QElapsedTimer>

#include <map>
#include <set>

namespace {

constexpr int kStates = 10;
constexpr int kFieldsPerState = 2;  // besides those, of the fields taken before or tried often
constexpr int kTriesUntaken = 20;   // states in which a field no variant took yet is tried first
constexpr int kFreshPerState = 16;  // at most, of the fields no variant took yet (a window of many
                                    // fields is taken whole over the states of its variants)

QString TypeUnderTest()
{
    return qEnvironmentVariableIsSet("EDIT_ROUNDTRIP_TYPE") ? qEnvironmentVariable("EDIT_ROUNDTRIP_TYPE")
                                                            : QStringLiteral("Scr");
}

bool InShare(int ordinal) { return testshares::InShare("EDIT_ROUNDTRIP_PART", ordinal); }

// Variants that take no field, and why: each takes none at every seed.
struct TakesNoField {
    const char *tag;
    const char *why;
};
constexpr const char *kRefusedEveryState =
    "its stored value is out of range in every state, so every Apply refuses the state unedited (the variant is "
    "there for that refusal)";
const TakesNoField kTakesNone[] = {
    {"Scr EMM PID 10000", kRefusedEveryState},
    {"Mux bitrate past its edit", kRefusedEveryState},
    {"Qam symbol rate 10000", kRefusedEveryState},
    {"Qam IF frequency 100000", kRefusedEveryState},
    {"Enc system bitrate 100000", kRefusedEveryState},
    {"Enc PMT PID 10000", kRefusedEveryState},
    {"Enc lists without an item", kRefusedEveryState},
    {"HDEnc PMT PID 10000", kRefusedEveryState},
};

// Faults of the product that the round trip finds, reported and not yet
// mended in the windows: a fault is known when it is of the type and holds
// every text given. Each is told in the output; a fault not listed fails.
struct KnownFault {
    const char *type;
    std::vector<const char *> texts;
    const char *what;
};
const std::vector<KnownFault> kKnownFaults = {
    // Found at ZEVU_SEEDS=3131000 (seed 3161005): "Use Channel" ticked and
    // unticked again takes the channel's CA descriptor out of the CAT, also
    // when the stored CAT carried one for that channel while it was out of
    // use. The round trip has no exact rule for that rewrite yet.
    {"Scr",
     {"CheckBox1 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel ", "unchecked -> checked: ScrCAT#0 byte 2 ("},
     "a channel ticked and unticked again takes its CA descriptor out of a CAT that carried one while the channel "
     "was out of use"},
};

const char *KnownFaultOf(const QString &type, const QString &fault)
{
    for (const KnownFault &k : kKnownFaults) {
        bool all = type == QLatin1String(k.type);
        for (const char *t : k.texts)
            all = all && fault.contains(QLatin1String(t));
        if (all)
            return k.what;
    }
    return nullptr;
}

const char *TakesNone(const char *tag)
{
    for (const TakesNoField &t : kTakesNone)
        if (qstrcmp(t.tag, tag) == 0)
            return t.why;
    return nullptr;
}

// The oracle's rewrites: each excuses its rule's bytes and no others.
struct OracleCase {
    const char *name;
    const char *key;        // the block
    QByteArray held, written;
    bool textEdited;
    editroundtrip::RuleBytes rule;
    bool excused;
    QByteArray between = {};  // the block after the edit went out
};

QByteArray Name(const QByteArray &text, int width = 40) { return text + QByteArray(width - int(text.size()), '\0'); }

std::vector<OracleCase> OracleCases()
{
    using namespace editroundtrip;
    const QByteArray channel(324, '\x11');
    const auto withName = [&](const QByteArray &name) { return QByteArray(channel).replace(48, 40, name); };
    const QByteArray lut = QByteArray::fromHex("0000 6400 ffff 0100 c800 2c01");
    const QByteArray lutZero = QByteArray::fromHex("0000 6400 0000 0100 c800 2c01");
    QByteArray param(68, '\x05');
    QByteArray paramCleared = param;
    paramCleared[17] = 0;
    // Scrambler CATs (184-byte blocks) of the CA descriptors given, CRC right
    // unless `crc` is given.
    const auto cat = [](const QByteArray &descriptors, std::optional<quint32> crc = std::nullopt) {
        QByteArray s = QByteArray::fromHex("01b000ffffc10000") + descriptors;
        s[2] = char(s.size() + 4 - 3);
        const quint32 right = psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size())});
        for (int shift = 24; shift >= 0; shift -= 8)
            s += char(crc.value_or(right) >> shift & 0xFF);
        return s + QByteArray(184 - int(s.size()), '\0');
    };
    const QByteArray ca1 = QByteArray::fromHex("09044ad01f00"), ca2 = QByteArray::fromHex("09044a041f01");
    const QByteArray twoNames = withName(Name("AB")).replace(88, 40, Name("CD").replace(5, 3, "xyz"));
    return {
        {"a name's padding past the held name", "Enc#0", withName(Name("AB").replace(5, 3, "xyz")),
         withName(Name("AB")), true, nullptr, true, withName(Name("AX"))},
        {"another name's padding than the one edited", "Enc#0", twoNames,
         QByteArray(twoNames).replace(88, 40, Name("CD")), true, nullptr, false,
         QByteArray(twoNames).replace(48, 40, Name("AX"))},
        {"a scrambler CAT's CA descriptors in another order", "ScrCAT#0", cat(ca1 + ca2), cat(ca2 + ca1), false,
         nullptr, true},
        {"a scrambler CAT with another CA descriptor", "ScrCAT#0", cat(ca1 + ca2),
         cat(ca1 + QByteArray::fromHex("09044a041f02")), false, nullptr, false},
        {"a scrambler CAT with a wrong CRC", "ScrCAT#0", cat(ca1 + ca2), cat(ca2 + ca1, 0x12345678u), false, nullptr,
         false},
        {"a name cut short", "Enc#0", withName(Name("ABCDE")), withName(Name("ABC")), true, nullptr, false},
        {"a name's padding when no text was edited", "Enc#0", withName(Name("AB").replace(5, 3, "xyz")),
         withName(Name("AB")), false, nullptr, false},
        {"zero bytes outside a name", "Enc#0", QByteArray(channel).replace(200, 3, QByteArray(3, '\0')),
         QByteArray(channel).replace(200, 4, QByteArray(4, '\0')), true, nullptr, false},
        {"a lookup PID 65535 written as 0 after a text edit", "MuxLut#0", lut, lutZero, true, nullptr, false},
        {"a lookup PID 65535 written as 0 by the lookup rule", "MuxLut#0", lut, lutZero, false, LookupPidAsZero, true},
        {"a lookup PID 100 written as 0 by the lookup rule", "MuxLut#0", QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("6400")), lutZero,
         false, LookupPidAsZero, false},
        {"a lookup PID 65535 typed over with 1", "MuxLut#0", lut, QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("0100")),
         false, LookupPidTyped(1), true},
        {"a lookup PID 65535 written as 2 when 1 was typed", "MuxLut#0", lut,
         QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("0200")), false, LookupPidTyped(1), false},
        {"the channel-use word's high byte cleared", "MuxScrParam#0", param, paramCleared, false,
         ChannelUseHighByteCleared, true},
        {"the channel-use word's low byte cleared", "MuxScrParam#0", param,
         QByteArray(param).replace(16, 1, QByteArray(1, '\0')), false, ChannelUseHighByteCleared, false},
    };
}

// ---- planted faults ---------------------------------------------------------

using editroundtrip::Blocks;

const variants::Variant *VariantTagged(const char *tag)
{
    for (const variants::Variant &v : variants::All())
        if (qstrcmp(v.tag, tag) == 0)
            return &v;
    return nullptr;
}

QByteArray BlockOf(const Blocks &blocks, const QString &key)
{
    return blocks.count(key) ? blocks.at(key) : QByteArray();
}

// The first byte where the device's blocks now differ from `before`:
// the block's key and the byte's place, or an empty key.
std::pair<QString, int> FirstChange(const Blocks &before, const Blocks &now)
{
    for (const auto &[key, bytes] : now) {
        const QByteArray old = BlockOf(before, key);
        for (int at = 0; at < bytes.size(); ++at)
            if (at >= old.size() || bytes[at] != old[at])
                return {key, at};
    }
    return {};
}

using Plant = editroundtrip::Runner::Plant;

// The blocks the press changed put back as they were before it: the window
// dropped the edit.
Blocks DropTheEdit(const Blocks &before, const Blocks &now)
{
    Blocks out;
    for (const auto &[key, bytes] : now)
        if (BlockOf(before, key) != bytes && before.count(key))
            out[key] = before.at(key);
    return out;
}

// Byte `at` of the block named `name` (its first index) with `value`.
Blocks WithByte(const Blocks &now, const QString &name, int at, char value)
{
    for (const auto &[key, bytes] : now)
        if (key.section(QLatin1Char('#'), 0, 0) == name && at < bytes.size()) {
            QByteArray b = bytes;
            b[at] = value;
            return {{key, b}};
        }
    return {};
}

// The first CA descriptor of the scrambler's CAT with another CA system id,
// and the CRC made right: a CA descriptor the settings do not give.
Blocks OtherCADescriptor(const Blocks &now)
{
    QByteArray cat = BlockOf(now, QStringLiteral("ScrCAT#0"));
    const int room = generatedscr::SectionRoom(cat);
    const int at = int(cat.indexOf('\x09', 8));
    if (at < 0 || at + 4 > room - 4)
        return {};
    cat[at + 3] = char(cat[at + 3] ^ 0x11);
    const auto crc = psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(cat.constData()), std::size_t(room - 4)});
    for (int n = 0; n < 4; ++n)
        cat[room - 4 + n] = char(crc >> (24 - 8 * n) & 0xFF);
    return {{QStringLiteral("ScrCAT#0"), cat}};
}

// A plant that acts on press `press` only.
Plant OnPress(int press, std::function<Blocks(const Blocks &before, const Blocks &now)> act)
{
    return [press, act](int n, const Blocks &before, const Blocks &now) { return n == press ? act(before, now) : Blocks(); };
}

// A planted fault and the field whose round trip must find it; the same
// round trip without the plant passes and takes the field.
struct PlantCase {
    const char *name;   // the excuse or the window family it guards
    const char *tag;    // the variant
    const char *field;  // the field (FieldKeys)
    std::function<Blocks(const Blocks &held)> prepare;  // blocks to store over the variant's, or none
    Plant plant;
};

std::vector<PlantCase> PlantCases()
{
    const auto nameWithJunk = [](const Blocks &held) {
        QByteArray enc = BlockOf(held, QStringLiteral("Enc#0"));
        enc.replace(88, 40, QByteArray("Netsim") + '\0' + QByteArray(33, 'j'));
        return Blocks{{QStringLiteral("Enc#0"), enc}};
    };
    const auto noChannel = [](const Blocks &held) {
        QByteArray scr = BlockOf(held, QStringLiteral("Scr#0"));
        scr[0] = char(scr[0] & ~3);
        return Blocks{{QStringLiteral("Scr#0"), scr}};
    };
    auto neighbour = std::make_shared<std::pair<QString, int>>();
    return {
        // The excuses.
        {"padding excused in the edited name only", "Enc", "QLineEdit Edit12 on \"Encoder Parameters\"", nameWithJunk,
         OnPress(1,
                 [](const Blocks &, const Blocks &now) {
                     QByteArray enc = BlockOf(now, QStringLiteral("Enc#0"));
                     enc.replace(95, 33, QByteArray(33, '\0'));
                     return Blocks{{QStringLiteral("Enc#0"), enc}};
                 })},
        {"a change back refused writes only the ticked channel's bit", "Scr",
         "QCheckBox CheckBox1 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 2\"", noChannel,
         OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("Scr"), 0, char(BlockOf(now, QStringLiteral("Scr#0"))[0] | 4));
         })},
        {"the scrambler's CA descriptors as the settings give them", "Scr",
         "QLineEdit Edit9 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 1\"", nullptr,
         OnPress(1, [](const Blocks &, const Blocks &now) { return OtherCADescriptor(now); })},
        {"a field shown only writes nothing", "MuxScr scrambler 0x10",
         "QLineEdit Edit118 on \"Mux and SCR Parameters\"/\"Parameters Setting\"/\"Basic Parameters\"/\"Channel 1\"",
         nullptr, OnPress(0, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("MuxScrParam"), 40,
                             char(BlockOf(now, QStringLiteral("MuxScrParam#0"))[40] ^ 1));
         })},
        {"the channel-use word's high byte written as zero, not another value", "MuxScr scrambler 0x10",
         "QCheckBox CAChannel2 part on \"Mux and SCR Parameters\"/\"Parameters Setting\"/\"Basic Parameters\"/"
         "\"Channel 2\"",
         nullptr, OnPress(1, [](const Blocks &, const Blocks &now) {
             return WithByte(now, QStringLiteral("MuxScrParam"), 17, 1);
         })},
        // The window families.
        {"multiplexer: an edit dropped", "Mux", "QLineEdit  part on \"Configuration\"", nullptr,
         OnPress(0, DropTheEdit)},
        {"scrambler: a wrong value at the edited field", "Scr",
         "QLineEdit Edit7 on \"Parameters Setting\"/\"Basic Parameters\"/\"Channel 1\"", nullptr,
         OnPress(0,
                 [](const Blocks &before, const Blocks &now) {
                     const auto [key, at] = FirstChange(before, now);
                     return key.isEmpty() ? Blocks() : WithByte(now, key.section(QLatin1Char('#'), 0, 0), at,
                                                                char(BlockOf(now, key)[at] + 1));
                 })},
        {"multiplexer-scrambler: a neighbour's byte", "MuxScr",
         "QLineEdit  part on \"Mux Parameters\"/\"Parameters Setting\"/\"Basic Parameters\" #3", nullptr,
         [neighbour](int press, const Blocks &before, const Blocks &now) {
             if (press == 0) {
                 *neighbour = FirstChange(before, now);
                 return Blocks();
             }
             const auto [key, at] = *neighbour;
             const int next = at + 1 < BlockOf(now, key).size() ? at + 1 : at - 1;
             return key.isEmpty() ? Blocks() : WithByte(now, key.section(QLatin1Char('#'), 0, 0), next,
                                                        char(BlockOf(now, key)[next] ^ 0x20));
         }},
        {"encoder: the change back dropped", "Enc", "QLineEdit Edit1 on \"Encoder Parameters\"", nullptr,
         OnPress(1, DropTheEdit)},
    };
}

} // namespace

class EditRoundTripTest : public QObject {
    Q_OBJECT
private slots:
    void oracleExcusesOnlyItsRulesBytes_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<OracleCase> cases = OracleCases();
        for (std::size_t n = 0; n < cases.size(); ++n)
            QTest::newRow(cases[n].name) << int(n);
    }
    void oracleExcusesOnlyItsRulesBytes()
    {
        QFETCH(int, row);
        const OracleCase c = OracleCases()[std::size_t(row)];
        const QString key = QLatin1String(c.key);
        const editroundtrip::Blocks between{{key, c.between}};
        const QStringList d = editroundtrip::Differences({{key, c.held}}, {{key, c.written}}, c.textEdited, c.rule,
                                                         c.between.isEmpty() ? nullptr : &between);
        QCOMPARE(d.isEmpty(), c.excused);
    }

    void initTestCase() { QVERIFY(m_runner.start()); }

    // Each planted fault fails the round trip of its field, which passes
    // without it.
    void plantedFaultsFail_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<PlantCase> cases = PlantCases();
        for (std::size_t n = 0; n < cases.size(); ++n)
            QTest::newRow(cases[n].name) << int(n);
    }
    void plantedFaultsFail()
    {
        QFETCH(int, row);
        if (TypeUnderTest() != QLatin1String("Scr") || !InShare(0))
            QSKIP("run once, in the first entry");
        const PlantCase c = PlantCases()[std::size_t(row)];
        QStringList faults;
        const int clean = runOne(c, false, 9000 + 2 * row, &faults);
        QVERIFY2(clean == 1 && faults.isEmpty(),
                 qPrintable(QStringLiteral("without the plant: %1 taken; ").arg(clean) + faults.join(QLatin1Char(' '))));
        faults.clear();
        runOne(c, true, 9001 + 2 * row, &faults);
        QVERIFY2(!faults.isEmpty(), "the plant passed the round trip");
        qInfo("caught: %s", qPrintable(faults.join(QLatin1Char(' '))));
    }

    void cleanupTestCase() { QVERIFY(m_runner.stop()); }

    void editedFieldsGoBackAsStored_data()
    {
        QTest::addColumn<int>("variant");
        int ordinal = 0;
        for (std::size_t n = 0; n < variants::All().size(); ++n) {
            const variants::Variant &v = variants::All()[n];
            if (TypeUnderTest() == QLatin1String(v.type) && InShare(ordinal++))
                QTest::newRow(v.tag) << int(n);
        }
    }
    void editedFieldsGoBackAsStored()
    {
        QFETCH(int, variant);
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        QElapsedTimer clock;
        clock.start();
        TDevicenode *record = m_records.keep(variants::RecordOf(v, 7000 + variant));
        QVERIFY(variants::Present(v, *record));
        const auto own = editroundtrip::OwnBlocks(v, *record);
        int tripped = 0, cells = 0, refused = 0, unkept = 0, refusedBack = 0, settled = 0;
        QStringList skipped;
        Coverage coverage;
        const int states = testseeds::Count(kStates);
        for (int state = 0; state < states; ++state) {
            const quint32 seed = testseeds::Seed(quint32(variant * 1000 + state));
            QVERIFY(editroundtrip::Generate(*record, own, seed));
            QString told;
            const QList<int> accepted = m_runner.settle(record, &told);
            if (accepted.isEmpty()) {
                skipped << QStringLiteral("seed %1 (%2)").arg(seed).arg(told);
                continue;
            }
            ++settled;
            DeviceWindow *window = m_runner.reopen(record);
            QVERIFY(window);
            // The fields the round trip can take in this state; the others
            // are passed over with their reason. Fields no variant of the
            // type took yet come first.
            const QList<editroundtrip::Field> fields = editroundtrip::Fields(window);
            const QStringList keys = editroundtrip::FieldKeys(fields, window);
            QList<int> fresh, again;
            for (int n = 0; n < fields.size(); ++n) {
                coverage.seen.insert(keys[n]);
                if (const QString why = editroundtrip::PassReason(fields[n], window, accepted); !why.isEmpty()) {
                    coverage.why[keys[n]] = why;
                    continue;
                }
                coverage.reachable.insert(keys[n]);
                coverage.why.erase(keys[n]);
                const bool taken = m_typeCoverage.taken.count(keys[n]) || coverage.taken.count(keys[n]);
                (taken || m_chosen[keys[n]] >= kTriesUntaken ? again : fresh) << n;
            }
            // The fields tried least often first: one that no change took
            // in a state gets its turn again in the states of other variants.
            std::stable_sort(fresh.begin(), fresh.end(), [&](int a, int b) { return m_chosen[keys[a]] < m_chosen[keys[b]]; });
            QList<int> indices;
            for (int j = 0; j < kFreshPerState && j < fresh.size(); ++j)
                indices << fresh[j];
            for (int n : indices)
                ++m_chosen[keys[n]];
            for (int j = 0; j < kFieldsPerState && j < again.size(); ++j)
                indices << again[(variant * 7 + state * kFieldsPerState + j) % again.size()];
            const auto outcome = m_runner.run(record, QLatin1String(v.type), indices, accepted);
            tripped += outcome.tripped;
            cells += outcome.cells;
            refused += outcome.refused;
            unkept += outcome.unkept;
            refusedBack += outcome.refusedBack;
            for (int n : outcome.takenIndices)
                coverage.taken.insert(keys[n]);
            for (int n : indices)
                if (!outcome.takenIndices.contains(n))
                    coverage.why[keys[n]] = QStringLiteral("chosen, no change of it taken");
            for (const auto &[why, count] : outcome.passedOver)
                coverage.passedInTrip[why] += count;
            QStringList unknown;
            for (const QString &f : outcome.faults)
                if (const char *known = KnownFaultOf(QLatin1String(v.type), f))
                    qWarning("known product fault, seed %u: %s\n    (%s)", seed, qPrintable(f), known);
                else
                    unknown << f;
            QVERIFY2(unknown.isEmpty(),
                     qPrintable(QStringLiteral("seed %1: ").arg(seed) + unknown.join(QStringLiteral("\n    "))));
        }
        const int taken = tripped + refused + unkept + refusedBack;
        qInfo("%s: %d of %d states applied, %d fields taken (%d there and back, %d of them grid cells; %d changes "
              "refused; %d shown otherwise by the device's rules; %d refused back), %lld ms",
              v.tag, settled, states, taken, tripped, cells, refused, unkept, refusedBack, qint64(clock.elapsed()));
        for (const QString &s : skipped)
            qInfo("  skipped, no Apply took the state: %s", qPrintable(s));
        qInfo("  %s", qPrintable(coverage.report()));
        m_typeCoverage.add(coverage);
        ++m_variantsRun;
        const char *none = TakesNone(v.tag);
        // At seeds of the operator's own a variant may draw no state its
        // Apply takes: each refusal is named above, and the table, written
        // for the checked-in seeds, neither excuses nor blames it.
        if (testseeds::Set() && (settled == 0 || none)) {
            if (taken == 0)
                qWarning("%s takes no field at these seeds: %d of %d states applied", v.tag, settled, states);
        } else if (taken == 0)
            QVERIFY2(none, qPrintable(QStringLiteral("%1 takes no field and kTakesNone does not say why: %2")
                                          .arg(QLatin1String(v.tag), coverage.report())));
        else
            QVERIFY2(!none, qPrintable(QStringLiteral("%1 takes %2 fields but kTakesNone says: %3")
                                           .arg(QLatin1String(v.tag))
                                           .arg(taken)
                                           .arg(QLatin1String(none))));
    }

    // Run last: when this program ran every variant of the type, together
    // they took every field of its windows but those that a row of
    // fieldsnevertaken.h names with the reason no state can take them; a
    // row that names a field some variant took, or no field, is stale.
    void variantsTogetherTakeEveryField()
    {
        int variantsOfType = 0;
        for (const variants::Variant &v : variants::All())
            variantsOfType += TypeUnderTest() == QLatin1String(v.type) ? 1 : 0;
        if (m_variantsRun != variantsOfType)
            QSKIP("not every variant of the type ran here (a share of them, or one failed)");
        for (const fieldsnevertaken::NeverTaken &row : fieldsnevertaken::Table())
            QVERIFY2(fieldsnevertaken::PatternOf(row).isValid(), row.pattern);
        const Coverage::Verdict verdict = m_typeCoverage.verdict(TypeUnderTest());
        qInfo("%s: %lld fields in the windows of its variants, %lld of them reachable in some state, %lld taken by "
              "some variant, %lld named as never taken",
              qPrintable(TypeUnderTest()), qint64(m_typeCoverage.seen.size()), qint64(m_typeCoverage.reachable.size()),
              qint64(m_typeCoverage.taken.size()), qint64(verdict.named));
        for (const auto &[reason, count] : verdict.byReason)
            qInfo("  never taken: %d, %s", count, qPrintable(reason));
        for (const QString &s : verdict.stale)
            qWarning("stale row of fieldsnevertaken.h: %s", qPrintable(s));
        QVERIFY2(verdict.stale.isEmpty(), qPrintable(QStringLiteral("%1 stale rows (told above)").arg(verdict.stale.size())));
        for (const QString &f : verdict.unnamed)
            qWarning("taken by no variant, and no row of fieldsnevertaken.h names why: %s", qPrintable(f));
        // The checked-in states take every field the table does not name.
        // Other seeds may show a rarely reachable field only in a state
        // whose fresh picks are spent: there it is told, not failed.
        if (testseeds::Set())
            return;
        QVERIFY2(verdict.unnamed.isEmpty(),
                 qPrintable(QStringLiteral("%1 fields taken by no variant and named by no row (told above)")
                                .arg(verdict.unnamed.size())));
    }

private:
    // The round trip of the case's field on a device of its own (`number`),
    // planted or not; how many fields it took (0 or 1).
    int runOne(const PlantCase &c, bool planted, int number, QStringList *faults)
    {
        const variants::Variant *v = VariantTagged(c.tag);
        if (!v)
            return *faults << QStringLiteral("no variant"), 0;
        TDevicenode *record = m_records.keep(variants::RecordOf(*v, number));
        if (!variants::Present(*v, *record))
            return *faults << QStringLiteral("not present"), 0;
        if (c.prepare)
            for (const auto &[key, bytes] : c.prepare(unchanged::Stored(m_runner.dir(), *record))) {
                const QByteArray name = key.section(QLatin1Char('#'), 0, 0).toLatin1();
                if (!storedblocks::StoreBlock(record->IP, name.constData(), bytes, key.section(QLatin1Char('#'), 1, 1).toInt()))
                    return *faults << QStringLiteral("not stored"), 0;
            }
        const QList<int> accepted = m_runner.settle(record);
        DeviceWindow *window = m_runner.reopen(record);
        if (!window)
            return *faults << QStringLiteral("no window"), 0;
        const QList<editroundtrip::Field> fields = editroundtrip::Fields(window);
        const QStringList keys = editroundtrip::FieldKeys(fields, window);
        const int index = int(keys.indexOf(QLatin1String(c.field)));
        if (index < 0)
            return *faults << QStringLiteral("no field %1 among: %2").arg(QLatin1String(c.field), keys.join(QStringLiteral(" | "))), 0;
        if (const QString why = editroundtrip::PassReason(fields[index], window, accepted); !why.isEmpty())
            return *faults << QStringLiteral("the field cannot be taken: ") + why, 0;
        m_runner.setPlant(planted ? c.plant : Plant());
        const auto outcome = m_runner.run(record, QLatin1String(v->type), {index}, accepted);
        m_runner.setPlant({});
        *faults << outcome.faults;
        return outcome.taken();
    }

    // The fields of a variant's (or a type's) windows, taken or not.
    struct Coverage {
        std::set<QString> seen, reachable, taken;
        std::map<QString, QString> why;           // the last reason a field could not be taken
        std::map<QString, int> passedInTrip;      // fields chosen but not taken, by reason

        QString report() const
        {
            std::map<QString, int> reasons;
            for (const QString &f : seen)
                if (!taken.count(f))
                    ++reasons[why.count(f) ? why.at(f) : QStringLiteral("takeable, not chosen in any state")];
            QStringList parts;
            for (const auto &[reason, count] : reasons)
                parts << QStringLiteral("%1 %2").arg(count).arg(reason);
            QStringList trip;
            for (const auto &[reason, count] : passedInTrip)
                trip << QStringLiteral("%1 %2").arg(count).arg(reason);
            return QStringLiteral("%1 of %2 fields taken; passed over: %3%4")
                .arg(taken.size())
                .arg(seen.size())
                .arg(parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", ")),
                     trip.isEmpty() ? QString() : QStringLiteral("; chosen, not taken: ") + trip.join(QStringLiteral(", ")));
        }
        void add(const Coverage &c)
        {
            seen.insert(c.seen.begin(), c.seen.end());
            reachable.insert(c.reachable.begin(), c.reachable.end());
            for (const auto &[f, w] : c.why)
                why[f] = w;
            taken.insert(c.taken.begin(), c.taken.end());
        }
        // The fields no variant took, against the rows of the type's table.
        struct Verdict {
            QStringList unnamed;                // taken by none, named by no row, with the last reason
            QStringList stale;                  // rows naming a taken field, or none
            std::map<QString, int> byReason;    // fields never taken, by the reason of their row
            qsizetype named = 0;
        };
        Verdict verdict(const QString &type) const
        {
            Verdict out;
            std::set<const fieldsnevertaken::NeverTaken *> used;
            for (const QString &f : seen) {
                const fieldsnevertaken::NeverTaken *row = fieldsnevertaken::RowNaming(type, f);
                if (row)
                    used.insert(row);
                if (taken.count(f)) {
                    if (row)
                        out.stale << QStringLiteral("%1 names %2, which a variant took").arg(QLatin1String(row->pattern), f);
                } else if (row) {
                    ++out.byReason[QLatin1String(row->reason)];
                    ++out.named;
                } else {
                    out.unnamed << f + QStringLiteral(" (") + (why.count(f) ? why.at(f) : QStringLiteral("not chosen"))
                                       + QLatin1Char(')');
                }
            }
            for (const fieldsnevertaken::NeverTaken &row : fieldsnevertaken::Table())
                if (type == QLatin1String(row.type) && !used.count(&row))
                    out.stale << QStringLiteral("%1 names no field of the type").arg(QLatin1String(row.pattern));
            return out;
        }
    };
    Coverage m_typeCoverage;
    std::map<QString, int> m_chosen;  // how often each field was chosen, in any variant of the type
    int m_variantsRun = 0;
    editroundtrip::Runner m_runner;
    windowtest::Records m_records;
};

QTEST_MAIN(EditRoundTripTest)
#include "edit_roundtrip_qtest.moc"
