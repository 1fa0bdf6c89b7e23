// What the scrambler, IP scrambler and modulator step sequences check after
// every step: the window's blocks against the stand-in's, decoded here,
// apart from the fields the operator edited and has not sent (see
// scrsteps.h).
#pragma once

#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/qamwindow.h"
#include "devices/scrambler/scrwindow.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "tests/devices/support/generatedscr.h"
#include "tests/devices/support/scrcadescriptors.h"
#include "tests/devices/support/scrdecode.h"
#include "tests/devices/support/scrreceiver.h"
#include "tests/devices/support/scrrefusals.h"
#include "tests/devices/support/storedblocks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <functional>

namespace scrsteps {

using storedblocks::LoadBlock;

// A byte range of a block that the operator edited and that has not
// reached the device with a step that sent everything.
struct Edited {
    QString block;
    int offset = 0;
    int width = 0;
};

inline bool IsScrambler(const QString &type) { return type != QLatin1String("Qam"); }

inline QByteArray Name(const QString &type, const char *block)
{
    return generatedscr::ScrName(type.toLatin1().constData(), block);
}

// The program records the device holds (none: empty).
inline QByteArray DevicePrograms(const QString &type, const QString &ip, qint32 *subType = nullptr)
{
    QByteArray bytes(400 * 436, '\0');
    qint32 size = qint32(bytes.size());
    qint32 count = 0;
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), Name(type, "ScrProgHeadIndex").constData(), ip,
                                   bytes.data(), &size, &count))
        return {};
    if (subType)
        *subType = size;
    return bytes.left(std::max(count, 0) * 436);
}

// Where two byte runs differ outside the edited ranges of `block`.
inline std::optional<int> DiffersOutside(const QByteArray &window, const QByteArray &device, const QString &block,
                                         const QList<Edited> &edited)
{
    if (window.size() != device.size())
        return std::min(window.size(), device.size());
    for (int i = 0; i < window.size(); ++i) {
        if (window[i] == device[i])
            continue;
        const bool excused = std::any_of(edited.cbegin(), edited.cend(), [&](const Edited &e) {
            return e.block == block && i >= e.offset && i < e.offset + e.width;
        });
        if (!excused)
            return i;
    }
    return std::nullopt;
}

inline QString Hex(const QByteArray &b, int at) { return QString::fromLatin1(b.mid(at, 12).toHex(' ')); }

// The texts of a tree widget, depth first.
inline QStringList TreeTexts(const QTreeWidget *tree)
{
    QStringList out;
    std::function<void(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *item, int depth) {
        out << QString(depth, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

// The state a sequence keeps of the window and the operator's unsent
// edits, and the checks made against the device after every step.
class StepOracle {
protected:
    explicit StepOracle(QString type) : m_type(std::move(type)) {}

    TFrmOldScr *scr() const { return qobject_cast<TFrmOldScr *>(m_window.data()); }
    TFrmQAMMod *qam() const { return qobject_cast<TFrmQAMMod *>(m_window.data()); }

    bool unknown(const char *block) const { return m_unknown.contains(QString::fromLatin1(Name(m_type, block))); }

    QStringList check(const QString &what)
    {
        QStringList faults = std::exchange(m_reloadFaults, {});
        if (!m_window)
            return faults << QStringLiteral("no window after ") + what;
        return faults << (IsScrambler(m_type) ? checkScrambler() : checkModulator());
    }

    QStringList compare(const QString &block, const QByteArray &window, const QByteArray &device)
    {
        return compare(block, window, device, m_edited);
    }
    QStringList compare(const QString &block, const QByteArray &window, const QByteArray &device,
                        const QList<Edited> &edited)
    {
        if (const auto at = DiffersOutside(window, device, block, edited))
            return {QStringLiteral("the window's %1 differs at %2 (%3 and %4 bytes): %5, device %6")
                        .arg(block)
                        .arg(*at)
                        .arg(window.size())
                        .arg(device.size())
                        .arg(Hex(window, *at), Hex(device, *at))};
        return {};
    }

    // A byte run of the window against the device's, named by field.
    QStringList compareFields(const QString &block, const std::vector<scrdecode::Field> &fields, int recordSize,
                              const QByteArray &window, const QByteArray &device, const QList<Edited> &edited)
    {
        if (const auto at = DiffersOutside(window, device, block, edited))
            return {QStringLiteral("the window's %1 differs in %2 (byte %3; %4 and %5 bytes): %6, device %7")
                        .arg(block, scrdecode::FieldAt(fields, recordSize, *at))
                        .arg(*at)
                        .arg(window.size())
                        .arg(device.size())
                        .arg(Hex(window, *at), Hex(device, *at))};
        return {};
    }

    // The page controls show the device's record but for the operator's
    // edits (which stay in the controls).
    QStringList pageFaults(const QByteArray &param)
    {
        QStringList faults;
        const QString block = QString::fromLatin1(Name(m_type, "Scr"));
        const auto shows = [&](const char *edit, int offset, int width) {
            const bool edited = std::any_of(m_edited.cbegin(), m_edited.cend(), [&](const Edited &e) {
                return e.block == block && e.offset == offset;
            });
            auto *e = m_window->findChild<QLineEdit *>(QLatin1String(edit));
            if (edited || !e || param.size() < offset + width)
                return;
            const quint32 value = width == 2 ? U16(param, offset) : quint32(U16(param, offset)) | quint32(U16(param, offset + 2)) << 16;
            if (e->text() != QString::number(value))
                faults << QStringLiteral("%1 shows %2, the device holds %3").arg(QLatin1String(edit), e->text()).arg(value);
        };
        shows("Edit1", 2, 2);
        shows("Edit2", 4, 4);
        return faults;
    }

    QStringList checkScrambler()
    {
        TFrmOldScr *w = scr();
        const QString ip = m_record->IP;
        QStringList faults;
        const QByteArray param = LoadBlock(ip, Name(m_type, "Scr").constData(), 100);
        // The records whose edits are typed into the pages are the device's;
        // the pages hold the edits.
        // "Use Channel" edits the record itself (bytes 0-1).
        QList<Edited> useEdits = m_edited;
        useEdits.removeIf([](const Edited &e) { return e.offset != 0; });
        if (w->param() && !unknown("Scr")) {
            faults << compareFields(QString::fromLatin1(Name(m_type, "Scr")), scrdecode::ParamFields(), 0,
                                    scrdecode::ParamBytes(*w->param()), param, useEdits);
            faults << pageFaults(param);
        }
        qint32 subType = 0;
        const QByteArray programs = DevicePrograms(m_type, ip, &subType);
        if (!unknown("ScrProgHeadIndex"))
            faults << compareFields(QString::fromLatin1(Name(m_type, "ScrProgHeadIndex")), scrdecode::ProgramFields(),
                                    scrca::kProgramSize,
                                    w->programs() ? scrdecode::ProgramsBytes(*w->programs()) : QByteArray(), programs,
                                    m_edited);
        const std::vector<scrdecode::ACEntry> deviceAC = scrdecode::DecodeAC(LoadBlock(ip, Name(m_type, "ACIndex").constData(), 22400));
        if (!unknown("ACIndex")) {
            const std::vector<scrdecode::ACEntry> windowAC = w->acList() ? scrdecode::ACOfWindow(*w->acList())
                                                                         : std::vector<scrdecode::ACEntry>();
            if (windowAC != deviceAC)
                faults << QStringLiteral("the window's AC list (%1 rows) differs from the device's (%2 rows)")
                              .arg(windowAC.size())
                              .arg(deviceAC.size());
            // Both channels' AC choices list the device's AC index texts.
            for (const char *name : {"ComboBox3", "ComboBox6"})
                if (auto *combo = m_window->findChild<QComboBox *>(QLatin1String(name))) {
                    QStringList shown, held;
                    for (int i = 0; i < combo->count(); ++i)
                        shown << combo->itemText(i);
                    for (const scrdecode::ACEntry &e : deviceAC)
                        held << QString::fromLatin1(e.indexText);
                    if (shown != held)
                        faults << QStringLiteral("%1 lists %2, the device's AC list %3")
                                      .arg(QLatin1String(name), shown.join(QLatin1Char(',')), held.join(QLatin1Char(',')));
                }
        }
        // The tables: the bytes the device holds, decoded here.
        QByteArray pmtBytes = LoadBlock(ip, Name(m_type, "ScrPMT").constData(), 400 * 367);
        QByteArray catBytes = LoadBlock(ip, Name(m_type, "ScrCAT").constData(), 184);
        if (w->pmtBytes() != pmtBytes && !unknown("ScrPMT"))
            faults << QStringLiteral("the window's PMT bytes are not the device's");
        if (w->catBytes() != catBytes && !unknown("ScrCAT"))
            faults << QStringLiteral("the window's CAT bytes are not the device's");
        // A channel the device holds in use has its descriptor in the CAT
        // an Apply that went through left.
        if (std::exchange(m_catJudged, false)) {
            const std::optional<scrca::Channels> channels = scrca::ChannelsOf(param);
            const std::optional<scrca::CAT> cat = scrca::ParseCAT(catBytes);
            if (!channels || !cat)
                faults << QStringLiteral("the device's CAT does not decode: ") + Hex(catBytes, 0);
            for (int c = 0; channels && cat && c < scrca::kChannels; ++c) {
                const scrca::Channel &ch = (*channels)[std::size_t(c)];
                if (ch.used && scrca::FirstMatch(cat->descriptors, ch.cas, ch.emm) < 0)
                    faults << QStringLiteral("channel %1 is in use without its CA descriptor (%2, %3) in the CAT")
                                  .arg(c + 1)
                                  .arg(ch.cas)
                                  .arg(ch.emm);
            }
            // What a receiver reads: every table whole, every CA descriptor
            // owned by the device's own records (or the one put in by hand).
            const int acRows = int(deviceAC.size());
            for (const QString &f : scrreceiver::ReceiverFaults(param, programs, acRows, pmtBytes, catBytes, {{1234, 100}}))
                faults << QStringLiteral("receiver: ") + f;
        }
        faults << tableFaults(w, pmtBytes, catBytes);
        // After an Apply (settled) or a show, the PSI page shows the tables
        // the window holds; edits show there with the next Apply.
        auto *page = m_window->findChild<QTreeWidget *>(QStringLiteral("TreeView3"));
        if (page && m_pageShown) {
            psi::PsiTree model;
            psi::PMTInfoArray pids;
            if (w->programs())
                psi::BuildScrPMTPIDList(&*w->programs(), pids, psi::ProgramTableKind::Scrambler);
            const psi::PMTPidSource source{psi::ProgramTableKind::Scrambler, std::nullopt, &pids};
            psi::DisplayDeviceTable(model, &w->pmts(), 0, source);
            psi::DisplayDeviceTable(model, &w->cats(), 0);
            QTreeWidget shown;
            psieditor::FillPsiTreeWidget(&shown, model);
            if (TreeTexts(page) != TreeTexts(&shown))
                faults << QStringLiteral("the PSI page does not show the tables the window holds");
        }
        // The tree shows the scramble states: the device's for a program the
        // operator did not touch since everything was sent.
        if (QTreeWidgetItem *ts = w->tsNode(); ts && w->programs())
            for (int i = 0; i < ts->childCount(); ++i) {
                const int p = ts->child(i)->data(0, TFrmOldScr::ProgramRole).toInt();
                const bool ticked = TXTreeView::StateIndex(ts->child(i)) == widgets::csChecked;
                if (p < 0 || p >= int(w->programs()->size()))
                    continue;
                const bool edited = programEdited(p) || unknown("ScrProgHeadIndex");
                const int state = edited ? (*w->programs())[std::size_t(p)].scrambleState()
                                         : (p * 436 + 140 < programs.size() ? quint8(programs[p * 436 + 140]) : -1);
                if (ticked != (state == 1))
                    faults << QStringLiteral("the tree's program %1 is %2ticked, its record's state %3")
                                  .arg(p)
                                  .arg(ticked ? QString() : QStringLiteral("un"))
                                  .arg(state);
            }
        faults << OwnerFaults(param, programs, subType);
        if (m_type == QLatin1String("IPScr")) {
            auto *ipw = qobject_cast<TFrmIPSCR *>(w);
            if (ipw->ipParam())
                faults << compareFields(QStringLiteral("IPScrIPParam"), scrdecode::IPParamFields(), 0,
                                        scrdecode::IPParamBytes(*ipw->ipParam()), LoadBlock(ip, "IPScrIPParam", 56), {});
            if (ipw->hostIPParam())
                faults << compareFields(QStringLiteral("IPScrHostIPParam"), scrdecode::HostIPFields(), 0,
                                        scrdecode::HostIPBytes(*ipw->hostIPParam()), LoadBlock(ip, "IPScrHostIPParam", 24),
                                        m_hostIPFromFile ? QList<Edited>{{QStringLiteral("IPScrHostIPParam"), 0, 24}} : QList<Edited>{});
        }
        return faults;
    }

    bool programEdited(int program) const
    {
        return std::any_of(m_edited.cbegin(), m_edited.cend(), [&](const Edited &e) {
            return e.block.endsWith(QLatin1String("ProgHeadIndex")) && e.offset / 436 == program;
        });
    }

    // The PMTs and the CAT the window holds against the device's, decoded
    // here field by field; a PMT whose program the operator edited may
    // differ in its CA descriptors until the next Apply.
    QStringList tableFaults(TFrmOldScr *w, const QByteArray &pmtBytes, const QByteArray &catBytes)
    {
        QStringList faults;
        if (!unknown("ScrPMT") && !unknown("ScrProgHeadIndex")) {
            const int slotCount = int(pmtBytes.size() / scrca::kPmtSlot);
            if (!pmtBytes.isEmpty() && int(w->pmts().size()) != slotCount)
                faults << QStringLiteral("the window holds %1 PMTs, the device %2 slotCount").arg(w->pmts().size()).arg(slotCount);
            for (int i = 0; i < slotCount && i < int(w->pmts().size()); ++i) {
                const std::optional<scrdecode::Pmt> device = scrdecode::DecodePmt(pmtBytes.mid(i * scrca::kPmtSlot, scrca::kPmtSlot));
                if (!device || programEdited(i))
                    continue;
                const scrdecode::Pmt window = scrdecode::PmtOfWindow(w->pmts()[std::size_t(i)]);
                if (!(window == *device))
                    faults << QStringLiteral("the window's PMT %1 (%2) is not the device's (%3)")
                                  .arg(i)
                                  .arg(scrdecode::Text(window), scrdecode::Text(*device));
            }
        }
        if (!unknown("ScrCAT") && !w->cats().empty()) {
            const std::optional<scrdecode::Cat> device = scrdecode::DecodeCat(catBytes);
            if (device && !(scrdecode::CatOfWindow(w->cats().front()) == *device))
                faults << QStringLiteral("the window's CAT (%1 descriptors) is not the device's (%2)")
                              .arg(scrdecode::CatOfWindow(w->cats().front()).descriptors.size())
                              .arg(device->descriptors.size());
        }
        return faults;
    }

    // The modulator holds the device's block and table; the edits stay in its controls.
    QStringList checkModulator()
    {
        TFrmQAMMod *w = qam();
        QStringList faults;
        if (w->qamBlock() != LoadBlock(m_record->IP, "Qam", 320) && !m_unknown.contains(QStringLiteral("Qam")))
            faults << QStringLiteral("the window's Qam block is not the device's");
        // The table's 4-byte entries (input word, output PID), decoded here.
        const QByteArray lut = LoadBlock(m_record->IP, "Lut", 800);
        QList<std::pair<quint16, quint16>> device, window;
        for (int at = 0; at + 4 <= lut.size(); at += 4)
            device.append({U16(lut, at), U16(lut, at + 2)});
        if (w->lookupTable())
            for (const qam::TQAMPidEntry &e : *w->lookupTable())
                window.append({e.inputWord, e.outputPID});
        if (window != device && !m_unknown.contains(QStringLiteral("Lut")))
            faults << QStringLiteral("the window's lookup table is not the device's");
        return faults;
    }

    QString m_type;
    TDevicenode *m_record = nullptr;
    QPointer<DeviceWindow> m_window;
    QList<Edited> m_edited;
    QSet<QString> m_unknown;  // blocks a read-back cut short could not learn
    bool m_catJudged = false;  // the last step was an Apply that went through
    QStringList m_reloadFaults;
    bool m_hostIPFromFile = false;  // the window holds a backup's host IP record, not sent yet
    bool m_pageShown = true;  // the last step shows the PSI page anew
};

}  // namespace scrsteps
