// A refused step leaves the console as it was: for every device window and
// every refusal its Apply, Add, Start or backup load can meet, the window
// shows what it showed, nothing reaches the device, discovery keeps
// listening and the status line's display has ended ("UnFinish" only for a
// display the step opened, never twice).

#include "core/discovery/merge.h"
#include "core/tree/devicetree.h"
#include "core/windows/addremotedialog.h"
#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "devices/common/tsoverippage.h"
#include "devices/encoder/chassispages.h"
#include "devices/encoder/chassiswindow.h"
#include "devices/mux/newmuxwindow.h"
#include "devices/mux/oldmuxwindow.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrfamilyframe.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrwindow.h"
#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/scrblocks.h"
#include "devices/scrambler/scrwindow.h"
#include "tests/devices/support/fieldseeds_mux.h"
#include "tests/devices/support/freshwindow.h"
#include "tests/devices/support/refusalsupport.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>
#include <vector>

namespace {

struct Step {
    DeviceWindow *window;
    TDevicenode *record;
};

// One refusal: the device it needs, what makes the step refused (and
// undoes that when the returned guard goes), and the step itself; every
// control the step can be taken by is tried in turn.
struct Case {
    const char *tag;
    const char *type;
    const char *config = "";
    // Makes the refusal; the guard it returns lifts it again.
    std::function<std::shared_ptr<void>(Step)> arrange = nullptr;
    // The controls that take the step (every one is pressed), or none when
    // `act` takes it.
    QStringList captions = {};
    std::function<void(Step)> act = nullptr;
    int answer = ResultYes;
    // The refusal puts back what the arrangement typed: the window then
    // shows what it showed before it.
    bool putsBack = false;
    // The window's data behind the controls, which must not change either.
    std::function<QByteArray(DeviceWindow *)> held = nullptr;
    // The message or question the refusal shows, when the row names it.
    QString message = {};
    // The refusal ends with "UnFinish" as the window gives it although no
    // progress report came first (a backup reader's or a given-up read's).
    bool partUnFinish = false;
};

// Rows that report as the windows should only once the owning family's mending is
// merged ("UnFinish" after a refusal that started no progress report): each
// with the instance it belongs to. A listed row that passes fails.
const std::vector<std::pair<const char *, const char *>> kAwaitingFamilyMend = {};

std::shared_ptr<void> Busy(Step s) { return std::make_shared<refusal::BusyDevice>(s.record->IP); }
std::shared_ptr<void> NoLibrary(Step) { return std::make_shared<refusal::NoLibrary>(); }

const QStringList kSendCaptions = {QStringLiteral("Apply"), QStringLiteral("Start"), QStringLiteral("Submit")};

const char *const kTypes[] = {"Mux",    "NewMux", "Scr",   "IPScr",    "Qam", "Enc",   "HDEnc",
                              "HDEnc4", "MultiEnc", "Vek", "MuxScr", "IPEncMux", "IPEnc"};

void SetLutRow(TImpStringgrid *grid, const QStringList &cells)
{
    grid->SetRowCount(2);
    for (int c = 0; c < cells.size(); ++c)
        grid->SetCells(c, 1, cells[c]);
}

std::shared_ptr<void> Typed(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    return nullptr;
}

// A file no backup reader accepts.
std::function<void(Step)> LoadRefusedBackup(const QByteArray &bytes)
{
    return [bytes](Step s) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("refused.bac"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        // The family's window reads the file itself: it stays open, as it was.
        (void)OpenDeviceFromBackup(s.record, path);
    };
}

// The output tables as a window has them whose own read at show time was
// refused: the next step that needs them reads them.
void OutputUnread(Step s)
{
    if (auto *mux = qobject_cast<TFrmMux *>(s.window)) {
        mux->tables().setTablesLoaded(2, false);
        mux->tables().outputPsi.cat.clear();
        mux->showOutputPsi();
    } else if (auto *newMux = qobject_cast<TFrmNewMux *>(s.window)) {
        newMux->tables().outputPsi[0].catLoaded = false;
    } else if (auto *muxScr = qobject_cast<TFrmMuxSCR *>(s.window)) {
        muxScr->data().outputPsi().catLoaded = false;
        muxScr->data().outputPsi().cat.clear();
        muxScr->showOutputPsi();
    }
}

// The device answers no read of `block` once; the retry question is then
// answered No.
std::function<std::shared_ptr<void>(Step)> ReadFails(const char *block)
{
    return [block](Step s) {
        if (QByteArray(block).contains("Output"))
            OutputUnread(s);
        const QString command = QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2","count":1})")
                                    .arg(s.record->IP, QLatin1String(block));
        if (!SimControl(command.toUtf8().constData()))
            qFatal("the stand-in took no failure");
        return std::shared_ptr<void>();
    };
}

// Input port 1 selected (and the output root where the Add needs one),
// then "Add".
void AddFirstPort(Step s)
{
    auto pick = [](QTreeWidget *in, QTreeWidget *out) {
        in->clearSelection();
        out->clearSelection();
        in->topLevelItem(0)->setSelected(true);
        out->topLevelItem(0)->setSelected(true);
        in->setFocus();
    };
    if (auto *mux = qobject_cast<TFrmMux *>(s.window)) {
        pick(mux->inputTree(), mux->outputTree());
        mux->outputTree()->clearSelection();
        mux->addSelected();
    } else if (auto *newMux = qobject_cast<TFrmNewMux *>(s.window)) {
        pick(newMux->portPage(0).inputTree, newMux->portPage(0).outputTree);
        newMux->portPage(0).outputTree->clearSelection();
        newMux->addSelectedPrograms(0);
    } else if (auto *family = qobject_cast<TMuxScrFamilyFrame *>(s.window)) {
        pick(family->inputTree(), family->outputTree());
        family->addSelectedPrograms();
    } else {
        qFatal("no Add on this window");
    }
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const char *type : kTypes) {
        cases.push_back({.tag = "busy device", .type = type, .arrange = Busy, .captions = kSendCaptions});
        cases.push_back({.tag = "no library", .type = type, .arrange = NoLibrary, .captions = kSendCaptions});
    }
    const auto newMuxLut = [](const QStringList &cells) {
        return [cells](Step s) {
            SetLutRow(static_cast<TFrmNewMux *>(s.window)->portPage(0).lut, cells);
            return std::shared_ptr<void>();
        };
    };
    cases.push_back({.tag = "empty lookup cell", .type = "NewMux",
                     .arrange = newMuxLut({"1", "ASI 1", "", "200"}), .captions = {"Apply"}, .partUnFinish = true});
    cases.push_back({.tag = "lookup cell not a number", .type = "NewMux",
                     .arrange = newMuxLut({"1", "ASI 1", "1x", "200"}), .captions = {"Apply"},
                     .partUnFinish = true});

    // The new multiplexer's output tables as edits left them: the Apply
    // asks or refuses, and neither the tables nor their built bytes change.
    using TablesEdit = void (*)(mux::NewMuxTables &);
    const auto newMuxTables = [](TablesEdit edit) {
        return [edit](Step s) {
            edit(static_cast<TFrmNewMux *>(s.window)->tables());
            return std::shared_ptr<void>();
        };
    };
    const auto newMuxHeld = [](DeviceWindow *w) {
        const mux::NewMuxTables &t = static_cast<TFrmNewMux *>(w)->tables();
        QByteArray held;
        for (std::size_t p = 0; p < t.outputs.size(); ++p) {
            const mux::OutputPortPsi &ps = t.outputPsi[p];
            // The Length word only: the arrangement itself edits the rest.
            held += QByteArray::number(t.outputs[p].length()) + ps.catBytes + ps.pmtBytes + ps.sdtBytes + ps.nitBytes;
        }
        return held;
    };
    const QString lengthQuestion = QStringLiteral("ExceedLengthLimit %1\r\nConfirmDataLost");
    struct NewMuxTablesRow {
        const char *tag;
        TablesEdit edit;
        int answer;
        QString message;
    };
    const NewMuxTablesRow newMuxTablesRows[] = {
        {"SDT over its limit, answered No", fieldseeds_mux::LongSdtOnPort1, ResultNo, lengthQuestion.arg(65536)},
        {"NIT over its limit, answered No", fieldseeds_mux::LongNitOnPort1, ResultNo, lengthQuestion.arg(2048)},
        {"output table too long", fieldseeds_mux::OutputBlockTooLongOnPort1, ResultYes,
         QStringLiteral("ExceedLengthLimit 65535")},
    };
    for (const NewMuxTablesRow &row : newMuxTablesRows)
        cases.push_back({.tag = row.tag, .type = "NewMux", .arrange = newMuxTables(row.edit), .captions = {"Apply"},
                         .answer = row.answer, .held = newMuxHeld, .message = row.message});

    const auto oldMux = [](Step s) { return static_cast<TFrmMux *>(s.window); };
    cases.push_back({.tag = "bitrate over the range", .type = "Mux",
                     .arrange = [oldMux](Step s) { return Typed(oldMux(s)->bitrateEdit(), "200001"); },
                     .captions = {"Apply Parameters"}, .putsBack = true, .partUnFinish = true});
    cases.push_back({.tag = "empty lookup cell", .type = "Mux",
                     .arrange = [oldMux](Step s) {
                         SetLutRow(oldMux(s)->lutGrid(), {"1", "ASI 1", "", "200"});
                         return std::shared_ptr<void>();
                     },
                     .captions = {"Apply Parameters"}});
    cases.push_back({.tag = "question answered No", .type = "Mux", .captions = kSendCaptions, .answer = ResultNo});
    // The output tree's menu: "Submit Program" and "Start Mux".
    cases.push_back({.tag = "program question answered No", .type = "MuxScr",
                     .act = [](Step s) { (void)static_cast<TFrmMuxSCR *>(s.window)->applyProgram(); },
                     .answer = ResultNo});
    cases.push_back({.tag = "start question answered No", .type = "MuxScr",
                     .act = [](Step s) { (void)static_cast<TFrmMuxSCR *>(s.window)->startMultiplexing(); },
                     .answer = ResultNo});

    // The sub-type is known from the load: an edited record it cannot take
    // is refused before the program table, PMT or CAT go out.
    cases.push_back({.tag = "edited record of another sub-type", .type = "Scr",
                     .config = R"("subType":9,"programs":3)",
                     .arrange = [](Step s) {
                         auto *period = windowtest::Find<QLineEdit>(s.window, "Edit1");
                         return Typed(period, period->text() == QLatin1String("60") ? "61" : "60");
                     },
                     .captions = {"Apply"},
                     .held = [](DeviceWindow *w) {
                         const auto &param = static_cast<TFrmOldScr *>(w)->param();
                         return param ? scr::EncodeScrParam(*param) : QByteArray();
                     }});

    // The IP scrambler puts its IP record back with the scrambler's blocks.
    cases.push_back({.tag = "edited record of another sub-type, IP record edited", .type = "IPScr",
                     .config = R"("subType":9,"programs":3)",
                     .arrange = [](Step s) {
                         auto *period = windowtest::Find<QLineEdit>(s.window, "Edit1");
                         (void)Typed(period, period->text() == QLatin1String("60") ? "61" : "60");
                         auto *port = windowtest::Find<QLineEdit>(s.window, "Edit47");
                         return Typed(port, port->text() == QLatin1String("5001") ? "5002" : "5001");
                     },
                     .act = [](Step s) { windowtest::Find<QAbstractButton>(s.window, "BitBtn5")->click(); },
                     .held = [](DeviceWindow *w) {
                         const auto &ip = static_cast<TFrmIPSCR *>(w)->ipParam();
                         return ip ? ipscr::EncodeIPScrIPParam(*ip) : QByteArray();
                     }});

    // The chassis keeps an edited block only when it goes to the device.
    using Arrange = std::shared_ptr<void> (*)(Step);
    const std::pair<const char *, Arrange> chassisRefusals[] = {{"main slot, busy device", Busy},
                                                                {"main slot, no library", NoLibrary}};
    for (const auto &refusal : chassisRefusals) {
        const Arrange arrange = refusal.second;
        cases.push_back({.tag = refusal.first, .type = "Vek",
                         .arrange = [arrange](Step s) {
                             windowtest::Find<QLineEdit>(s.window, "IPDestPort3")->setText(QStringLiteral("5003"));
                             return arrange(s);
                         },
                         .act = [](Step s) {
                             static_cast<TChassisWindow *>(s.window)->mainPage()->applyButton()->click();
                         },
                         .held = [](DeviceWindow *w) { return static_cast<TChassisWindow *>(w)->mainBlock(); }});
    }

    // An Add whose table read is refused adds nothing.
    const std::pair<const char *, const char *> addReads[] = {
        {"Mux", "MuxOutputCAT"}, {"NewMux", "NewMuxOutputCAT"}, {"MuxScr", "MuxScrOutputCAT"},
        {"MuxScr", "MuxScrInputCAT"}};
    for (const auto &[type, block] : addReads)
        cases.push_back({.tag = block, .type = type, .arrange = ReadFails(block), .act = AddFirstPort,
                         .answer = ResultNo, .partUnFinish = true});
    for (const char *type : {"MuxScr", "IPEncMux"})
        cases.push_back({.tag = "Add, busy device", .type = type, .arrange = Busy, .act = AddFirstPort});

    // A port the "IP Parameters" page refuses keeps its stored value and the
    // rest goes out (ipscr_window_qtest), so it is no refusal of the Apply.

    for (const char *type : {"MuxScr", "IPEncMux", "IPEnc"}) {
        cases.push_back({.tag = "backup file of another type", .type = type,
                         .act = LoadRefusedBackup(QByteArray("NotABackupFileAtAll", 19)), .partUnFinish = true});
        cases.push_back({.tag = "empty backup file", .type = type, .act = LoadRefusedBackup(QByteArray()),
                         .partUnFinish = true});
    }
    return cases;
}

// The refusal tests' sink, which can hold an operation at its retry
// question ("Can Not ..."): `onRetry` runs while the question is open (the
// operation waits there) and gives the answer. It also counts the window reloads asked for.
class HoldingSink : public refusal::ReportSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        if (r.Buttons <= 1 && onQuestion) {
            messages.append(r.Text);
            titles.append(r.Title);
            buttons.append(r.Buttons);
            return std::exchange(onQuestion, {})();
        }
        if (r.Buttons == 1 && r.Text.startsWith(QLatin1String("Can Not")) && RunningOperationCount() > 0 && onRetry) {
            messages.append(r.Text);
            titles.append(r.Title);
            buttons.append(r.Buttons);
            return std::exchange(onRetry, {})();
        }
        return refusal::ReportSink::showMessageBox(r);
    }
    void showProgress(const TProgressReport &r) override
    {
        refusal::ReportSink::showProgress(r);
        if (onProgress)
            onProgress(r);
    }
    void refreshNode(TDevicenode *) override { ++reloads; }

    std::function<int()> onRetry;
    // Runs (once) at the next question of any step (Yes/No, or with
    // Cancel), loads included.
    std::function<int()> onQuestion;
    std::function<void(const TProgressReport &)> onProgress;
    int reloads = 0;
};

// The device fails the next "Set" of `block` once.
bool FailNextSet(const QString &ip, const char *block)
{
    const QString command =
        QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"%2","count":1})").arg(ip, QLatin1String(block));
    return SimControl(command.toUtf8().constData()).has_value();
}

// The multiplexer-scrambler family's lookup grid holding one row with an
// empty output PID.
void FamilyLutRefused(Step s)
{
    auto *grid = windowtest::Find<TImpStringgrid>(s.window, "LUTTable");
    if (!grid)
        qFatal("no lookup grid");
    SetLutRow(grid, {"1", "ASI 1", "", "200"});
}

// A step pressed while the window's own operation is held at its retry
// question: how the operation is started (and the Set it is held at), what
// makes the press refused, and the press with its answer to questions.
struct HeldCase {
    const char *tag;
    const char *type;
    const char *heldAt;
    std::function<void(Step)> start;
    std::function<void(Step)> arrange;
    std::function<void(Step)> press;
    int answer = ResultYes;
    // The press is made on the window of another device of this type,
    // opened beside the running one; null: on the running window.
    const char *pressedOn = nullptr;
    // The press tells the operator nothing (a window closed).
    bool silent = false;
};

// Waits, handling events, until only the held operation runs.
void AwaitOwnEnd()
{
    if (!QTest::qWaitFor([] { return RunningOperationCount() <= 1; }, 10000))
        qFatal("the press's operation did not end");
}

// Starts `operation` on the device of `s` as the main window's commands do:
// their start report, then the operation with no window of its own.
void StartCommand(Step s, const QString &operation, const QString &startWord, const QString &path = {})
{
    ReportProgress(startWord, s.record->Name, 0.0);
    OperationArgs args;
    args.operation = operation;
    args.node = *s.record;
    args.hasNode = true;
    if (!path.isEmpty()) {
        args.filePath = path;
        args.data[1] = path.toLocal8Bit();
        args.data[2] = qint32(QFileInfo(path).size());
    }
    TSaveThread::Start(std::move(args), nullptr, s.record);
    AwaitOwnEnd();
}

// A file send the device refuses, its retry answered No.
std::function<void(Step)> RefusedFileSend(const char *operation, const char *startWord)
{
    return [operation, startWord](Step s) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.rsi"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("0123456789") != 10)
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        const QString command = QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"%2","count":1})")
                                    .arg(s.record->IP, QLatin1String(operation));
        if (!SimControl(command.toUtf8().constData()))
            qFatal("the stand-in took no failure");
        StartCommand(s, QLatin1String(operation), QLatin1String(startWord), path);
    };
}

// "Add Remote Node" OK on a tree of its own, with `remote` answering the
// query; `beforeOk` runs on the dialog first.
void AddRemote(std::function<std::optional<TDevicenode>(const QString &)> remote,
               const std::function<void(DeviceTreeModel &, TFrmNode &)> &beforeOk = {})
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    const refusal::Listening listening(std::move(remote));
    TFrmNode dialog(tree);
    dialog.setTargetNode(root->child(0));
    dialog.IPEdit1->SetIPString(QStringLiteral("10.77.0.1"));
    if (beforeOk)
        beforeOk(tree, dialog);
    (void)dialog.Button1Click();
}

// A device's refresh whose node is not in the tree (`leaves` false), or
// leaves it while the device is asked (`leaves` true).
void RefreshGoneNode(Step s, bool leaves)
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    auto record = std::make_unique<TDevicenode>(*s.record);
    TDevicenode *held = record.get();
    DeviceTreeNode *node = tree.addNode(root->child(0), std::move(record), s.record->Name, 4);
    TDevicenode stray = *s.record;
    const refusal::Listening listening([&tree, node, answer = *s.record](const QString &) {
        QMetaObject::invokeMethod(qApp, [&tree, node] { tree.removeNode(node); }, Qt::BlockingQueuedConnection);
        return std::optional<TDevicenode>(answer);
    });
    RefreshDeviceNode(leaves ? held : &stray, tree);
}

std::vector<HeldCase> HeldCases()
{
    const auto newMux = [](Step s) { return static_cast<TFrmNewMux *>(s.window); };
    const auto oldMux = [](Step s) { return static_cast<TFrmMux *>(s.window); };
    const auto muxScr = [](Step s) { return static_cast<TFrmMuxSCR *>(s.window); };
    const auto none = [](Step) {};
    const auto newMuxApply = [newMux](Step s) { (void)newMux(s)->apply(); };
    const auto oldMuxApply = [oldMux](Step s) { (void)oldMux(s)->applyParameters(); };
    const auto familyApply = [](Step s) { static_cast<TMuxScrFamilyFrame *>(s.window)->applyButton()->click(); };
    const auto encApply = [](Step s) {
        const QList<QAbstractButton *> b = refusal::Buttons(s.window, {QStringLiteral("Apply")}, unchanged::Pressable);
        if (b.isEmpty())
            qFatal("no Apply");
        b.first()->click();
    };
    return {
        {"lookup grid refused", "NewMux", "NewMuxLut", newMuxApply,
         [newMux](Step s) { SetLutRow(newMux(s)->portPage(0).lut, {"1", "ASI 1", "", "200"}); }, newMuxApply},
        {"busy box", "NewMux", "NewMuxLut", newMuxApply, none, newMuxApply},
        {"lookup grid refused", "MuxScr", "MuxScrLut", familyApply, FamilyLutRefused, familyApply},
        {"busy box", "MuxScr", "MuxScrLut", familyApply, none, familyApply},
        {"\"Start Multiplexing\" answered No", "MuxScr", "MuxScrLut", familyApply, none,
         [muxScr](Step s) { (void)muxScr(s)->startMultiplexing(); }, ResultNo},
        {"\"Submit Program\" answered No", "MuxScr", "MuxScrLut", familyApply, none,
         [muxScr](Step s) { (void)muxScr(s)->applyProgram(); }, ResultNo},
        {"lookup grid refused", "IPEncMux", "IPEncMuxLut", familyApply, FamilyLutRefused, familyApply},
        {"busy box", "IPEncMux", "IPEncMuxLut", familyApply, none, familyApply},
        {"lookup grid refused", "Mux", "MuxParam", oldMuxApply,
         [oldMux](Step s) { SetLutRow(oldMux(s)->lutGrid(), {"1", "ASI 1", "", "200"}); }, oldMuxApply},
        {"bitrate over the range", "Mux", "MuxParam", oldMuxApply,
         [oldMux](Step s) { oldMux(s)->bitrateEdit()->setText(QStringLiteral("200001")); }, oldMuxApply},
        {"question answered No", "Mux", "MuxParam", oldMuxApply, none, oldMuxApply, ResultNo},
        {"busy box", "IPEnc", "IPEncParam", [](Step s) { (void)static_cast<TFrmIPEnc *>(s.window)->applyOutput(); },
         none, [](Step s) { (void)static_cast<TFrmIPEnc *>(s.window)->applyOutput(); }},
        {"busy box", "Enc", "Enc", encApply, none, encApply},
        // The status line shows one display: a refusal on another device
        // leaves the running one's alone too.
        {"another device's lookup grid refused", "MuxScr", "MuxScrLut", familyApply,
         [newMux](Step s) { SetLutRow(newMux(s)->portPage(0).lut, {"1", "ASI 1", "", "200"}); }, newMuxApply,
         ResultYes, "NewMux"},
        {"another device's lookup grid refused", "NewMux", "NewMuxLut", newMuxApply, FamilyLutRefused, familyApply,
         ResultYes, "IPEncMux"},
        // Ends that name no step, given while another device's Apply runs.
        {"another device's idle window closed", "NewMux", "NewMuxLut", newMuxApply, none,
         [](Step s) { s.window->subWindow()->close(); }, ResultYes, "Enc", true},
        {"\"Add Remote Node\" without the library's query", "NewMux", "NewMuxLut", newMuxApply, none,
         [](Step) { AddRemote({}); }, ResultYes, "Enc"},
        {"\"Add Remote Node\" finding nothing, answered No", "NewMux", "NewMuxLut", newMuxApply, none,
         [](Step) { AddRemote([](const QString &) { return std::optional<TDevicenode>(); }); }, ResultNo, "Enc"},
        {"\"Add Remote Node\" whose node left the tree", "NewMux", "NewMuxLut", newMuxApply, none,
         [](Step s) {
             AddRemote([r = *s.record](const QString &) { return std::optional<TDevicenode>(r); },
                       [](DeviceTreeModel &tree, TFrmNode &dialog) { tree.removeNode(dialog.TargetNode()); });
         },
         ResultYes, "Enc", true},
        {"a full slot table", "NewMux", "NewMuxLut", newMuxApply, none,
         [](Step s) {
             std::vector<std::unique_ptr<refusal::BusyDevice>> busy;
             for (int i = 1; OperationSlots().heldCount() < TOperationSlots::SlotCount; ++i)
                 busy.push_back(std::make_unique<refusal::BusyDevice>(QStringLiteral("10.99.0.%1").arg(i)));
             StartCommand(s, QStringLiteral("Recall"), QStringLiteral("Recalling"));
         },
         ResultYes, "Enc"},
        {"a PSI file send whose file is gone", "NewMux", "NewMuxLut", newMuxApply, none,
         [](Step s) {
             StartCommand(s, QStringLiteral("SendPSI"), QStringLiteral("Sending PSI File..."),
                          QStringLiteral("/nonexistent/gone.rsi"));
         },
         ResultYes, "Enc"},
        {"a PSI file send refused, answered No", "NewMux", "NewMuxLut", newMuxApply, none,
         RefusedFileSend("SendPSI", "Sending PSI File..."), ResultNo, "Enc"},
        {"a firmware update refused, answered No", "NewMux", "NewMuxLut", newMuxApply, none,
         RefusedFileSend("Update", "Updating File Syetem"), ResultNo, "Enc"},
        {"the refresh of a node not in the tree", "NewMux", "NewMuxLut", newMuxApply, none,
         [](Step s) { RefreshGoneNode(s, false); }, ResultYes, "Enc"},
        {"the refresh of a node that left the tree meanwhile", "NewMux", "NewMuxLut", newMuxApply, none,
         [](Step s) { RefreshGoneNode(s, true); }, ResultYes, "Enc"},
    };
}

}  // namespace

class RefusalTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase() { QVERIFY(windowtest::StopVariantHeadEnd(m_area)); }

    void aRefusedStepLeavesTheConsoleAsItWas_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<Case> cases = Cases();
        for (std::size_t n = 0; n < cases.size(); ++n)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(cases[n].type),
                                                                  QLatin1String(cases[n].tag))))
                << int(n);
    }
    void aRefusedStepLeavesTheConsoleAsItWas();

    void aRefusalWhileAStepRunsLeavesItsDisplay_data();
    void aRefusalWhileAStepRunsLeavesItsDisplay();
    void aSecondApplyBeforeTheFirstEndIsHandledIsRefused();
    void aStoppedApplyKeepsWhatTheDeviceTook();
    void aGivenUpStepKeepsTheEditAndTheDeviceBlocks_data();
    void aGivenUpStepKeepsTheEditAndTheDeviceBlocks();
    void aStoppedLoadLeavesTheNextStepItsDisplay_data();
    void aStoppedLoadLeavesTheNextStepItsDisplay();
    void aQuietReadBackLeavesTheNextStepItsDisplay();
    void aRenamedDevicesGivenUpStepEndsItsDisplay_data();
    void aRenamedDevicesGivenUpStepEndsItsDisplay();

private:
    Step openFresh(const char *type);
    Step openBeside(const char *type);
    TDevicenode *deviceFor(const Case &c);
    QStringList check(const Case &c, Step s, const std::function<void()> &take, const QString &what);
    QStringList nextStepFaults(TDevicenode *record);

    QTemporaryDir m_dir;
    HoldingSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    std::map<QString, TDevicenode *> m_devices;
};

TDevicenode *RefusalTest::deviceFor(const Case &c)
{
    const QString key = QLatin1String(c.type) + QLatin1Char('|') + QLatin1String(c.config);
    if (!m_devices.count(key))
        m_devices[key] = m_records.keep(refusal::AddDevice(c.type, int(m_devices.size()), c.config));
    return m_devices[key];
}

void RefusalTest::aRefusedStepLeavesTheConsoleAsItWas()
{
    QFETCH(int, row);
    const Case c = Cases()[std::size_t(row)];
    windowtest::CloseAllWindows(m_area);
    OperationSlots().clear();
    TDevicenode *record = deviceFor(c);
    auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
    QVERIFY2(window, qPrintable(m_sink.progress.join(QLatin1Char(','))));
    QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
    const Step s{window, record};

    QStringList faults;
    if (c.act) {
        faults = check(c, s, [&] { c.act(s); }, QStringLiteral("the step"));
    } else {
        const QList<QAbstractButton *> buttons = refusal::Buttons(window, c.captions, unchanged::Pressable);
        QVERIFY2(!buttons.isEmpty(), "no control takes the step");
        for (QAbstractButton *b : buttons)
            faults += check(c, s, [b] { b->click(); }, QLatin1Char('"') + b->text() + QLatin1Char('"'));
    }
    const QString rowName = QStringLiteral("%1: %2").arg(QLatin1String(c.type), QLatin1String(c.tag));
    for (const auto &[tag, instance] : kAwaitingFamilyMend)
        if (rowName == QLatin1String(tag))
            QEXPECT_FAIL("", instance, Continue);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// Takes the step once under the case's refusal; what it left changed.
QStringList RefusalTest::check(const Case &c, Step s, const std::function<void()> &take, const QString &what)
{
    const refusal::Listening listening;
    if (!refusal::Listening::start())
        return {what + QStringLiteral(": discovery did not start")};
    QStringList faults;
    const QStringList shownBefore = refusal::Shown(s.window);
    const QByteArray heldBefore = c.held ? c.held(s.window) : QByteArray();
    {
        const std::shared_ptr<void> refused = c.arrange ? c.arrange(s) : nullptr;
        const QStringList shownArranged = refusal::Shown(s.window);
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.clear();
        m_sink.answer = c.answer;
        take();
        if (!windowtest::WaitForOperations())
            faults << what + QStringLiteral(": an operation did not end");
        QCoreApplication::processEvents();
        m_sink.answer = ResultYes;

        if (const QStringList sent = refusal::SentToDevice(); !sent.isEmpty())
            faults << what + QStringLiteral(" sent ") + sent.join(QLatin1Char(','));
        if (!DiscoveryRunning())
            faults << what + QStringLiteral(" stopped discovery listening");
        if (const QString fault = refusal::ReportFault(m_sink.reports, c.partUnFinish); !fault.isEmpty())
            faults << what + QStringLiteral(": ") + fault;
        if (m_sink.messages.isEmpty() && c.answer == ResultYes)
            faults << what + QStringLiteral(" was refused without a word");
        if (!c.message.isEmpty() && !m_sink.messages.contains(c.message))
            faults << what + QStringLiteral(" showed ") + m_sink.messages.join(QLatin1Char('|'));
        const QStringList &expected = c.putsBack ? shownBefore : shownArranged;
        if (const QString change = refusal::Change(expected, refusal::Shown(s.window)); !change.isEmpty())
            faults << what + QStringLiteral(" changed the window: ") + change;
    }
    if (c.held && c.held(s.window) != heldBefore)
        faults << what + QStringLiteral(" kept data the device never got");
    return faults;
}

// The window of `type`'s device, the only one open.
Step RefusalTest::openFresh(const char *type)
{
    windowtest::CloseAllWindows(m_area);
    OperationSlots().clear();
    return openBeside(type);
}

// The window of `type`'s device opened beside those already open.
Step RefusalTest::openBeside(const char *type)
{
    Case c;
    c.type = type;
    TDevicenode *record = deviceFor(c);
    auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
    if (!window)
        qFatal("no %s window", type);
    m_sink.clear();
    m_sink.answer = ResultYes;
    m_sink.reloads = 0;
    SimControl(R"({"cmd":"clearJournal"})");
    return {window, record};
}

void RefusalTest::aRefusalWhileAStepRunsLeavesItsDisplay_data()
{
    QTest::addColumn<int>("row");
    const std::vector<HeldCase> cases = HeldCases();
    for (std::size_t n = 0; n < cases.size(); ++n)
        QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(cases[n].type), QLatin1String(cases[n].tag))))
            << int(n);
}

// A press refused while the window's operation waits at its retry question
// (a field, a grid, a question answered No, the busy box) ends no display
// but one it showed itself, and the operation ends with its own final
// status.
void RefusalTest::aRefusalWhileAStepRunsLeavesItsDisplay()
{
    QFETCH(int, row);
    const HeldCase c = HeldCases()[std::size_t(row)];
    const Step pressedOn = c.pressedOn ? openFresh(c.pressedOn) : Step{};
    const Step s = c.pressedOn ? openBeside(c.type) : openFresh(c.type);
    QVERIFY(FailNextSet(s.record->IP, c.heldAt));
    QStringList faults;
    bool pressed = false;
    m_sink.onRetry = [&] {
        pressed = true;
        ProgressDisplayState state;
        for (const TProgressReport &r : m_sink.reports)
            ApplyProgress(state, r);
        if (!state.barExists || !state.busyCursor)
            faults << QStringLiteral("the held operation showed no display");
        const qsizetype reports = m_sink.reports.size(), boxes = m_sink.messages.size();
        const Step target = c.pressedOn ? pressedOn : s;
        c.arrange(target);
        m_sink.answer = c.answer;
        c.press(target);
        m_sink.answer = ResultYes;
        // The status line shows the latest report: a press that showed a
        // display of its own may end it, and with it the one bar; a press
        // that showed none ends nothing.
        QStringList seen;
        bool ownDisplay = false;
        for (qsizetype i = reports; i < m_sink.reports.size(); ++i) {
            const TProgressReport &r = m_sink.reports[i];
            seen << QStringLiteral("%1 %2").arg(r.Status).arg(r.Fraction);
            ApplyProgress(state, r);
            ownDisplay = ownDisplay || r.Fraction < 1;
            if (r.Fraction == 1 && !ownDisplay)
                faults << QStringLiteral("the refused press reported \"%1\" without a display of its own").arg(r.Status);
        }
        if (!ownDisplay && (!state.barExists || !state.busyCursor))
            faults << QStringLiteral("the refused press ended the running display: ") + seen.join(QLatin1Char(','));
        if (m_sink.messages.size() == boxes && !c.silent)
            faults << QStringLiteral("the press was refused without a word");
        return int(ResultYes);
    };
    c.start(s);
    const bool ended = windowtest::WaitForOperations();
    m_sink.onRetry = {};
    QVERIFY(ended);
    QVERIFY2(pressed, qPrintable(QStringLiteral("no retry question held the operation: ") + SimJournal()));
    faults << refusal::WentThroughFaults(m_sink.reports);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// The first Apply's worker has freed its slot but its end waits in the GUI
// thread's queue when a second Apply is clicked (a click queued before the
// end): the second start is refused as busy, and the first settles its own
// blocks, so the window holds what the device holds.
void RefusalTest::aSecondApplyBeforeTheFirstEndIsHandledIsRefused()
{
    const Step s = openFresh("Mux");
    auto *w = static_cast<TFrmMux *>(s.window);
    const int stored = w->bitrateEdit()->text().toInt();
    w->bitrateEdit()->setText(QString::number(stored - 1));
    bool secondPressed = false;
    m_sink.onProgress = [&](const TProgressReport &r) {
        if (secondPressed || RunningOperationCount() == 0 || r.Status != StatusText::Free)
            return;
        secondPressed = true;
        // Posted now, it comes before the first operation's end.
        QMetaObject::invokeMethod(
            w,
            [&] {
                while (OperationSlots().heldCount() > 0)
                    QThread::usleep(100);
                QCOMPARE(RunningOperationCount(), 1);  // the first end is still to come
                w->bitrateEdit()->setText(QString::number(stored - 2));
                QVERIFY(FailNextSet(s.record->IP, "MuxParam"));
                m_sink.onRetry = [] { return int(ResultNo); };
                (void)w->applyParameters();
            },
            Qt::QueuedConnection);
    };
    QVERIFY(w->applyParameters());
    QVERIFY(windowtest::WaitForOperations());
    m_sink.onProgress = {};
    m_sink.onRetry = {};
    QVERIFY(secondPressed);
    const QByteArray device = windowtest::LoadFromStandIn("MuxParam", s.record->IP, 16);
    // A failure no second send met is used up here, with the device's own bytes.
    QByteArray same = device;
    qint32 size = 16, index = 0;
    if (!NetBridge::ParamOperation(QStringLiteral("Set"), "MuxParam", s.record->IP, same.data(), &size, &index)) {
        size = 16;
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "MuxParam", s.record->IP, same.data(), &size, &index));
    }
    QVERIFY2(m_sink.messages.contains(SlotText::TooManyOperations),
             qPrintable(m_sink.messages.join(QLatin1Char('|')) + QLatin1Char(' ') + m_sink.progress.join(QLatin1Char(','))));
    QCOMPARE(w->tables().param.toHex(), device.toHex());
    QCOMPARE(int(mux::MuxParamBitrate(device)), stored - 1);
}

// "Stop Operation" while the lookup table's Set waits at its retry
// question: the parameter block the device took is the window's, the
// lookup table stays as the device holds it.
void RefusalTest::aStoppedApplyKeepsWhatTheDeviceTook()
{
    const Step s = openFresh("Mux");
    auto *w = static_cast<TFrmMux *>(s.window);
    const int stored = w->bitrateEdit()->text().toInt();
    w->bitrateEdit()->setText(QString::number(stored - 1));
    const std::vector<mux::LutEntry> lutBefore = w->tables().lut;
    SetLutRow(w->lutGrid(), {"1", "ASI 1", "300", "301"});
    QVERIFY(FailNextSet(s.record->IP, "MuxLut"));
    bool stopped = false;
    m_sink.onRetry = [&] {
        stopped = true;
        StopOperations(s.record->IP);
        return int(ResultYes);
    };
    QVERIFY(w->applyParameters());
    QVERIFY(windowtest::WaitForOperations());
    m_sink.onRetry = {};
    QVERIFY(stopped);
    const QByteArray device = windowtest::LoadFromStandIn("MuxParam", s.record->IP, 16);
    QCOMPARE(int(mux::MuxParamBitrate(device)), stored - 1);
    QCOMPARE(w->tables().param.toHex(), device.toHex());
    QVERIFY(w->tables().lut == lutBefore);
    QCOMPARE(m_sink.reloads, 0);
}

void RefusalTest::aGivenUpStepKeepsTheEditAndTheDeviceBlocks_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("IP encoder, \"IPEncIPParam\" refused") << QStringLiteral("IPEnc");
    QTest::newRow("multiplexer-scrambler, \"MuxScrParam\" refused") << QStringLiteral("MuxScr");
}

// A Set the device refuses, its retry answered No: the window is not
// reloaded, the field keeps the operator's edit for the next Apply, and the
// block stays as the device holds it.
void RefusalTest::aGivenUpStepKeepsTheEditAndTheDeviceBlocks()
{
    QFETCH(QString, type);
    const Step s = openFresh(type == QLatin1String("IPEnc") ? "IPEnc" : "MuxScr");
    QLineEdit *edit = nullptr;
    QByteArray held;
    const char *block = nullptr;
    int size = 0;
    const auto heldBlock = [&] {
        if (auto *ipEnc = qobject_cast<TFrmIPEnc *>(s.window))
            return ipEnc->data().ipParam;
        return static_cast<TFrmMuxSCR *>(s.window)->data().param;
    };
    QString typed;
    if (auto *ipEnc = qobject_cast<TFrmIPEnc *>(s.window)) {
        edit = ipEnc->outputTsIpPage()->destPortEdit(0);
        typed = QStringLiteral("1240");
        block = "IPEncIPParam";
        size = 184;
    } else {
        for (TMuxScrBasicPage *page : s.window->findChildren<TMuxScrBasicPage *>())
            if (refusal::Showing(page->bitrateEdit(), s.window))
                edit = page->bitrateEdit();
        QVERIFY(edit);
        typed = QString::number(edit->text().toInt() - 1);
        block = "MuxScrParam";
        size = 68;
    }
    held = heldBlock();
    QVERIFY(edit->text() != typed);
    edit->setText(typed);
    QVERIFY(FailNextSet(s.record->IP, block));
    m_sink.onRetry = [] { return int(ResultNo); };
    static_cast<TMuxScrFamilyFrame *>(s.window)->applyButton()->click();
    QVERIFY(windowtest::WaitForOperations());
    QVERIFY(!m_sink.onRetry);  // the question came
    QCOMPARE(m_sink.reloads, 0);
    QCOMPARE(edit->text(), typed);
    const QByteArray device = windowtest::LoadFromStandIn(block, s.record->IP, size);
    QCOMPARE(heldBlock().toHex(), device.toHex());
    QCOMPARE(heldBlock().toHex(), held.toHex());
}

void RefusalTest::aStoppedLoadLeavesTheNextStepItsDisplay_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("block");
    const std::pair<const char *, QStringList> loads[] = {
        {"HDEnc", {"HDEncParam", "HDEncIPParam"}},
        {"Scr", {"ScrProgHeadIndex", "ACIndex", "Scr"}},
        {"MuxScr", {"MuxScrParam", "MuxScrAllTS", "MuxScrOutputTS"}},
    };
    for (const auto &[type, blocks] : loads)
        for (int n = 0; n < blocks.size(); ++n)
            QTest::newRow(qPrintable(QStringLiteral("%1, load %2 \"%3\"").arg(QLatin1String(type)).arg(n + 1).arg(blocks[n])))
                << QString::fromLatin1(type) << blocks[n];
}

// "Stop Operation" while a device window's reload waits at its question:
// whatever the stopped worker does afterwards, the next step's start,
// progress and end reach the status line, and one that goes through ends
// "Free" with its bar and busy cursor gone.
void RefusalTest::aStoppedLoadLeavesTheNextStepItsDisplay()
{
    QFETCH(QString, type);
    QFETCH(QString, block);
    const Step s = openFresh(type.toLatin1().constData());
    const QString command = QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2","count":1})")
                                .arg(s.record->IP, block);
    QVERIFY(SimControl(command.toUtf8().constData()));
    bool stopped = false;
    m_sink.onQuestion = [&] {
        stopped = true;
        StopOperations(QStringLiteral("All"));  // "Stop Operation"
        return int(ResultYes);
    };
    OpenDeviceWindow(s.record);
    QVERIFY(windowtest::WaitUntil([] { return RunningLoadCount() == 0; }));
    QCoreApplication::processEvents();
    m_sink.onQuestion = {};
    QVERIFY2(stopped, qPrintable(QStringLiteral("no question held the load: ") + SimJournal()));

    const QStringList faults = nextStepFaults(s.record);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// A step that did not go through reads the device back quietly for the
// commits that adopt the device's blocks: that read-back's progress is no
// display of anyone's, and the next step's display reaches the status line.
void RefusalTest::aQuietReadBackLeavesTheNextStepItsDisplay()
{
    const Step s = openFresh("Enc");
    QVERIFY(FailNextSet(s.record->IP, "Enc"));
    m_sink.onQuestion = [] { return int(ResultNo); };
    OperationArgs args;
    args.operation = QStringLiteral("SetEncoder");
    args.data[1] = windowtest::LoadFromStandIn("Enc", s.record->IP, 324);
    args.data[2] = windowtest::LoadFromStandIn("EncIPParam", s.record->IP, 44);
    bool adopted = false;
    BlockCommit commit{QStringLiteral("Enc"), std::nullopt, {}};
    commit.adopt = [&adopted](const LoadResult &) { return adopted = true; };
    ReportProgress(QStringLiteral("Setting EncderParam"), s.record->Name, 0);
    QVERIFY(s.window->startOperation(args, {commit}));
    QVERIFY(windowtest::WaitForOperations());
    QCoreApplication::processEvents();
    QVERIFY(!m_sink.onQuestion);
    m_sink.onQuestion = {};
    QVERIFY(adopted);
    const QStringList faults = nextStepFaults(s.record);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// The device's window reopened, a step that goes through: its start,
// progress and end reach the status line, the last end is "Free" and the
// bar and busy cursor are gone.
QStringList RefusalTest::nextStepFaults(TDevicenode *record)
{
    m_sink.clear();
    OpenDeviceWindow(record);
    if (!windowtest::WaitUntil([] { return RunningLoadCount() == 0; }))
        return {QStringLiteral("the reopen did not end")};
    QCoreApplication::processEvents();
    QStringList faults = refusal::WentThroughFaults(m_sink.reports);
    ProgressDisplayState state;
    bool barShown = false;
    QStringList seen;
    for (const TProgressReport &r : m_sink.reports) {
        ApplyProgress(state, r);
        barShown = barShown || state.barExists;
        seen << QStringLiteral("%1 %2").arg(r.Status).arg(r.Fraction);
    }
    if (!barShown)
        faults << QStringLiteral("the next step showed no bar");
    if (!faults.isEmpty())
        faults << QStringLiteral("reached: ") + seen.join(QLatin1Char(','));
    return faults;
}

void RefusalTest::aRenamedDevicesGivenUpStepEndsItsDisplay_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("block");
    QTest::newRow("SD encoder") << QStringLiteral("Enc") << QStringLiteral("Enc");
    QTest::newRow("HD encoder") << QStringLiteral("HDEnc") << QStringLiteral("HDEncParam");
    QTest::newRow("scrambler") << QStringLiteral("Scr") << QStringLiteral("ScrProgHeadIndex");
    QTest::newRow("QAM modulator") << QStringLiteral("Qam") << QStringLiteral("Section");
    QTest::newRow("multiplexer-scrambler") << QStringLiteral("MuxScr") << QStringLiteral("MuxScrParam");
    QTest::newRow("IP encoder") << QStringLiteral("IPEnc") << QStringLiteral("IPEncOneEncParam");
}

// The device is renamed in the tree while its window is open; an Apply
// given up at a refused Set ends the display it opened: the window
// reports under the name the device has now.
void RefusalTest::aRenamedDevicesGivenUpStepEndsItsDisplay()
{
    QFETCH(QString, type);
    QFETCH(QString, block);
    const Step s = openFresh(type.toLatin1().constData());
    const QString before = s.record->Name;
    s.record->Name = before + QStringLiteral(" renamed");
    QVERIFY(FailNextSet(s.record->IP, block.toLatin1().constData()));
    m_sink.onQuestion = [] { return int(ResultNo); };
    const QList<QAbstractButton *> apply = refusal::Buttons(s.window, {QStringLiteral("Apply")}, unchanged::Pressable);
    QVERIFY(!apply.isEmpty());
    apply.first()->click();
    QVERIFY(windowtest::WaitForOperations());
    QCoreApplication::processEvents();
    const bool asked = !m_sink.onQuestion;
    m_sink.onQuestion = {};
    s.record->Name = before;
    const QString journal = SimJournal();
    QVERIFY2(asked && journal.contains(QStringLiteral("Set\t") + block),
             qPrintable(QStringLiteral("no retry question: ") + journal));
    ProgressDisplayState state;
    QStringList seen;
    for (const TProgressReport &r : m_sink.reports) {
        ApplyProgress(state, r);
        seen << QStringLiteral("%1 %2 %3").arg(r.Status, r.DeviceName).arg(r.Fraction);
    }
    QVERIFY2(!state.barExists && !state.busyCursor, qPrintable(seen.join(QLatin1Char(','))));
    QVERIFY2(!seen.isEmpty() && seen.filter(QStringLiteral("UnFinish ")).size() == 1, qPrintable(seen.join(QLatin1Char(','))));
}

QTEST_MAIN(RefusalTest)
#include "refusal_qtest.moc"
