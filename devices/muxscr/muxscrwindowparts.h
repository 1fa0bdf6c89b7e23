// What the multiplexer-scrambler window hands to its parameter pages: the
// window's Apply buttons, its backup file writer and reader, and the ECM PID
// check its program apply asks first. The window holds one; the page module
// (muxscrparamspages.h) implements it.
#pragma once

#include "devices/mux/outputpidcheck.h"

class QString;
class TMuxScrLutPage;
struct TDevicenode;
struct LoadResult;

class TMuxScrWindowParts {
public:
    virtual ~TMuxScrWindowParts() = default;

    // The window's buttons: each reads the pages and starts its sequence.
    virtual bool applyAll() = 0;         // "Apply "
    virtual bool applyBackup() = 0;      // "Apply  Backup Parameters"
    virtual bool applyParameters() = 0;  // "Apply Parameters"

    // The window's backup file: written from the window's data (the missing
    // tables read from the device first), or read into it (false refuses it).
    virtual void saveBackup(const QString &path, const TDevicenode &node) = 0;
    [[nodiscard]] virtual bool readBackup(const LoadResult &load) = 0;

    // The scrambling page's ECM PID count check: 0 passes, 1 channel 1,
    // 2 channel 2, 3 both.
    [[nodiscard]] virtual int ecmPidCountCheck() const = 0;
    // Before a send that judges what the device holds: false (told) while
    // some block the device holds is unknown to the window.
    [[nodiscard]] virtual bool heldBlocksKnown() { return true; }

    // The output's other owners as the pages show them: the lookup grid and
    // the "NIT:" and "SDT:" boxes of the basic page in use, and the lookup
    // rows and tables the device holds beside them (muxscr::WithHeldSends).
    [[nodiscard]] virtual mux::CaPidOwners shownOwners() const = 0;
    // The "Lookup Table" page.
    [[nodiscard]] virtual TMuxScrLutPage *lutPage() const = 0;
};
