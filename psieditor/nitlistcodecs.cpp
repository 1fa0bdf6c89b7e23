// Service list (0x41), private data specifier (0x5F), announcement support
// (0x6E), stuffing (0x42) and logical channel (0x83) descriptors.

#include "psi/descriptordecoder.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/editorutils.h"
#include "psieditor/nitcodecs.h"
#include "psieditor/nittexts.h"

namespace psieditor::nit {

namespace T = nittexts;

namespace {

constexpr int MaxData = 255;
const QColor RefusedCellFrame{Qt::red};

int LengthTo(const psi::TDescriptorSlot &d) { return std::min<int>(d.length, MaxData); }

QString RowMessage(int row, const QString &suffix)
{
    return T::RowPrefix + QString::number(row) + QLatin1Char(' ') + suffix;
}

// "No. 2 Row ComponentTag Cannot Be Empty!"
QString AnnounceMessage(int row, int col, const QString &suffix)
{
    return T::AnnounceRowPrefix + QString::number(row) + QLatin1Char(' ') + T::Row + QLatin1Char(' ')
        + T::AnnounceColumns.value(col) + QLatin1Char(' ') + suffix;
}

// Empties a grid to its one entry row numbered "1".
void ResetGrid(GridCells &grid, int rows)
{
    grid.setRowCount(std::max(rows, 1) + 1);
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            grid.setCell(c, r, QString());
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(0, r, QString::number(r));
    grid.setCurrentRow(grid.rowCount() - 1);
}

std::optional<int> Decimal(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 ? std::optional<int>(v) : std::nullopt;
}

} // namespace

// ---- Service list ----

PageVerdict EncodeServiceList(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark)
{
    switch (ValidateGridRows(T::ItemServiceList, grid, {false, true, true}, {false, true}, mark)) {
    case -1:
        return EditorMessage::shown();
    case 1:
        StartDescriptor(out, 0x41);
        return std::nullopt;
    default:
        break;
    }
    const int rows = grid.rowCount() - 1;
    if (rows * 3 > MaxData)
        return EditorMessage::local(T::DataExceed255);
    StartDescriptor(out, 0x41);
    for (int r = 1; r <= rows; ++r) {
        const qint64 sid = HexStrToInt64(grid.cell(1, r).trimmed());
        if (sid < 0 || sid > 0xFFFF)
            return EditorMessage::local(RowMessage(r, T::RowErrorDataFormat));
        const qint32 type = PSIFieldValueCode(T::ItemServiceList, grid.cell(2, r).trimmed());
        if (type < 0 || type > 16) {
            grid.setCell(2, r, T::UnknownServiceType);
            if (mark)
                *mark = {2, r, RefusedCellFrame};
            return EditorMessage::local(RowMessage(r, T::ServiceTypeUndefined));
        }
        const std::size_t at = std::size_t(3 * (r - 1));
        out.data[at] = quint8(sid >> 8);
        out.data[at + 1] = quint8(sid);
        out.data[at + 2] = quint8(type);
    }
    out.length = quint8(3 * rows);
    return std::nullopt;
}

void DecodeServiceList(const psi::TDescriptorSlot &d, GridCells &grid)
{
    const int rows = LengthTo(d) / 3;
    ResetGrid(grid, rows);
    for (int r = 1; r <= rows; ++r) {
        const std::size_t at = std::size_t(3 * (r - 1));
        grid.setCell(1, r, psi::HexText(quint16(d.data[at] << 8 | d.data[at + 1]), 2));
        grid.setCell(2, r, psi::ServiceTypeText(d.data[at + 2]));
    }
}

// ---- Private data specifier ----

PageVerdict EncodePrivateDataSpecifier(const QString &hex, psi::TDescriptorSlot &out)
{
    const qint64 v = HexStrToInt64(hex.trimmed());
    if (v < 0)
        return EditorMessage::shown();
    StartDescriptor(out, 0x5F);
    const quint32 spec = quint32(v);
    out.data[0] = quint8(spec >> 24);
    out.data[1] = quint8(spec >> 16);
    out.data[2] = quint8(spec >> 8);
    out.data[3] = quint8(spec);
    out.length = 4;
    return std::nullopt;
}

QString DecodePrivateDataSpecifier(const psi::TDescriptorSlot &d)
{
    return Be32HexText(d);
}

// ---- Announcement support ----

namespace {

// A type cell: its pick-list name or a decimal number.
std::optional<int> TypeValue(const QString &category, const QString &text)
{
    const qint32 code = PSIFieldValueCode(category, text);
    if (code >= 0)
        return code;
    return Decimal(text);
}

} // namespace

PageVerdict EncodeAnnouncement(quint8 indicator, GridCells &grid, psi::TDescriptorSlot &out)
{
    StartDescriptor(out, 0x6E);
    out.data[0] = 0;
    out.data[1] = indicator;
    int pos = 2;
    const bool entries = grid.rowCount() > 1 && !grid.cell(1, 1).trimmed().isEmpty();
    for (int r = 1; entries && r < grid.rowCount(); ++r) {
        const std::optional<int> type = TypeValue(QStringLiteral("AnnounceType"), grid.cell(1, r));
        if (!type)
            return EditorMessage::local(T::ErrorDataFormat);
        if (*type > 15)
            return EditorMessage::local(AnnounceMessage(r, 1, T::TypeRange));
        const std::optional<int> reference = TypeValue(QStringLiteral("ReferenceType"), grid.cell(2, r).trimmed());
        if (!reference)
            return EditorMessage::local(T::ErrorDataFormat);
        if (*reference > 7)
            return EditorMessage::local(AnnounceMessage(r, 2, T::ReferenceRange));
        const bool withIds = *reference >= 1 && *reference <= 3;
        const int size = withIds ? 8 : 1;
        std::array<int, 7> ids{};
        if (withIds) {
            for (int c = 3; c <= 6; ++c)
                if (grid.cell(c, r).trimmed().isEmpty())
                    return EditorMessage::local(AnnounceMessage(r, c, T::CannotBeEmpty));
            for (int c = 3; c <= 6; ++c) {
                const std::optional<int> v = Decimal(grid.cell(c, r));
                if (!v)
                    return EditorMessage::local(T::ErrorDataFormat);
                if (c < 6 && *v > 0xFFFF)
                    return EditorMessage::local(AnnounceMessage(r, c, T::WordRange));
                if (c == 6 && *v > 0xFF)
                    return EditorMessage::local(AnnounceMessage(r, c, T::ByteRange));
                ids[std::size_t(c)] = *v;
            }
        }
        // The indicator bytes and every entry must fit the 255 data bytes.
        if (pos + size > MaxData)
            return EditorMessage::local(T::DataExceed255);
        out.data[std::size_t(pos)] = quint8(*type << 4 | *reference);
        if (withIds) {
            for (int c = 3; c <= 5; ++c) {
                out.data[std::size_t(pos + 1 + 2 * (c - 3))] = quint8(ids[std::size_t(c)] >> 8);
                out.data[std::size_t(pos + 2 + 2 * (c - 3))] = quint8(ids[std::size_t(c)]);
            }
            out.data[std::size_t(pos + 7)] = quint8(ids[6]);
        }
        pos += size;
    }
    out.length = quint8(pos);
    return std::nullopt;
}

quint8 DecodeAnnouncement(const psi::TDescriptorSlot &d, GridCells &grid)
{
    ResetGrid(grid, 1);
    const int len = LengthTo(d);
    int row = 0;
    for (int pos = 2; pos < len;) {
        ++row;
        if (row > 1)
            grid.setRowCount(row + 1);
        grid.setCell(0, row, QString::number(row));
        const int type = d.data[std::size_t(pos)] >> 4;
        const int reference = d.data[std::size_t(pos)] & 7;
        grid.setCell(1, row, type <= 7 ? T::AnnounceBoxes[type] : QString::number(type));
        grid.setCell(2, row, reference <= 3 ? T::ReferenceTypes[reference] : QString::number(reference));
        if (reference >= 1 && reference <= 3 && pos + 7 < MaxData) {
            for (int c = 3; c <= 5; ++c) {
                const std::size_t at = std::size_t(pos + 1 + 2 * (c - 3));
                grid.setCell(c, row, QString::number(d.data[at] << 8 | d.data[at + 1]));
            }
            grid.setCell(6, row, QString::number(d.data[std::size_t(pos + 7)]));
            pos += 8;
        } else {
            pos += 1;
        }
    }
    grid.setCurrentRow(grid.rowCount() - 1);
    return d.data[1];
}

// ---- Stuffing ----

PageVerdict EncodeStuffing(const QString &text, psi::TDescriptorSlot &out)
{
    QString joined = text;
    joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::optional<QByteArray> latin1 = Latin1Of(joined.trimmed());
    if (!latin1)
        return NotLatin1(T::StuffingLabel);
    const QByteArray &bytes = *latin1;
    if (bytes.size() + 1 > MaxData)
        return EditorMessage::local(T::DataExceed255);
    StartDescriptor(out, 0x42);
    std::copy(bytes.begin(), bytes.end(), out.data.begin());
    out.length = quint8(bytes.size() + 1);
    return std::nullopt;
}

QString DecodeStuffing(const psi::TDescriptorSlot &d)
{
    const int len = LengthTo(d);
    int n = 0;
    while (n < len && d.data[std::size_t(n)] != 0)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char *>(d.data.data()), n);
}

// ---- Logical channel ----

PageVerdict EncodeLogicalChannel(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark)
{
    switch (ValidateGridRows(T::LogicalChannelTitle, grid, {false, true, true, true}, {false, true}, mark)) {
    case -1:
        return EditorMessage::shown();
    case 1:
        StartDescriptor(out, 0x83);
        return std::nullopt;
    default:
        break;
    }
    const int rows = grid.rowCount() - 1;
    if (rows * 4 > MaxData)
        return EditorMessage::local(T::DataExceed255);
    StartDescriptor(out, 0x83);
    for (int r = 1; r <= rows; ++r) {
        const qint64 sid = HexStrToInt64(grid.cell(1, r).trimmed());
        const std::optional<int> flag = Decimal(grid.cell(2, r));
        const qint64 number = sid < 0 || !flag ? -1 : HexStrToInt64(grid.cell(3, r).trimmed());
        if (sid < 0 || sid > 0xFFFF || !flag || number < 0)
            return EditorMessage::local(RowMessage(r, T::RowErrorDataFormat));
        const std::size_t at = std::size_t(4 * (r - 1));
        out.data[at] = quint8(sid >> 8);
        out.data[at + 1] = quint8(sid);
        out.data[at + 2] = quint8((*flag & 1) << 7 | 0x7C | ((number >> 8) & 3));
        out.data[at + 3] = quint8(number);
    }
    out.length = quint8(4 * rows);
    return std::nullopt;
}

void DecodeLogicalChannel(const psi::TDescriptorSlot &d, GridCells &grid)
{
    const int rows = LengthTo(d) / 4;
    ResetGrid(grid, rows);
    for (int r = 1; r <= rows; ++r) {
        const std::size_t at = std::size_t(4 * (r - 1));
        grid.setCell(1, r, psi::HexText(quint16(d.data[at] << 8 | d.data[at + 1]), 2));
        grid.setCell(2, r, QString::number(d.data[at + 2] >> 7));
        grid.setCell(3, r, psi::HexText(quint16((d.data[at + 2] & 3) << 8 | d.data[at + 3]), 2));
    }
}

} // namespace psieditor::nit
