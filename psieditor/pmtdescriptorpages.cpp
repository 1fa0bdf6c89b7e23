#include "psieditor/pmtdescriptorpages.h"

#include "psieditor/editorutils.h"
#include "psieditor/pmtcattexts.h"
#include "widgets/impstringgrid.h"

#include <QButtonGroup>
#include <QChildEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace psieditor {

namespace T = pmtcat;

namespace {

constexpr uint8_t TagVBIData = 0x45;
constexpr uint8_t TagTeletext = 0x56;
constexpr uint8_t TagVBITeletext = 0x46;
constexpr uint8_t TagSubtitling = 0x59;
constexpr uint8_t TagVideoStream = 2;
constexpr uint8_t TagAudioStream = 3;
constexpr uint8_t TagISO639 = 10;
constexpr uint8_t TagMaxBitrate = 14;
constexpr uint8_t TagPrivateDataIndicator = 15;
constexpr uint8_t TagCA = 9;
constexpr int MaxDescriptorData = 255;
constexpr qint64 MaxBitrateValue = 0x3FFFFF; // 22 bits

const QString DataServiceCategory = QStringLiteral("DataServiceID");
const QString FieldParityCategory = QStringLiteral("FieldParity");
const QString TeletextTypeCategory = QStringLiteral("TeleTextType");

bool IsLineBasedService(qint64 id) { return id == 1 || id == 2 || (id >= 4 && id <= 7); }

QString RowText(int row, const QString &phrase) { return T::RowPrefix + QString::number(row) + QLatin1Char(' ') + phrase; }

QString Hex(qint64 value, int digits) { return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0')); }

// A decimal text; nothing when it does not convert.
std::optional<qint64> Decimal(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A descriptor field value: its name's code, else its hexadecimal value;
// nothing (after the hex routine's message) when neither.
std::optional<qint64> NamedOrHex(const QString &category, const QString &text)
{
    const qint32 code = PSIFieldValueCode(category, text);
    if (code >= 0)
        return code;
    const qint64 v = HexStrToInt64(text);
    return v < 0 ? std::nullopt : std::optional<qint64>(v);
}

// A byte of the descriptor body, zero past its length.
uint8_t Byte(const psi::TDescriptorSlot &d, int i) { return i >= 0 && i < d.length ? d.data[std::size_t(i)] : 0; }

void Start(psi::TDescriptorSlot &out, uint8_t tag)
{
    out = psi::TDescriptorSlot{};
    out.tag = tag;
}

// Appends bytes; false when the body would pass 255 bytes.
bool Append(psi::TDescriptorSlot &out, const QByteArray &bytes)
{
    if (out.length + bytes.size() > MaxDescriptorData)
        return false;
    std::copy(bytes.begin(), bytes.end(), out.data.begin() + out.length);
    out.length = static_cast<uint8_t>(out.length + bytes.size());
    return true;
}

QByteArray Language(const QString &code) { return code.toLatin1(); }

QString LanguageText(const psi::TDescriptorSlot &d, int at)
{
    QByteArray b;
    for (int i = 0; i < 3; ++i)
        b.append(static_cast<char>(Byte(d, at + i)));
    return QString::fromLatin1(b);
}

ColumnFlags Flags(int count, std::initializer_list<int> set)
{
    ColumnFlags f(std::size_t(count), false);
    for (int c : set)
        f[std::size_t(c)] = true;
    return f;
}

// Grid validation with the result: nothing = rows to encode, else the verdict
// (a refusal, or "empty" which the caller turns into an empty loop).
qint16 Validate(const QString &title, GridCells &grid, const ColumnFlags &notEmpty, const ColumnFlags &unique,
                GridCellMark *mark)
{
    return ValidateGridRows(title, grid, notEmpty, unique, mark);
}

QString TrimNumber(double v)
{
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

} // namespace

QString PMTPageItemKey(PMTPage page)
{
    switch (page) {
    case PMTPage::VBIData:
        return T::ItemVBIData;
    case PMTPage::Teletext:
        return T::ItemTeletext;
    case PMTPage::Subtitling:
        return T::ItemSubtitling;
    case PMTPage::Generic:
        return T::ItemGeneric;
    case PMTPage::VideoStream:
        return T::ItemVideoStream;
    case PMTPage::AudioStream:
        return T::ItemAudioStream;
    case PMTPage::ISO639Language:
        return T::ItemISO639;
    case PMTPage::MaxBitrate:
        return T::ItemMaxBitrate;
    case PMTPage::PrivateDataIndicator:
        return T::ItemPrivateDataIndicator;
    case PMTPage::CA:
        return T::ItemCA;
    }
    return {};
}

std::optional<PMTPage> PMTPageOfItem(const QString &itemKind)
{
    if (itemKind == T::ItemVBITeletext)
        return PMTPage::Teletext;
    for (int p = 0; p < PMTPageCount; ++p)
        if (PMTPageItemKey(static_cast<PMTPage>(p)) == itemKind)
            return static_cast<PMTPage>(p);
    return std::nullopt;
}

void FillGridRows(GridCells &grid, const std::vector<QStringList> &rows)
{
    const int entries = std::max<int>(1, static_cast<int>(rows.size()));
    grid.setRowCount(entries + 1);
    for (int r = 1; r <= entries; ++r) {
        grid.setCell(0, r, QString::number(r));
        for (int c = 1; c < grid.colCount(); ++c) {
            const std::size_t i = std::size_t(r - 1);
            const QString text = i < rows.size() && c - 1 < rows[i].size() ? rows[i][c - 1] : QString();
            grid.setCell(c, r, text);
        }
    }
    grid.setCurrentRow(entries);
}

std::optional<QByteArray> HexPairs(const QString &text)
{
    QByteArray bytes;
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const qint64 v = HexStrToInt64(text.mid(i, 2));
        if (v < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(v));
    }
    return bytes;
}

QString HexBytes(const uint8_t *bytes, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += Hex(bytes[i], 2);
    return s;
}

QString EvenHex(const QString &text)
{
    const QString t = text.trimmed();
    return t.size() % 2 ? QStringLiteral("0") + t : t;
}

bool IsHexText(const QString &text) { return ParseEditorHex(text).error == HexParseError::None; }

// ---- VBI data ----------------------------------------------------------------------

PageVerdict EncodeVBIData(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark)
{
    const qint16 check = Validate(T::GridVBIData, grid, Flags(grid.colCount(), {1}), {}, mark);
    if (check < 0)
        return EditorMessage::shown();
    psi::TDescriptorSlot d;
    Start(d, TagVBIData);
    if (check == 1) {
        out = d;
        return std::nullopt;
    }
    struct Entry {
        qint64 id;
        QByteArray bytes;
    };
    std::vector<Entry> entries;
    for (int r = 1; r < grid.rowCount(); ++r) {
        const std::optional<qint64> id = NamedOrHex(DataServiceCategory, grid.cell(1, r).trimmed());
        if (!id)
            return EditorMessage::shown();
        if (*id > 0xFF)
            return EditorMessage::main(RowText(r, T::RowServiceId), T::ServiceIdRange);
        auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.id == *id; });
        if (IsLineBasedService(*id)) {
            const qint32 parity = PSIFieldValueCode(FieldParityCategory, grid.cell(2, r).trimmed());
            if (parity < 0)
                return EditorMessage::main(RowText(r, T::RowFieldParity), T::InvalidType);
            const std::optional<qint64> offset = Decimal(grid.cell(3, r));
            if (!offset || *offset < 0)
                return EditorMessage::local(RowText(r, T::RowErrorDataFormat));
            if (*offset > 31)
                return EditorMessage::main(RowText(r, T::RowLineOffset), T::LineOffsetRange);
            if (found == entries.end())
                found = entries.insert(entries.end(), Entry{*id, {}});
            found->bytes.append(static_cast<char>(0xC0 + parity * 32 + *offset));
            continue;
        }
        const QString data = grid.cell(4, r).trimmed();
        if (data.size() % 2)
            return EditorMessage::local(RowText(r, T::RowOddData));
        if (found != entries.end())
            return EditorMessage::main(RowText(r, T::RowDataServiceId), T::CanNotRepeat);
        const std::optional<QByteArray> bytes = HexPairs(data);
        if (!bytes)
            return EditorMessage::shown();
        entries.push_back(Entry{*id, *bytes});
    }
    for (const Entry &e : entries) {
        QByteArray head;
        head.append(static_cast<char>(e.id));
        head.append(static_cast<char>(std::min<qsizetype>(e.bytes.size(), 0xFF)));
        if (!Append(d, head + e.bytes))
            return EditorMessage::local(T::DescriptorLengthLimit);
    }
    out = d;
    return std::nullopt;
}

void DecodeVBIData(const psi::TDescriptorSlot &d, GridCells &grid)
{
    std::vector<QStringList> rows;
    int i = 0;
    while (i + 2 <= d.length) {
        const uint8_t id = Byte(d, i);
        const int n = std::min<int>(Byte(d, i + 1), d.length - i - 2);
        if (IsLineBasedService(id)) {
            for (int k = 0; k < n; ++k) {
                const uint8_t b = Byte(d, i + 2 + k);
                rows.push_back({PSIFieldValueName(DataServiceCategory, id),
                                (b & 0x20) ? T::FieldParityNames[1] : T::FieldParityNames[0],
                                QString::number(b & 0x1F), QString()});
            }
        } else {
            rows.push_back({Hex(id, 2), QString(), QString(), HexBytes(d.data.data() + i + 2, n)});
        }
        i += 2 + n;
    }
    FillGridRows(grid, rows);
}

// ---- Teletext ----------------------------------------------------------------------

PageVerdict EncodeTeletext(const QString &itemKey, int descriptorType, GridCells &grid, psi::TDescriptorSlot &out,
                           GridCellMark *mark)
{
    const qint16 check = Validate(itemKey, grid, Flags(grid.colCount(), {1, 2, 3, 4}), {}, mark);
    if (check < 0)
        return EditorMessage::shown();
    psi::TDescriptorSlot d;
    Start(d, descriptorType == 1 ? TagVBITeletext : TagTeletext);
    if (check == 1) {
        out = d;
        return std::nullopt;
    }
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString language = grid.cell(1, r).trimmed();
        if (language.size() != 3)
            return EditorMessage::main(T::TitleLanguageCodeLength, T::MustBe3);
        const std::optional<qint64> type = NamedOrHex(TeletextTypeCategory, grid.cell(2, r).trimmed());
        if (!type)
            return EditorMessage::shown();
        if (*type > 0x1F)
            return EditorMessage::main(RowText(r, T::RowTeletext), T::TeletextTypeRange);
        const std::optional<qint64> magazine = Decimal(grid.cell(3, r));
        if (!magazine || *magazine < 0)
            return EditorMessage::local(RowText(r, T::RowErrorDataFormat));
        if (*magazine > 7)
            return EditorMessage::main(RowText(r, T::RowMagazine), T::MagazineRange);
        const qint64 page = HexStrToInt64(grid.cell(4, r).trimmed());
        if (page < 0)
            return EditorMessage::shown();
        if (page > 0xFF)
            return EditorMessage::local(RowText(r, T::RowErrorDataFormat));
        QByteArray entry = Language(language);
        entry.append(static_cast<char>(*type * 8 + *magazine));
        entry.append(static_cast<char>(page));
        if (!Append(d, entry))
            return EditorMessage::local(T::DescriptorLengthLimit);
    }
    out = d;
    return std::nullopt;
}

int DecodeTeletext(const psi::TDescriptorSlot &d, GridCells &grid)
{
    std::vector<QStringList> rows;
    for (int at = 0; at + 5 <= d.length; at += 5) {
        const uint8_t typeAndMagazine = Byte(d, at + 3);
        const int type = typeAndMagazine >> 3;
        const QString typeText = type >= 1 && type <= 5 ? PSIFieldValueName(TeletextTypeCategory, type) : Hex(type, 2);
        rows.push_back({LanguageText(d, at), typeText, QString::number(typeAndMagazine & 7), Hex(Byte(d, at + 4), 2)});
    }
    FillGridRows(grid, rows);
    return d.tag == TagVBITeletext ? 1 : 0;
}

// ---- Subtitling ----------------------------------------------------------------------

PageVerdict EncodeSubtitling(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark)
{
    const qint16 check = Validate(T::GridSubtitling, grid, Flags(grid.colCount(), {1, 2, 3, 4}), {}, mark);
    if (check < 0)
        return EditorMessage::shown();
    psi::TDescriptorSlot d;
    Start(d, TagSubtitling);
    if (check == 1) {
        out = d;
        return std::nullopt;
    }
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString language = grid.cell(1, r).trimmed();
        if (language.size() != 3)
            return EditorMessage::main(T::TitleLanguageCodeLength, T::MustBe3);
        const qint64 type = HexStrToInt64(grid.cell(2, r).trimmed());
        if (type < 0)
            return EditorMessage::shown();
        const qint64 composition = HexStrToInt64(grid.cell(3, r).trimmed());
        if (composition < 0)
            return EditorMessage::shown();
        const qint64 ancillary = HexStrToInt64(grid.cell(4, r).trimmed());
        if (ancillary < 0)
            return EditorMessage::shown();
        if (type > 0xFF || composition > 0xFFFF || ancillary > 0xFFFF)
            return EditorMessage::local(RowText(r, T::RowErrorDataFormat));
        QByteArray entry = Language(language);
        entry.append(static_cast<char>(type));
        entry.append(static_cast<char>(composition >> 8));
        entry.append(static_cast<char>(composition));
        entry.append(static_cast<char>(ancillary >> 8));
        entry.append(static_cast<char>(ancillary));
        if (!Append(d, entry))
            return EditorMessage::local(T::DescriptorLengthLimit);
    }
    out = d;
    return std::nullopt;
}

void DecodeSubtitling(const psi::TDescriptorSlot &d, GridCells &grid)
{
    std::vector<QStringList> rows;
    for (int at = 0; at + 8 <= d.length; at += 8) {
        const int composition = Byte(d, at + 4) << 8 | Byte(d, at + 5);
        const int ancillary = Byte(d, at + 6) << 8 | Byte(d, at + 7);
        rows.push_back({LanguageText(d, at), Hex(Byte(d, at + 3), 2), Hex(composition, 2), Hex(ancillary, 2)});
    }
    FillGridRows(grid, rows);
}

// ---- Generic ----------------------------------------------------------------------

PageVerdict EncodeGeneric(const QString &operation, GenericFields &fields, psi::TDescriptorSlot &out)
{
    fields.data = EvenHex(fields.data);
    const int n = static_cast<int>(fields.data.size() / 2);
    if (n == 0)
        return EditorMessage::main(T::TitlePrivateData, T::CanNotBeEmpty, 1);
    if (n > 250)
        return EditorMessage::local(T::GenericDataLimit);
    const qint64 tag = HexStrToInt64(fields.tag.trimmed());
    if (tag < 0)
        return EditorMessage::shown();
    // A pasted tag past one byte has no place in the slot, whatever the operation.
    if (tag > 0xFF || (operation == T::Add && (tag < 0x11 || tag > 0xFE)))
        return EditorMessage::local(T::GenericTagRange);
    const std::optional<QByteArray> bytes = HexPairs(fields.data);
    if (!bytes)
        return EditorMessage::shown();
    psi::TDescriptorSlot d;
    Start(d, static_cast<uint8_t>(tag));
    Append(d, *bytes);
    out = d;
    return std::nullopt;
}

GenericFields DecodeGeneric(const psi::TDescriptorSlot &d) { return {Hex(d.tag, 2), HexBytes(d.data.data(), d.length)}; }

std::optional<QString> LeaveGenericMemo(QString &text)
{
    if (text.trimmed().size() > 510)
        return T::GenericMemoLimit;
    text = EvenHex(text);
    return std::nullopt;
}

// ---- Video stream ----------------------------------------------------------------------

PageVerdict EncodeVideoStream(VideoStreamFields &f, psi::TDescriptorSlot &out)
{
    qint64 frameRateCode = f.frameRate + 1;
    if (f.frameRate < 0 || f.frameRate >= OtherFrameRate) {
        if (f.frameRateCode.trimmed().isEmpty()) {
            f.frameRateCode = T::DefaultFrameRateCode;
            return EditorMessage::main(T::LabelFrameRateCode, T::FrameRateCodeEmpty);
        }
        const std::optional<qint64> code = Decimal(f.frameRateCode);
        if (!code)
            return EditorMessage::local(T::ErrorDataFormat);
        if (*code < 9 || *code > 15) { // four bits: 16 does not fit, whatever the message says
            f.frameRateCode = T::DefaultFrameRateCode;
            return EditorMessage::main(T::LabelFrameRateCode, T::FrameRateCodeRange);
        }
        frameRateCode = *code;
    }
    psi::TDescriptorSlot d;
    Start(d, TagVideoStream);
    QByteArray body;
    body.append(static_cast<char>((f.multipleFrameRate ? 0x80 : 0) + frameRateCode * 8 + (f.mpeg1Only ? 4 : 0)
                                  + (f.constrainedParameter == 1 ? 2 : 0) + (f.stillPicture ? 1 : 0)));
    if (!f.mpeg1Only) {
        if (f.profileLevel.trimmed().isEmpty()) {
            f.profileLevel = T::DefaultProfileLevel;
            return EditorMessage::main(T::LabelProfileLevel, T::CanNotBeEmpty, 2);
        }
        const qint64 profile = HexStrToInt64(f.profileLevel.trimmed());
        if (profile < 0)
            return EditorMessage::shown();
        if (profile > 0xFF)
            return EditorMessage::local(T::ErrorDataFormat);
        body.append(static_cast<char>(profile));
        body.append(static_cast<char>(((f.chromaFormat + 1) & 3) * 64 + (f.frameRateExtension == 1 ? 32 : 0) + 0x1F));
    }
    Append(d, body);
    out = d;
    return std::nullopt;
}

VideoStreamFields DecodeVideoStream(const psi::TDescriptorSlot &d)
{
    VideoStreamFields f;
    const uint8_t b0 = Byte(d, 0);
    f.multipleFrameRate = b0 & 0x80;
    const int code = (b0 >> 3) & 0x0F;
    if (code >= 1 && code <= 8) {
        f.frameRate = code - 1;
    } else {
        f.frameRate = OtherFrameRate;
        f.frameRateCode = QString::number(code);
    }
    f.mpeg1Only = b0 & 0x04;
    f.constrainedParameter = (b0 >> 1) & 1;
    f.stillPicture = b0 & 1;
    if (!f.mpeg1Only) {
        f.profileLevel = Hex(Byte(d, 1), 2);
        f.chromaFormat = (Byte(d, 2) >> 6) - 1;
        f.frameRateExtension = (Byte(d, 2) >> 5) & 1;
    }
    return f;
}

// ---- Audio stream ----------------------------------------------------------------------

PageVerdict EncodeAudioStream(const AudioStreamFields &f, psi::TDescriptorSlot &out)
{
    const int layerCode = f.layer >= 0 && f.layer <= 2 ? 3 - f.layer : 0;
    psi::TDescriptorSlot d;
    Start(d, TagAudioStream);
    QByteArray body;
    body.append(static_cast<char>((f.freeFormat ? 0x80 : 0) + (f.id == 1 ? 0x40 : 0) + layerCode * 0x10 + 0x0F));
    Append(d, body);
    out = d;
    return std::nullopt;
}

AudioStreamFields DecodeAudioStream(const psi::TDescriptorSlot &d)
{
    const uint8_t b0 = Byte(d, 0);
    const int layerCode = (b0 >> 4) & 3;
    return {bool(b0 & 0x80), (b0 >> 6) & 1, layerCode == 0 ? -1 : 3 - layerCode};
}

// ---- ISO 639 language ----------------------------------------------------------------------

PageVerdict EncodeISO639(const QString &itemKey, AudioTypeFields &f, GridCells &grid, psi::TDescriptorSlot &out,
                         GridCellMark *mark)
{
    qint64 audioType = std::max(0, f.audioType);
    if (f.audioType >= ReservedAudioType) {
        if (f.userValue.trimmed().isEmpty()) {
            f.userValue = T::DefaultAudioTypeValue;
            return EditorMessage::main(T::LabelAudioType, T::AudioTypeEmpty);
        }
        const std::optional<qint64> value = Decimal(f.userValue);
        if (!value || *value < 64 || *value > 255) {
            f.userValue = T::DefaultAudioTypeValue;
            return EditorMessage::main(T::LabelAudioType, T::AudioTypeRange);
        }
        audioType = *value;
    }
    const qint16 check = Validate(itemKey, grid, {}, Flags(grid.colCount(), {1}), mark);
    if (check < 0)
        return EditorMessage::shown();
    psi::TDescriptorSlot d;
    Start(d, TagISO639);
    if (check == 0) {
        for (int r = 1; r < grid.rowCount(); ++r) {
            const QString language = grid.cell(1, r).trimmed();
            if (language.size() != 3)
                return EditorMessage::main(T::TitleLanguageCodeLength, T::MustBe3Mark);
            // 84 languages and the audio type fill the descriptor.
            if (!Append(d, Language(language)) || d.length >= MaxDescriptorData)
                return EditorMessage::local(T::DescriptorLengthLimit);
        }
    }
    Append(d, QByteArray(1, static_cast<char>(audioType)));
    out = d;
    return std::nullopt;
}

AudioTypeFields DecodeISO639(const psi::TDescriptorSlot &d, GridCells &grid)
{
    const int n = d.length / 3;
    std::vector<QStringList> rows;
    for (int k = 0; k < n; ++k)
        rows.push_back({LanguageText(d, 3 * k)});
    FillGridRows(grid, rows);
    const int value = Byte(d, 3 * n);
    AudioTypeFields f;
    if (value <= 3) {
        f.audioType = value;
    } else {
        f.audioType = ReservedAudioType;
        f.userValue = QString::number(value);
    }
    return f;
}

// ---- Maximum bitrate ----------------------------------------------------------------------

PageVerdict EncodeMaxBitrate(const QString &kbps, psi::TDescriptorSlot &out)
{
    bool ok = false;
    const double rate = kbps.trimmed().toDouble(&ok);
    if (!ok || rate < 0)
        return EditorMessage::local(T::ErrorDataFormat);
    // Units of 50 bytes per second; a small guard keeps 0.4 kbit/s at 1.
    const double units = std::floor(rate * 1000.0 / 400.0 + 1e-9);
    if (units > double(MaxBitrateValue))
        return EditorMessage::local(T::MaxBitrateRange);
    const auto value = static_cast<qint64>(units);
    psi::TDescriptorSlot d;
    Start(d, TagMaxBitrate);
    QByteArray body;
    body.append(static_cast<char>(0xC0 + ((value >> 16) & 0x3F)));
    body.append(static_cast<char>(value >> 8));
    body.append(static_cast<char>(value));
    Append(d, body);
    out = d;
    return std::nullopt;
}

QString DecodeMaxBitrate(const psi::TDescriptorSlot &d)
{
    const qint64 value = (Byte(d, 0) & 0x3F) << 16 | Byte(d, 1) << 8 | Byte(d, 2);
    return TrimNumber(std::round(value * 50.0 * 8.0 / 1000.0 * 1000.0) / 1000.0);
}

// ---- Private data specifier ----------------------------------------------------------------------

PageVerdict EncodePrivateDataIndicator(const QString &hex, psi::TDescriptorSlot &out)
{
    const qint64 value = HexStrToInt64(hex.trimmed());
    if (value < 0)
        return EditorMessage::shown();
    if (value > 0xFFFFFFFFll)
        return EditorMessage::local(T::ErrorDataFormat);
    psi::TDescriptorSlot d;
    Start(d, TagPrivateDataIndicator);
    QByteArray body;
    for (int shift = 24; shift >= 0; shift -= 8)
        body.append(static_cast<char>(value >> shift));
    Append(d, body);
    out = d;
    return std::nullopt;
}

QString DecodePrivateDataIndicator(const psi::TDescriptorSlot &d)
{
    const quint32 v = quint32(Byte(d, 0)) << 24 | quint32(Byte(d, 1)) << 16 | quint32(Byte(d, 2)) << 8 | Byte(d, 3);
    return Hex(v, 8);
}

// ---- CA ----------------------------------------------------------------------

PageVerdict EncodePMTCA(CAFields &f, psi::TDescriptorSlot &out)
{
    f.data = EvenHex(f.data);
    const int n = static_cast<int>(f.data.size() / 2);
    if (n > 250)
        return EditorMessage::local(T::CADataLimit);
    const std::optional<QByteArray> bytes = HexPairs(f.data);
    if (!bytes)
        return EditorMessage::shown();
    const qint64 system = HexStrToInt64(f.systemId.trimmed());
    if (system < 0)
        return EditorMessage::shown();
    const qint64 pid = HexStrToInt64(f.pid.trimmed());
    if (pid < 0)
        return EditorMessage::shown();
    if (system > 0xFFFF)
        return EditorMessage::local(T::ErrorDataFormat);
    if (pid > 0x1FFF)
        return EditorMessage::local(T::CAPIDRange);
    psi::TDescriptorSlot d;
    Start(d, TagCA);
    QByteArray body;
    body.append(static_cast<char>(system >> 8));
    body.append(static_cast<char>(system));
    body.append(static_cast<char>(pid >> 8));
    body.append(static_cast<char>(pid));
    Append(d, body + *bytes);
    out = d;
    return std::nullopt;
}

CAFields DecodeCA(const psi::TDescriptorSlot &d)
{
    CAFields f;
    f.systemId = Hex(Byte(d, 0) << 8 | Byte(d, 1), 4);
    f.pid = Hex((Byte(d, 2) & 0x1F) << 8 | Byte(d, 3), 4);
    if (d.length > 4)
        f.data = HexBytes(d.data.data() + 4, d.length - 4);
    return f;
}

// ---- Widgets ----------------------------------------------------------------------

HexMemo::HexMemo(int maxChars, QWidget *parent) : QPlainTextEdit(parent), m_maxChars(maxChars)
{
    EditKeyFilter::install(this, KeyFilterKindHex);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = toPlainText();
        if (t.size() > m_maxChars) {
            QSignalBlocker block(this);
            setPlainText(t.left(m_maxChars));
            moveCursor(QTextCursor::End);
        }
    });
}

void HexMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (onLeave)
        onLeave();
}

namespace {

QLineEdit *Edit(QWidget *parent, const char *name, int maxLength, qint16 filter, const QString &text = {})
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    EditKeyFilter::install(e, filter);
    return e;
}

QComboBox *Combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

QRadioButton *Radio(QWidget *parent, const char *name, const QString &caption)
{
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

// A pair of radio buttons of their own group.
void Pair(QWidget *owner, QRadioButton *first, QRadioButton *second)
{
    auto *group = new QButtonGroup(owner);
    group->addButton(first);
    group->addButton(second);
    first->setChecked(true);
}

void Info(QWidget *parent, const QString &text) { QMessageBox::information(parent, QString(), text); }

// What a grid column's cell editor takes: the key filter mode and the edit
// mask, written as the pattern a whole cell text must match (none: no mask).
constexpr qint16 EveryKey = -1; // a mode outside 0-5 takes every key
struct CellRule {
    qint16 keyMode = EveryKey;
    const char *mask = nullptr;
};
constexpr const char *MaskAAA = "[0-9A-Za-z]{0,3}";
constexpr const char *MaskAA = "[0-9A-Za-z]{0,2}";
constexpr const char *MaskAAAA = "[0-9A-Za-z]{0,4}";
constexpr const char *Mask0 = "[0-9]{0,1}";
constexpr const char *Mask00 = "[0-9]{0,2}";

// Gives each cell editor of the grid its column's rule as the grid creates it.
class CellRules : public QObject {
public:
    CellRules(TImpStringgrid *grid, std::vector<CellRule> rules) : QObject(grid), m_grid(grid), m_rules(std::move(rules))
    {
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished)
            if (auto *edit = qobject_cast<QLineEdit *>(static_cast<QChildEvent *>(event)->child()))
                apply(*edit);
        return QObject::eventFilter(watched, event);
    }

private:
    void apply(QLineEdit &edit) const
    {
        const int col = m_grid->Col();
        if (col < 0 || std::size_t(col) >= m_rules.size())
            return;
        const CellRule &rule = m_rules[std::size_t(col)];
        EditKeyFilter::install(&edit, rule.keyMode);
        if (rule.mask)
            edit.setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(rule.mask)), &edit));
    }

    TImpStringgrid *m_grid;
    std::vector<CellRule> m_rules;
};

// The grid pages: a grid with its Add and Delete buttons.
class GridPage : public PMTDescriptorPage {
public:
    GridPage(const char *gridName, const QStringList &columns, int maxRows, ColumnFlags addNotEmpty,
             ColumnFlags addUnique, const char *addName, const char *deleteName)
        : m_maxRows(maxRows), m_addNotEmpty(std::move(addNotEmpty)), m_addUnique(std::move(addUnique))
    {
        grid = new TImpStringgrid(this);
        grid->setObjectName(QLatin1String(gridName));
        grid->SetColCount(static_cast<int>(columns.size()) + 1);
        grid->SetRowCount(2);
        const QStringList titles = QStringList{T::GridNumber} + columns;
        for (int c = 0; c < titles.size(); ++c) {
            grid->Columns()[c]->Title()->SetCaption(titles[c]);
            grid->Columns()[c]->Title()->SetAlignment(taCenter);
            grid->Columns()[c]->SetAlignment(taCenter);
            grid->SetCells(c, 0, titles[c]);
        }
        auto *add = new QPushButton(T::Add, this);
        add->setObjectName(QLatin1String(addName));
        auto *del = new QPushButton(T::Delete, this);
        del->setObjectName(QLatin1String(deleteName));
        QObject::connect(add, &QPushButton::clicked, this, [this] { addRow(); });
        QObject::connect(del, &QPushButton::clicked, this, [this] { DeleteGridRow(grid, grid->Row()); });
        buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(add);
        buttons->addWidget(del);
        layout = new QVBoxLayout(this);
        top = new QHBoxLayout;
        layout->addLayout(top);
        layout->addWidget(grid, 1);
        layout->addLayout(buttons);
        reset();
    }
    void prepareNew() override { reset(); }

    void addRow() { AddGridRow(gridTitle(), grid, m_maxRows, m_addNotEmpty, m_addUnique); }
    virtual QString gridTitle() const = 0;

    // Puts "1" into the first entry row and makes the last row current.
    void number()
    {
        grid->SetCells(0, 1, QStringLiteral("1"));
        ImpGridCells cells(*grid);
        cells.setCurrentRow(grid->RowCount() - 1);
    }
    void reset()
    {
        ImpGridCells cells(*grid);
        FillGridRows(cells, {});
        number();
    }
    // Runs a decoder over the grid's cells.
    template <typename Decode>
    auto decodeCells(Decode decode)
    {
        ImpGridCells cells(*grid);
        return decode(cells);
    }
    // Runs an encoder over the grid's cells and marks the cell it blames.
    template <typename Encode>
    PageVerdict encodeCells(Encode encode)
    {
        ImpGridCells cells(*grid);
        GridCellMark mark;
        return marked(encode(cells, &mark), mark);
    }
    PageVerdict marked(PageVerdict verdict, const GridCellMark &mark)
    {
        if (verdict && mark.row >= 0)
            MarkGridCell(grid, mark.col, mark.row, mark.color);
        return verdict;
    }

    TImpStringgrid *grid = nullptr;
    QHBoxLayout *top = nullptr;
    QHBoxLayout *buttons = nullptr;
    QVBoxLayout *layout = nullptr;

private:
    int m_maxRows;
    ColumnFlags m_addNotEmpty;
    ColumnFlags m_addUnique;
};

class VBIDataPage : public GridPage {
public:
    VBIDataPage()
        : GridPage("VBIDataList", T::VBIColumns, VBIGridMaxRows, Flags(VBIGridColumns, {1}), {}, "Button9", "Button10")
    {
        QStringList names;
        for (int id : {1, 2, 4, 5, 6, 7})
            names << PSIFieldValueName(QStringLiteral("DataServiceID"), quint32(id));
        grid->Columns()[1]->GetPickList() = names;
        grid->Columns()[1]->SetButtonStyle(cbsPicklist);
        grid->Columns()[2]->GetPickList() = T::FieldParityNames;
        grid->Columns()[2]->SetButtonStyle(cbsPicklist);
        new CellRules(grid, {{}, {KeyFilterKindHex}, {KeyFilterKindNone}, {KeyFilterKindDecimal, Mask00},
                             {KeyFilterKindHex}});
    }
    QString gridTitle() const override { return T::GridVBIData; }
    void showDescriptor(const psi::TDescriptorSlot &d) override
    {
        decodeCells([&](ImpGridCells &cells) { DecodeVBIData(d, cells); });
    }
    PageVerdict encode(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        return encodeCells([&](ImpGridCells &cells, GridCellMark *mark) { return EncodeVBIData(cells, out, mark); });
    }
};

class TeletextPage : public GridPage {
public:
    TeletextPage()
        : GridPage("TeleTextList", T::TeletextColumns, TeletextGridMaxRows, Flags(TeletextGridColumns, {1, 2, 3}), {},
                   "Button13", "Button14")
    {
        type = Combo(this, "ComboBox14", T::TeletextDescriptorTypes);
        type->setCurrentIndex(-1);
        top->addWidget(new QLabel(T::LabelDescriptorType, this));
        top->addWidget(type);
        top->addStretch();
        QStringList names;
        for (quint32 t = 1; t <= 5; ++t)
            names << PSIFieldValueName(QStringLiteral("TeleTextType"), t);
        grid->Columns()[2]->GetPickList() = names;
        grid->Columns()[2]->SetButtonStyle(cbsPicklist);
        new CellRules(grid, {{}, {EveryKey, MaskAAA}, {KeyFilterKindHex}, {KeyFilterKindDecimal, Mask0},
                             {KeyFilterKindHex, MaskAA}});
    }
    QString gridTitle() const override { return T::GridTeletext; }
    void prepareNew() override
    {
        GridPage::prepareNew();
        if (type->currentIndex() < 0)
            type->setCurrentIndex(0);
    }
    void showDescriptor(const psi::TDescriptorSlot &d) override
    {
        type->setCurrentIndex(decodeCells([&](ImpGridCells &cells) { return DecodeTeletext(d, cells); }));
    }
    PageVerdict encode(const QString &, const QString &itemKey, psi::TDescriptorSlot &out) override
    {
        const int typeIndex = std::max(0, type->currentIndex());
        return encodeCells([&](ImpGridCells &cells, GridCellMark *mark) {
            return EncodeTeletext(itemKey, typeIndex, cells, out, mark);
        });
    }
    QComboBox *type = nullptr;
};

class SubtitlingPage : public GridPage {
public:
    SubtitlingPage()
        : GridPage("SubList", T::SubtitlingColumns, SubtitlingGridMaxRows, Flags(SubtitlingGridColumns, {1, 2, 3, 4}),
                   {}, "Button15", "Button16")
    {
        new CellRules(grid, {{}, {EveryKey, MaskAAA}, {KeyFilterKindHex, MaskAA}, {KeyFilterKindHex, MaskAAAA},
                             {KeyFilterKindHex, MaskAAAA}});
    }
    QString gridTitle() const override { return T::GridSubtitling; }
    void showDescriptor(const psi::TDescriptorSlot &d) override
    {
        decodeCells([&](ImpGridCells &cells) { DecodeSubtitling(d, cells); });
    }
    PageVerdict encode(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        return encodeCells(
            [&](ImpGridCells &cells, GridCellMark *mark) { return EncodeSubtitling(cells, out, mark); });
    }
};

class ISO639Page : public GridPage {
public:
    ISO639Page()
        : GridPage("MultiLingList", T::ISO639Columns, ISO639GridMaxRows, Flags(ISO639GridColumns, {1}),
                   Flags(ISO639GridColumns, {1}), "Button17", "Button18")
    {
        audioType = Combo(this, "ComboBox21", T::AudioTypes);
        audioType->setCurrentIndex(-1);
        userValue = Edit(this, "Edit35", 3, KeyFilterKindDecimal);
        userValue->setVisible(false);
        top->addWidget(new QLabel(T::LabelAudioType, this));
        top->addWidget(audioType);
        top->addWidget(userValue);
        top->addStretch();
        QObject::connect(audioType, &QComboBox::currentIndexChanged, this,
                         [this](int i) { userValue->setVisible(i == ReservedAudioType); });
        new CellRules(grid, {{}, {EveryKey, MaskAAA}});
    }
    QString gridTitle() const override { return T::GridISO639; }
    void prepareNew() override
    {
        GridPage::prepareNew();
        if (audioType->currentIndex() < 0)
            audioType->setCurrentIndex(1);
    }
    void showDescriptor(const psi::TDescriptorSlot &d) override
    {
        const AudioTypeFields f = decodeCells([&](ImpGridCells &cells) { return DecodeISO639(d, cells); });
        audioType->setCurrentIndex(f.audioType);
        userValue->setText(f.userValue);
        userValue->setVisible(f.audioType == ReservedAudioType);
    }
    PageVerdict encode(const QString &, const QString &itemKey, psi::TDescriptorSlot &out) override
    {
        AudioTypeFields f{audioType->currentIndex(), userValue->text()};
        const PageVerdict v = encodeCells(
            [&](ImpGridCells &cells, GridCellMark *mark) { return EncodeISO639(itemKey, f, cells, out, mark); });
        userValue->setText(f.userValue);
        return v;
    }
    QComboBox *audioType = nullptr;
    QLineEdit *userValue = nullptr;
};

class GenericPage : public PMTDescriptorPage {
public:
    GenericPage()
    {
        tag = Edit(this, "Edit32", 2, KeyFilterKindHex);
        memo = new HexMemo(512, this);
        memo->setObjectName(QStringLiteral("Memo5"));
        memo->onLeave = [this] {
            QString text = memo->text();
            if (const std::optional<QString> message = LeaveGenericMemo(text))
                Info(this, *message);
            else if (text != memo->text())
                memo->setText(text);
        };
        auto *form = new QFormLayout(this);
        form->addRow(T::LabelDescriptorTag, tag);
        form->addRow(T::LabelPrivateDataHex, memo);
    }
    void showDescriptor(const psi::TDescriptorSlot &d) override
    {
        const GenericFields f = DecodeGeneric(d);
        tag->setText(f.tag);
        memo->setText(f.data);
    }
    PageVerdict encode(const QString &operation, const QString &, psi::TDescriptorSlot &out) override
    {
        GenericFields f{tag->text(), memo->text()};
        const PageVerdict v = EncodeGeneric(operation, f, out);
        if (f.data != memo->text())
            memo->setText(f.data);
        return v;
    }
    QLineEdit *tag = nullptr;
    HexMemo *memo = nullptr;
};

class VideoStreamPage : public PMTDescriptorPage {
public:
    VideoStreamPage()
    {
        multiple = Radio(this, "RadioButton1", T::MultipleFrameRate);
        one = Radio(this, "RadioButton2", T::OneFrameRate);
        mpeg2 = Radio(this, "RadioButton3", T::Contains13818);
        mpeg1 = Radio(this, "RadioButton4", T::Contains11172);
        still = Radio(this, "RadioButton5", T::OnlyStillPicture);
        moving = Radio(this, "RadioButton6", T::MovingPicture);
        Pair(this, multiple, one);
        Pair(this, mpeg2, mpeg1);
        Pair(this, still, moving);
        constrained = Combo(this, "ComboBox15", T::ZeroOne);
        profile = Edit(this, "Edit34", 2, KeyFilterKindHex, T::DefaultProfileLevel);
        chroma = Combo(this, "ComboBox17", T::ChromaFormats);
        extension = Combo(this, "ComboBox16", T::ZeroOne);
        frameRate = Combo(this, "ComboBox18", T::FrameRates);
        frameRateCode = Edit(this, "Edit33", 2, KeyFilterKindDecimal, T::DefaultFrameRateCode);
        frameRateCode->setVisible(false);
        auto *grid = new QGridLayout(this);
        grid->addWidget(multiple, 0, 0);
        grid->addWidget(one, 0, 1);
        grid->addWidget(mpeg2, 1, 0);
        grid->addWidget(mpeg1, 1, 1);
        grid->addWidget(still, 2, 0);
        grid->addWidget(moving, 2, 1);
        auto *form = new QFormLayout;
        form->addRow(T::LabelConstrainedParameter, constrained);
        form->addRow(T::LabelProfileLevel, profile);
        form->addRow(T::LabelChromaFormat, chroma);
        form->addRow(T::LabelFrameRateExtension, extension);
        form->addRow(T::LabelFrameRate, frameRate);
        form->addRow(T::LabelFrameRateCode, frameRateCode);
        grid->addLayout(form, 3, 0, 1, 2);
        QObject::connect(frameRate, &QComboBox::currentIndexChanged, this,
                         [this](int i) { frameRateCode->setVisible(i == OtherFrameRate); });
        QObject::connect(mpeg1, &QRadioButton::toggled, this, [this](bool on) { enableMpegFields(on); });
        enableMpegFields(false);
    }
    void enableMpegFields(bool mpeg1Only)
    {
        constrained->setEnabled(mpeg1Only);
        profile->setEnabled(!mpeg1Only);
        chroma->setEnabled(!mpeg1Only);
        extension->setEnabled(!mpeg1Only);
    }
    void load(const VideoStreamFields &f)
    {
        (f.multipleFrameRate ? multiple : one)->setChecked(true);
        frameRate->setCurrentIndex(f.frameRate);
        frameRateCode->setText(f.frameRateCode);
        frameRateCode->setVisible(f.frameRate == OtherFrameRate);
        (f.mpeg1Only ? mpeg1 : mpeg2)->setChecked(true);
        enableMpegFields(f.mpeg1Only);
        constrained->setCurrentIndex(f.constrainedParameter);
        profile->setText(f.profileLevel);
        chroma->setCurrentIndex(f.chromaFormat);
        extension->setCurrentIndex(f.frameRateExtension);
        (f.stillPicture ? still : moving)->setChecked(true);
    }
    VideoStreamFields fields() const
    {
        VideoStreamFields f;
        f.multipleFrameRate = multiple->isChecked();
        f.frameRate = frameRate->currentIndex();
        f.frameRateCode = frameRateCode->text();
        f.mpeg1Only = mpeg1->isChecked();
        f.constrainedParameter = constrained->currentIndex();
        f.profileLevel = profile->text();
        f.chromaFormat = chroma->currentIndex();
        f.frameRateExtension = extension->currentIndex();
        f.stillPicture = still->isChecked();
        return f;
    }
    void showDescriptor(const psi::TDescriptorSlot &d) override { load(DecodeVideoStream(d)); }
    PageVerdict encode(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        VideoStreamFields f = fields();
        const PageVerdict v = EncodeVideoStream(f, out);
        frameRateCode->setText(f.frameRateCode);
        profile->setText(f.profileLevel);
        return v;
    }
    QRadioButton *multiple, *one, *mpeg2, *mpeg1, *still, *moving;
    QComboBox *constrained, *chroma, *extension, *frameRate;
    QLineEdit *profile, *frameRateCode;
};

class AudioStreamPage : public PMTDescriptorPage {
public:
    AudioStreamPage()
    {
        freeFormat = Radio(this, "RadioButton7", T::BitrateIndexZero);
        notFree = Radio(this, "RadioButton8", T::BitrateIndexNotZero);
        Pair(this, freeFormat, notFree);
        id = Combo(this, "ComboBox19", T::ZeroOne);
        layer = Combo(this, "ComboBox20", T::Layers);
        auto *form = new QFormLayout(this);
        form->addRow(freeFormat);
        form->addRow(notFree);
        form->addRow(T::LabelID, id);
        form->addRow(T::LabelLayer, layer);
    }
    void showDescriptor(const psi::TDescriptorSlot &d) override
    {
        const AudioStreamFields f = DecodeAudioStream(d);
        (f.freeFormat ? freeFormat : notFree)->setChecked(true);
        id->setCurrentIndex(f.id);
        layer->setCurrentIndex(f.layer);
    }
    PageVerdict encode(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        return EncodeAudioStream({freeFormat->isChecked(), id->currentIndex(), layer->currentIndex()}, out);
    }
    QRadioButton *freeFormat, *notFree;
    QComboBox *id, *layer;
};

class MaxBitratePage : public PMTDescriptorPage {
public:
    MaxBitratePage()
    {
        rate = Edit(this, "Edit36", 32767, KeyFilterKindDecimalPoint);
        auto *row = new QHBoxLayout(this);
        row->addWidget(new QLabel(T::LabelMaxBitrate, this));
        row->addWidget(rate);
        row->addWidget(new QLabel(T::UnitKbps, this));
        row->addStretch();
    }
    void showDescriptor(const psi::TDescriptorSlot &d) override { rate->setText(DecodeMaxBitrate(d)); }
    PageVerdict encode(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        return EncodeMaxBitrate(rate->text(), out);
    }
    QLineEdit *rate;
};

class PrivateDataIndicatorPage : public PMTDescriptorPage {
public:
    PrivateDataIndicatorPage()
    {
        value = Edit(this, "Edit37", 8, KeyFilterKindHex);
        auto *form = new QFormLayout(this);
        form->addRow(T::LabelPrivateDataSpecifier, value);
    }
    void showDescriptor(const psi::TDescriptorSlot &d) override { value->setText(DecodePrivateDataIndicator(d)); }
    PageVerdict encode(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        return EncodePrivateDataIndicator(value->text(), out);
    }
    QLineEdit *value;
};

class CAPage : public PMTDescriptorPage {
public:
    CAPage()
    {
        systemId = Edit(this, "Edit38", 4, KeyFilterKindHex);
        pid = Edit(this, "Edit39", 4, KeyFilterKindHex);
        memo = new HexMemo(504, this);
        memo->setObjectName(QStringLiteral("Memo6"));
        auto *form = new QFormLayout(this);
        form->addRow(T::LabelCASystemId, systemId);
        form->addRow(T::LabelCAPID, pid);
        form->addRow(T::LabelCAPrivateData, memo);
        QObject::connect(pid, &QLineEdit::editingFinished, this, [this] { leavePid(); });
    }
    // OK is only offered while the CA PID is hexadecimal.
    void leavePid()
    {
        if (pid->text().size() > 4) {
            Info(this, T::CAPIDLengthLimit);
            pid->setText(pid->text().left(4));
        }
        if (auto *ok = window()->findChild<QPushButton *>(QStringLiteral("Button11")))
            ok->setEnabled(IsHexText(pid->text()));
    }
    void prepareNew() override { memo->clear(); }
    void showDescriptor(const psi::TDescriptorSlot &d) override
    {
        memo->clear();
        const CAFields f = DecodeCA(d);
        systemId->setText(f.systemId);
        pid->setText(f.pid);
        memo->setText(f.data);
    }
    PageVerdict encode(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        CAFields f{systemId->text(), pid->text(), memo->text()};
        const PageVerdict v = EncodePMTCA(f, out);
        if (f.data != memo->text())
            memo->setText(f.data);
        return v;
    }
    QLineEdit *systemId, *pid;
    HexMemo *memo;
};

} // namespace

PMTDescriptorPages::PMTDescriptorPages(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("PageControl3"));
    static const char *const sheetNames[PMTPageCount] = {"TabSheet24", "TabSheet25", "TabSheet26", "TabSheet27",
                                                         "TabSheet28", "TabSheet29", "TabSheet30", "TabSheet31",
                                                         "TabSheet32", "TabSheet33"};
    m_pages = {new VBIDataPage,    new TeletextPage,    new SubtitlingPage, new GenericPage,
               new VideoStreamPage, new AudioStreamPage, new ISO639Page,     new MaxBitratePage,
               new PrivateDataIndicatorPage, new CAPage};
    for (int p = 0; p < PMTPageCount; ++p) {
        m_pages[std::size_t(p)]->setObjectName(QLatin1String(sheetNames[p]));
        addTab(m_pages[std::size_t(p)], T::PMTPageCaptions[p]);
    }
}

void PMTDescriptorPages::selectPage(PMTPage p, bool onlyThis)
{
    const int index = static_cast<int>(p);
    setTabVisible(index, true);
    setCurrentIndex(index);
    if (onlyThis)
        for (int i = 0; i < PMTPageCount; ++i)
            setTabVisible(i, i == index);
}

void PMTDescriptorPages::setCATabVisible(bool visible) { setTabVisible(static_cast<int>(PMTPage::CA), visible); }

} // namespace psieditor
