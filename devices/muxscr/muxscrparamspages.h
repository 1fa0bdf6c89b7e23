// The multiplexer-scrambler window's parts: its parameter, CA channel,
// access-criteria, lookup-table, scrambling, encoder and modulator pages,
// placed in the window's empty pages, with the work of "Apply ", "Apply
// Backup Parameters", "Apply Parameters", the channel and modulator "Apply"
// buttons and the window's backup file writer and reader.
#pragma once

#include "devices/muxscr/muxscrbackup.h"
#include "devices/muxscr/muxscrwindowparts.h"
#include "core/windows/devicewindowroutines.h"

#include <QObject>

class TFrmMuxSCR;
class TMuxScrACPage;
class TMuxScrBasicPage;
class TMuxScrEncoderPages;
class TMuxScrLutPage;
class TMuxScrModPage;
class TMuxScrScrambling;
struct LoadResult;

class TMuxScrPages : public QObject, public TMuxScrWindowParts {
    Q_OBJECT
public:
    explicit TMuxScrPages(TFrmMuxSCR &window);

    // The pages of a window (null for a window made without them).
    static TMuxScrPages *of(const TFrmMuxSCR &window);

    TMuxScrBasicPage *scrBasicPage() const { return m_scrBasic; }
    TMuxScrBasicPage *muxBasicPage() const { return m_muxBasic; }
    TMuxScrLutPage *lutPage() const override { return m_lut; }
    TMuxScrACPage *acPage() const { return m_ac; }
    TMuxScrModPage *modPage() const { return m_mod; }
    TMuxScrEncoderPages *encoderPages() const { return m_enc; }
    TMuxScrScrambling *scrambling() const { return m_scrambling; }

    // The buttons' work, callable directly.
    bool applyAll() override;         // "Apply "
    bool applyBackup() override;      // "Apply  Backup Parameters"
    bool applyParameters() override;  // "Apply Parameters"
    bool applyModulator();    // "Apply" of "Mod Parameters"
    bool applyChannel(int channel);
    bool applyAllChannels();  // "Apply All"

    // The window's backup file: its data (the missing tables read from the
    // device first) and the reading of a file into the window.
    [[nodiscard]] bool collectBackup(muxscr::MuxScrBackupData &out);
    void saveBackup(const QString &path, const TDevicenode &node) override;
    [[nodiscard]] bool readBackup(const LoadResult &load) override;

    [[nodiscard]] int ecmPidCountCheck() const override;
    // Blocks a backup's Apply left unknown are read from the device; false
    // (told, naming them) when some still are.
    [[nodiscard]] bool heldBlocksKnown() override;
    [[nodiscard]] mux::CaPidOwners shownOwners() const override;

private:
    // The tables the "NIT:" and "SDT:" boxes of the basic page in use send.
    [[nodiscard]] mux::CarriedTables shownCarries() const;
    // The owners the next send carries with the lookup rows `lutRows`: the
    // boxes as ticked and the channels' EMM PIDs as typed.
    [[nodiscard]] mux::CaPidOwners ownersWith(const GridRows &lutRows) const;
    void showScrambler();
    void showMuxBasic();
    void showModulator();
    // The modulator page after the window learnt the device's block.
    void renewModulator();
    void showEncoders();
    void showLut();
    // Steps 3 and 4 of "Apply ": the parameter, channel, AC and lookup
    // pages read on copies and committed together; `programsSent` false:
    // the send leaves the device's output table as it holds it.
    [[nodiscard]] bool readParamPages(bool programsSent = true);
    [[nodiscard]] bool readEmmInputCats();

    TFrmMuxSCR &m_w;
    TMuxScrBasicPage *m_scrBasic = nullptr;
    TMuxScrBasicPage *m_muxBasic = nullptr;
    TMuxScrLutPage *m_lut = nullptr;
    TMuxScrACPage *m_ac = nullptr;
    TMuxScrModPage *m_mod = nullptr;
    TMuxScrEncoderPages *m_enc = nullptr;
    TMuxScrScrambling *m_scrambling = nullptr;
};

// Gives every multiplexer-scrambler window created from now on these pages
// as its parts.
void RegisterMuxScrPages();
