#pragma once

// The ten descriptor pages of the PMT sheet. Each page is a plain encoder and
// decoder over the page's field texts (tested without a window) and a thin
// widget that binds its controls to them.
//
// Encoders return nothing when the descriptor was built into `out`, or the
// refusal to show. Refusals that a routine has already shown through the
// main window (grid validation, hexadecimal text) come back as
// EditorMessage::shown(). Fields that a refusal resets are reset in the
// fields passed in.

#include "psi/psirecords.h"
#include "psieditor/editorgridrows.h"
#include "psieditor/itemeditor.h"

#include <QString>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <functional>
#include <optional>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImpStringgrid;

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

// Fills a grid with one entry row per text row (at least one, empty), numbered.
void FillGridRows(GridCells &grid, const std::vector<QStringList> &rows);

// ---- 0 VBI data (tag 0x45) ---------------------------------------------------
// `mark`, when given, receives the cell a grid validation refused.
PageVerdict EncodeVBIData(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr);
void DecodeVBIData(const psi::TDescriptorSlot &d, GridCells &grid);

// ---- 1 (VBI) teletext (0x56 / 0x46) ---------------------------------------------
// descriptorType: 0 "Teletext Descriptor", 1 "VBI Teletext Descriptor".
PageVerdict EncodeTeletext(const QString &itemKey, int descriptorType, GridCells &grid, psi::TDescriptorSlot &out,
                           GridCellMark *mark = nullptr);
int DecodeTeletext(const psi::TDescriptorSlot &d, GridCells &grid); // gives the descriptor type

// ---- 2 subtitling (0x59) -----------------------------------------------------------
PageVerdict EncodeSubtitling(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark = nullptr);
void DecodeSubtitling(const psi::TDescriptorSlot &d, GridCells &grid);

// ---- 3 generic (any tag) ----------------------------------------------------------
struct GenericFields {
    QString tag;  // two hex digits
    QString data; // hex pairs
};
PageVerdict EncodeGeneric(const QString &operation, GenericFields &fields, psi::TDescriptorSlot &out);
GenericFields DecodeGeneric(const psi::TDescriptorSlot &d);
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
    friend bool operator==(const AudioStreamFields &, const AudioStreamFields &) = default;
};
PageVerdict EncodeAudioStream(const AudioStreamFields &fields, psi::TDescriptorSlot &out);
AudioStreamFields DecodeAudioStream(const psi::TDescriptorSlot &d);

// ---- 6 ISO 639 language (10) ---------------------------------------------------------
struct AudioTypeFields {
    int audioType = 1;      // 0-3 the value; 4 "Reserved" takes userValue
    QString userValue;      // 64-255
    friend bool operator==(const AudioTypeFields &, const AudioTypeFields &) = default;
};
inline constexpr int ReservedAudioType = 4;
PageVerdict EncodeISO639(const QString &itemKey, AudioTypeFields &fields, GridCells &grid,
                         psi::TDescriptorSlot &out, GridCellMark *mark = nullptr);
AudioTypeFields DecodeISO639(const psi::TDescriptorSlot &d, GridCells &grid);

// ---- 7 maximum bitrate (14) -----------------------------------------------------------
PageVerdict EncodeMaxBitrate(const QString &kbps, psi::TDescriptorSlot &out);
QString DecodeMaxBitrate(const psi::TDescriptorSlot &d);

// ---- 8 private data specifier (15) ---------------------------------------------------
PageVerdict EncodePrivateDataIndicator(const QString &hex, psi::TDescriptorSlot &out);
QString DecodePrivateDataIndicator(const psi::TDescriptorSlot &d);

// ---- 9 CA (9) ----------------------------------------------------------------------
struct CAFields {
    QString systemId; // hex
    QString pid;      // hex
    QString data;     // hex pairs
    friend bool operator==(const CAFields &, const CAFields &) = default;
};
PageVerdict EncodePMTCA(CAFields &fields, psi::TDescriptorSlot &out);
CAFields DecodeCA(const psi::TDescriptorSlot &d);
// Whether a CA PID text lets OK be pressed (valid hexadecimal).
bool IsHexText(const QString &text);

// Hex pairs of a text whose length is even; nothing (after the hex routine's
// message) when a pair is not hexadecimal.
std::optional<QByteArray> HexPairs(const QString &text);
// Bytes as upper-case hex pairs.
QString HexBytes(const uint8_t *bytes, int count);
// A trimmed memo text with a leading "0" when its length is odd.
QString EvenHex(const QString &text);

// ---- Widgets -------------------------------------------------------------------
// A hexadecimal memo: typed keys filtered, at most `maxChars` characters,
// `onLeave` called when it loses the focus.
class HexMemo : public QPlainTextEdit {
public:
    HexMemo(int maxChars, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    void setText(const QString &text) { setPlainText(text); }
    std::function<void()> onLeave;

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_maxChars;
};

// One page of PageControl3.
class PMTDescriptorPage : public QWidget {
public:
    using QWidget::QWidget;
    // Defaults when the page is shown for a new descriptor.
    virtual void prepareNew() {}
    virtual void showDescriptor(const psi::TDescriptorSlot &d) = 0;
    virtual PageVerdict encode(const QString &operation, const QString &itemKey, psi::TDescriptorSlot &out) = 0;
};

// PageControl3 with its ten pages.
class PMTDescriptorPages : public QTabWidget {
public:
    explicit PMTDescriptorPages(QWidget *parent = nullptr);
    PMTDescriptorPage *page(PMTPage p) const { return m_pages[static_cast<std::size_t>(p)]; }
    PMTPage currentPage() const { return static_cast<PMTPage>(currentIndex()); }
    // Shows only the tab of `p` (or every tab when `onlyThis` is false).
    void selectPage(PMTPage p, bool onlyThis);
    void setCATabVisible(bool visible);

private:
    std::array<PMTDescriptorPage *, PMTPageCount> m_pages{};
};

} // namespace psieditor
