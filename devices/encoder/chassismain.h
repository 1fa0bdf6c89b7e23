// The main slot of a chassis main block besides its TS-over-IP outputs:
// the host addresses and the two ASI outputs (TASIOutputParam: bitrate,
// source, TS ID and the "Mux Program" entries), in the SD and HD layouts,
// with the read-back of the "Basic Parameters" page, built on a copy.
#pragma once

#include "devices/common/netaddress.h"
#include "devices/encoder/chassisblocks.h"
#include "devices/encoder/hostaddresses.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace chassis {

struct TASIOutputParam {
    quint32 Bitrate = 0;          // kbit/s
    quint8 Source = 0;            // code without "Not used"
    quint16 TSID = 0;
    // The program entries of channels A and B of slots 1-5 (slot 1 A first);
    // bit 0 marks a program of the multiplex, the other bits are kept.
    std::array<quint32, ProgramCount> Programs{};
};

struct TChassisMainParam : THostAddresses {
    std::array<TASIOutputParam, ASIOutputCount> ASI{};
    QByteArray raw;               // the block as stored
};

// nullopt unless the block has the layout's main block size.
[[nodiscard]] std::optional<TChassisMainParam> DecodeMain(const QByteArray &block, Kind kind);
// The stored bytes with every field written over them.
QByteArray EncodeMain(const TChassisMainParam &param, Kind kind);

// Position of slot s (1-5) channel A or B among the ten programs.
inline int ProgramIndex(int slot, bool channelB) { return 2 * (slot - 1) + (channelB ? 1 : 0); }

// The items of both "Output Source" lists: the channels of the slots that
// hold a card, then "Mux".
QStringList ASISourceItems(const SlotPresence &present);
// The item a stored code shows; empty (no selection) when the list does not offer it.
QString ASISourceText(quint8 source, const SlotPresence &present);

enum class MainField { Bitrate1, Bitrate2, TSID1, TSID2 };
struct ASIInput {
    QString bitrate, tsid;
    QString sourceText;           // empty: no selection
    std::array<bool, ProgramCount> programs{};
};
struct MainInput : HostInput {
    std::array<ASIInput, ASIOutputCount> asi;
};
struct MainCheck {
    bool ok = false;
    QString message;
    MainField restore = MainField::Bitrate1;
    QStringList badMacGroups;     // MAC groups that were not hexadecimal
    TChassisMainParam value;
};
// ReadMainSlot: both bitrates 2000~99000, both TS IDs 0~65535, then the fields.
MainCheck CheckMain(const TChassisMainParam &stored, const MainInput &in);

}  // namespace chassis
