/*
 * Tracks which device operations are running in a fixed array of slots, all read and written under
 * one mutex. A worker claims a slot and gets a ticket, and gives the ticket back through release
 * when it ends. StopOperations frees slots without waiting for their workers, so a late release
 * has to be recognised by its serial and ignored. CheckDeviceIdle reserves nothing, and claim does
 * not compare IPs, so one slot per device depends on asking before claiming.
 */
#include "core/operations/opslots.h"

#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/operationtexts.h"
#include "core/settings/appstate.h"

#include <QMutexLocker>

namespace {
constexpr int MaxIPLength = 255;
using boxcodes::ButtonsOk;
using boxcodes::DialogInformation;
using boxcodes::DialogWarning;

void ReportUnfinished()
{
    ReportProgress(StatusText::UnFinish, QString(), 1.0);
}
}  // namespace

TOperationSlots::TOperationSlots(const ForbiddenIPList *forbidden) : m_forbidden(forbidden) {}

// Serials are handed out from 1, so the 0 left here matches no issued ticket.
void TOperationSlots::freeSlot(Slot &slot)
{
    slot.held = false;
    slot.ip.clear();
    slot.stop.reset();
    slot.serial = 0;
}

std::optional<SlotTicket> TOperationSlots::claim(const QString &ip, StopFlag stop)
{
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < SlotCount; ++i) {
            Slot &slot = m_slots[std::size_t(i)];
            if (slot.held)
                continue;
            slot.held = true;
            slot.ip = ip.left(MaxIPLength);
            slot.stop = std::move(stop);
            // A new serial for each claim tells successive holders of one slot apart. If slot 3
            // was claimed with serial 7, stopped, and claimed again with serial 8, the first
            // worker's release of {3, 7} leaves the second claim in place.
            slot.serial = m_nextSerial++;
            return SlotTicket{i, slot.serial};
        }
    }
    // Messages block on the GUI thread: never with the table locked.
    ShowMainMessage(QString(), SlotText::TooManyOperations, 0, ButtonsOk, DialogInformation);
    ReportUnfinished();
    return std::nullopt;
}

void TOperationSlots::release(const SlotTicket &ticket)
{
    if (ticket.index < 0 || ticket.index >= SlotCount)
        return;
    QMutexLocker lock(&m_mutex);
    Slot &slot = m_slots[std::size_t(ticket.index)];
    if (slot.held && slot.serial == ticket.serial)
        freeSlot(slot);
}

bool TOperationSlots::CheckDeviceIdle(const QString &ip) const
{
    if (m_forbidden && m_forbidden->contains(ip)) {
        ShowMainMessage(ip, SlotText::IPForbidden, 0, ButtonsOk, DialogInformation);
        return false;
    }
    bool busy = false;
    bool freeFound = false;
    {
        QMutexLocker lock(&m_mutex);
        const QString key = ip.left(MaxIPLength);
        // Every slot is looked at: a device is busy whatever slot it holds.
        for (const Slot &slot : m_slots) {
            // An empty IP matches no slot, so it is refused here only when the table is full.
            if (!slot.held)
                freeFound = true;
            else if (!key.isEmpty() && slot.ip == key)
                busy = true;
        }
    }
    if (busy || !freeFound) {
        ShowMainMessage(QString(), SlotText::TooManyOperations, 0, ButtonsOk, DialogWarning);
        return false;
    }
    return true;
}

void TOperationSlots::StopOperations(const QString &target)
{
    const bool all = target == SlotText::All;
    QList<StopFlag> stopped;
    {
        QMutexLocker lock(&m_mutex);
        // Cut to the same length as in claim, otherwise a longer target would never equal its
        // stored form.
        const QString key = target.left(MaxIPLength);
        for (Slot &slot : m_slots) {
            if (!slot.held || (!all && slot.ip != key))
                continue;
            if (slot.stop) {
                // The flag is set and its handle copied to the list before freeSlot drops the
                // slot's own handle; EndStoppedSteps needs it after the lock is gone.
                slot.stop->store(true);
                stopped.append(slot.stop);
            }
            freeSlot(slot);
            // At most one slot per IP: the first held by it.
            if (!all)
                break;
        }
    }
    // "UnFinish" ends what the stopped operations showed, and no display of
    // an operation that runs on.
    EndStoppedSteps(stopped, all);
}

// No stop flag is set here, so workers still running carry on, and their later release finds
// nothing to free.
void TOperationSlots::clear()
{
    QMutexLocker lock(&m_mutex);
    for (Slot &slot : m_slots)
        freeSlot(slot);
}

bool TOperationSlots::isHeld(int index) const
{
    if (index < 0 || index >= SlotCount)
        return false;
    QMutexLocker lock(&m_mutex);
    return m_slots[std::size_t(index)].held;
}

// An empty string means a free slot, an index out of range or a claim made without an IP; isHeld
// tells a held slot apart.
QString TOperationSlots::ipAt(int index) const
{
    if (index < 0 || index >= SlotCount)
        return {};
    QMutexLocker lock(&m_mutex);
    return m_slots[std::size_t(index)].ip;
}

int TOperationSlots::heldCount() const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Slot &slot : m_slots)
        n += slot.held ? 1 : 0;
    return n;
}

TOperationSlots &OperationSlots()
{
    static TOperationSlots table(&App().forbiddenIPs);
    return table;
}

bool CheckDeviceIdle(const QString &ip)
{
    return OperationSlots().CheckDeviceIdle(ip);
}

void StopOperations(const QString &target)
{
    OperationSlots().StopOperations(target);
}
