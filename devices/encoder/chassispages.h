// The pages both encoder chassis windows share: the "Main Slot" page with
// its host group, the two ASI output pages and the eleven TS-over-IP output
// groups, and the interface of a slot page. Each binds its controls to the
// chassis model; the window owns the blocks and starts the operations.
#pragma once

#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/chassismain.h"

#include <QGroupBox>
#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TIPEdit;
class TxpBitBtn;
struct TDevicenode;

// One TS-over-IP output (1-11): source, addresses, ports, protocol and the
// hidden FEC and IGMP lists.
class TChassisIPOutputGroup : public QGroupBox {
    Q_OBJECT
public:
    TChassisIPOutputGroup(int n, const QString &title, bool digitPorts, QWidget *parent = nullptr);

    int output() const { return m_n; }
    // ShowIPOutput.
    void showIPOutput(const chassis::TIPOutputParam &record, const chassis::SlotPresence &present);
    chassis::IPOutputInput input() const;
    void restore(chassis::IPOutField field, const chassis::TIPOutputParam &record);

private:
    int m_n;
    QComboBox *m_source, *m_protocol, *m_fecOffset, *m_fecNA, *m_igmp;
    TIPEdit *m_sourceIP, *m_sourceMask, *m_sourceGateway, *m_destIP;
    QLineEdit *m_sourcePort, *m_destPort;
    QLabel *m_fecOffsetLabel = nullptr, *m_fecNALabel = nullptr;
};

// One ASI output page: source, bitrate, TS ID and the ten "Mux Program" boxes.
class TChassisASIPage : public QWidget {
    Q_OBJECT
public:
    TChassisASIPage(int index, bool digits, QWidget *parent = nullptr);

    void showASI(const chassis::TASIOutputParam &asi, const chassis::SlotPresence &present);
    chassis::ASIInput input() const;
    void restoreBitrate(const chassis::TASIOutputParam &asi);
    void restoreTSID(const chassis::TASIOutputParam &asi);
    QGroupBox *programGroup() const { return m_programs; }

private:
    QComboBox *m_source;
    QLineEdit *m_bitrate, *m_tsid;
    QGroupBox *m_programs;
    std::array<QCheckBox *, chassis::ProgramCount> m_boxes{};
};

class TChassisMainPage : public QWidget {
    Q_OBJECT
public:
    explicit TChassisMainPage(chassis::Kind kind, QWidget *parent = nullptr);

    // ShowMainSlot.
    void showMain(const chassis::TChassisMainParam &record, const chassis::SlotPresence &present);
    chassis::MainInput mainInput() const;
    void restore(chassis::MainField field, const chassis::TChassisMainParam &record);
    TChassisIPOutputGroup *ipOutput(int n) const { return m_outputs[std::size_t(n - 1)]; }
    TxpBitBtn *applyButton() const { return m_apply; }

private:
    QWidget *makeBasicPage(chassis::Kind kind);
    QWidget *makeIPPage(chassis::Kind kind);

    TIPEdit *m_hostIP = nullptr, *m_hostMask = nullptr, *m_hostGateway = nullptr, *m_trapIP = nullptr;
    QLineEdit *m_hostMac = nullptr;
    QTabWidget *m_asiTabs = nullptr;
    std::array<TChassisASIPage *, chassis::ASIOutputCount> m_asi{};
    std::array<TChassisIPOutputGroup *, chassis::IPOutputCount> m_outputs{};
    TxpBitBtn *m_apply = nullptr;
};

// A slot page ("Slot 1".."Slot 5") of either chassis.
class TChassisSlotPage : public QWidget {
    Q_OBJECT
public:
    // Creates the page's "Apply " button, named as the form names it.
    TChassisSlotPage(int slot, QWidget *parent = nullptr);

    int slot() const { return m_slot; }
    // ShowSlot: fills both channel groups from the slot's block.
    virtual void showSlot(const QByteArray &block, const TDevicenode &node) = 0;
    // ReadSlot on a copy: true with `block` replaced by the new block; false
    // with `message` set and the failed edit set back from `block`.
    virtual bool readSlot(QByteArray &block, QString &message) = 0;
    TxpBitBtn *applyButton() const { return m_apply; }

protected:
    // Two channel groups side by side and the apply button below them.
    void layOut(QWidget *channelA, QWidget *channelB);

private:
    int m_slot;
    TxpBitBtn *m_apply = nullptr;
};
