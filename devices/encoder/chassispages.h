// The pages both encoder chassis windows share: the "Main Slot" page with
// its host group, the two ASI output pages and the eleven TS-over-IP output
// groups, and the interface of a slot page. Each binds its controls to the
// chassis model; the window owns the blocks and starts the operations.
#pragma once

#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/chassismain.h"
#include "devices/encoder/chassisslot.h"
#include "devices/encoder/ipoutputcontrols.h"

#include <QStringList>

#include <QGroupBox>
#include <QWidget>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;
class THostGroup;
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
    QComboBox *m_source;
    IPOutputControls m_controls;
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

    THostGroup *m_host = nullptr;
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
    [[nodiscard]] virtual bool readSlot(QByteArray &block, QString &message) = 0;
    TxpBitBtn *applyButton() const { return m_apply; }

protected:
    // Two channel groups side by side and the apply button below them.
    void layOut(QWidget *channelA, QWidget *channelB);

private:
    int m_slot;
    TxpBitBtn *m_apply = nullptr;
};

// One channel ("Channel A" or "Channel B") of a slot page: the system
// controls both chassis share; the window's group adds the rest.
class TChassisChannelGroup : public QGroupBox {
    Q_OBJECT
public:
    // Sets a number edit (by field) back to its stored text.
    void restoreNumber(int field, const QString &text);

protected:
    // Controls are named "Slot<n><A|B>" + what they hold.
    TChassisChannelGroup(int slot, int channel, int numberCount, QWidget *parent);
    QLineEdit *edit(const char *what, int maxLength, bool digits);
    QComboBox *list(const char *what, const QStringList &items);
    // "System Parameters": bitrate, PIDs, IDs (digits only when `idDigits`),
    // output mode and both names.
    QGroupBox *makeSystemGroup(bool idDigits);
    QLineEdit *&number(int field) { return m_numbers[std::size_t(field)]; }

    // The number edits by the record's FieldText, then names and output mode.
    template <typename Channel>
    void showSystem(const Channel &c)
    {
        for (int f = 0; f < int(m_numbers.size()); ++f)
            setNumber(f, FieldText(c, f));
        showNamesAndMode(sdenc::NameText(c.ServiceName), sdenc::NameText(c.ProviderName), c.OutputMode);
    }
    void readSystem(chassis::SystemInput &in) const;

private:
    void setNumber(int field, const QString &text);
    void showNamesAndMode(const QString &serviceName, const QString &providerName, int outputMode);

    QString m_names;
    std::vector<QLineEdit *> m_numbers;
    QLineEdit *m_serviceName = nullptr, *m_providerName = nullptr;
    QComboBox *m_outputMode = nullptr;
};

// A slot page of two channel groups of type Group over the slot record
// that `Decode` reads; the record's CheckSlot, EncodeSlot and FieldText
// are found beside it.
template <typename Group, auto Decode>
class TChassisSlotPageOf final : public TChassisSlotPage {
public:
    TChassisSlotPageOf(int slot, QWidget *parent) : TChassisSlotPage(slot, parent)
    {
        for (int ch = 0; ch < 2; ++ch)
            m_channels[std::size_t(ch)] = new Group(slot, ch, this);
        layOut(m_channels[0], m_channels[1]);
    }

    void showSlot(const QByteArray &block, const TDevicenode &node) override
    {
        const auto record = *Decode(block);
        for (std::size_t ch = 0; ch < 2; ++ch)
            m_channels[ch]->showChannel(record.Channels[ch], node);
    }

    bool readSlot(QByteArray &block, QString &message) override
    {
        const auto stored = *Decode(block);
        const auto checked = CheckSlot(stored, {m_channels[0]->input(), m_channels[1]->input()}, slot());
        if (!checked.ok) {
            message = checked.message;
            if (checked.channel >= 0) {
                const std::size_t ch = std::size_t(checked.channel);
                m_channels[ch]->restoreNumber(checked.field, FieldText(stored.Channels[ch], checked.field));
            }
            return false;
        }
        block = EncodeSlot(checked.value);
        return true;
    }

private:
    std::array<Group *, 2> m_channels{};
};
