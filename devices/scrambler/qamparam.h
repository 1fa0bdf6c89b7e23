// The modulator's 320-byte parameter block ("Qam") and the rules of the
// window that edits it: how each control shows the block, the checks of
// Apply and of leaving an edit, and how the controls are stored back. Only
// bytes 2-41 are interpreted; every other byte goes back as loaded.
#pragma once

#include "core/device/blocksizes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qam {

constexpr int QamParamSize = DeviceBlocks::QamParam;

struct TQamParam {
    quint16 InputASI1 = 0;         // 0 not installed, 1 installed
    quint16 InputASI2 = 0;
    quint16 DS3InputProtocol = 0;  // 0 none, 1 Philips, 2 Tandberg, 3 other
    quint16 OutputASI1Source = 0;  // 0 not installed, 1 ASI1, 2 ASI2, 3 DS3, 4 QAM
    quint16 OutputASI2Source = 0;
    quint16 DS3Output = 0;         // 0 uninstalled, 1 loopback
    quint16 IFMode = 0;            // 0 free IF, 1 fixed IF (never written)
    quint32 IFFrequency = 0;       // kHz
    quint32 IFLevel = 0;           // 0.1 dBuV
    quint32 RFFrequency = 0;       // 0.1 MHz
    quint32 RFLevel = 0;           // 0.1 dBuV
    quint16 SymbolRate = 0;        // kS/s
    quint16 QAMOrder = 0;          // log2 of the constellation points
    quint16 ModType = 0;
    quint16 RollOff = 0;
    quint16 Interleaver = 0;
    friend bool operator==(const TQamParam &, const TQamParam &) = default;
};

// nullopt for a block shorter than 320 bytes.
[[nodiscard]] std::optional<TQamParam> DecodeQamParam(const QByteArray &block);
// A copy of `block` (at least 320 bytes) with bytes 2-41 rewritten from `p`.
QByteArray EncodeQamParam(const QByteArray &block, const TQamParam &p);

// Option tables: 0 mod type of old software (read back: the DS3 protocol
// texts), 1 output source, 2 mod type.
QString QAMChoiceName(int code, int table);
// The code of a (trimmed) text; nullopt for a text outside the table.
[[nodiscard]] std::optional<quint16> QAMChoiceCode(const QString &text, int table);

// Firmware gates (text comparison).
[[nodiscard]] bool HasAnnexModTypes(const QString &softwareVersion);  // from "1.1.0"
[[nodiscard]] bool HasPSIPage(const QString &softwareVersion);        // from "1.0.2"

// A value in tenths as a decimal number without trailing zeros (955 "95.5").
QString TenthsText(quint32 value);
// A decimal number as an edit holds it; nullopt when it is not one.
[[nodiscard]] std::optional<double> ParseDecimal(const QString &text);

// ---- show --------------------------------------------------------------------------

struct ListView {
    QStringList items;
    int selected = -1;
    bool enabled = false;
};

enum class IFShow { FreeEdit, FixedList, Untouched };

struct QamView {
    ListView inputASI1, inputASI2, ds3Input, outputASI1, outputASI2, modType;
    int ds3Output = -1;
    int qamMode = -1;
    int rollOff = -1;
    int interleaver = -1;
    bool annexControls = false;  // roll-off and interleaver enabled
    IFShow ifShow = IFShow::Untouched;
    QString ifFrequency;  // the free edit
    int fixedIF = -1;     // the fixed list
    QString ifLevel;
    bool ifLevelEnabled = false;
    QString rfFrequency, rfLevel, symbolRate;
};

QamView QamViewOf(const TQamParam &p, const QString &softwareVersion);
// The "QAM Mode" item a stored order selects; -1 for none.
[[nodiscard]] int QAMModeIndex(quint16 order);
// The order a "QAM Mode" item writes over `stored`: the item the stored
// order shows (3 shows "4 QAM") keeps that order, any other item writes
// its own (2 for "4 QAM", and for no item).
[[nodiscard]] quint16 QAMOrderOfMode(int item, quint16 stored);

// ---- checks and store ------------------------------------------------------------

// What the window's controls hold when Apply is pressed.
struct QamControls {
    bool ds3InputEnabled = false;
    QString ds3InputText;
    bool output1Enabled = false;
    QString output1Text;
    bool output2Enabled = false;
    QString output2Text;
    QString modTypeText;
    int qamModeIndex = -1;
    QString symbolRate;
    bool ifEditVisible = false;  // the free IF frequency edit
    QString ifFrequency;
    QString fixedIFText;
    QString ifLevel;
    QString rfFrequency;
    QString rfLevel;
    int rollOffIndex = -1;
    int interleaverIndex = -1;
};

// The Apply checks in order; the message of the first failure.
[[nodiscard]] std::optional<QString> ValidateQAMParams(const QamControls &c);
// The block's fields after Apply (the checks have passed). A control that
// holds no valid choice leaves its field as it was.
TQamParam StoreQAMParams(TQamParam p, const QamControls &c, const QString &softwareVersion);

// The edits checked when they are left.
enum class QamEdit { IFFrequency, IFLevel, RFFrequency, RFLevel, SymbolRate };
struct EditCheck {
    QStringList messages;  // shown in order, each alone in a box
    bool restore = false;  // the edit gets StoredEditText back
};
EditCheck CheckQamEdit(QamEdit edit, const QString &text);
// What the show handler puts into the edit for the block's value.
QString StoredEditText(const TQamParam &p, QamEdit edit);

}  // namespace qam
