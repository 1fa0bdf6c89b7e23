// The console's one list of 16 x 16 tree images, shared by the device tree
// and every device window's program trees. Trees store an image number; the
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
    Count = 60,
};

// The picture of an image number; a null pixmap for a number no tree uses.
QPixmap Pixmap(int index);
// The same as an icon (empty for a number no tree uses).
QIcon Icon(int index);
// True when the number has a picture.
bool HasImage(int index);

}  // namespace TreeImages
