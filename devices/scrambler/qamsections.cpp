/*
 * Fetches the modulator's PSI/SI sections from the device and turns them into the document held in
 * QamSections. A read passes the idle and library check, fills a receive area, and repeats while
 * the device refuses and the user answers Yes. The parse goes into a separate document, and the
 * loaders touch the caller's sections only after it succeeds, so a failure leaves the old state
 * whole.
 */
#include "devices/scrambler/qamsections.h"

#include "core/messages/opendisplays.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "devices/scrambler/qamtexts.h"
#include "psi/psimessages.h"

#include <algorithm>
#include <new>
#include <optional>

namespace qam {

namespace T = QamTexts;

namespace {

using boxcodes::ButtonsOk;
using boxcodes::ButtonsYesCancel;
using boxcodes::DialogWarning;

// The cell "ParseSection" gets as its port argument; kept between calls.
qint32 &SectionLengthCell()
{
    // One cell serves all nodes and nothing here resets it, so a call starts with what the last
    // one left, whatever its device.
    static qint32 cell = 0;
    return cell;
}

// Idle device and library present; false (the reason shown) otherwise.
bool ReadyToRead(const TDevicenode &node)
{
    if (!CheckDeviceIdle(node.IP))
        return false;
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        ShowMainMessage(QString(), DllText::CanNotLoadDLL, 0, ButtonsOk, DialogWarning);
        return false;
    }
    return true;
}

// One "Load" into a fresh receive area; the received bytes, or nullopt when
// the device refused.
std::optional<QByteArray> ReadArea(const TDevicenode &node, const QByteArray &block, qint32 *port)
{
    QByteArray area(SectionArea, '\0');
    qint32 size = SectionArea;
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, node.IP, area.data(), &size, port))
        return std::nullopt;
    // The length that comes back is held to the area's bounds: 12000 is cut to 10240, and -1 gives
    // an empty array.
    area.truncate(std::clamp<qint32>(size, 0, SectionArea));
    return area;
}

bool AskAgain(const TDevicenode &node, const QString &question)
{
    return ShowMainMessage(node.Name, question, 0, ButtonsYesCancel, DialogWarning) == ResultYes;
}

// The bytes parsed into a fresh document; null when they did not parse
// (the parser has shown why, through the main window).
std::shared_ptr<psi::TPSIDocument> Parsed(const QByteArray &bytes, qsizetype minimum)
{
    const psi::ScopedMessageSink toMainWindow(ShowPsiMessage);
    auto doc = std::make_shared<psi::TPSIDocument>();
    // Bytes shorter than the minimum skip the parser and yield an empty document, which counts as
    // success; null is kept for a failed parse.
    if (bytes.size() >= minimum && !psi::ParsePSIDocument(bytes, bytes.size(), *doc))
        return nullptr;
    return doc;
}

}  // namespace

psi::TPSIDocument &QamSections::document()
{
    if (!doc)
        doc = std::make_shared<psi::TPSIDocument>();
    return *doc;
}

bool LoadQAMSections(const TDevicenode &node, QamSections &sections)
{
    std::optional<QByteArray> received;
    // Each retry checks the device again, since it may have become busy while the question was
    // open.
    while (!received) {
        if (!ReadyToRead(node))
            return false;
        received = ReadArea(node, T::BlockSection, nullptr);
        if (!received && !AskAgain(node, T::CanNotLoadSection))
            return false;
    }
    ReportProgress(T::SettingPSISITable, node.Name, 0.4);
    std::shared_ptr<psi::TPSIDocument> doc;
    try {
        doc = Parsed(*received, psi::PSIBlockMinimumBytes);
    } catch (const std::bad_alloc &) {
        ShowMainMessage(node.Name, T::ErrorInSettingParamSpaced, 0, ButtonsOk, 0);
        return false;
    }
    if (!doc)
        return false;
    // Swapping the pointer leaves the old document unchanged for anyone who still shares it.
    sections.doc = std::move(doc);
    sections.bytes = *received;
    sections.loaded = true;
    return true;
}

bool ParseQAMSections(const TDevicenode &node, QamSections &sections)
{
    std::optional<QByteArray> received;
    while (!received) {
        if (!ReadyToRead(node))
            return false;
        ReportProgress(T::ParsingSection, node.Name, 0.0);
        received = ReadArea(node, T::BlockParseSection, &SectionLengthCell());
        if (!received && !AskAgain(node, T::CanNotParseSection)) {
            EndRefusedStep(node.Name, true);
            return false;
        }
    }
    ReportProgress(T::InitDisp, node.Name, 0.6);
    // With a minimum of 0, even an empty reply goes to the parser.
    std::shared_ptr<psi::TPSIDocument> doc = Parsed(*received, 0);
    if (!doc) {
        EndRefusedStep(node.Name, true);
        return false;
    }
    sections.doc = std::move(doc);
    return true;
}

bool EnsureQAMSections(const TDevicenode &node, QamSections &sections)
{
    if (sections.loaded)
        return true;
    ReportProgress(T::LoadingSection, node.Name, 0.0);
    if (LoadQAMSections(node, sections))
        return true;
    // LoadQAMSections leaves this call to its caller, so one place covers every false it returns.
    EndRefusedStep(node.Name, true);
    return false;
}

}  // namespace qam
