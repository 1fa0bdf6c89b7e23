// The scrambler's program tree as model code: node texts and images, the
// order programs are listed in, what a check box does to a program record,
// which record fields a node shows and edits, and the ECM PID rules of
// firmware before "3.1.7".
#pragma once

#include <array>

#include "devices/scrambler/scrblocks.h"
#include "widgets/treeimages.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace scr {

// Images of the main window's image list.
namespace Images {
constexpr int TSNormal = TreeImages::Port;
constexpr int TSAlarm = TreeImages::Stopped;
constexpr int Info = TreeImages::TextLine;
constexpr int Stream = TreeImages::PidLine;
constexpr int Video = TreeImages::Video;
constexpr int Audio = TreeImages::Audio;
constexpr int H264 = TreeImages::H264;
constexpr int Other = TreeImages::PlainProgram;
}  // namespace Images

QString TSNodeText(quint32 tsBitRate);
// Image of the transport-stream node from the device's alarm word.
int TSNodeImage(quint64 alarmWord, const QString &softwareVersion);
// The program's image by its streams, plain form.
int ProgramPlainImage(const psi::TScrProgram &p);
// Scrambled form of a plain image and back.
int ScrambledImage(int plain);
int PlainImage(int image);
int ProgramImage(const psi::TScrProgram &p);
QString StreamLabel(quint8 streamType);
QString StreamText(const psi::TScrProgram &p, int stream);
// The five information lines.
QStringList InfoLines(const psi::TScrProgram &p, quint32 bitRate);
// Where a new program node goes among the earlier siblings (their images as
// shown and program numbers, in tree order).
struct SiblingKey {
    int image = 0;
    quint16 programNumber = 0;
};
int InsertPosition(const std::vector<SiblingKey> &siblings, const SiblingKey &added);

// The check boxes of one program node and its stream nodes.
struct ProgramChecks {
    bool program = false;
    std::vector<bool> streams;
};
ProgramChecks ChecksOf(const psi::TScrProgram &p);
// What a check box click does: `stream` -1 for the program node. Returns
// false when the click was refused (no AC list); the node is unchecked then.
[[nodiscard]] bool ApplyCheck(psi::TScrProgram &p, ProgramChecks &checks, int stream, bool checked, int subType, bool hasACList);

// Every program scrambled as a whole, and every stream scrambled by itself,
// whose AC index on channel 1 or 2 in use names no row of a list of
// `acRows` rows, unticked as a click unticks it; true when any was.
bool ClearMissingACRows(psi::SCRProgArray &programs, int acRows, const std::array<bool, 2> &channelUse);

// A node of the tree as the model sees it.
enum class ProgramNodeKind { TS, Program, Info, Stream };
struct NodeRef {
    ProgramNodeKind kind = ProgramNodeKind::TS;
    int program = -1;
    int stream = -1;  // Stream nodes only
};
// The item whose values a node shows and whose AC index it stores: the
// program (stream -1) or one stream.
struct ItemRef {
    int program = -1;
    int stream = -1;
    [[nodiscard]] bool isProgram() const { return stream < 0; }
};
// For showing and the AC index (programChecked: the program node's box).
ItemRef ACItemOf(const NodeRef &node, bool programChecked);
// For the ECM PID edit.
ItemRef ECMItemOf(const NodeRef &node);
quint8 ItemAC(const psi::TScrProgram &p, const ItemRef &item, int k);
quint16 ItemECM(const psi::TScrProgram &p, const ItemRef &item, int k);
void SetItemAC(psi::TScrProgram &p, const ItemRef &item, int k, quint8 v);
void SetItemECM(psi::TScrProgram &p, const ItemRef &item, int k, quint16 v);
// Whether the item is scrambled (program state 1, or the stream's flag).
[[nodiscard]] bool ItemScrambled(const psi::TScrProgram &p, const ItemRef &item);

// ---- Rules of firmware before "3.1.7" --------------------------------------------
// Channel B's values as the AC Setting page shows them.
struct ChannelBView {
    quint16 ecmPid = 0;   // edit E (empty read as 0)
    int acIndex = -1;     // combo C position
    QStringList acItems;  // combo C items
};
struct RuleOutcome {
    bool failed = false;
    QString message;
    // The values X takes on channel B ("takes" cases).
    bool takes = false;
    quint16 ecmPid = 0;
    quint8 acIndex = 0;
    bool keepEcm = false;  // case 12: only the AC index is stored, the descriptor moves to ecmPid
};
// X is the item (program or stream) of program `program`; texts as the node shows them.
RuleOutcome CheckProgramECMRules(const psi::SCRProgArray &programs, int a, int b, const ChannelBView &channelB,
                                 const QString &streamText, const QString &programText, int stream, int program,
                                 int subType);

}  // namespace scr
