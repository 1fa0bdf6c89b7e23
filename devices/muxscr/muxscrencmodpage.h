// The multiplexer-scrambler's "Mod Parameters" page and its eight encoder
// channel pages (the SD encoder channel page with this window's rules).
// Thin: the rules live in muxscrencmod.h.
#pragma once

#include "devices/muxscr/muxscrencmod.h"

#include <QWidget>

class QTabWidget;
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TEncChannelPage;
class TxpBitBtn;

class TMuxScrModPage : public QWidget {
    Q_OBJECT
public:
    explicit TMuxScrModPage(QWidget *parent = nullptr);

    // ShowModParams; the block is kept for the exit checks' restores.
    void showMod(const qam::TQamParam &param, const QString &hardwareVersion);
    muxscr::ModControls controls() const;
    // The block the exit checks restore from, after an Apply stored it.
    void setStored(const qam::TQamParam &param) { m_stored = param; }
    // The window holds `param` as the device's (a Set taken, a read-back):
    // the exit checks restore from it, and the IF controls show it when
    // they no longer fit its IF mode (muxscr::IFShownFromHeld); the other
    // fields keep the operator's edits.
    void renewHeld(const qam::TQamParam &param);
    // Runs the exit check of an edit now (as leaving it does).
    void checkEdit(qam::QamEdit edit);

    QLineEdit *edit(qam::QamEdit edit) const;
    QComboBox *modTypeList() const { return m_modType; }
    QComboBox *fixedIFList() const { return m_fixedIF; }
    QComboBox *qamModeList() const { return m_qamMode; }
    QComboBox *rollOffList() const { return m_rollOff; }
    QComboBox *interleaverList() const { return m_interleaver; }
    TxpBitBtn *applyButton() const { return m_apply; }
    TxpBitBtn *refreshButton() const { return m_refresh; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showIF(const muxscr::ModView &v);

    qam::TQamParam m_stored;
    QString m_hardwareVersion;
    quint16 m_shownIFMode = 0;
    QLineEdit *m_ifFrequency = nullptr, *m_ifLevel = nullptr, *m_rfFrequency = nullptr, *m_rfLevel = nullptr,
              *m_symbolRate = nullptr;
    QComboBox *m_fixedIF = nullptr, *m_modType = nullptr, *m_qamMode = nullptr, *m_rollOff = nullptr,
              *m_interleaver = nullptr;
    std::array<QLabel *, 3> m_annexLabels{};
    TxpBitBtn *m_apply = nullptr;
    TxpBitBtn *m_refresh = nullptr;
};

// The eight channel pages inside the window's channel tabs, with "Apply
// All" and "Refresh" under them.
class TMuxScrEncoderPages : public QWidget {
    Q_OBJECT
public:
    // `tabs` holds the eight (empty) channel pages; `page` gets the buttons.
    // `filterPids`: the PID edits take digits only too (the
    // multiplexer-scrambler's pages; the IP encoders' have no key filter).
    TMuxScrEncoderPages(QTabWidget *tabs, QWidget *page, bool filterPids = false);

    // `pidsShown`: the PID edits are shown (the IP encoder from firmware "2.0.0").
    // `pictureShown` shows brightness, contrast, saturation and hue.
    void showChannels(const QByteArray &block, bool pictureShown, bool pidsShown = false);
    // A capability word is no picture flag: PictureControlsShown decides.
    void showChannels(const QByteArray &block, quint32 capability, bool pidsShown = false) = delete;
    // ReadEncChannel: false after the channel's messages.
    [[nodiscard]] bool readChannel(QByteArray &block, int channel);
    TEncChannelPage *channelPage(int channel) const { return m_pages[std::size_t(channel)]; }
    TxpBitBtn *applyAllButton() const { return m_applyAll; }
    TxpBitBtn *refreshButton() const { return m_refresh; }
    void setApplyEnabled(bool enabled);

signals:
    void applyClicked(int channel);

private:
    std::array<TEncChannelPage *, 8> m_pages{};
    TxpBitBtn *m_applyAll = nullptr;
    TxpBitBtn *m_refresh = nullptr;
};

// An empty page with the object name the window's forms give it.
QWidget *NamedPage(const QString &name);
// Fills the window's encode page with the eight empty channel tabs
// ("EncChannel1".."EncChannel8", captioned "Channel 1".."Channel 8").
QTabWidget *AddEncoderChannelTabs(QWidget *encodePage);
