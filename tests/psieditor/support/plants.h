// Faults planted into the item editor for the test build only: a harness
// that wraps a real page and changes what its OK writes (drops the edit,
// writes a wrong value at the edited field, changes a neighbour's byte, or
// refuses). The edit round trip over a planted page must find the fault;
// the product code carries no plant.
#pragma once

#include "tests/psieditor/support/pageoracle.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace plants {

// What a planted page writes, from the bytes it was opened on and the bytes
// the real page wrote: the bytes written, or nothing for a refusal.
using WireFault = std::function<std::optional<QByteArray>(const QByteArray &opened, const QByteArray &written)>;

// What a planted page writes, from the item it was opened on and the item
// the real page wrote: the item written, or nothing for a refusal.
template <typename Item>
using ItemFault = std::function<std::optional<Item>(const Item &opened, const Item &written)>;

template <typename Item>
class PlantedHarness : public pageoracle::Harness<Item> {
public:
    PlantedHarness(std::unique_ptr<pageoracle::Harness<Item>> real, ItemFault<Item> fault)
        : m_real(std::move(real)), m_fault(std::move(fault))
    {
    }
    QWidget *open(const Item &stored) override
    {
        m_opened = stored;
        return m_real->open(stored);
    }
    pageoracle::Confirmed<Item> ok() override
    {
        pageoracle::Confirmed<Item> c = m_real->ok();
        if (!c.item)
            return c;
        const std::optional<Item> written = m_fault(m_opened, *c.item);
        if (!written)
            return {std::nullopt, QStringLiteral("(planted refusal)")};
        return {*written, {}};
    }

private:
    std::unique_ptr<pageoracle::Harness<Item>> m_real;
    ItemFault<Item> m_fault;
    Item m_opened{};
};

template <typename Item>
pageoracle::HarnessMaker<Item> Planted(pageoracle::HarnessMaker<Item> real, ItemFault<Item> fault)
{
    return [=] { return std::make_unique<PlantedHarness<Item>>(real(), fault); };
}

// A fault on an item's bytes.
template <typename Item>
ItemFault<Item> OnBytes(WireFault fault, std::function<QByteArray(const Item &)> bytesOf,
                        std::function<Item(const QByteArray &)> itemOf)
{
    return [=](const Item &opened, const Item &written) -> std::optional<Item> {
        const std::optional<QByteArray> b = fault(bytesOf(opened), bytesOf(written));
        return b ? std::optional<Item>(itemOf(*b)) : std::nullopt;
    };
}

// A fault on a section's header bytes (the rest as the page wrote it).
template <typename Section>
ItemFault<Section> OnHeader(WireFault fault)
{
    return [=](const Section &opened, const Section &written) -> std::optional<Section> {
        const auto bytes = [](const Section &s) {
            return QByteArray(reinterpret_cast<const char *>(s.header.bytes.data()), int(s.header.bytes.size()));
        };
        const std::optional<QByteArray> b = fault(bytes(opened), bytes(written));
        if (!b)
            return std::nullopt;
        Section out = written;
        for (std::size_t i = 0; i < out.header.bytes.size() && int(i) < b->size(); ++i)
            out.header.bytes[i] = uint8_t(b->at(int(i)));
        return out;
    };
}

// A descriptor slot from its wire bytes (tag, length, data).
inline psi::TDescriptorSlot SlotOf(const QByteArray &wire)
{
    psi::TDescriptorSlot d{};
    d.tag = wire.isEmpty() ? 0 : uint8_t(wire[0]);
    d.length = uint8_t(std::max<qsizetype>(0, wire.size() - 2));
    for (int i = 2; i < wire.size() && i - 2 < int(d.data.size()); ++i)
        d.data[std::size_t(i - 2)] = uint8_t(wire[i]);
    return d;
}

// A mosaic cell record from pageoracle::CellBytes.
inline psi::TMosaicCell CellOf(const QByteArray &b)
{
    psi::TMosaicCell c{};
    const auto at = [&b](int i) { return i < b.size() ? uint8_t(b[i]) : uint8_t(0); };
    for (int i = 0; i < 3; ++i)
        c.head[std::size_t(i)] = at(i);
    c.logicalCellPresentationInfo = at(3);
    c.reserved = at(4);
    c.cellLinkageInfo = at(5);
    uint16_t *ids[] = {&c.bouquetId, &c.originalNetworkId, &c.transportStreamId, &c.serviceId, &c.eventId};
    for (int k = 0; k < 5; ++k)
        *ids[k] = uint16_t(at(6 + 2 * k) << 8 | at(7 + 2 * k));
    return c;
}

inline pageoracle::HarnessMaker<psi::TDescriptorSlot> PlantedPage(pageoracle::HarnessMaker<psi::TDescriptorSlot> real,
                                                                  WireFault fault)
{
    return Planted<psi::TDescriptorSlot>(std::move(real),
                                         OnBytes<psi::TDescriptorSlot>(std::move(fault), pageoracle::WireOf, SlotOf));
}

inline pageoracle::HarnessMaker<psi::TMosaicCell> PlantedCellDialog(WireFault fault)
{
    return Planted<psi::TMosaicCell>(pageoracle::MosaicDialogMaker(),
                                     OnBytes<psi::TMosaicCell>(std::move(fault), pageoracle::CellBytes, CellOf));
}

// ---- plain faults: each acts only on a write that differs from what the
// page was opened on (an edit), so OK without an edit still writes back.

// The edit dropped: the opened bytes written.
inline std::optional<QByteArray> DropsTheEdit(const QByteArray &opened, const QByteArray &) { return opened; }

// The first byte the edit changed written with its low bit flipped.
inline std::optional<QByteArray> WrongValueAtTheEdit(const QByteArray &opened, const QByteArray &written)
{
    QByteArray out = written;
    for (int i = 0; i < out.size(); ++i)
        if (i >= opened.size() || out[i] != opened[i]) {
            out[i] = char(out[i] ^ 0x01);
            break;
        }
    return out;
}

// The last byte written as the opened one plus 1, though the edit was
// elsewhere.
inline std::optional<QByteArray> ChangesANeighbour(const QByteArray &opened, const QByteArray &written)
{
    QByteArray out = written;
    const qsizetype last = out.size() - 1;
    if (last >= 0 && last < opened.size())
        out[last] = char(uint8_t(opened[last]) + 1);
    return out;
}

// `fault` applied to edited writes only.
inline WireFault OnEdit(WireFault fault)
{
    return [fault](const QByteArray &opened, const QByteArray &written) -> std::optional<QByteArray> {
        return written == opened ? std::optional<QByteArray>(written) : fault(opened, written);
    };
}

} // namespace plants
