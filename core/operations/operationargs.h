// What a device window or main-window command hands a device operation.
// Everything is a copy: the window may change or close while the operation runs.
#pragma once

#include "core/device/devicenode.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QObject>
#include <array>
#include <memory>
#include <optional>
#include <variant>

struct LoadResult;

// One argument: nothing (nothing to send for that step), a block, a list of
// blocks (per output port or per input), or a 32-bit cell.
using OpValue = std::variant<std::monostate, QByteArray, QList<QByteArray>, qint32>;

inline const QByteArray *OpBlock(const OpValue &v) { return std::get_if<QByteArray>(&v); }
inline const QList<QByteArray> *OpBlocks(const OpValue &v) { return std::get_if<QList<QByteArray>>(&v); }
[[nodiscard]] inline std::optional<qint32> OpCell(const OpValue &v)
{
    if (const qint32 *c = std::get_if<qint32>(&v))
        return *c;
    return std::nullopt;
}
[[nodiscard]] inline bool OpPresent(const OpValue &v) { return !std::holds_alternative<std::monostate>(v); }

struct OperationArgs {
    QString operation;          // a SaveThreadOp name
    TDevicenode node;           // copy of the device record
    bool hasNode = true;
    // The window whose node the end report refreshes (the parse and start
    // operations' window, or the sequence's calling window);
    // only touched on the GUI thread.
    QPointer<QObject> window;
    std::array<OpValue, 6> data{};    // Data1..Data5 (index 0 unused)
    std::array<OpValue, 14> table{};  // Table1..Table13 (index 0 unused)
    std::optional<qint32> sizeCell;   // the window's size cell (sub-type, index)
    quint32 changeMask = 0;
    QString filePath;                 // file operations
};

// A block the device took: the name it was set under and its index, if any.
struct TakenBlock {
    QString block;
    std::optional<qint32> index;
    bool operator==(const TakenBlock &) const = default;
};

// What an operation hands back to its window at the end (parse results,
// cells the device filled, the blocks the device took). Applied on the GUI
// thread by the window.
struct OperationResult {
    QString operation;
    bool failed = false;
    bool givenUp = false;             // a step was given up: the end is "UnFinish"
    std::array<OpValue, 6> data{};
    std::array<OpValue, 14> table{};
    std::optional<qint32> sizeCell;
    QList<TakenBlock> taken;          // every "Set" the device answered with success, in order
    // What the device held after a step that did not go through (given up
    // or failed, not stopped), read back quietly by the worker for a window
    // whose commits ask for it; null when nothing was read back. A block the
    // read-back could not get is absent from it.
    std::shared_ptr<const LoadResult> readBack;

    // Whether the device took `block` (at `index`, when one is given).
    [[nodiscard]] bool took(const QString &block, std::optional<qint32> index = std::nullopt) const
    {
        for (const TakenBlock &t : taken)
            if (t.block == block && (!index || t.index == index))
                return true;
        return false;
    }
};
