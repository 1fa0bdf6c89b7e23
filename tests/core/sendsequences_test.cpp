/*
 * Runs whole send operations against a test device and compares the calls it journals with
 * expected lists. Operation arguments go in as numbered data and table cells plus a change mask,
 * and the sequence chosen by the operation's name turns them into an ordered run of Set, save and
 * start calls. The table of cases checks that run together with its progress reports and with the
 * plan computed from the same arguments. The later suites make single calls fail, to fix what is
 * repeated, skipped or still sent after the user's answer. Block sizes are chosen to differ, so a
 * size in the journal tells which cell was sent.
 */
#include "core/messages/sharedtexts.h"
#include "core/operations/sendsequences.h"

#include "support/devicejournal.h"
#include "support/sendsequenceargs.h"

#include <functional>

namespace {

using namespace sendtest;


// One operation and everything it must produce when no call fails. Empty fractions or statuses
// switch that check off; they do not demand that nothing is reported.
struct SequenceCase {
    const char *name;
    // A function rather than a ready value, so the arguments are built when the case runs and each
    // case starts from fresh cells.
    std::function<OperationArgs()> args;
    QStringList calls;          // "op block size index"
    QList<double> fractions = {};  // empty: not checked
    QStringList statuses = {};     // empty: not checked
};

const QList<SequenceCase> &SequenceCases()
{
    // Table reports run from 0.6 to 1.0 in N parts, where an output table counts one part and an
    // input four. Mask 0x22 is output table bit 1 and input 1, so N = 5: the output PMT reports
    // 0.6 + 0.4 x 1/5 = 0.68 and the input 0.6 + 0.4 x 2/5 = 0.76. With a single output table N is
    // 1 and the sum would be 1.0, which is held at 0.99 because 1.0 is kept for "Free".
    static const QList<SequenceCase> cases = {
        {"MuxScrMaskBits1And5",
         [] { return MuxScrArgs("SetMuxScr", 0x10, 0x22); },
         {"Set MuxScrLut 12 -", "Set MuxScrACIndex 280 -", "Set MuxScrParam 68 -",
          "Set MuxScrAllProg 100 -", "Set MuxScrAllInPutProg 60 -", "Set MuxScrOutputPMT 30 0",
          "Set MuxScrInputCAT 21 1", "Set MuxScrInputPMT 22 1", "MuxScrSaveData \"\" - -",
          "StartMuxScr \"\" - -"},
         {0.1, 0.4, 0.4, 0.5, 0.6, 0.68, 0.76, 0.9, 1.0, 1.0}},
        {"MuxScrMaskZeroNoScrambler",
         [] { return MuxScrArgs("SetMuxScr", 0, 0); },
         {"Set MuxScrLut 12 -", "Set MuxScrParam 68 -", "Set MuxScrAllProg 100 -",
          "Set MuxScrAllInPutProg 60 -", "StartMuxScr \"\" - -"},
         {0.1, 0.4, 0.5, 0.6, 1.0, 1.0}},
        {"MuxScrOtherSdtOnly",
         [] { return MuxScrArgs("SetMuxScr", 0, 0x10000); },
         {"Set MuxScrLut 12 -", "Set MuxScrParam 68 -", "Set MuxScrAllProg 100 -",
          "Set MuxScrAllInPutProg 60 -", "Set MuxScrOutputOtherSDT 70 0", "MuxScrSaveData \"\" - -",
          "StartMuxScr \"\" - -"},
         {0.1, 0.4, 0.5, 0.6, 0.6, 0.9, 1.0, 1.0}},
        {"MuxScrSingleTableStaysBelowOne",
         [] { return MuxScrArgs("SetMuxScr", 0, 0x1); },
         {"Set MuxScrLut 12 -", "Set MuxScrParam 68 -", "Set MuxScrAllProg 100 -",
          "Set MuxScrAllInPutProg 60 -", "Set MuxScrOutputCAT 10 0", "MuxScrSaveData \"\" - -",
          "StartMuxScr \"\" - -"},
         {0.1, 0.4, 0.5, 0.6, 0.99, 0.9, 1.0, 1.0}},
        {"MuxScrBackupWithEncodersAndQam",
         [] {
             // Mask 0x14 is the output SDT (bit 2) and input 0 (bit 4), so N is 1 + 4 = 5 and the
             // tables report 0.68 and 0.76. Without the all-inputs record both its call and its
             // report at 0.6 drop out.
             OperationArgs a = MuxScrArgs("SetMuxScrBackupParam", 0x101, 0x14);
             a.table[7] = OpValue{};  // no all-inputs record
             return a;
         },
         {"Set MuxScrAllEncParam 2592 -", "Set MuxScrQamParam 320 -", "Set MuxScrLut 12 -",
          "Set MuxScrParam 68 -", "Set MuxScrAllProg 100 -", "Set MuxScrOutputSDT 40 0",
          "Set MuxScrInputCAT 11 0", "Set MuxScrInputPMT 12 0", "MuxScrSaveData \"\" - -",
          "StartMuxScr \"\" - -"},
         {0.1, 0.2, 0.3, 0.4, 0.5, 0.68, 0.76, 1.0, 1.0}},
        {"MuxScrProgramsOnly",
         [] { return MuxScrArgs("SetMuxScrProg", 0, 0x8); },
         {"Set MuxScrAllProg 100 -", "Set MuxScrAllInPutProg 60 -", "Set MuxScrOutputNIT 50 0",
          "MuxScrSaveData \"\" - -"},
         {0.1, 0.2, 0.99, 1.0}},
        {"MuxProgramsInputsUpToSeven",
         [] {
             OperationArgs a = Args("SetMuxProg", SimNode("Mux"));
             a.data[1] = Bytes(100);
             QList<QByteArray> cats, pmts;
             // Eleven inputs are supplied, more than the eight this multiplexer takes, so that the
             // limit and not a missing table is what stops input 8.
             for (int k = 0; k < 11; ++k) {
                 cats << Bytes(10 + k);
                 pmts << Bytes(30 + k);
             }
             a.table[3] = cats;
             a.table[4] = pmts;
             // Input k has bit 4 + k. Inputs 0 and 7 are sent and make N = 8, and input 8 is
             // neither sent nor counted. Input 0 reports part 1 and fills four, so input 7 reports
             // part 5 of 8.
             a.changeMask = (1u << 4) | (1u << 11) | (1u << 12);  // inputs 0, 7 and 8
             return a;
         },
         {"Set MuxAllProg 100 -", "Set MuxInputCAT 10 0", "Set MuxInputPMT 30 0",
          "Set MuxInputCAT 17 7", "Set MuxInputPMT 37 7", "MuxSaveData \"\" - -"},
         {0.1, 0.1 + 0.9 / 8, 0.1 + 0.9 * 5 / 8, 1.0}},
        {"MuxParam",
         [] {
             OperationArgs a = Args("SetMuxParam", SimNode("Mux"));
             a.data[1] = Bytes(16);
             a.data[2] = Bytes(24);
             return a;
         },
         {"Set MuxParam 16 -", "Set MuxLut 24 -"},
         {0.4, 0.7, 1.0}},
        {"NewMuxTwoPortsInputsOfTwoPorts",
         [] {
             OperationArgs a = Args("SetNewMux", SimNode("NewMux"));
             // One list entry per output port. The two entries give two program blocks, with sizes
             // 100 and 101 showing that each goes out under its own port index.
             a.data[1] = QList<QByteArray>{Bytes(100), Bytes(101)};
             a.data[2] = QList<QByteArray>{Bytes(10), Bytes(11)};
             a.data[3] = QList<QByteArray>{Bytes(20), Bytes(21)};
             a.table[1] = QList<QByteArray>{Bytes(30), Bytes(31)};
             a.table[2] = QList<QByteArray>{Bytes(40), Bytes(41)};
             QList<QByteArray> cats, pmts;
             for (int k = 0; k < 8; ++k) {
                 cats << Bytes(50 + k);
                 pmts << Bytes(60 + k);
             }
             a.table[3] = cats;
             a.table[4] = pmts;
             a.table[11] = Bytes(136);
             a.table[12] = Bytes(6);
             // Each port has four output bits, so bits 4 and 6 are port 1's CAT and SDT; inputs
             // start at bit 16. Input 7 (bit 23) is counted in N but not sent, as there are two
             // ports. Two output parts and four for input 0 come before input 1, which reports
             // part 7 of 14: 0.6 + 0.2 = 0.8.
             a.changeMask = (1u << 4) | (1u << 6) | (1u << 16) | (1u << 17) | (1u << 23);
             return a;
         },
         {"Set NewMuxLut 6 -", "Set NewMuxParam 136 -", "Set NewMuxOneOutputTS 100 0",
          "Set NewMuxOneOutputTS 101 1", "Set NewMuxOutputCAT 11 1", "Set NewMuxOutputSDT 31 1",
          "Set NewMuxInputCAT 50 0", "Set NewMuxInputPMT 60 0", "Set NewMuxInputCAT 51 1",
          "Set NewMuxInputPMT 61 1", "NewMuxSaveData \"\" - -", "StartNewMux \"\" - -"},
         // Inputs 0 and 1 only (two output ports); N = 2 output tables + 4 x 3 input bits = 14
         {0.1, 0.4, 0.5, 0.5, 0.6 + 0.4 / 14, 0.6 + 0.8 / 14, 0.6 + 1.2 / 14, 0.8, 0.9, 1.0, 1.0}},
        {"IPEncNewSoftware",
         [] {
             // From software 2.0.0 the parameter and TS-over-IP blocks are all that is set. The
             // program block and the four mask bits are supplied to show that they cause no call,
             // and with no tables sent there is no save either.
             OperationArgs a = Args("SetIPEnc", With(SimNode("IPEnc"), 0, "2.0.0"));
             a.data[1] = Bytes(100);
             a.table[3] = Bytes(92);
             a.table[4] = Bytes(184);
             a.changeMask = 0xF;
             return a;
         },
         {"Set IPEncParam 92 -", "Set IPEncIPParam 184 -", "StartIPEnc \"\" - -"},
         {0.1, 0.4, 1.0, 1.0}},
        // A window restored from a backup without the TS-over-IP block hands
        // none over: nothing is sent in its place.
        {"IPEncNewSoftwareWithoutTsIpBlock",
         [] {
             OperationArgs a = Args("SetIPEnc", With(SimNode("IPEnc"), 0x0008, "2.0.0"));
             a.table[3] = Bytes(92);
             return a;
         },
         {"Set IPEncParam 92 -", "StartIPEnc \"\" - -"},
         {0.1, 0.4, 1.0, 1.0}},
        // A TS-over-IP block the window never read (none, or empty) is not
        // sent: never padded to 184 zero bytes, never sent as nothing.
        {"IPEncNewSoftwareWithEmptyTsIpBlock",
         [] {
             OperationArgs a = Args("SetIPEnc", With(SimNode("IPEnc"), 0x1008, "2.0.0"));
             a.table[3] = Bytes(92);
             a.table[4] = QByteArray();
             return a;
         },
         {"Set IPEncParam 92 -", "StartIPEnc \"\" - -"},
         {}},
        {"IPEncOldSoftwareTsIpBoardWithEmptyBlock",
         [] {
             // Old software still takes the program block, even on a board whose capability
             // includes 0x1000. The empty TS-over-IP cell is passed over without failing the
             // operation.
             OperationArgs a = Args("SetIPEnc", With(SimNode("IPEnc"), 0x1008, "1.8.0"));
             a.data[1] = Bytes(100);
             a.table[3] = Bytes(92);
             a.table[4] = QByteArray();
             return a;
         },
         {"Set IPEncParam 92 -", "Set IPEncAllProg 100 -", "StartIPEnc \"\" - -"},
         {}},
        {"IPEncMuxBackupTsIpBoardWithoutBlock",
         [] {
             // Table cell 13, which carries the TS-over-IP block for this device, is left unset.
             // Capability 0x1000 alone must not produce a "Set IPEncMuxIPParam" call.
             OperationArgs a = Args("SetIPEncMuxBackupParam", With(SimNode("IPEncMux"), 0x1000));
             a.data[1] = Bytes(100);
             a.table[11] = Bytes(92);
             a.table[12] = Bytes(6);
             return a;
         },
         {"Set IPEncMuxLut 6 -", "Set IPEncMuxParam 92 -", "Set IPEncMuxAllProg 100 -", "StartIPEncMux \"\" - -"},
         {}},
        {"IPEncOldSoftware",
         [] {
             OperationArgs a = Args("SetIPEnc", SimNode("IPEnc"));
             a.data[1] = Bytes(100);
             a.table[1] = Bytes(40);
             a.table[3] = Bytes(92);
             // Supplied but not sent: without the capability for it, old software gets no
             // TS-over-IP block even when the window hands one over.
             a.table[4] = Bytes(184);
             a.table[7] = Bytes(60);
             // Bit 2 is the output SDT, the sole table, so its report is held at 0.99. The save
             // that follows reports 0.9, which means progress may step back and must not be
             // assumed to rise.
             a.changeMask = 0x4;
             return a;
         },
         {"Set IPEncParam 92 -", "Set IPEncAllProg 100 -", "Set IPEncAllInPutProg 60 -",
          "Set IPEncOutputSDT 40 0", "IPEncSaveData \"\" - -", "StartIPEnc \"\" - -"},
         {0.1, 0.4, 0.5, 0.6, 0.99, 0.9, 1.0, 1.0}},
        {"IPEncMuxInputsZeroAndOneOnly",
         [] {
             OperationArgs a = Args("SetIPEncMux", SimNode("IPEncMux"));
             a.data[1] = Bytes(100);
             a.data[2] = Bytes(10);
             // Tables for three inputs are supplied although the device has two. Bit 6 asks for
             // input 2, and the expected calls hold nothing of sizes 31 or 32.
             a.table[3] = QList<QByteArray>{Bytes(11), Bytes(21), Bytes(31)};
             a.table[4] = QList<QByteArray>{Bytes(12), Bytes(22), Bytes(32)};
             a.table[11] = Bytes(92);
             a.table[12] = Bytes(6);
             a.table[13] = Bytes(184);
             a.changeMask = 0x1 | 0x10 | 0x40;
             return a;
         },
         {"Set IPEncMuxLut 6 -", "Set IPEncMuxIPParam 184 -", "Set IPEncMuxParam 92 -",
          "Set IPEncMuxAllProg 100 -", "Set IPEncMuxOutputCAT 10 0", "Set IPEncMuxInputCAT 11 0",
          "Set IPEncMuxInputPMT 12 0", "IPEncMuxSaveData \"\" - -", "StartIPEncMux \"\" - -"},
         {}},
        {"EncoderOldSoftware",
         [] {
             // Version 1.9.9 is just below the 2.0.0 limit, so the 44-byte IP block stays unsent;
             // the next case sends the same two blocks to 2.0.0.
             OperationArgs a = Args("SetEncoder", With(SimNode("Enc"), 0, "1.9.9"));
             a.data[1] = Bytes(324);
             a.data[2] = Bytes(44);
             return a;
         },
         {"Set Enc 324 -"},
         {0.1, 0.9}},
        {"EncoderNewSoftware",
         [] {
             OperationArgs a = Args("SetEncoder", With(SimNode("Enc"), 0, "2.0.0"));
             a.data[1] = Bytes(324);
             a.data[2] = Bytes(44);
             return a;
         },
         {"Set Enc 324 -", "Set EncIPParam 44 -"},
         {0.1, 0.9}},
        {"HDEncoderOldHardware",
         [] {
             // On hardware 1.1.3 the IP block is held back, though it is supplied. The parameter
             // block goes out as 232 bytes whatever the size of the buffer that carries it.
             OperationArgs a = Args("SetHDEncoder", With(SimNode("HDEnc"), 0, {}, "1.1.3"));
             a.data[1] = Bytes(324);  // the block lives in a larger buffer
             a.data[2] = Bytes(44);
             return a;
         },
         {"Set HDEncParam 232 -"},
         {0.1, 0.9}},
        {"MuxScrOneEncoderChannel",
         [] {
             OperationArgs a = Args("SetMuxScrOneEncParam", SimNode("MuxScr"));
             // The cell holds all eight channels of 324 bytes, 2592 in total. Index 2 makes the
             // sender cut out one channel, so the journal shows 324 and not the whole size.
             a.data[1] = Bytes(2592);
             a.data[2] = qint32(2);
             return a;
         },
         {"Set MuxScrOneEncParam 324 2"},
         {0.3, 1.0}},
        {"HDEnc4AllBlocks",
         [] {
             OperationArgs a = Args("SetHDEnc4AllEncParam", SimNode("HDEnc4"));
             a.data[1] = Bytes(1440);
             // 65535 stands for all channels: the whole 4 x 360 = 1440 bytes go out in one call,
             // and the number itself is passed on as the index.
             a.data[2] = qint32(65535);
             a.data[3] = Bytes(400);
             a.data[4] = Bytes(320);
             a.data[5] = qint32(0);
             return a;
         },
         {"Set HDEnc4EncParam 1440 65535", "Set HDEnc4IPParam 400 0", "Set HDEnc4OutputParam 320 -"},
         {0.3, 0.5, 0.7, 1.0}},
        {"MultiEncAllWithSlotsTwoAndFour",
         [] {
             OperationArgs a = Args("MultiEncParam", SimNode("MultiEnc"));
             a.data[1] = Bytes(684);
             // List position k holds slot k + 1, because index 0 is the main block in data cell 1.
             // Entries 1 and 3 thus go out as slots 2 and 4. Empty entries make no call, yet
             // progress still climbs by tenths up to 0.7.
             a.data[2] = QList<QByteArray>{{}, Bytes(292), {}, Bytes(292), {}};
             a.data[3] = qint32(65535);
             return a;
         },
         {"Set MultiEncParam 684 0", "Set MultiEncParam 292 2", "Set MultiEncParam 292 4",
          "MultiEncSaveData \"\" - -"},
         {0.2, 0.3, 0.3, 0.4, 0.5, 0.6, 0.7, 1.0}},
        {"MultiEncOneSlot",
         [] {
             OperationArgs a = Args("MultiEncParam", SimNode("MultiEnc"));
             a.data[1] = Bytes(684);
             a.data[2] = QList<QByteArray>{Bytes(292), Bytes(292), Bytes(292), Bytes(292), Bytes(292)};
             // With one index given, the main block and the other four slots stay unsent even
             // though all of them are filled. The save still follows.
             a.data[3] = qint32(3);
             return a;
         },
         {"Set MultiEncParam 292 3", "MultiEncSaveData \"\" - -"},
         {0.3, 1.0}},
        {"VekMainBlock",
         [] {
             OperationArgs a = Args("VekParam", SimNode("Vek"));
             a.data[1] = Bytes(816);
             // Index 0 selects the main block from data cell 1, so the list of slot blocks in cell
             // 2 can be left unset.
             a.data[3] = qint32(0);
             return a;
         },
         {"Set VekParam 816 0", "VekSaveData \"\" - -"},
         {0.3, 1.0}},
        {"ScramblerFlags7SubType8",
         [] {
             OperationArgs a = Args("SetSCR", SimNode("Scr"));
             a.data[1] = Bytes(3 * 96);
             a.data[2] = Bytes(100);
             a.data[3] = Bytes(2 * 436);
             a.table[1] = qint32(2);
             a.sizeCell = 8;
             // The bits are independent: 1 sends the access index, 2 the scrambler record and 4
             // the program head index. The calls do not follow bit order, as the head index goes
             // first. It carries four bytes for each of the two programs counted in table cell 1,
             // not the 872 bytes supplied.
             a.changeMask = 7;
             return a;
         },
         {"Set ScrProgHeadIndex 8 2", "Set ACIndex 288 8", "Set Scr 100 -"},
         {0.3, 0.6, 0.6, 0.7}},
        {"ScramblerFlags24SectionsOnly",
         [] {
             OperationArgs a = Args("SetSCR", SimNode("Scr"));
             a.table[2] = Bytes(367);
             a.table[3] = Bytes(184);
             a.sizeCell = 10;
             // Bits 8 and 16 are the PMT and the CAT. Bit 2 is clear, so no scrambler record is
             // needed and the missing data cell 2 does no harm.
             a.changeMask = 24;
             return a;
         },
         {"Set ScrPMT 367 -", "Set ScrCAT 184 -"},
         {}},
        {"IPScramblerAccessAndIPBlock",
         [] {
             OperationArgs a = Args("SetIPSCR", SimNode("IPScr"));
             a.data[1] = Bytes(96);
             a.table[4] = Bytes(56);
             a.sizeCell = 10;
             // 33 is 1 + 32: the access index, as for the other scrambler, and the IP block. The
             // sub-type in sizeCell becomes the index of the access call.
             a.changeMask = 33;
             return a;
         },
         {"Set IPScrACIndex 96 10", "Set IPScrIPParam 56 -"},
         {0.6}},
        {"ModulatorSectionsThenParameters",
         [] {
             OperationArgs a = Args("SetQAMMod", SimNode("Qam"));
             a.data[1] = Bytes(320);
             a.data[4] = Bytes(500);
             // This cell selects the steps: 1 is the parameter block, 2 the lookup table, 8 the
             // sections. 9 therefore sends sections and parameters, in that order, although bit 1
             // is the lower one.
             a.data[5] = qint32(9);
             a.sizeCell = 0;
             return a;
         },
         {"Set Section 500 0", "Set Qam 320 0"},
         // The sections' own "Free", then the sequence's.
         {0.5, 0.7, 1.0, 0.7, 0.5, 1.0}},
        {"ModulatorLookupTable",
         [] {
             OperationArgs a = Args("SetQAMMod", SimNode("Qam"));
             a.data[2] = Bytes(4 * 5);
             a.data[5] = qint32(2);
             a.sizeCell = 0;
             return a;
         },
         {"Set QamLut 20 0"},
         // The table's own "Free", then the sequence's.
         {0.3, 0.6, 1.0, 1.0}},
        {"StartMux", [] { return Args("StartMux", SimNode("Mux")); },
         {"StartMux \"\" - -"}, {1.0}},
        {"StartMuxScr", [] { return Args("StartMuxScr", SimNode("MuxScr")); },
         {"StartMuxScr \"\" - -"}, {1.0}},
        {"IPEncMuxBackupWithEncodersAndIPOutput",
         [] {
             // Capability bit 0x0001 goes with the block for all encoders and 0x1000 with the
             // TS-over-IP block. The same operation without them sends neither.
             OperationArgs a = Args("SetIPEncMuxBackupParam", With(SimNode("IPEncMux"), 0x1001));
             a.data[1] = Bytes(100);
             a.data[2] = Bytes(10);
             a.table[3] = QList<QByteArray>{Bytes(11), Bytes(21), Bytes(31)};
             a.table[4] = QList<QByteArray>{Bytes(12), Bytes(22), Bytes(32)};
             a.table[7] = Bytes(60);
             a.table[9] = Bytes(2592);
             a.table[11] = Bytes(92);
             a.table[12] = Bytes(6);
             a.table[13] = Bytes(184);
             // Input 2 is not sent, but its bit still counts in N, which is why the last table
             // report stays well below 1.0. A backup reports nothing for its save, so "Free" comes
             // straight after the tables.
             a.changeMask = 0x1 | 0x20 | 0x40;  // input 2 is beyond the two it has
             return a;
         },
         {"Set IPEncMuxAllEncParam 2592 -", "Set IPEncMuxLut 6 -", "Set IPEncMuxIPParam 184 -",
          "Set IPEncMuxParam 92 -", "Set IPEncMuxAllProg 100 -", "Set IPEncMuxAllInPutProg 60 -",
          "Set IPEncMuxOutputCAT 10 0", "Set IPEncMuxInputCAT 21 1", "Set IPEncMuxInputPMT 22 1",
          "IPEncMuxSaveData \"\" - -", "StartIPEncMux \"\" - -"},
         // N = 1 + 4 x 2 = 9
         {0.1, 0.2, 0.4, 0.5, 0.6, 0.6 + 0.4 / 9, 0.6 + 0.8 / 9, 1.0, 1.0},
         {"Setting Backup Parameters", "Setting All Encoder Parameters", "Setting PIDTable",
          "SettingMuxProg", "SettingMuxProg", "SettingPSISITable", "SettingPSISITable", "Free", "Free"}},
        {"IPEncBackupIgnoresTheSoftwareVersion",
         [] {
             // The plain operation on 2.0.0 sends no program block; the backup one does. The
             // TS-over-IP block in table cell 4 stays out because the capability is 0.
             OperationArgs a = Args("SetIPEncBackupParam", With(SimNode("IPEnc"), 0, "2.0.0"));
             a.data[1] = Bytes(100);
             a.data[5] = Bytes(2592);
             a.table[3] = Bytes(92);
             a.table[4] = Bytes(184);
             return a;
         },
         {"Set IPEncAllEncParam 2592 -", "Set IPEncParam 92 -", "Set IPEncAllProg 100 -",
          "StartIPEnc \"\" - -"},
         {0.1, 0.2, 0.4, 0.5, 1.0, 1.0},
         {"Setting Backup Parameters", "Setting All Encoder Parameters", "Setting PIDTable",
          "SettingProgram", "Free", "Free"}},
        {"MuxScrParamWithScrambler",
         [] {
             OperationArgs a = Args("SetMuxScrParam", With(SimNode("MuxScr"), 0x10));
             a.data[1] = Bytes(68);
             a.data[2] = Bytes(12);
             // Two access records of 280 bytes go as one block of 560. It is sent between the
             // lookup table and the parameters, and because of capability 0x10.
             a.data[3] = Bytes(2 * 280);
             return a;
         },
         {"Set MuxScrLut 12 -", "Set MuxScrACIndex 560 -", "Set MuxScrParam 68 -"},
         {0.3, 0.5, 0.7, 1.0},
         {"SettingMuxParam", "SettingPIDTable", "SettingACData", "Free"}},
        {"MuxScrModulatorBlock",
         [] {
             // This operation reports once and stops there: no "Free" follows, so a caller cannot
             // rely on that status to learn that the block was taken.
             OperationArgs a = Args("SetMuxScrQamParam", SimNode("MuxScr"));
             a.data[1] = Bytes(320);
             return a;
         },
         {"Set MuxScrQamParam 320 0"},
         {0.5},
         {"Setting MuxScr QamParam"}},
        {"MuxScrAllEncoderChannels",
         [] {
             OperationArgs a = Args("SetMuxScrEncParam", SimNode("MuxScr"));
             a.data[1] = Bytes(2592);
             return a;
         },
         {"Set MuxScrAllEncParam 2592 -"},
         {0.3, 1.0},
         {"Setting EncMux All Encoder Parameters", "Free"}},
        {"IPEncMuxOneEncoderChannel",
         [] {
             OperationArgs a = Args("SetIPEncMuxOneEncParam", SimNode("IPEncMux"));
             a.data[1] = Bytes(2592);
             // 7 is the last valid channel, as 8 x 324 = 2592 fills the block exactly. The test
             // for an out-of-range channel uses 8.
             a.data[2] = qint32(7);
             return a;
         },
         {"Set IPEncMuxOneEncParam 324 7"},
         {0.3, 1.0},
         {"Setting IPEncMux One EncParam", "Free"}},
        {"HDEnc4OneChannel",
         [] {
             OperationArgs a = Args("SetHDEnc4OneEncParam", SimNode("HDEnc4"));
             a.data[1] = Bytes(1440);
             // One of four channels: 1440 / 4 = 360 bytes. The last index is used, so a wrong
             // offset would run past the end of the block.
             a.data[2] = qint32(3);
             return a;
         },
         {"Set HDEnc4EncParam 360 3"},
         {0.3, 1.0},
         {"Setting HDEnc Encoder Parameters", "Free"}},
        {"HDEnc4IPAndOutputBlocks",
         [] {
             OperationArgs a = Args("SetHDEnc4Param", SimNode("HDEnc4"));
             // Each block has its own sender with its own start and "Free", so the fractions run
             // 0.3, 1.0 twice. The first "Free" is not the end of the operation.
             a.data[1] = Bytes(400);
             a.data[2] = Bytes(320);
             a.data[3] = qint32(0);
             return a;
         },
         {"Set HDEnc4IPParam 400 0", "Set HDEnc4OutputParam 320 -"},
         {0.3, 1.0, 0.3, 1.0},
         {"Setting HDEnc All IP Parameters", "Free", "Setting HDEnc Output Parameters", "Free"}},
        {"HDEncoderWithIPBlock",
         [] {
             OperationArgs a = Args("SetHDEncoder", SimNode("HDEnc"));
             // The default hardware takes both blocks. The last report is "Save Data" at 0.9; like
             // the other encoder operation, this one ends without "Free".
             a.data[1] = Bytes(324);
             a.data[2] = Bytes(44);
             return a;
         },
         {"Set HDEncParam 232 -", "Set HDEncIPParam 44 -"},
         {0.1, 0.9},
         {"Setting Parameters", "Save Data"}},
        {"IPScramblerHostIP",
         [] {
             OperationArgs a = Args("SetIPScrHostIPParam", SimNode("IPScr"));
             // Neither fractions nor statuses are given, so only the call itself and the general
             // rules for reports are checked here.
             a.data[1] = Bytes(24);
             return a;
         },
         {"Set IPScrHostIPParam 24 -"},
         {},
         {}},
    };
    return cases;
}

// Writes a plan in the journal's own form, so the two can be compared as lists. Steps that are not
// device calls, such as progress, are left out. An empty block name becomes a pair of quotes and
// an absent size or index a "-", as in "StartMux \"\" - -".
QStringList PlannedCalls(const SendPlan &plan)
{
    QStringList out;
    for (const SendStep &s : plan.steps) {
        if (s.kind != StepKind::Call)
            continue;
        out << QStringList{s.op, s.block.isEmpty() ? QStringLiteral("\"\"") : QString::fromLatin1(s.block),
                           s.size ? QString::number(*s.size) : QStringLiteral("-"),
                           s.index ? QString::number(*s.index) : QStringLiteral("-")}
                   .join(' ');
    }
    return out;
}

// The parameter is an index into SequenceCases(), which keeps the cases in one place and lets the
// suite take both its range and its test names from there.
class SendSequenceTable : public DeviceJournalTest, public ::testing::WithParamInterface<int> {};

// Checks one case three ways: what the device was sent, what was reported and what the plan
// foretold. A change to a sequence has to keep plan and run in step, or the second comparison of
// calls fails.
TEST_P(SendSequenceTable, JournalProgressAndPlanAgree)
{
    const SequenceCase &c = SequenceCases().at(GetParam());
    const OperationArgs args = c.args();
    OperationResult result;
    // Stops here for an unknown operation name, since the next line calls through the pointer.
    ASSERT_NE(SendSequenceFor(args.operation), nullptr);
    EXPECT_TRUE(SendSequenceFor(args.operation)(args, result, MakeStopFlag()));

    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(PlannedCalls(PlanSendSequence(args)), c.calls);
    EXPECT_TRUE(sink.messages.isEmpty()) << sink.messages.value(0).Text.toStdString();
    EXPECT_FALSE(result.givenUp);
    const QList<double> fractions = sink.fractions();
    if (!c.fractions.isEmpty()) {
        // The sizes must match before the loop, which indexes the expected list by the position of
        // the actual report.
        ASSERT_EQ(fractions.size(), c.fractions.size()) << sink.statuses().join(',').toStdString();
        for (int i = 0; i < fractions.size(); ++i)
            EXPECT_NEAR(fractions[i], c.fractions[i], 1e-9) << "report " << i;
    }
    if (!c.statuses.isEmpty()) {
        EXPECT_EQ(sink.statuses(), c.statuses);
    }
    // These rules hold for every case, also for those that list no fractions. A fraction of 1 ends
    // the display, so no report other than "Free" may reach it while steps are still to come.
    for (const TProgressReport &r : sink.progress) {
        EXPECT_GE(r.Fraction, 0.0);
        if (r.Status != StatusText::Free) {
            EXPECT_LT(r.Fraction, 1.0) << r.Status.toStdString();
        }
        EXPECT_EQ(r.DeviceName, args.node.Name);
    }
}

// The upper bound is not part of the range, so the size itself is right. A case added to the list
// is picked up without any change here.
INSTANTIATE_TEST_SUITE_P(Sequences, SendSequenceTable,
                         ::testing::Range(0, int(SequenceCases().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // The name becomes part of the test's name, for which GoogleTest
                             // demands letters, digits and underscores and no duplicates within
                             // the suite.
                             return std::string(SequenceCases().at(info.param).name);
                         });

// Given up at each kind of step: the operation ends "UnFinish", nothing after
// the step is sent but the start command, and listening comes back where the
// window stopped it.
struct GiveUpCase {
    const char *name;
    // Has to be the device type that args builds its node for: the failure is armed on this type's
    // address and the message title is checked against its name.
    const char *type;
    std::function<OperationArgs()> args;
    const char *op;
    // Together with op this picks the call that fails. It is empty for commands without a block,
    // such as saving.
    const char *block;
    QString question;
    QStringList calls;
    // How often listening must be restarted: 0 where the operation leaves it alone, 2 where two
    // senders each restart it.
    int listens = 1;
    // "Free" of a step that the device took beside the one given up (the
    // modulator's lookup table and its sections report their own).
    int takenFrees = 0;
};

// Found by GoogleTest through the namespace of the type. Without it a failing case would be
// printed as raw bytes instead of by its name.
void PrintTo(const GiveUpCase &c, std::ostream *os) { *os << c.name; }

class SequenceGiveUp : public DeviceJournalTest, public ::testing::WithParamInterface<GiveUpCase> {};

// Fails one call and lets the question go without a Yes, so the step is given up. The case then
// fixes which calls still follow, that one question was asked and that the last status is
// "UnFinish".
TEST_P(SequenceGiveUp, EndsUnFinishedAndStillStarts)
{
    const GiveUpCase &c = GetParam();
    failNext(SimIp(c.type), c.op, c.block);
    OperationResult result;
    EXPECT_FALSE(RunSendSequence(c.args(), result, MakeStopFlag()));

    EXPECT_TRUE(result.givenUp);
    EXPECT_EQ(MarkFailures(calls(true)), c.calls);
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, c.question);
    EXPECT_EQ(sink.messages[0].Title, SimNode(c.type).Name);
    EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish) << sink.statuses().join(',').toStdString();
    EXPECT_EQ(sink.statuses().count(StatusText::Free), c.takenFrees) << sink.statuses().join(',').toStdString();
    EXPECT_EQ(listenRestarts, c.listens);
    // The result names the blocks the device took, and only those.
    QStringList taken, expected;
    // The expected names are derived from the call list: "Set MuxScrLut 12 -" gives MuxScrLut,
    // while a line ending in " fail" and the save and start commands give nothing. Order counts,
    // as the lists are compared whole.
    for (const TakenBlock &t : result.taken)
        taken << t.block;
    for (const QString &call : c.calls)
        if (call.startsWith(QStringLiteral("Set ")) && !call.endsWith(QStringLiteral(" fail")))
            expected << call.section(QLatin1Char(' '), 1, 1);
    EXPECT_EQ(taken, expected);
}

// The calls that come before the program block in a full send without a scrambler. Cases that fail
// later put their own calls after these.
const QStringList kHead = {"Set MuxScrLut 12 -", "Set MuxScrParam 68 -"};

// Bits 0 to 3 are the output CAT, PMT, SDT and NIT, and bit 4 is input 0 with its CAT and PMT.
// That puts tables both before and after the one chosen to fail.
OperationArgs MuxScrAllTables() { return MuxScrArgs("SetMuxScr", 0, 0x1F); }

// Two ports, with bit 16 asking for input 0. When port 0's program block is given up, port 1's
// block and the input tables have to be missing from the calls.
OperationArgs NewMuxTwoPorts()
{
    OperationArgs a = Args("SetNewMux", SimNode("NewMux"));
    a.data[1] = QList<QByteArray>{Bytes(100), Bytes(101)};
    a.table[11] = Bytes(136);
    a.table[12] = Bytes(6);
    a.changeMask = 1u << 16;
    return a;
}

// The program table with one output CAT behind it, so that there is something to save and the save
// can be made to fail.
OperationArgs MuxProgramsWithCat()
{
    OperationArgs a = Args("SetMuxProg", SimNode("Mux"));
    a.data[1] = Bytes(100);
    a.data[2] = Bytes(10);
    a.changeMask = 0x1;
    return a;
}

OperationArgs ModulatorAllSteps()
{
    OperationArgs a = Args("SetQAMMod", SimNode("Qam"));
    a.data[1] = Bytes(320);
    a.data[2] = Bytes(8);
    a.data[4] = Bytes(500);
    // 11 is 1 + 2 + 8: parameters, lookup table and sections, every step the selection cell knows
    // in these tests.
    a.data[5] = qint32(11);
    a.sizeCell = 0;
    return a;
}

// Two blocks handled by two senders, used to show that they succeed or fail apart from each other.
OperationArgs HDEnc4IPAndOutput()
{
    OperationArgs a = Args("SetHDEnc4Param", SimNode("HDEnc4"));
    a.data[1] = Bytes(400);
    a.data[2] = Bytes(320);
    a.data[3] = qint32(0);
    return a;
}

OperationArgs ScramblerPmtAndRecord()
{
    OperationArgs a = Args("SetSCR", SimNode("Scr"));
    a.data[2] = Bytes(100);
    a.table[2] = Bytes(367);
    a.sizeCell = 8;
    // 8 is the PMT and 2 the scrambler record. The PMT goes first, so giving it up must also hold
    // back the record, and sub-type 8 is one that takes the record.
    a.changeMask = 8 | 2;
    return a;
}

// One row for each kind of step that can be given up. In the multiplexer rows the later tables and
// the save drop out but the start command still comes, so the device is not left stopped. The rows
// ending in 0 restarts belong to operations that do not touch listening.
INSTANTIATE_TEST_SUITE_P(
    Positions, SequenceGiveUp,
    ::testing::Values(
        GiveUpCase{"Parameter", "MuxScr", MuxScrAllTables, "Set", "MuxScrParam", "Can Not SetParam!",
                   {"Set MuxScrLut 12 -", "Set MuxScrParam 68 - fail", "StartMuxScr \"\" - -"}},
        GiveUpCase{"Program", "MuxScr", MuxScrAllTables, "Set", "MuxScrAllProg", "Can Not Set Program!",
                   kHead + QStringList{"Set MuxScrAllProg 100 - fail", "StartMuxScr \"\" - -"}},
        GiveUpCase{"Psi", "MuxScr", MuxScrAllTables, "Set", "MuxScrOutputSDT", "Can Not Set PSISITable!",
                   kHead + QStringList{"Set MuxScrAllProg 100 -", "Set MuxScrAllInPutProg 60 -",
                                       "Set MuxScrOutputCAT 10 0", "Set MuxScrOutputPMT 30 0",
                                       "Set MuxScrOutputSDT 40 0 fail", "StartMuxScr \"\" - -"}},
        GiveUpCase{"Save", "MuxScr", MuxScrAllTables, "MuxScrSaveData", "", "Can Not Save FlashData!",
                   kHead + QStringList{"Set MuxScrAllProg 100 -", "Set MuxScrAllInPutProg 60 -",
                                       "Set MuxScrOutputCAT 10 0", "Set MuxScrOutputPMT 30 0",
                                       "Set MuxScrOutputSDT 40 0", "Set MuxScrOutputNIT 50 0",
                                       "Set MuxScrInputCAT 11 0", "Set MuxScrInputPMT 12 0",
                                       "MuxScrSaveData \"\" - - fail", "StartMuxScr \"\" - -"}},
        GiveUpCase{"NewMuxPortProgram", "NewMux", NewMuxTwoPorts, "Set", "NewMuxOneOutputTS",
                   "Can Not Set Program!",
                   {"Set NewMuxLut 6 -", "Set NewMuxParam 136 -", "Set NewMuxOneOutputTS 100 0 fail",
                    "StartNewMux \"\" - -"}},
        // The program-table operation leaves listening alone: its window never stopped it.
        GiveUpCase{"MuxProgramsSave", "Mux", MuxProgramsWithCat, "MuxSaveData", "",
                   "Can Not Save FlashData!",
                   {"Set MuxAllProg 100 -", "Set MuxOutputCAT 10 0", "MuxSaveData \"\" - - fail"}, 0},
        // The modulator's steps stand alone: a given-up one does not stop the next.
        GiveUpCase{"ModulatorSection", "Qam", ModulatorAllSteps, "Set", "Section", SendTexts::NoSetSection,
                   {"Set QamLut 8 0", "Set Section 500 0 fail", "Set Qam 320 0"}, 0, 1},
        GiveUpCase{"ModulatorLookupTable", "Qam", ModulatorAllSteps, "Set", "QamLut", "Can Not Set QAMMod Lut",
                   {"Set QamLut 8 0 fail", "Set Section 500 0", "Set Qam 320 0"}, 0, 1},
        GiveUpCase{"ScramblerPmt", "Scr", ScramblerPmtAndRecord, "Set", "ScrPMT", "Can Not SetPMT!",
                   {"Set ScrPMT 367 - fail"}, 0},
        // The four-channel encoder's two blocks go by two senders: a given-up
        // IP block does not hold back the output block.
        GiveUpCase{"HDEnc4IPBlock", "HDEnc4", HDEnc4IPAndOutput, "Set", "HDEnc4IPParam", "Can Not Set Param!",
                   {"Set HDEnc4IPParam 400 0 fail", "Set HDEnc4OutputParam 320 -"}, 2}),
    [](const ::testing::TestParamInfo<GiveUpCase> &info) { return std::string(info.param.name); });

class SequenceRetry : public DeviceJournalTest {};

// The scrambler record goes to sub-types 8 and 10 only; for another one the
// other blocks still go, and the operation does not read as a success.
TEST_F(SequenceRetry, ScramblerRecordOnlyForSubTypesEightAndTen)
{
    // Values below, between and above the two accepted ones, so a test for a range instead of for
    // exactly 8 and 10 would be noticed.
    for (const qint32 subType : {0, 9, 11}) {
        SCOPED_TRACE(subType);
        OperationArgs a = ScramblerPmtAndRecord();
        // Replaces the accepted sub-type 8. The PMT ahead of the record does not depend on it and
        // is still sent.
        a.sizeCell = subType;
        OperationResult result;
        EXPECT_FALSE(RunSendSequence(a, result, MakeStopFlag()));
        EXPECT_TRUE(result.givenUp);
        EXPECT_EQ(calls(), QStringList{"Set ScrPMT 367 -"});
        EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);
        EXPECT_FALSE(sink.statuses().contains(StatusText::Free));
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_EQ(sink.messages[0].Text, SendTexts::ScrParamNotSent(subType));
        // The fixture's records carry over between passes, and the single expected message and
        // call would otherwise pile up.
        sink.messages.clear();
        sink.progress.clear();
        clearJournal();
    }
}

// The modulator's table and its sections each report "Free" when the device
// took them, and only then.
TEST_F(SequenceRetry, ModulatorTableAndSectionsReportFreeOnlyWhenTaken)
{
    // With nothing failing there are three "Free" reports: one from the table, one from the
    // sections and the last from the sequence.
    OperationResult result;
    EXPECT_TRUE(RunSendSequence(ModulatorAllSteps(), result, MakeStopFlag()));
    EXPECT_EQ(sink.statuses(),
              (QStringList{"SettingLut", "Setting QAMMod Lut", "Free", "SettingSection", "SettingSection", "Free",
                           "SettingQAMModParam", "Setting QAMMod Param", "Free"}));

    for (const char *block : {"QamLut", "Section"}) {
        SCOPED_TRACE(block);
        sink.progress.clear();
        failNext(SimIp("Qam"), "Set", block);
        // With No, the failed step keeps back its own "Free" and the sequence ends "UnFinish"
        // instead of "Free". What remains is the one from the step that was taken, hence the count
        // of 1.
        sink.answers = {ResultNo};
        EXPECT_FALSE(RunSendSequence(ModulatorAllSteps(), result, MakeStopFlag()));
        EXPECT_EQ(sink.statuses().count(StatusText::Free), 1) << sink.statuses().join(',').toStdString();
        EXPECT_EQ(sink.statuses().count(StatusText::UnFinish), 1);
        EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);
    }
}

TEST_F(SequenceRetry, YesRepeatsTheOneCall)
{
    // The failure is armed for a single call, so the repeat gets through. The blocks sent before
    // it must appear once each: Yes resumes at the failed step and does not begin again.
    failNext(SimIp("MuxScr"), "Set", "MuxScrOutputPMT");
    sink.answers = {ResultYes};
    OperationResult result;
    EXPECT_TRUE(RunSendSequence(MuxScrArgs("SetMuxScr", 0, 0x2), result, MakeStopFlag()));
    EXPECT_FALSE(result.givenUp);
    EXPECT_EQ(MarkFailures(calls(true)),
              (QStringList{"Set MuxScrLut 12 -", "Set MuxScrParam 68 -", "Set MuxScrAllProg 100 -",
                           "Set MuxScrAllInPutProg 60 -", "Set MuxScrOutputPMT 30 0 fail",
                           "Set MuxScrOutputPMT 30 0", "MuxScrSaveData \"\" - -", "StartMuxScr \"\" - -"}));
    EXPECT_EQ(sink.statuses().last(), StatusText::Free);
}

TEST_F(SequenceRetry, DirectSenderRunsAgainWholeOnYes)
{
    // The scrambler record is sent directly: Yes runs the sequence again from its start.
    failNext(SimIp("Scr"), "Set", "Scr");
    sink.answers = {ResultYes};
    // The access index (bit 1) goes out before the record (bit 2). It is there to make the second
    // run visible: a repeat of the failed call alone would show "Set ACIndex" once instead of
    // twice.
    OperationArgs a = Args("SetSCR", SimNode("Scr"));
    a.data[1] = Bytes(96);
    a.data[2] = Bytes(100);
    a.sizeCell = 8;
    a.changeMask = 3;
    OperationResult result;
    EXPECT_TRUE(RunSendSequence(a, result, MakeStopFlag()));
    EXPECT_EQ(MarkFailures(calls(true)),
              (QStringList{"Set ACIndex 96 8", "Set Scr 100 - fail", "Set ACIndex 96 8", "Set Scr 100 -"}));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, SendTexts::NoSetParam);
    EXPECT_EQ(sink.messages[0].TextFlag, 0);
}

TEST_F(SequenceRetry, StoppedOperationAsksNothingAndSendsNothing)
{
    // The flag is raised before the run. A stop differs from a step given up on a question: not
    // even the start command is sent, yet the result still counts as given up.
    StopFlag stop = MakeStopFlag();
    stop->store(true);
    OperationResult result;
    EXPECT_FALSE(RunSendSequence(MuxScrArgs("SetMuxScr", 0, 0x1), result, stop));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_TRUE(result.givenUp);
}

TEST_F(SequenceRetry, OutOfRangeChannelSendsNothing)
{
    OperationArgs a = Args("SetIPEncOneEncParam", SimNode("IPEnc"));
    a.data[1] = Bytes(2592);
    // The first index past the end: channel 8 would begin at byte 8 x 324 = 2592, where the block
    // stops. The operation has to refuse before any call and still report its end.
    a.data[2] = qint32(8);
    OperationResult result;
    EXPECT_FALSE(RunSendSequence(a, result, MakeStopFlag()));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(result.givenUp);
    EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);
}

// Operations the window stopped listening for start it again at every end,
// the early end of an unchanged mask included; the others leave it alone.
TEST_F(SequenceRetry, ListeningRestartsWhereTheWindowStoppedIt)
{
    // Mask 0 makes the first operation end early, with nothing changed, and it still has to
    // restart listening once. The number beside each operation counts restarts, not calls.
    const QList<QPair<OperationArgs, int>> cases = {
        {MuxScrArgs("SetMuxScr", 0, 0), 1},
        {MuxScrArgs("SetMuxScrProg", 0, 0x1), 0},
        {MuxScrArgs("SetMuxScrParam", 0, 0), 0},
        {Args("SetHDEnc4Param", SimNode("HDEnc4")), 2},  // after each of its two blocks
    };
    for (const auto &[args, expected] : cases) {
        // The counter belongs to the fixture and would add up over the cases.
        listenRestarts = 0;
        OperationResult result;
        // Some of these sequences fail on the stand-in; only the restarts count.
        (void)RunSendSequence(args, result, MakeStopFlag());
        EXPECT_EQ(listenRestarts, expected) << args.operation.toStdString();
    }
}

// Checks the lookup by name that starts an operation's work. A new operation needs an entry there,
// or the caller gets a null pointer for it.
TEST(SendSequenceDispatch, WorkForCoversEveryOperationButTheBackupWriters)
{
    for (const char *op : {"SetMuxParam", "SetMuxScr", "SetIPEnc", "SetIPEncMux", "SetNewMux",
                           "SetHDEncoder", "SetMuxScrParam", "SetMuxScrEncParam", "SetIPEncEncParam",
                           "SetIPEncMuxEncParam", "SetMuxScrOneEncParam", "SetIPEncOneEncParam",
                           "SetIPEncMuxOneEncParam", "SetHDEnc4OneEncParam", "SetHDEnc4AllEncParam",
                           "SetHDEnc4Param", "MultiEncParam", "VekParam", "SetMuxScrQamParam",
                           "SetMuxScrBackupParam", "SetIPEncBackupParam", "SetIPEncMuxBackupParam",
                           "SetSCR", "SetIPSCR", "SetIPScrHostIPParam", "StartMux", "StartMuxScr",
                           "SetMuxProg", "SetMuxScrProg", "SetQAMMod", "SetEncoder", "Update", "SendPSI",
                           "Recall", "LoadDefault", "SaveDefault", "ParseMux", "ParseOldSCR",
                           "ParseMuxScr", "ParseIPEncMux", "ParseNewMux", "ParseIPSCR"})
        EXPECT_NE(WorkFor(op), nullptr) << op;
    // Null is the answer both for the backup writer and for a name in the wrong case, so names are
    // matched exactly and callers have to test the result before using it.
    EXPECT_EQ(WorkFor("BackupScr"), nullptr);
    EXPECT_EQ(WorkFor("setmuxscr"), nullptr);
}

}  // namespace
