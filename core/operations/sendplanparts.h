// What the send-sequence planners share: block sizes, argument helpers, the
// step builder, and the multiplexing family's planners.
#pragma once

#include "core/device/blocksizes.h"
#include "core/operations/sendsequences.h"

#include <QByteArray>
#include <QString>
#include <bit>
#include <optional>

namespace sendplan {

using namespace SendTexts;
using namespace DeviceBlocks;

inline constexpr qint32 AllSlots = 65535;

// ---- argument helpers ---------------------------------------------------

inline const QByteArray *BlockAt(const OpValue &v, int i)
{
    const QList<QByteArray> *list = OpBlocks(v);
    if (!list || i < 0 || i >= list->size())
        return nullptr;
    return &list->at(i);
}

inline std::optional<QByteArray> Present(const QByteArray *b)
{
    if (!b)
        return std::nullopt;
    return *b;
}

// A fixed-size block: cut or zero-padded to its size so the library never
// reads past what we hold.
inline std::optional<QByteArray> Fixed(const QByteArray *b, int size)
{
    if (!b)
        return std::nullopt;
    QByteArray copy = b->left(size);
    if (copy.size() < size)
        copy.append(QByteArray(size - copy.size(), '\0'));
    return copy;
}

// A list of whole entries.
inline std::optional<QByteArray> Entries(const QByteArray *b, int entrySize)
{
    if (!b)
        return std::nullopt;
    return b->left(b->size() / entrySize * entrySize);
}

inline bool Bit(quint64 mask, int bit) { return bit < 64 && ((mask >> bit) & 1u); }

inline int Bits(quint64 mask, int from, int to)
{
    quint64 m = 0;
    for (int b = from; b <= to; ++b)
        m |= quint64(1) << b;
    return std::popcount(mask & m);
}

inline bool VersionAtLeast(const QString &version, const QString &than)
{
    return QString::compare(version, than, Qt::CaseSensitive) >= 0;
}

// ---- plan builder -------------------------------------------------------

class Builder {
public:
    explicit Builder(SendPlan &plan) : m_plan(plan) {}

    void progress(const QString &status, double fraction) { m_plan.steps.append(ProgressStep(status, fraction)); }
    void free() { progress(StatusText::Free, 1.0); }
    void listen() { m_plan.steps.append(ListenStep()); }
    // Ends the plan with "UnFinish"; a message first tells the operator why.
    void abort(const QString &message = QString()) { m_plan.steps.append(AbortStep(message)); }
    // "Set" of a block; a missing block is sent with size 0 and no buffer.
    SendStep &set(const QString &block, const std::optional<QByteArray> &data,
                  std::optional<qint32> index, const QString &text)
    {
        SendStep s;
        s.op = QStringLiteral("Set");
        s.block = block.toLatin1();
        s.buffer = data;
        s.size = data ? qint32(data->size()) : 0;
        s.index = index;
        s.retryText = text;
        m_plan.steps.append(s);
        return m_plan.steps.last();
    }
    // A command with an empty block name and no buffer, size or index.
    void command(const QString &op, const QString &text)
    {
        SendStep s;
        s.op = op;
        s.retryText = text;
        m_plan.steps.append(s);
    }
    int position() const { return int(m_plan.steps.size()); }

private:
    SendPlan &m_plan;
};

// ---- the multiplexing family (muxplanners.cpp) ----------------------------

void PlanMuxScr(Builder &b, const OperationArgs &a, bool backup);
void PlanIPEncMux(Builder &b, const OperationArgs &a, bool backup);
void PlanIPEnc(Builder &b, const OperationArgs &a, bool backup);
void PlanNewMux(SendPlan &plan, const OperationArgs &a);
void PlanMuxProgramsOnly(Builder &b, const OperationArgs &a, const QString &prefix);

}  // namespace sendplan
