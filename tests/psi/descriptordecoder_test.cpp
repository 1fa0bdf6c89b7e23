/*
 * Checks how descriptor bytes turn into a tree of text lines, in an Editor and a Device family
 * that differ in some labels, units and images. Hex text becomes a slot, the decoder hangs one
 * node for it under a parent, and the tests compare either the flattened texts or the node's
 * image, state and data reference. A table of cases drives the Editor texts, including descriptors
 * whose lengths are too short or false. Further tests cover the family differences, the packing of
 * the state number, reads beyond the descriptor's length, and the small text helpers. The case
 * table is the only data the tests share, and it is constant, so they can run in any order.
 */
#include "psi/descriptordecoder.h"

#include "support/psitreedump.h"

#include <gtest/gtest.h>

using namespace psi;
using psitest::dumpTree;
using psitest::slotFromHex;

namespace {

// Decodes one descriptor under a fresh parent and returns its node and all lines below it as
// indented text. The texts are returned by value, so the local tree may go away with the call.
QStringList decodeLines(DescriptorFamily family, const char *hexText)
{
    PsiTreeNode parent;
    const TDescriptorSlot slot = slotFromHex(hexText);
    DecodeDescriptor(family, slot, parent, 0, LocPMTProgram, 0, DataRef::descriptorOf(0, -1, -1, LocPMTProgram, 0));
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // test therefore runs on after a failure, and the check in the return keeps a missing node
    // from being dereferenced, giving an empty list instead.
    EXPECT_EQ(parent.childCount(), 1) << hexText;
    return parent.childCount() ? dumpTree(*parent.firstChild()) : QStringList();
}

// One line per node, so a failure shows a readable difference.
std::string decode(DescriptorFamily family, const char *hexText)
{
    return decodeLines(family, hexText).join(QLatin1Char('\n')).toStdString();
}

// Joins the expected lines just as decode() joins the real ones, with a newline between lines and
// none at the end, so the two strings can be compared directly.
std::string lines(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l)
        out << QString::fromLatin1(s);
    return out.join(QLatin1Char('\n')).toStdString();
}

std::string lastLine(DescriptorFamily family, const char *hexText)
{
    // last() needs a non-empty list, so this is only for bytes that do yield a node; decodeLines()
    // returns an empty list otherwise.
    return decodeLines(family, hexText).last().toStdString();
}

// One row of the table: a descriptor in hex and the complete dump it must give. The comparison
// covers the whole text, so a missing, extra or reordered line fails as much as a wrong value
// does.
struct Case {
    const char *name;
    // Tag byte, length byte, then the payload. The length byte rules, not the number of bytes
    // written here: "09 02 0B 00 E1 00" has four payload bytes but declares two, so the system ID
    // appears and the PID does not.
    const char *bytes;
    // An initializer_list only refers to its strings. The arrays behind it live as long as the
    // table because the table is aggregate-initialised at namespace scope; copying a Case out of a
    // temporary would leave this member dangling.
    std::initializer_list<const char *> expected; // editor family
};

// Descriptor bytes -> node texts, depth-first, children indented.
const Case Cases[] = {
    {"ca", "09 04 0B 00 E1 00",
     {"CA  DescriptorTag=0x09", "  CA Descriptor Length=4", "  CA SystemID=0x0B00", "  CA PID=256[0x0100]"}},
    {"ca with private bytes", "09 06 0B 00 E1 00 AA BB",
     {"CA  DescriptorTag=0x09", "  CA Descriptor Length=6", "  CA SystemID=0x0B00", "  CA PID=256[0x0100]",
      "  Hex Data:AA BB "}},
    {"network name up to its zero byte", "40 06 4E 65 74 00 58 59",
     {"Network Name Descriptor", "  Descriptor Tag=0x40", "  Descriptor Length=6", "  Network Name=Net"}},
    {"service list, whole entries only", "41 08 00 01 01 00 02 13 00 03",
     {"Service List Descriptor", "  Descriptor Tag=0x41", "  Descriptor Length=8",
      "  Service ID=0x0001,Service Type=Digital TV", "  Service ID=0x0002,Service Type=Unknown Type"}},
    {"satellite delivery 11.75 GHz 19.2E", "43 0B 01 17 50 00 01 92 81 02 75 00 03",
     {"Satellite Delivery System Descriptor", "  Descriptor Tag=0x43", "  Descriptor Length=11",
      "  Frequency=11.75000GHz", "  Orbital Postion=19.2Degree", "  Orbital Hemisphere=East",
      "  Polarization Mode=Polar Line Horizontal", "  Satellite Delivery Pattern=Qpsk",
      "  SymbolRate=27.5000MSymbol/s", "  FECInnercode=Conv BitRate 3/4"}},
    {"cable delivery 312 MHz 64 QAM", "44 0B 03 12 00 00 FF F2 03 00 68 75 05",
     {"Cable Delivery System Descriptor", "  Descriptor Tag=0x44", "  Descriptor Length=11",
      "  Frequency=312.0000MHz", "  FECForeigncode=RS(204,188)", "  ModulateMode=64 QAM",
      "  SymbolRate=6.8750MSymbol/s", "  FEC Innercode=Conv BitRate 7/8"}},
    {"terrestrial 474 MHz", "5A 0B 02 D3 44 40 1C 81 1A FF FF FF FF",
     {"Terrestrial Descriptor", "  Descriptor Tag=0x5A", "  Descriptor Length=11",
      "  Center_Frequency=474.00000MHz", "  BandWidth=8MHz", "  Priority=high priority",
      "  Time_Slicing_Indecator=no use", "  MPE_FEC_Indicator=no use", "  Constellation=64-QAM",
      "  Hierarchy_Info=non-hierarchical,native interleaver", "  CodeRate=2/3", "  Guard_Inteval=1/4",
      "  Transmission_Mode=8K Mod", "  Other_Frequency_Flag=no use"}},
    {"service with empty provider", "48 07 01 00 04 4E 65 77 73",
     {"Service Descriptor", "  Descriptor Tag=0x48", "  Descriptor Length=7", "  Service Type=Digital TV",
      "  ProgProvider=", "  Program Name=News"}},
    {"linkage of exactly 7 bytes", "4A 07 00 01 00 02 00 03 05",
     {"Linkage Descriptor", "  Descriptor Tag=0x4A", "  Descriptor Length=7", "  Transport Stream ID=0x0001",
      "  Original Network ID=0002", "  Service ID=0003", "  Linkage Type=Service Replace"}},
    {"linkage user defined with private bytes", "4A 09 00 01 00 02 00 03 80 AA BB",
     {"Linkage Descriptor", "  Descriptor Tag=0x4A", "  Descriptor Length=9", "  Transport Stream ID=0x0001",
      "  Original Network ID=0002", "  Service ID=0003", "  Linkage Type=user Defined(0x80)",
      "  Private Data :AA BB "}},
    {"linkage mobile hand-over", "4A 0D 00 01 00 02 00 03 08 10 00 05 00 06 CC",
     {"Linkage Descriptor", "  Descriptor Tag=0x4A", "  Descriptor Length=13", "  Transport Stream ID=0x0001",
      "  Original Network ID=0002", "  Service ID=0003", "  Linkage Type=Mobile Wander",
      "  HandOver Type=Handover To Foreign Same Service", "  Original Type=NIT", "  Network ID=0x0005",
      "  Initial Network ID=0x0006", "  Hex Data:CC "}},
    {"iso 639 language", "0A 04 65 6E 67 01",
     {"ISO639 Language Descriptor", "  Descriptor Tag=0x0A", "  Descriptor Length=4", "  LanguageCode=eng",
      "  Audio Type=Clear"}},
    {"stream identifier is generic", "52 01 07",
     {"Generic DescriptorTag=0x52", "  Descriptor Length=1", "  Hex Data:07 "}},
    {"ac-3 is generic", "6A 01 00", {"Generic DescriptorTag=0x6A", "  Descriptor Length=1", "  Hex Data:00 "}},
    {"teletext, whole entries only", "56 07 65 6E 67 09 00 64 65",
     {"TeleText Descriptor", "  Descriptor Tag=0x56", "  Descriptor Length=7", "  InfoDescribe 1",
      "    LanguageCode=eng", "    TeleText Type=0x01(Initial Teletext)", "    TeleText Magaine Number=1",
      "    TeleText Page Number=00"}},
    {"vbi teletext", "46 05 64 65 75 12 88",
     {"VBI TeleText Descriptor", "  Descriptor Tag=0x46", "  Descriptor Length=5", "  InfoDescribe 1",
      "    LanguageCode=deu", "    TeleText Type=0x02(TeleText Sub)", "    TeleText Magaine Number=2",
      "    TeleText Page Number=88"}},
    {"subtitling", "59 08 65 6E 67 10 00 01 00 02",
     {"Subtitling Descriptor", "  Descriptor Tag=0x59", "  Descriptor Length=8", "  InfoDescribe 1",
      "    LanguageCode=eng", "    Subtitling Type=0x10", "    CompositionPage ID=0x0001",
      "    AncillaryPage ID=0x0002"}},
    {"data broadcast", "64 0C 00 05 01 02 61 62 65 6E 67 02 68 69",
     {"Data Broadcast Descriptor", "  Descriptor Tag=0x64", "  Descriptor Length=12", "  Data Broadcast ID=0x0005",
      "  Component Tag ID=0x01", "  Selector Type=ab", "  Language Code=eng", "  Text Content=hi"}},
    {"mosaic", "51 01 9A",
     {"Mosaic Descriptor", "  Descriptor Tag=0x51", "  Descriptor Length=1", "  Mosaic EntryPoint=1",
      "  Horizontal Elementary CellNum=2", "  Vertical Elementary CellNum=3"}},
    {"stuffing of 30 bytes dumps 20",
     "42 1E 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D",
     {"Stuffing Descriptor", "  Descriptor Tag=0x42", "  Descriptor Length=30",
      "  Hex Data:00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 "}},
    {"max bitrate with a decimal", "0E 03 00 00 0B",
     {"MaxBitrate Descriptor", "  Descriptor Tag=0x0E", "  Descriptor Length=3", "  MaxBitrate=4.4Kb/s"}},
    {"max bitrate whole", "0E 03 C0 00 0A",
     {"MaxBitrate Descriptor", "  Descriptor Tag=0x0E", "  Descriptor Length=3", "  MaxBitrate=4Kb/s"}},
    {"system clock", "0B 02 85 40",
     {"SystemClock Descriptor", "  Descriptor Tag=0x0B", "  Descriptor Length=2", "  ExternalClockReference",
      "  ClockAccuracy=500ppm"}},
    {"vbi data", "45 07 01 02 2A 0B 09 01 7F",
     {"VBIData Descriptor", "  Descriptor Tag=0x45", "  Descriptor Length=7", "  Data ServiceID=0x01(CCST)",
      "    FieldParity=Odd,LineOffset=10", "    FieldParity=Even,LineOffset=11", "  Data ServiceID=0x09(Reserved)",
      "    Hex Data:7F "}},
    {"vbi data entry longer than the descriptor shows the bytes it has", "45 03 01 05 2A",
     {"VBIData Descriptor", "  Descriptor Tag=0x45", "  Descriptor Length=3", "  Data ServiceID=0x01(CCST)",
      "    FieldParity=Odd,LineOffset=10"}},
    {"vbi data entry without its bytes keeps its service id line", "45 05 01 01 0B 09 04",
     {"VBIData Descriptor", "  Descriptor Tag=0x45", "  Descriptor Length=5", "  Data ServiceID=0x01(CCST)",
      "    FieldParity=Even,LineOffset=11", "  Data ServiceID=0x09(Reserved)"}},
    {"vbi data hex entry longer than the descriptor dumps the bytes it has", "45 04 09 04 AA BB",
     {"VBIData Descriptor", "  Descriptor Tag=0x45", "  Descriptor Length=4", "  Data ServiceID=0x09(Reserved)",
      "    Hex Data:AA BB "}},
    {"logical channel numbers", "83 04 00 01 FC 05",
     {"Logical Channel Name Descriptor", "  Descriptor Tag=0x83", "  Descriptor Length=4", "  Service ID=1[0x0001]",
      "    Visible Service Flag=1", "    Logical Channel Number=5[0x0005]"}},
    {"multilingual network name", "5B 08 65 6E 67 04 4E 65 74 31",
     {"Multilingual Network Name Descriptor", "  Descriptor Tag=0x5B", "  Descriptor Length=8",
      "  Language Code=eng,Network Name=Net1"}},
    {"multilingual service name", "5D 09 65 6E 67 01 50 03 53 76 63",
     {"Multilingual Service Name Descriptor", "  Descriptor Tag=0x5D", "  Descriptor Length=9",
      "  Language Code=eng,Program Provider=P,Program=Svc"}},
    {"announcement support", "6E 0B 00 05 20 31 00 01 00 02 00 03 04",
     {"Announce Support Descriptor", "  Descriptor Tag=0x6E", "  Descriptor Length=11",
      "  Suppport Type:AnnounceB0 AnnounceB2 ", "  InfoDescribe",
      "    Announcement 1:Announcement Type=2,Reference Type=0",
      "    Announcement 2:Announcement Type=3,Reference Type=1,Original NetworkID=1, Transport Stream ID=2, "
      "Service ID=3, ComponentTag=4"}},
    {"private data specifier", "5F 04 00 00 00 28",
     {"Private Data Spec Descriptor", "  Descriptor Tag=0x5F", "  Descriptor Length=4",
      "  Private Data Spec=00000028"}},
    {"private data indicator", "0F 04 12 34 AB CD",
     {"private_data_indicator_descriptor(tag=0x0f)", "  descriptor_length=4",
      "  private_data_indicator=0x1234ABCD"}},
    {"video stream", "02 01 9D",
     {"Video Stream Descriptor", "  Descriptor Tag=0x02", "  Descriptor Length=1", "  Multiple Frame RateCode",
      "  FrameRate=25", "  VideoStreamContain 13818-2 Data", "  Video Stream Contain Still Picture"}},
    {"telephone", "57 06 01 41 00 34 39 31",
     {"Telephone Descriptor", "  Descriptor Tag=0x57", "  Descriptor Length=6", "  Connect Type=0x01",
      "  Country Prefix=49", "  International AreaCode=", "  Operator Code=1", "  National AreaCode=",
      "  CoreNum="}},
    {"code download with embedded cable delivery", "A1 13 01 23 44 0B 03 12 00 00 FF F2 03 00 68 75 05 08 02 01 AB",
     {"Code Download Descriptor", "  Descriptor Tag=0xA1", "  Descriptor Length=19", "  STBmanufacturerID=123",
      "  Updata Delivery  Descriptor", "    Cable Delivery System Descriptor", "      Descriptor Tag=0x44",
      "        Descriptor Length=11", "      Frequency=312.0000MHz", "      FEC Foreign code=RS(204,188)",
      "      Modulate Mode=64 QAM", "      Symbol Rate=6.8750MSymbol/s", "      FECInnercode=Conv BitRate 7/8",
      "    Download Pid=256", "    DownloadType=Automatic Download", "    Private datatype=AB"}},

    // Short or lying lengths: the lines end at the first field past the
    // descriptor's bytes; the node keeps its tag and the lines before it.
    {"ca shorter than its fields", "09 02 0B 00 E1 00",
     {"CA  DescriptorTag=0x09", "  CA Descriptor Length=2", "  CA SystemID=0x0B00"}},
    {"satellite shorter than its fields", "43 04 01 17 50 00 01 92 81",
     {"Satellite Delivery System Descriptor", "  Descriptor Tag=0x43", "  Descriptor Length=4",
      "  Frequency=11.75000GHz"}},
    {"service whose provider length lies", "48 05 01 09 41 42 43",
     {"Service Descriptor", "  Descriptor Tag=0x48", "  Descriptor Length=5", "  Service Type=Digital TV"}},
    {"data broadcast whose selector length lies", "64 06 00 05 01 40 61 62",
     {"Data Broadcast Descriptor", "  Descriptor Tag=0x64", "  Descriptor Length=6", "  Data Broadcast ID=0x0005",
      "  Component Tag ID=0x01"}},
    {"multiplex buffer of one byte", "0C 01 80",
     {"MultiplexBuffUtilization Descriptor", "  Descriptor Tag=0x0C", "  Descriptor Length=1"}},
    {"terrestrial ending after its first field byte", "5A 05 02 D3 44 40 1C",
     {"Terrestrial Descriptor", "  Descriptor Tag=0x5A", "  Descriptor Length=5", "  Center_Frequency=474.00000MHz",
      "  BandWidth=8MHz", "  Priority=high priority", "  Time_Slicing_Indecator=no use", "  MPE_FEC_Indicator=no use"}},
    // Hand-over linkage of 10 data bytes: the initial network id lies past
    // them, so the lines end there; the private bytes' label stands alone.
    {"hand-over linkage shorter than its initial network id", "4A 0A 00 01 00 02 00 03 08 10 00 05",
     {"Linkage Descriptor", "  Descriptor Tag=0x4A", "  Descriptor Length=10", "  Transport Stream ID=0x0001",
      "  Original Network ID=0002", "  Service ID=0003", "  Linkage Type=Mobile Wander",
      "  HandOver Type=Handover To Foreign Same Service",
      "  Original Type=NIT", "  Network ID=0x0005", "  Hex Data:"}},
    {"code download entry past the descriptor ends the entries", "A1 06 01 23 44 0B 03 12",
     {"Code Download Descriptor", "  Descriptor Tag=0xA1", "  Descriptor Length=6", "  STBmanufacturerID=123"}},
    {"empty generic", "99 00", {"Generic DescriptorTag=0x99", "  Descriptor Length=0"}},
};

TEST(DescriptorDecoder, TextsOfEachTag)
{
    // The case name is printed with a failure, as the dumps alone don't say which row they came
    // from. The loop goes on after a failure, so one run reports each broken row.
    for (const Case &c : Cases)
        EXPECT_EQ(decode(DescriptorFamily::Editor, c.bytes), lines(c.expected)) << c.name;
}

// The same bytes go through both families here, as the case table covers the Editor only. The
// Editor labels the private bytes of a plain linkage "Private Data :" and those of a hand-over
// linkage "Hex Data:", while the Device family uses one label for both.
TEST(DescriptorDecoder, FamiliesDifferInLinkagePrivateLabelAndTerrestrialFrequency)
{
    const char *linkage = "4A 09 00 01 00 02 00 03 80 AA BB";
    EXPECT_EQ(lastLine(DescriptorFamily::Device, linkage), "  Private Data(Hex):AA BB ");
    const char *handOver = "4A 0D 00 01 00 02 00 03 08 10 00 05 00 06 CC";
    EXPECT_EQ(lastLine(DescriptorFamily::Device, handOver), "  Private Data(Hex):CC ");

    const char *terrestrial = "5A 0B 02 D3 44 40 1C 81 1A FF FF FF FF";
    // Index 3 is the first value line, after the node's title, tag and length. The field counts
    // steps of 10 Hz: 0x02D34440 is 47400000, which is 474000000 Hz for the Device family and
    // 474.00000 MHz for the Editor.
    EXPECT_EQ(decodeLines(DescriptorFamily::Device, terrestrial).at(3).toStdString(), "  Center_Frequency=474000000Hz");
    EXPECT_EQ(decodeLines(DescriptorFamily::Editor, terrestrial).at(3).toStdString(), "  Center_Frequency=474.00000MHz");
}

TEST(DescriptorDecoder, Images)
{
    // Pairs a tag with the image number expected in each family.
    struct Img {
        int tag;
        int editor;
        int device;
    };
    // 49 is the generic image. Tags 0x52 and 0x6A have no decoder of their own and get it in both
    // families, as does the linkage tag 0x4A, which has one. In the Device family 49 also stands
    // for many tags that have their own image in the Editor, so a changed image must be checked
    // for both columns.
    const Img images[] = {{0x02, 31, 31}, {0x03, 33, 33}, {0x08, 31, 31}, {0x09, 9, 49},   {0x0A, 30, 49},
                          {0x0B, 51, 51}, {0x40, 12, 49}, {0x41, 21, 49}, {0x43, 28, 49},  {0x44, 23, 49},
                          {0x48, 21, 49}, {0x4A, 49, 49}, {0x56, 25, 49}, {0x59, 30, 49},  {0x64, 29, 49},
                          {0xA1, 25, 53}, {0x52, 49, 49}, {0x6A, 49, 49}};
    for (const Img &i : images) {
        EXPECT_EQ(DescriptorImage(DescriptorFamily::Editor, i.tag), i.editor) << i.tag;
        EXPECT_EQ(DescriptorImage(DescriptorFamily::Device, i.tag), i.device) << i.tag;
    }
    // The node itself carries it; a generic node is 49 in both families.
    PsiTreeNode parent;
    // Goes through the tree functions rather than the lookup, so a node built with the wrong
    // family's image is caught even when DescriptorImage() itself is right. Tag 0x09 suits this
    // because its images differ, 9 against 49.
    EXPECT_EQ(DescriptorToTree(slotFromHex("09 04 0B 00 E1 00"), parent, 0, 2, 0, {}).image, 9);
    EXPECT_EQ(DeviceDescriptorToTree(slotFromHex("09 04 0B 00 E1 00"), parent, 0, 2, 0, {}).image, 49);
    // A CA descriptor too short for its fields is still a CA node.
    EXPECT_EQ(DescriptorToTree(slotFromHex("09 02 0B 00"), parent, 0, 2, 0, {}).image, 9);
    EXPECT_EQ(DescriptorToTree(slotFromHex("52 01 07"), parent, 0, 2, 0, {}).image, 49);
}

TEST(DescriptorDecoder, StateAndDataOfNodeAndLines)
{
    PsiTreeNode parent;
    // Owner 2 and position 3 are given here and again in the call below. The reference is handed
    // over ready-made and must come back unchanged; the decoder is not expected to derive it from
    // the other arguments.
    const DataRef ref = DataRef::descriptorOf(2, -1, -1, LocPMTProgram, 3);
    auto &ca = DeviceDescriptorToTree(slotFromHex("09 04 0B 00 E1 00"), parent, 3, LocPMTProgram, 2, ref);
    // The state packs four values into one number: the location in the top bits, the owner from
    // bit 12, the position from bit 8 and the tag in the low byte. Here that makes 0x60002309.
    // Changing one multiplier moves a field into its neighbour.
    EXPECT_EQ(ca.state, 0x60000000u + 2u * 4096u + 3u * 256u + 0x09u);
    EXPECT_EQ(ca.ref, ref);
    EXPECT_EQ(ca.firstChild()->state, PSINodeState::DescriptorLengthLine); // "CA Descriptor Length="
    // A plain value line has no state of its own, yet it carries the descriptor's reference, so
    // the line can still be traced back to its slot.
    EXPECT_EQ(ca.child(1)->state, PSINodeState::None);
    EXPECT_EQ(ca.child(1)->image, PsiImage::ValueLine);
    EXPECT_EQ(ca.child(1)->ref, ref);

    // Entry-loop owner (entry x 256 + section) fills the entry and owner fields.
    auto &lang = DescriptorToTree(slotFromHex("0A 04 65 6E 67 01"), parent, 1, LocPMTStream, 4 * 256 + 2, ref);
    // The owner argument 4 * 256 + 2 is 0x402, which lands in the state as 0x402000. The 4 ends up
    // from bit 20 as the entry and the 2 in the eight bits from bit 12 as the owner, so a section
    // number must stay below 256 to keep out of the entry field.
    EXPECT_EQ(PSINodeState::kind(lang.state), 12u);
    EXPECT_EQ(PSINodeState::entry(lang.state), 4u);
    EXPECT_EQ(PSINodeState::owner(lang.state), 2u);
    EXPECT_EQ(PSINodeState::position(lang.state), 1u);
    EXPECT_EQ(PSINodeState::low(lang.state), 0x0Au);

    // A position past 15 keeps the other fields intact; the reference has the index.
    auto &far = DescriptorToTree(slotFromHex("52 00"), parent, 17, LocNITNetwork, 5, ref);
    // Only the low four bits of the position are kept, so 17 becomes 1. Added whole, 17 * 256
    // would carry into bit 12 and turn owner 5 into 6.
    EXPECT_EQ(PSINodeState::kind(far.state), 1u);
    EXPECT_EQ(PSINodeState::owner(far.state), 5u);
    EXPECT_EQ(PSINodeState::position(far.state), 1u);

    // Cable delivery: only the tag and symbol-rate lines carry the slot.
    auto &cable = DescriptorToTree(slotFromHex("44 0B 03 12 00 00 FF F2 03 00 68 75 05"), parent, 0, 3, 0, ref);
    // Gathers the texts of the lines that have a reference, in tree order. Comparing the whole
    // list also proves that the other lines have none, which a check of the two lines alone would
    // miss.
    QStringList withData;
    for (const auto &line : cable.children)
        if (!line->ref.isNone())
            withData << line->text;
    EXPECT_EQ(withData, QStringList({"Descriptor Tag=0x44", "SymbolRate=6.8750MSymbol/s"}));

    // Stuffing: the tag line has the length state, the length line none.
    auto &stuffing = DescriptorToTree(slotFromHex("42 01 00"), parent, 0, 3, 0, ref);
    EXPECT_EQ(stuffing.child(0)->state, PSINodeState::DescriptorLengthLine);
    EXPECT_EQ(stuffing.child(1)->state, PSINodeState::None);
}

// A code download descriptor nests three levels: the descriptor's node, one node for an entry, and
// inside it the node of the embedded delivery descriptor. Each level has its own image, and the
// two inner states are checked against the position and owner passed in for the outermost one.
TEST(DescriptorDecoder, CodeDownloadEntryStates)
{
    PsiTreeNode parent;
    auto &node = DeviceDescriptorToTree(
        slotFromHex("A1 13 01 23 44 0B 03 12 00 00 FF F2 03 00 68 75 05 08 02 01 AB"), parent, 2, LocNITTransportStream,
        1 * 256 + 0, {});
    EXPECT_EQ(node.image, 53);
    // The first three children are the tag, the length and the manufacturer ID, so the first entry
    // is child 3.
    const PsiTreeNode *entry = node.child(3);
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->image, PsiImage::CodeDownloadEntry);
    // The owner argument 1 * 256 + 0 is 256, so this is entry 1 of section 0 at position 2, with
    // location 0 in the top bits: 0x001002A1 in all. The entry node keeps the tag of the outer
    // descriptor.
    EXPECT_EQ(entry->state, 0u * 0x10000000u + 256u * 4096u + 2u * 256u + 0xA1u);
    EXPECT_EQ(entry->firstChild()->image, 49); // embedded delivery node, device family
    // Same owner and position as the entry around it; only the low byte changes, to the embedded
    // descriptor's own tag 0x44. The embedded node is thus located by the code download descriptor
    // that holds it.
    EXPECT_EQ(entry->firstChild()->state, 256u * 4096u + 2u * 256u + 0x44u);
}

// Every known tag at every short length: a node comes back and nothing past
// the length byte's bytes (0xEE filler) shows up in any text.
TEST(DescriptorDecoder, NeverReadsPastTheDescriptor)
{
    // A tag that gains a decoder of its own belongs in this list, or its short lengths go untested
    // here.
    const int tags[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                        0x0F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x48, 0x4A, 0x4B, 0x51, 0x53,
                        0x56, 0x57, 0x59, 0x5A, 0x5B, 0x5D, 0x5F, 0x64, 0x6E, 0x83, 0xA1};
    for (const DescriptorFamily family : {DescriptorFamily::Editor, DescriptorFamily::Device}) {
        for (int tag : tags) {
            // Starting at 0 and going up one byte at a time cuts each decoder off before, inside
            // and after its fields, which is where a missing length check would show.
            for (int n = 0; n <= 24; ++n) {
                TDescriptorSlot slot;
                // Fills the whole payload area first, so whatever the loop below does not
                // overwrite is recognisable as lying beyond the declared length.
                slot.data.fill(0xEE);
                slot.tag = uint8_t(tag);
                slot.length = uint8_t(n);
                // The payload runs 02 01 01 02 01 01 and so on. Inner lengths and counts read from
                // it are therefore small, which lets decoders get into their nested loops instead
                // of stopping at the first length that does not fit. None of these bytes can print
                // as EE.
                for (int i = 0; i < n; ++i)
                    slot.data[std::size_t(i)] = uint8_t(i % 3 == 0 ? 0x02 : 0x01); // small lengths, counts
                PsiTreeNode parent;
                DecodeDescriptor(family, slot, parent, 0, 1, 0, {});
                // Even a length of 0 must give a node, and the check is fatal since firstChild()
                // is dereferenced next.
                ASSERT_EQ(parent.childCount(), 1);
                for (const QString &text : dumpTree(*parent.firstChild())) {
                    // A stray filler byte can surface in two ways: as the digits EE in a hex value
                    // or dump, or as the character U+00EE where bytes are shown as text, which the
                    // next check covers. Because of the first, no fixed label of these tags may
                    // contain a capital "EE".
                    EXPECT_FALSE(text.contains(QStringLiteral("EE"))) << tag << " " << n << " " << qPrintable(text);
                    EXPECT_FALSE(text.contains(QChar(0xEE))) << tag << " " << n;
                }
            }
        }
    }
}

// Pins the texts for values inside the tables and for gaps and ends, such as 9, 13 and 17 among
// the service types. The fallback is not uniform: some tables answer "Unknown Type", the outer FEC
// table "UnknownType" without a space, and the polarization and terrestrial tables an empty
// string.
TEST(DescriptorDecoder, ValueTables)
{
    EXPECT_EQ(ServiceTypeText(1), "Digital TV");
    EXPECT_EQ(ServiceTypeText(16), "MHP");
    for (int v : {0, 9, 13, 17, 255})
        EXPECT_EQ(ServiceTypeText(v), "Unknown Type") << v;
    EXPECT_EQ(InnerFECText(15), "No Conv BitRate");
    EXPECT_EQ(InnerFECText(6), "Unknown Type");
    EXPECT_EQ(OuterFECText(3), "UnknownType");
    EXPECT_EQ(CableModulationText(5), "256 QAM");
    EXPECT_EQ(CableModulationText(6), "Unknown Type");
    EXPECT_EQ(SatModulationText(2), "Unknown Type");
    EXPECT_EQ(PolarizationText(3), "Polar Circle Right");
    EXPECT_EQ(PolarizationText(4), "");
    // The first argument picks the field and the second is the value within it, so (9, 3) is a
    // value without a text in field 9.
    EXPECT_EQ(TerrestrialFieldText(6, 1), "1 ,native interleave");
    EXPECT_EQ(TerrestrialFieldText(9, 3), "");
    EXPECT_EQ(TerrestrialFieldText(11, 0), "");
}

TEST(DescriptorDecoder, NumberFormats)
{
    // The second argument is a minimum number of digits, filled up with zeros and never used to
    // cut. Even with a minimum of 0, the value 0 gives one digit.
    EXPECT_EQ(HexText(0x100, 2), "100"); // longer values keep their digits
    EXPECT_EQ(HexText(0xB, 4), "000B");
    EXPECT_EQ(HexText(0, 0), "0");
    EXPECT_EQ(HexText(0xabc, 3), "ABC");
    EXPECT_EQ(TerrestrialMHzText(47400000), "474.00000");
    // The input counts steps of 10 Hz, so 100000 of them make 1 MHz and the remainder fills
    // exactly five decimals. The zeros in front of the remainder matter: without them, 5 would
    // read as 0.5 MHz instead of 50 Hz.
    EXPECT_EQ(TerrestrialMHzText(12345), "0.12345");
    EXPECT_EQ(TerrestrialMHzText(5), "0.00005");
}

} // namespace
