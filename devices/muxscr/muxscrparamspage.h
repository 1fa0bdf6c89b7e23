// The multiplexer-scrambler's "Basic Parameters" pages (the scrambler layout
// with the encrypting period and the CA channel pages, and the multiplexer-
// only layout) and its "Lookup Table" page. Thin: the rules live in
// muxscrparams.h and muxscrca.h.
#pragma once

#include "devices/mux/gridcellframes.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrparams.h"

#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TIPEdit;
class TImpStringgrid;

// One CA channel page ("Channel 1" or "Channel 2").
class TMuxScrChannelPage : public QWidget {
    Q_OBJECT
public:
    TMuxScrChannelPage(int channel, QWidget *parent = nullptr);

    void showChannel(const muxscr::TScrChannelParam &c);
    scr::ChannelInput input() const;
    // Puts a refused store's edit change in place (restore or empty).
    void applyRefusal(scr::ChannelEdit edit, const muxscr::TScrChannelParam &stored);
    QCheckBox *useBox() const { return m_use; }
    TIPEdit *ipEdit() const { return m_ip; }
    QLineEdit *emmPidEdit() const { return m_emmPid; }
    QLineEdit *tcpPortEdit() const { return m_tcp; }

private:
    QLineEdit *edit(int maxLength, int filter);
    TIPEdit *m_ip = nullptr;
    QLineEdit *m_port = nullptr, *m_tcp = nullptr, *m_udp = nullptr, *m_emmPid = nullptr, *m_cas = nullptr,
              *m_subCas = nullptr, *m_channelId = nullptr, *m_bandwidth = nullptr;
    QComboBox *m_mode = nullptr;
    QCheckBox *m_use = nullptr;
};

// A "Basic Parameters" page; `scrambler` selects the layout.
class TMuxScrBasicPage : public QWidget {
    Q_OBJECT
public:
    TMuxScrBasicPage(bool scrambler, QWidget *parent = nullptr);

    // ShowBasicParams / ShowMuxBasicParams (the modulator bit disables the
    // output controls of the multiplexer-only page).
    void showParams(const muxscr::TMuxScrParam &param, bool modulator);
    muxscr::BasicControls controls() const;
    // ReadBasicParams / ReadMuxParams: false after the message; the refused
    // edit gets its stored value back.
    [[nodiscard]] bool readParams(muxscr::TMuxScrParam &param, std::optional<std::array<bool, 2>> useBoxes);
    // The scrambler layout's output bitrate, packet length and mode controls.
    void setOutputControlsEnabled(bool enabled);

    QTabWidget *channelTabs() const { return m_channelTabs; }
    TMuxScrChannelPage *channelPage(int k) const { return m_channels[std::size_t(k - 1)]; }
    QLineEdit *bitrateEdit() const { return m_bitrate; }
    QLineEdit *periodEdit() const { return m_period; }
    QCheckBox *enableBox(int i) const { return m_enables[std::size_t(i)]; }
    QComboBox *intervalList(int i) const { return m_intervals[std::size_t(i)]; }

private:
    bool m_scrambler;
    QLineEdit *m_bitrate = nullptr, *m_period = nullptr;
    QComboBox *m_packLen = nullptr, *m_mode = nullptr;
    std::array<QCheckBox *, 4> m_enables{};
    std::array<QComboBox *, 4> m_intervals{};
    QTabWidget *m_channelTabs = nullptr;
    std::array<TMuxScrChannelPage *, 2> m_channels{};
};

// The "Lookup Table" page.
class TMuxScrLutPage : public QWidget {
    Q_OBJECT
public:
    explicit TMuxScrLutPage(QWidget *parent = nullptr);

    // `held`: `lut` is the table the window holds as the device's (not a
    // backup file's, whose rows stay the operator's to send).
    void showLut(const std::vector<mux::LutEntry> &lut, bool encoderBoards, bool held = true);
    // A step's lookup table went out with the grid's rows `shown` (read when
    // the step started) and the device took it: the grid shows the held table.
    void tookRows(const GridRows &shown) { m_held.drew(shown); }
    // A step that did not go through read back `lut` as the device's: a
    // grid not typed into since it was drawn shows it, and one whose rows
    // are that table shows the held table from now on; typed rows stay.
    void showReadBack(const std::vector<mux::LutEntry> &lut);
    // ReadLutTable: false after a message (the caller reports "UnFinish").
    [[nodiscard]] bool readLut(std::vector<mux::LutEntry> &lut, bool &hasLut, bool encoderBoards);
    // "Add" asks `accept` first, with the grid's rows and row 0: a row onto
    // another owner's output PID is told there and nothing is added. A row
    // the operator leaves is asked with its number: refused, its output PID
    // is emptied.
    using OwnersCheck = std::function<bool(const GridRows &rows, int row)>;
    void setOwnersCheck(OwnersCheck accept) { m_ownersAccept = std::move(accept); }
    void addRow();
    void deleteRow();
    // `leftRow`: the grid row the operator left (0: none).
    void checkCells(int leftRow);
    TImpStringgrid *grid() const { return m_grid; }

private:
    TImpStringgrid *m_grid = nullptr;
    OwnersCheck m_ownersAccept;
    // Set while the page fills the grid: the cell check belongs to the
    // operator's moves, never to the stored values.
    bool m_filling = false;
    bool m_encoderBoards = false;  // the port names of the last drawing
    mux::HeldLutGrid m_held;
};
