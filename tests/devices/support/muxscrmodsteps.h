// The modulator step of the multiplexer-scrambler's generated sequences:
// IF values typed on "Mod Parameters" (where the page takes them), another
// console sets the device's modulator to another IF mode, the page's
// "Apply" has its Set refused and given up (its answer lost or not, the
// read-back cut short or not), then an "Apply" without a fault. The oracle
// decodes the device's modulator block here: after a read-back that reached
// it the page shows the device's IF mode (the fixed list on the device's
// frequency in mode 1), and after the Apply that went through the device
// holds the IF fields the page shows.
#pragma once

#include "devices/muxscr/muxscrencmodpage.h"
#include "tests/devices/support/muxscrotherconsole.h"

#include <QComboBox>
#include <QLineEdit>

#include <random>

namespace muxscrsteps {

struct DeviceIFFields {
    unsigned mode = 0, frequency = 0, level = 0;
};

inline DeviceIFFields DeviceIF(const Kind &k)
{
    const QByteArray block = Device(k, "QamParam", 320);
    const B::Reader r(block);
    if (block.size() < 24)
        return {};
    return {r.u16(14), r.u32(16), r.u32(20)};
}

// What is wrong with the page's IF controls against the device's block;
// empty when they show it.
inline QString ModPageIFFault(const Kind &k, TFrmMuxSCR *w)
{
    TMuxScrModPage *mod = Pages(w)->modPage();
    const DeviceIFFields d = DeviceIF(k);
    QLineEdit *frequency = mod->edit(qam::QamEdit::IFFrequency);
    const QString held = QString::number(d.frequency);
    if (d.mode == 1) {
        if (mod->fixedIFList()->isHidden())
            return QStringLiteral("the page shows the free IF edit (%1), the device IF mode 1 on %2")
                .arg(frequency->text(), held);
        const QString shown = mod->fixedIFList()->currentText();
        if (mod->fixedIFList()->findText(held) >= 0 && shown != held)
            return QStringLiteral("the fixed IF list shows %1, the device holds %2").arg(shown, held);
        return {};
    }
    if (frequency->isHidden())
        return QStringLiteral("the page shows the fixed IF list, the device IF mode %1").arg(d.mode);
    if (frequency->text() != held)
        return QStringLiteral("the IF edit shows %1, the device IF mode %2 on %3").arg(frequency->text()).arg(d.mode).arg(held);
    return {};
}

// A read-back that brings the modulator block with another IF mode than the
// page shows renews the page's IF controls from it (a backup's Apply given
// up before its modulator Set, say): the page then shows, and its Apply
// sends, the IF fields the window holds, not those of the file. In an IF
// mode without a layout of its own (neither 0 nor 1) the page writes no IF
// field, so those the window holds go out too.
inline void FollowHeldIFMode(Model &m, const std::optional<QByteArray> &held)
{
    QByteArray &shown = m.shown["QamParam"];
    if (!held || held->size() < 24 || shown.size() < 24)
        return;
    const unsigned mode = B::Reader(*held).u16(14);
    if (mode != B::Reader(shown).u16(14) || mode > 1)
        shown.replace(14, 10, held->mid(14, 10));
}

struct ModIFStep {
    const Kind &k;
    TFrmMuxSCR *w;
    Model &model;
    StepSink &sink;
    std::mt19937 &r;

    int below(int n) { return int(r() % unsigned(n)); }

    bool apply(bool fault, bool lost, std::optional<int> loadCut)
    {
        const QString ip = QString::fromLatin1(k.ip);
        if (fault)
            (void)SimControl(qPrintable(
                QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxScrQamParam","answerLost":%2})")
                    .arg(ip, QLatin1String(lost ? "true" : "false"))));
        if (loadCut)
            (void)SimControl(
                qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","skip":%2})").arg(ip).arg(*loadCut)));
        sink.retryAnswer = ResultNo;
        sink.stopAtQuestion = false;
        sink.gaveUp = sink.stopped = false;
        sink.messages.clear();
        const bool started = Pages(w)->applyModulator();
        const bool settled = windowtest::Settled();
        (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip)));
        return started && settled && !sink.gaveUp;
    }

    QString run(QString &done)
    {
        if (!muxscr::HasModulator(k.capability) || w->fromBackup())
            return {};
        TMuxScrModPage *mod = Pages(w)->modPage();
        QLineEdit *frequency = mod->edit(qam::QamEdit::IFFrequency);
        const bool typed = !frequency->isHidden() && frequency->isEnabled();
        if (typed) {
            frequency->setText(QString::number(35000 + below(2000)));
            mod->edit(qam::QamEdit::IFLevel)->setText(QString::number(95 + below(20)));
        }
        // Another console: another IF mode, on a frequency its layout names.
        QByteArray block = Device(k, "QamParam", 320);
        if (block.size() < 24)
            return {};
        const unsigned mode = (DeviceIF(k).mode + 1 + unsigned(below(2))) % 3;
        const unsigned fixed[] = {36000, 36125, 36150, 44000};
        const unsigned held = mode == 1 ? fixed[below(4)] : 30000 + unsigned(below(20000));
        PutU16(block, 14, mode);
        PutU16(block, 16, held & 0xFFFF);
        PutU16(block, 18, held >> 16);
        PutU16(block, 20, 800 + unsigned(below(400)));
        if (!StoreDeviceBlock(QString::fromLatin1(k.ip), "MuxScrQamParam", block))
            return {};
        const bool lost = below(2);
        const std::optional<int> cut = below(3) == 0 ? std::optional<int>(below(8)) : std::nullopt;
        done = QStringLiteral("modulator: %1another console IF mode %2 on %3, the page's Apply given up (lost %4, read-back cut %5)")
                   .arg(typed ? QStringLiteral("IF typed, ") : QString())
                   .arg(mode)
                   .arg(held)
                   .arg(lost)
                   .arg(cut.value_or(-1));
        if (apply(true, lost, cut))
            return QStringLiteral("a modulator Apply with its Set refused went through");
        // A lost answer: the device took the page's block. A read-back cut
        // before the modulator block leaves the window's own.
        if (!lost && !cut)
            if (const QString fault = ModPageIFFault(k, w); !fault.isEmpty())
                return QStringLiteral("after the read-back: ") + fault;
        done += QStringLiteral(", then the page's Apply");
        if (!apply(false, false, std::nullopt))
            return QStringLiteral("a modulator Apply without a fault did not go through: ") + sink.messages.join(QLatin1Char('|'));
        model.shown["QamParam"] = Device(k, "QamParam", 320);
        if (const QString fault = ModPageIFFault(k, w); !fault.isEmpty())
            return QStringLiteral("after the Apply: ") + fault;
        return {};
    }
};

}  // namespace muxscrsteps
