/*
 * Holds the rules behind the scrambler's program tree: node texts, images and order, the check
 * marks, and the AC index and ECM PID of the selected node. A program record's scramble state
 * drives most of it: 0 is unscrambled, 1 the whole program, 2 single streams with a flag each.
 * Check marks are derived from the record and changed together with it, so both have to pass
 * through the same function. The ECM rules at the end compare one scrambled item with every
 * scrambled program or stream and report the first conflict, often with the values that would
 * resolve it.
 */
#include "devices/scrambler/scrprograms.h"

#include "devices/common/framemodel.h"
#include "devices/scrambler/scrtexts.h"

#include <algorithm>

namespace scr {

namespace {

using namespace ScrTexts;

constexpr quint16 PidMask = 0x1FFF;

QString PidText(quint16 pid)
{
    // The top three bits are not part of a PID and are dropped: 0xE100 shows as "256[0x0100]".
    const quint16 p = pid & PidMask;
    return QString::number(p) + QStringLiteral("[0x") + QStringLiteral("%1").arg(p, 4, 16, QLatin1Char('0')).toUpper()
        + QLatin1Char(']');
}

int StreamCount(const psi::TScrProgram &p)
{
    // The record's own count is capped, so a bad count cannot lead the loops past the last stream
    // slot.
    return std::min<int>(p.streamCount(), int(psi::TScrProgram::MaxStreams));
}

// Rank of a kind for the listing order: video first, then audio, then others.
int KindRank(int image)
{
    // Images outside these three, H.264 included, have no rank; InsertPosition relies on -1 for
    // them.
    switch (image) {
    case Images::Video: return 0;
    case Images::Audio: return 1;
    case Images::Other: return 2;
    default: return -1;
    }
}

}  // namespace

QString TSNodeText(quint32 tsBitRate)
{
    return TS + QStringLiteral("1") + QLatin1Char('(') + QString::number(tsBitRate) + Kbps2;
}

int TSNodeImage(quint64 alarmWord, const QString &softwareVersion)
{
    const int bit = VersionBefore(softwareVersion, QStringLiteral("0.0.0")) ? 8 : 5;
    return (alarmWord >> bit) & 1 ? Images::TSAlarm : Images::TSNormal;
}

int ProgramPlainImage(const psi::TScrProgram &p)
{
    int image = Images::Other;
    bool set = false;
    // A video stream overrides whatever came before, so the last one decides: types 3, 27 give the
    // H.264 image and 27, 2 the plain video one. Audio counts only while nothing is set, so 27, 3
    // stays H.264.
    for (int j = 0; j < StreamCount(p); ++j) {
        switch (p.streamType(std::size_t(j))) {
        case 1: case 2: case 128:
            image = Images::Video;
            set = true;
            break;
        case 27:
            image = Images::H264;
            set = true;
            break;
        case 3: case 4: case 129:
            if (!set) {
                image = Images::Audio;
                set = true;
            }
            break;
        default:
            break;
        }
    }
    return image;
}

// The counterpart of PlainImage: a new kind of image has to be added to both switches, or it
// passes through unchanged.
int ScrambledImage(int plain)
{
    switch (plain) {
    case Images::Video: return TreeImages::ScrambledVideo;
    case Images::Audio: return TreeImages::ScrambledAudio;
    case Images::H264: return TreeImages::ScrambledH264;
    case Images::Other: return TreeImages::ScrambledPlain;
    default: return plain;
    }
}

int PlainImage(int image)
{
    switch (image) {
    case TreeImages::ScrambledVideo: return Images::Video;
    case TreeImages::ScrambledAudio: return Images::Audio;
    case TreeImages::ScrambledH264: return Images::H264;
    case TreeImages::ScrambledPlain: return Images::Other;
    default: return image;
    }
}

int ProgramImage(const psi::TScrProgram &p)
{
    const int plain = ProgramPlainImage(p);
    // States 1 and 2 both show the scrambled image, so a single scrambled stream is enough.
    return p.scrambleState() != 0 ? ScrambledImage(plain) : plain;
}

QString StreamLabel(quint8 streamType)
{
    switch (streamType) {
    case 1: case 2: return QStringLiteral("VID PID:");
    case 3: case 4: return QStringLiteral("AUD PID:");
    case 5: case 6: return QStringLiteral("PVT PID:");
    case 27: return QStringLiteral("H.264 Video PID:");
    case 126: return QStringLiteral("EMM PID:");
    case 127: return QStringLiteral("ECM PID:");
    case 128: return QStringLiteral("Digicypher-2 Video PID:");
    case 129: return QStringLiteral("Dolby-AC3 Audio PID:");
    default: return QStringLiteral("UserPrivate PID:");
    }
}

QString StreamText(const psi::TScrProgram &p, int stream)
{
    return StreamLabel(p.streamType(std::size_t(stream))) + PidText(p.streamPid(std::size_t(stream)));
}

QStringList InfoLines(const psi::TScrProgram &p, quint32 bitRate)
{
    return {ProgramBitRate + QString::number(bitRate) + KbpsTail,
            ProgramNumber + QString::number(p.programNumber() & 0xFFFF),
            ScrTexts::ProgramProvider + QString::fromLatin1(scr::ProgramProvider(p)),
            PMTPID + PidText(p.pmtPid()),
            PCRPID + PidText(p.pcrPid())};
}

// Finds the place in two steps: the end of the added kind's group, then the first sibling of the
// same image with a higher program number. With Video 5, Video 9, Audio 3, adding Video 7 first
// gives position 2 and then 1; Video 10 stays at 2. An equal number goes behind the existing one.
int InsertPosition(const std::vector<SiblingKey> &siblings, const SiblingKey &added)
{
    const int n = int(siblings.size());
    int position = n;
    const int rank = KindRank(added.image);
    // An unranked image starts from the end of the list and is then sorted only among siblings
    // with the same image.
    if (rank >= 0 && added.image != Images::H264) {
        for (int i = 0; i < n; ++i) {
            const int other = KindRank(siblings[std::size_t(i)].image);
            if (other > rank) {
                position = i;
                break;
            }
        }
    }
    for (int i = 0; i < position; ++i) {
        const SiblingKey &s = siblings[std::size_t(i)];
        if (s.image == added.image && s.programNumber > added.programNumber)
            return i;
    }
    return position;
}

ProgramChecks ChecksOf(const psi::TScrProgram &p)
{
    ProgramChecks c;
    c.program = p.scrambleState() == 1;
    // A program scrambled as a whole ticks all its streams, whatever their own flags say.
    for (int j = 0; j < StreamCount(p); ++j)
        c.streams.push_back(c.program || p.streamScrambled(std::size_t(j)) != 0);
    return c;
}

// Unticks scrambled items whose AC index on a used channel points past the list, and tells whether
// any record changed. Indexes count from 0, so with three rows index 3 is missing. A list with no
// rows clears every scrambled item as soon as one channel is in use.
bool ClearMissingACRows(psi::SCRProgArray &programs, int acRows, const std::array<bool, 2> &channelUse)
{
    const auto missing = [&](const auto &acIndexOf) {
        for (std::size_t c = 0; c < channelUse.size(); ++c)
            if (channelUse[c] && int(acIndexOf(c)) >= acRows)
                return true;
        return false;
    };
    bool cleared = false;
    for (psi::TScrProgram &p : programs) {
        ProgramChecks checks = ChecksOf(p);
        // In state 1 only the program's own AC indexes matter; the streams' are not looked at.
        if (p.scrambleState() == 1 && missing([&p](std::size_t c) { return p.programEcmChannel(c); })) {
            (void)ApplyCheck(p, checks, -1, false, 10, true);
            cleared = true;
            // Unticking the program has already cleared its stream flags, so there is nothing left
            // to test.
            continue;
        }
        // The state is read again on each pass because clearing the last flagged stream sets it to
        // 0, which ends the loop. All slots are visited, including those beyond the stream count.
        for (std::size_t j = 0; p.scrambleState() == 2 && j < psi::TScrProgram::MaxStreams; ++j)
            if (p.streamScrambled(j) == 1 && missing([&p, j](std::size_t c) { return p.streamEcmChannel(c, j); })) {
                if (j < checks.streams.size())
                    checks.streams[j] = false;
                (void)ApplyCheck(p, checks, int(j), false, 10, true);
                cleared = true;
            }
    }
    return cleared;
}

// Applies a tick or untick to the check marks and the record together; a negative stream means the
// program itself. The result is false only when a tick is refused for lack of an AC list. Only sub
// type 10 changes the record; sub type 8 gets the list check and, for a program, the marks.
bool ApplyCheck(psi::TScrProgram &p, ProgramChecks &checks, int stream, bool checked, int subType, bool hasACList)
{
    const bool known = subType == 8 || subType == 10;
    if (checked) {
        if (!known)
            return true;
        // The refused mark is taken back here so that the marks agree with the untouched record.
        if (!hasACList) {
            if (stream < 0)
                checks.program = false;
            else if (stream < int(checks.streams.size()))
                checks.streams[std::size_t(stream)] = false;
            return false;
        }
        if (stream < 0) {
            checks.program = true;
            std::fill(checks.streams.begin(), checks.streams.end(), true);
            // The stream flags in the record stay as they were; in state 1 they are not needed,
            // and a later untick of one stream writes them out.
            if (subType == 10)
                p.setScrambleState(1);
        } else if (subType == 10 && stream < int(psi::TScrProgram::MaxStreams)) {
            if (stream < int(checks.streams.size()))
                checks.streams[std::size_t(stream)] = true;
            // A stream already flagged changes nothing. Otherwise its flag and state 2 are set
            // together, since the flag alone would not count as scrambling in state 0.
            if (p.streamScrambled(std::size_t(stream)) == 0) {
                checks.program = false;
                p.setStreamScrambled(std::size_t(stream), 1);
                p.setScrambleState(2);
            }
        }
        return true;
    }
    if (subType != 10)
        return true;
    if (stream < 0) {
        checks.program = false;
        // Only a program scrambled as a whole loses its streams with it; in state 2 the flagged
        // streams stay scrambled.
        if (p.scrambleState() == 1) {
            std::fill(checks.streams.begin(), checks.streams.end(), false);
            p.setScrambleState(0);
            for (std::size_t j = 0; j < psi::TScrProgram::MaxStreams; ++j)
                p.setStreamScrambled(j, 0);
        }
        return true;
    }
    if (stream >= int(psi::TScrProgram::MaxStreams))
        return true;
    checks.program = false;
    if (stream < int(checks.streams.size()))
        checks.streams[std::size_t(stream)] = false;
    p.setStreamScrambled(std::size_t(stream), 0);
    // Leaving whole-program scrambling turns the other streams' marks into real flags, so they
    // stay scrambled: with three streams, unticking index 1 leaves flags 1, 0, 1. The mark has to
    // be cleared first, or this loop would set the flag again.
    if (p.scrambleState() == 1)
        for (std::size_t j = 0; j < checks.streams.size(); ++j)
            p.setStreamScrambled(j, checks.streams[j] ? 1 : 0);
    bool any = false;
    // The state follows from the flags: 2 while one remains, 0 after the last. This scan has to
    // come after all flag writes above.
    for (std::size_t j = 0; j < psi::TScrProgram::MaxStreams; ++j)
        any = any || p.streamScrambled(j) != 0;
    p.setScrambleState(any ? 2 : 0);
    return true;
}

ItemRef ACItemOf(const NodeRef &node, bool programChecked)
{
    switch (node.kind) {
    case ProgramNodeKind::TS: return {};
    case ProgramNodeKind::Program:
    case ProgramNodeKind::Info: return {node.program, -1};
    // While the program is ticked, its streams show and edit the program's AC index instead of
    // their own.
    case ProgramNodeKind::Stream: return programChecked ? ItemRef{node.program, -1} : ItemRef{node.program, node.stream};
    }
    return {};
}

ItemRef ECMItemOf(const NodeRef &node)
{
    if (node.kind == ProgramNodeKind::TS)
        return {};
    // Unlike the AC index, a stream's ECM PID is taken from the stream even when the whole program
    // is ticked.
    return node.kind == ProgramNodeKind::Stream ? ItemRef{node.program, node.stream} : ItemRef{node.program, -1};
}

quint8 ItemAC(const psi::TScrProgram &p, const ItemRef &item, int k)
{
    return item.isProgram() ? ProgramCA::programAC(p, k) : ProgramCA::streamAC(p, k, item.stream);
}

quint16 ItemECM(const psi::TScrProgram &p, const ItemRef &item, int k)
{
    return item.isProgram() ? ProgramCA::programECM(p, k) : ProgramCA::streamECM(p, k, item.stream);
}

void SetItemAC(psi::TScrProgram &p, const ItemRef &item, int k, quint8 v)
{
    if (item.isProgram())
        ProgramCA::setProgramAC(p, k, v);
    else
        ProgramCA::setStreamAC(p, k, item.stream, v);
}

void SetItemECM(psi::TScrProgram &p, const ItemRef &item, int k, quint16 v)
{
    if (item.isProgram())
        ProgramCA::setProgramECM(p, k, v);
    else
        ProgramCA::setStreamECM(p, k, item.stream, v);
}

bool ItemScrambled(const psi::TScrProgram &p, const ItemRef &item)
{
    if (item.isProgram())
        return p.scrambleState() == 1;
    // In state 1 a stream counts as scrambled without a flag of its own.
    return p.scrambleState() == 1 || p.streamScrambled(std::size_t(item.stream)) != 0;
}

// ---- Rules of firmware before "3.1.7" ------------------------------------------------

namespace {

// X is the item being checked: its ECM PID on channel chA is the key, and b holds its values for
// channel chB. The view is held by reference, so the context must not outlive it.
struct RuleContext {
    const ChannelBView &b;
    int chA, chB;
    QString x;           // X's text
    QString programText;
    QString streamText;

    QString acText(quint8 index) const { return b.acItems.value(index); }
    QString channel(int k) const { return Channel + QLatin1Char(' ') + QString::number(k); }
};

// A conflict with a way out: the outcome carries the ECM PID and AC index that X would have to
// take on channel B.
RuleOutcome Takes(QString message, quint16 ecm, quint8 ac, bool keepEcm = false)
{
    RuleOutcome o;
    o.failed = true;
    o.message = std::move(message);
    o.takes = true;
    o.ecmPid = ecm;
    o.acIndex = ac;
    o.keepEcm = keepEcm;
    return o;
}

// A conflict without replacement values; takes keeps its default.
RuleOutcome Fails(QString message)
{
    RuleOutcome o;
    o.failed = true;
    o.message = std::move(message);
    return o;
}

QString Name(const psi::TScrProgram &p) { return QString::fromLatin1(p.programName()); }
QString Sp() { return QStringLiteral(" "); }

// Items that share an ECM PID on channel A must also share ECM PID and AC index on channel B.
// Nothing is returned when the PIDs on A differ or both values on B agree. Suppose X and p both
// have 100 on A, and p has 200 on B: an X with 300 on B is told to take 200.
std::optional<RuleOutcome> ProgramAgainstProgram(const RuleContext &c, quint16 xEcm, const psi::TScrProgram &p)
{
    if (ProgramCA::programECM(p, c.chA) != xEcm)
        return std::nullopt;
    const quint16 pEcm = ProgramCA::programECM(p, c.chB);
    const quint8 pAC = ProgramCA::programAC(p, c.chB);
    const QString head = c.x + Sp() + RestrictedByProgram + Sp() + Name(p) + QStringLiteral(" ,");
    if (c.b.ecmPid != pEcm) {
        // Values are offered only when A is the lower channel. In the other direction the message
        // blames the PID on A as a repeat and offers nothing.
        if (c.chA < c.chB)
            return Takes(head + c.channel(c.chB) + EcmPidWord + MustBe + Sp() + QString::number(pEcm), pEcm, pAC);
        return Fails(head + c.channel(c.chA) + EcmPidWord + CannotRepeat);
    }
    // The ECM PIDs on B agree by now, so only the AC index can differ.
    if (c.b.acIndex != pAC)
        return Takes(head + c.channel(c.chB) + ACIndexWord + Sp() + MustBe + Sp() + c.acText(pAC), pEcm, pAC);
    return std::nullopt;
}

std::optional<RuleOutcome> ProgramAgainstStream(const RuleContext &c, quint16 xEcm, const psi::TScrProgram &p,
                                                int s)
{
    // The same rule as between two programs, with one scrambled stream of p as the other side.
    if (ProgramCA::streamECM(p, c.chA, s) != xEcm)
        return std::nullopt;
    const quint16 sEcm = ProgramCA::streamECM(p, c.chB, s);
    const quint8 sAC = ProgramCA::streamAC(p, c.chB, s);
    const QString pid = PidWord + QString::number(p.streamPid(std::size_t(s)) & PidMask) + QLatin1Char(',');
    if (c.b.ecmPid != sEcm) {
        if (c.chA < c.chB)
            return Takes(c.x + Sp() + RestrictedByProgramColon + Sp() + Name(p) + pid + c.channel(c.chB) + EcmPidWord
                             + MustBe + Sp() + QString::number(sEcm),
                         sEcm, sAC);
        return Fails(c.x + Sp() + RestrictedByProgram + Sp() + Name(p) + pid + c.channel(c.chA) + EcmPidWord
                     + CanNotRepeatBang);
    }
    if (c.b.acIndex != sAC)
        return Takes(c.x + Sp() + RestrictedByProgrameTight + Sp() + Name(p) + pid + c.channel(c.chB) + ACIndexWord
                         + Sp() + MustBe + Sp() + c.acText(sAC),
                     sEcm, sAC);
    return std::nullopt;
}

std::optional<RuleOutcome> StreamAgainstProgram(const RuleContext &c, quint16 xEcm, const psi::TScrProgram &p)
{
    if (ProgramCA::programECM(p, c.chA) != xEcm)
        return std::nullopt;
    const quint16 pEcm = ProgramCA::programECM(p, c.chB);
    const quint8 pAC = ProgramCA::programAC(p, c.chB);
    // For a stream X the channel order plays no part: the other side's values are offered in both
    // directions.
    if (c.b.ecmPid != pEcm)
        return Takes(c.programText + Sp() + RestrictedByPrograme + Sp() + Name(p) + QStringLiteral(" ,")
                         + c.channel(c.chB) + EcmPidWord + MustBe + Sp() + QString::number(pEcm),
                     pEcm, pAC);
    if (c.b.acIndex != pAC)
        return Takes(c.programText + Sp() + RestrictedByProgram + Sp() + Name(p) + QStringLiteral(" ,")
                         + c.channel(c.chB) + ACIndexWord + Sp() + MustBe + Sp() + c.acText(pAC),
                     pEcm, pAC);
    return std::nullopt;
}

std::optional<RuleOutcome> StreamAgainstStream(const RuleContext &c, quint16 xEcm, const psi::TScrProgram &p, int s)
{
    if (ProgramCA::streamECM(p, c.chA, s) != xEcm)
        return std::nullopt;
    const quint16 sEcm = ProgramCA::streamECM(p, c.chB, s);
    const quint8 sAC = ProgramCA::streamAC(p, c.chB, s);
    const QString head = c.programText + c.streamText + Sp() + RestrictedByProgram + Sp() + Name(p) + PidWord
        + QString::number(p.streamPid(std::size_t(s)) & PidMask) + QLatin1Char(',');
    if (c.b.ecmPid != sEcm)
        return Takes(head + c.channel(c.chB) + EcmPidWord + MustBe + Sp() + QString::number(sEcm), sEcm, sAC);
    // The PID on B already matches here, and this is the one rule that sets keepEcm.
    if (c.b.acIndex != sAC)
        return Takes(head + c.channel(c.chB) + Sp() + ACIndexWord + Sp() + MustBe + Sp() + c.acText(sAC), sEcm, sAC,
                     true);
    return std::nullopt;
}

}  // namespace

// Checks X, a program or one of its streams, against all programs in list order, its own included,
// and returns the first conflict found. A default outcome means no conflict. To cover both
// directions, a caller has to run it again with the channels swapped.
RuleOutcome CheckProgramECMRules(const psi::SCRProgArray &programs, int a, int b, const ChannelBView &channelB,
                                 const QString &streamText, const QString &programText, int stream, int program,
                                 int subType)
{
    if (subType != 10 || program < 0 || program >= int(programs.size()))
        return {};
    const psi::TScrProgram &xp = programs[std::size_t(program)];
    const ItemRef x{program, stream};
    // An item that is not scrambled is under no restriction.
    if (!ItemScrambled(xp, x))
        return {};
    RuleContext c{channelB, a, b, stream < 0 ? programText : streamText, programText, streamText};
    const quint16 xEcm = ItemECM(xp, x, a);
    for (int i = 0; i < int(programs.size()); ++i) {
        const psi::TScrProgram &p = programs[std::size_t(i)];
        const bool self = i == program;
        std::optional<RuleOutcome> o;
        if (x.isProgram()) {
            if (self) {
                // Within one program, channels a and b must not use the same ECM PID.
                if (p.scrambleState() == 1 && xEcm == channelB.ecmPid)
                    o = Fails(c.x + c.channel(a) + QLatin1Char(',') + QString::number(b) + EcmPidWord + CanNotRepeat);
            } else if (p.scrambleState() == 1) {
                o = ProgramAgainstProgram(c, xEcm, p);
            } else if (p.scrambleState() == 2) {
                // Only flagged streams count, and the loop stops at the first conflict.
                for (int s = 0; s < StreamCount(p) && !o; ++s)
                    if (p.streamScrambled(std::size_t(s)))
                        o = ProgramAgainstStream(c, xEcm, p, s);
            }
        } else if (p.scrambleState() == 1) {
            // This also compares X with its own program when that is scrambled as a whole.
            o = StreamAgainstProgram(c, xEcm, p);
        } else if (p.scrambleState() == 2) {
            for (int s = 0; s < StreamCount(p) && !o; ++s) {
                if (!p.streamScrambled(std::size_t(s)))
                    continue;
                // Compared with itself, the stream only has to keep its two channels on different
                // ECM PIDs; the pairwise rule is for other streams, including those of the same
                // program.
                if (self && s == stream) {
                    if (xEcm == channelB.ecmPid)
                        o = Fails(programText + streamText + QStringLiteral(" : ") + c.channel(a) + QLatin1Char(',')
                                  + QString::number(b) + EcmPidWord + CanNotRepeat);
                } else {
                    o = StreamAgainstStream(c, xEcm, p, s);
                }
            }
        }
        if (o)
            return *o;
    }
    return {};
}

}  // namespace scr
