#pragma once

// Plain encoders and decoders of the ten descriptor pages of the PMT sheet,
// over the page's field texts (tested without a window); the pages in
// pmtdescriptorpages.h bind their controls to them.
//
// Encoders return nothing when the descriptor was built into `out`, or the
// refusal to show. Refusals that a routine has already shown through the
// main window (grid validation, hexadecimal text) come back as
// EditorMessage::shown(). Fields that a refusal resets are reset in the
// fields passed in.

#include "psi/psirecords.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/editorgridrows.h"
#include "psieditor/itemeditor.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace psieditor {

// Pages of PageControl3, in tab order.
enum class PMTPage : int {
    VBIData = 0,
    Teletext = 1,
    Subtitling = 2,
    Generic = 3,
    VideoStream = 4,
    AudioStream = 5,
    ISO639Language = 6,
    MaxBitrate = 7,
    PrivateDataIndicator = 8,
    CA = 9,
};
inline constexpr int PMTPageCount = 10;

// The item key OK gives a new descriptor shown on `page`.
QString PMTPageItemKey(PMTPage page);
// The page of a descriptor item key ("VBITeleText" too); nothing for
// "Section", "PMTTS", "Descriptor", "StreamDes" and unknown keys.
std::optional<PMTPage> PMTPageOfItem(const QString &itemKind);

// Grids hold column 0 (the number) and the page's columns.
inline constexpr int VBIGridColumns = 5;
inline constexpr int TeletextGridColumns = 5;
inline constexpr int SubtitlingGridColumns = 5;
inline constexpr int ISO639GridColumns = 2;
inline constexpr int VBIGridMaxRows = 127;
inline constexpr int TeletextGridMaxRows = 31;
inline constexpr int SubtitlingGridMaxRows = 31;
inline constexpr int ISO639GridMaxRows = 85;

// Which stored entry each grid entry row shows (index = row - 1): its number
// among the entries the grid was filled from, -1 for a row the operator added.
using RowOrigins = std::vector<int>;
// The origin of entry row `row`; -1 when the list does not say.
int RowOrigin(const RowOrigins &origins, int row);
// The origins of a grid just filled with `rows` entry rows (0 of them: one empty new row).
RowOrigins StoredRowOrigins(int rows);

// Fills a grid with one entry row per text row (at least one, empty),
// numbered, and marks its cells loaded.
void FillGridRows(GridCells &grid, const std::vector<QStringList> &rows);

inline constexpr int TeletextEntryBytes = 5;
inline constexpr int SubtitlingEntryBytes = 8;
inline constexpr int ISO639EntryBytes = 4;

// ---- 0 VBI data (tag 0x45) ---------------------------------------------------
// `mark`, when given, receives the cell a grid validation refused.
// `stored`, when given, is the descriptor the grid was filled from and
// `origins` tells which of its rows each grid row shows: a line row left as
// shown keeps its stored byte (reserved bits included); while every stored
// row is still there, in order, with its service id (a row of another
// service may take another such id), the stored entries keep their layout;
// bytes past the last entry stay.
PageVerdict EncodeVBIData(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr,
                          const psi::TDescriptorSlot *stored = nullptr, const RowOrigins &origins = {});
void DecodeVBIData(const psi::TDescriptorSlot &d, GridCells &grid);
// The number of grid rows DecodeVBIData shows of a descriptor.
int VBIRowCount(const psi::TDescriptorSlot &d);

// ---- 1 (VBI) teletext (0x56 / 0x46) ---------------------------------------------
// descriptorType: 0 "Teletext Descriptor", 1 "VBI Teletext Descriptor".
// `stored`, when given, is the descriptor the grid was filled from: the rows
// are written over its whole entries, a trailing partial entry stays.
PageVerdict EncodeTeletext(const QString &itemKey, int descriptorType, GridCells &grid, psi::TDescriptorSlot &out,
                           GridCellMark *mark = nullptr, const StoredSlot &stored = std::nullopt);
int DecodeTeletext(const psi::TDescriptorSlot &d, GridCells &grid); // gives the descriptor type

// ---- 2 subtitling (0x59) -----------------------------------------------------------
// `stored` as for the teletext grid.
PageVerdict EncodeSubtitling(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr,
                             const StoredSlot &stored = std::nullopt);
void DecodeSubtitling(const psi::TDescriptorSlot &d, GridCells &grid);

// ---- 3 generic (any tag) ----------------------------------------------------------
PageVerdict EncodeGeneric(const QString &operation, GenericFields &fields, psi::TDescriptorSlot &out);
// The private data memo is left: too long gives the message; an odd count
// gets a leading "0".
std::optional<QString> LeaveGenericMemo(QString &text);

// ---- 4 video stream (2) ------------------------------------------------------------
struct VideoStreamFields {
    bool multipleFrameRate = false; // "Contain Multiple Frame Rate "
    int frameRate = 0;              // entries 0-7 codes 1-8; 8 takes frameRateCode
    QString frameRateCode = QStringLiteral("9");
    bool mpeg1Only = false;         // "Contain 11172-2 Data"
    int constrainedParameter = 0;
    QString profileLevel = QStringLiteral("48");
    int chromaFormat = 0;           // chroma_format - 1 (-1 for the reserved 0)
    int frameRateExtension = 0;
    bool stillPicture = false;      // "Contain Only Still Picture"
    uint8_t reservedBits = 0x1F;    // bits 4-0 of the third byte, kept as stored
    StoredSlot stored;              // written over: its bytes past its own layout's fields stay
    friend bool operator==(const VideoStreamFields &, const VideoStreamFields &) = default;
};
inline constexpr int OtherFrameRate = 8;
PageVerdict EncodeVideoStream(VideoStreamFields &fields, psi::TDescriptorSlot &out);
VideoStreamFields DecodeVideoStream(const psi::TDescriptorSlot &d);

// ---- 5 audio stream (3) ------------------------------------------------------------
struct AudioStreamFields {
    bool freeFormat = false; // "The Bitrate_index Is '0000'"
    int id = 0;
    int layer = 0; // 0 "I", 1 "II", 2 "III"; -1 for the reserved layer code 0
    // variable_rate_audio_indicator and the reserved bits (3-0), kept as stored.
    uint8_t lowBits = 0x0F;
    StoredSlot stored; // written over: its bytes past the first stay
    friend bool operator==(const AudioStreamFields &, const AudioStreamFields &) = default;
};
PageVerdict EncodeAudioStream(const AudioStreamFields &fields, psi::TDescriptorSlot &out);
AudioStreamFields DecodeAudioStream(const psi::TDescriptorSlot &d);

// ---- 6 ISO 639 language (10) ---------------------------------------------------------
// Each entry is a language code and its own audio type. The page shows the
// first entry's audio type; while the operator leaves it as loaded, every
// stored entry keeps its own (also when its language is retyped), and a new
// entry takes the one shown. An edited audio type covers every entry.
struct AudioTypeFields {
    int audioType = 1;      // 0-3 the value; 4 "Reserved" takes userValue
    QString userValue;      // 64-255
    bool typeEdited = true;
    QByteArray storedTypes; // the audio type of each stored entry, in order
    // Written over: a partial entry after its last whole one stays; without
    // an entry, the bytes past the lone audio type.
    StoredSlot stored;
    friend bool operator==(const AudioTypeFields &, const AudioTypeFields &) = default;
};
inline constexpr int ReservedAudioType = 4;
PageVerdict EncodeISO639(const QString &itemKey, AudioTypeFields &fields, GridCells &grid,
                         psi::TDescriptorSlot &out, GridCellMark *mark = nullptr, const RowOrigins &origins = {});
AudioTypeFields DecodeISO639(const psi::TDescriptorSlot &d, GridCells &grid);

// ---- 7 maximum bitrate (14) -----------------------------------------------------------
PageVerdict EncodeMaxBitrate(const QString &kbps, psi::TDescriptorSlot &out);
// The same over a stored descriptor: bits 7-6 of its first byte and its
// bytes past the three of the field stay.
PageVerdict EncodeMaxBitrateOver(const QString &kbps, const StoredSlot &stored, psi::TDescriptorSlot &out);
QString DecodeMaxBitrate(const psi::TDescriptorSlot &d);

// ---- 8 private data specifier (15) ---------------------------------------------------
PageVerdict EncodePrivateDataIndicator(const QString &hex, psi::TDescriptorSlot &out);
// The same over a stored descriptor: its bytes past the four of the value stay.
PageVerdict EncodePrivateDataIndicatorOver(const QString &hex, const StoredSlot &stored, psi::TDescriptorSlot &out);
QString DecodePrivateDataIndicator(const psi::TDescriptorSlot &d);

// ---- 9 CA (9) ----------------------------------------------------------------------
struct CAFields {
    QString systemId; // hex
    QString pid;      // hex
    QString data;     // hex pairs
    // The three reserved bits above the 13-bit CA_PID, written back as read
    // (0 for a new descriptor).
    quint8 pidReservedBits = 0;
    friend bool operator==(const CAFields &, const CAFields &) = default;
};
PageVerdict EncodePMTCA(CAFields &fields, psi::TDescriptorSlot &out);
CAFields DecodeCA(const psi::TDescriptorSlot &d);
// Whether a CA PID text lets OK be pressed (valid hexadecimal).
bool IsHexText(const QString &text);

} // namespace psieditor
