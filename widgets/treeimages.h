// The console's one list of 16 x 16 tree images, shared by the device tree,
// every device window's program trees and the PSI/SI table trees. Trees store an image number; the
// numbers below are the ones the trees use, each with its own picture.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace TreeImages {

enum Index : int {
    Group = 0,          // "Local", "Remote"
    Root = 1,           // the console root
    Stopped = 2,        // device offline; alarmed program, EMM or transport stream
    DeviceAlarm = 3,    // device online with an alarm
    DeviceNormal = 4,   // device online without alarm
    PlainProgram = 4,   // program with no known stream kind
    ParentNode = 13,
    Video = 23,
    Port = 29,          // input port, output root, transport stream
    TextLine = 32,      // information line, describe leaf
    Audio = 33,
    AlarmedPort = 35,
    PidLine = 39,
    OutputEmm = 42,
    ScrambledAudio = 55,
    ScrambledVideo = 56,
    ScrambledPlain = 57,
    H264 = 58,
    ScrambledH264 = 59,
    // The PSI/SI table trees: table, section and entry kinds, value lines,
    // elementary streams and descriptors by tag (one picture per number).
    PsiTable = Group,           // the table root; the PMT table node draws Root
    PsiCATSection = 5,
    PsiNITSection = 6,
    PsiValueLine = 7,
    PsiEntry = 8,               // transport stream, service
    PsiCADescriptor = 9,
    PsiPort = 11,
    PsiPATProgram = 14,
    PsiPATSection = 15,
    PsiPMTProgram = 16,
    PsiSDTSection = 17,
    PsiBATSection = 18,
    PsiPATNetwork = 19,
    PsiDescriptor = 49,         // any tag without a picture of its own
    PsiVideoStream = 50,
    PsiAudioStream = 52,
    PsiOtherStream = 54,
    Count = 60,
};

// The picture of an image number; a null pixmap for a number no tree uses.
QPixmap Pixmap(int index);
// The same as an icon (empty for a number no tree uses).
QIcon Icon(int index);
// True when the number has a picture.
bool HasImage(int index);

}  // namespace TreeImages
