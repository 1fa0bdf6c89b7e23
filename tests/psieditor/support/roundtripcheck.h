// The generated edit round-trip check of a Qt test: the round trip over
// `ItemsPerPage` items from consecutive seeds, failing with the faults found.
#pragma once

#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/storedgen.h"

#include <QTest>

#include <functional>

namespace editroundtrip {

using storedgen::Gen;

constexpr int ItemsPerPage = 100;

template <typename Item>
void Check(const char *page, uint32_t firstSeed, const std::function<Item(Gen &)> &make,
           const pageoracle::HarnessMaker<Item> &harness, const std::function<QByteArray(const Item &)> &bytesOf)
{
    psieditortest::BoxCloser boxes; // the hex routine and the exit handlers tell what they refuse
    editroundtrip::Report r = editroundtrip::Generated<Item, Gen>(page, firstSeed, ItemsPerPage, make, harness, bytesOf);
    if constexpr (std::is_same_v<Item, psi::TDescriptorSlot>) {
        Gen g(testseeds::Seed(firstSeed));
        editroundtrip::LimitTrips<Item>(
            page, harness, [](const QByteArray &wire) { return storedgen::Descriptor(uint8_t(wire[0]), wire.mid(2)); },
            bytesOf, g, r);
    }
    qInfo("%s: %d edits there and back, %d refused back by a listed rule, %d passed over (no valid Y %d, "
          "no way back %d), %d candidates refused by a listed rule, %d list edits (%d added rows refused by a "
          "listed rule, %d adds passed over), %d bound values",
          page, r.edits, r.refusedBack, r.noValidY + r.noWayBack, r.noValidY, r.noWayBack, r.refusedEdits, r.listEdits,
          r.listAddsRefused, r.listAddsPassedOver, r.boundValues);
    for (const QString &known : r.knownFaults)
        qWarning("known product fault: %s", qPrintable(known));
    if (!r.faults.isEmpty())
        QFAIL(qPrintable(r.faults.join(QLatin1Char('\n'))));
    QVERIFY(r.edits > 0);
}

} // namespace editroundtrip
