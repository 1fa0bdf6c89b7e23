// The table of 20 operation slots that every device load and device operation
// holds while it runs. One mutex guards the whole table; a device whose IP
// holds any slot is busy. Stopping is cooperative: the slot's stop flag is set
// (the worker checks it before every library call and every question and then
// ends without any end step of its own) and the slot is freed at once.
#pragma once

#include "core/network/devicecall.h"

#include <QMutex>
#include <QString>
#include <array>
#include <optional>

class ForbiddenIPList;

// Proof of a held slot. The serial tells a release by a worker whose slot was
// already freed by StopOperations (and maybe taken again) from a real one.
struct SlotTicket {
    int index = -1;
    quint64 serial = 0;
};

class TOperationSlots {
public:
    static constexpr int SlotCount = 20;

    // `forbidden` may be null (no list yet); it must outlive the table.
    explicit TOperationSlots(const ForbiddenIPList *forbidden);

    // Takes the first free slot for `ip` (kept to 255 characters). With every
    // slot held: the "Too many operations..." box, "UnFinish" progress and no
    // ticket; the worker then ends without working.
    [[nodiscard]] std::optional<SlotTicket> claim(const QString &ip, StopFlag stop);
    // Frees the ticket's slot unless StopOperations already did.
    void release(const SlotTicket &ticket);

    // Whether a new operation on `ip` may start; shows the refusal itself.
    [[nodiscard]] bool CheckDeviceIdle(const QString &ip) const;
    // "All" or a device IP: stops the matching operation(s); "UnFinish" ends
    // their displays (every display for "All"), no other step's.
    void StopOperations(const QString &target);
    // Frees every slot without touching the operations (start-up).
    void clear();

    [[nodiscard]] bool isHeld(int index) const;
    QString ipAt(int index) const;
    int heldCount() const;

private:
    struct Slot {
        bool held = false;
        QString ip;
        StopFlag stop;
        quint64 serial = 0;
    };
    // Caller holds m_mutex.
    void freeSlot(Slot &slot);

    const ForbiddenIPList *m_forbidden;
    mutable QMutex m_mutex;
    std::array<Slot, SlotCount> m_slots{};
    quint64 m_nextSerial = 1;
};

// The process-wide table, over App().forbiddenIPs.
TOperationSlots &OperationSlots();
[[nodiscard]] bool CheckDeviceIdle(const QString &ip);
void StopOperations(const QString &target);
