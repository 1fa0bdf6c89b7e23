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
    const editroundtrip::Report r =
        editroundtrip::Generated<Item, Gen>(page, firstSeed, ItemsPerPage, make, harness, bytesOf);
    qInfo("%s: %d edits there and back, %d refused back (%d for no listed reason), %d passed over (no valid Y %d, "
          "no way back %d), %d candidates refused by a listed rule, %d list edits",
          page, r.edits, r.refusedBack, int(r.refusedBackFaults.size()), r.noValidY + r.noWayBack, r.noValidY,
          r.noWayBack, r.refusedEdits, r.listEdits);
    for (const QString &known : r.knownFaults)
        qWarning("known product fault: %s", qPrintable(known));
    if (!r.faults.isEmpty())
        QFAIL(qPrintable(r.faults.join(QLatin1Char('\n'))));
    QVERIFY(r.edits > 0);
}

} // namespace editroundtrip
