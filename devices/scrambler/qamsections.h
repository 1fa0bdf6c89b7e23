// The modulator's PSI/SI sections as the window holds them: the section
// bytes that go to the device as "Section", and the parsed document that the
// tree shows and the PSI/SI tree window edits. Reading them from the device
// ("Section", "ParseSection") runs on the GUI thread, as the window's show
// and its buttons do.
#pragma once

#include "core/device/devicenode.h"
#include "psi/psidocument.h"

#include <QByteArray>
#include <memory>

namespace qam {

constexpr int SectionArea = psi::PSIBlockByteLimit;  // the receive area, 10240 bytes

struct QamSections {
    // Shared with the load that parsed a backup file's sections.
    std::shared_ptr<psi::TPSIDocument> doc;
    QByteArray bytes;
    bool loaded = false;

    // The document, allocated empty on first use.
    psi::TPSIDocument &document();
};

// Reads "Section" (Yes to "Can Not LoadSection!" reads again), parses it
// into the document and keeps the bytes; marks the sections loaded. False
// when the device is busy, the library is missing, the read was given up or
// the bytes did not parse; the caller then reports "UnFinish".
[[nodiscard]] bool LoadQAMSections(const TDevicenode &node, QamSections &sections);

// "Parse PSI/SI": reads "ParseSection" and replaces the document by what it
// parses to; the bytes and the loaded flag stay. False when nothing was
// replaced (a failed parse keeps the document that was shown).
[[nodiscard]] bool ParseQAMSections(const TDevicenode &node, QamSections &sections);

// Loads the sections unless they are loaded, with "LoadingSection" before
// and "UnFinish" after a failure. True when they are loaded.
[[nodiscard]] bool EnsureQAMSections(const TDevicenode &node, QamSections &sections);

}  // namespace qam
