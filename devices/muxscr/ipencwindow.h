#pragma once

// The IP encoder's window ("IPEnc"): the device frame's header and the pages
// "Encode Parameters" (eight channel pages), "Output Parameters" (firmware
// before "2.0.0": the program trees with Add and Remove, the output and host
// parameters, the TS-over-IP tab and the output PSI/SI) and "IP Parameters"
// (firmware "2.0.0" and later: eight TS-over-IP outputs). The rules live in
// ipencblocks.h, ipencprograms.h and ipencapply.h.

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/mux/psitablebuttons.h"
#include "devices/muxscr/ipencblocks.h"
#include "psi/psitree.h"

#include <array>

class QComboBox;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMuxScrProgramPage;
class TMuxScrEncoderPages;
class TTsIpPage;
class TXTreeView;

class TFrmIPEnc : public DeviceFrame, public BackupFileWriter {
    Q_OBJECT
public:
    explicit TFrmIPEnc(QWidget *parent = nullptr);
    ~TFrmIPEnc() override;

    void SaveBackupFile(const QString &path, const TDevicenode &node) override;

    ipenc::IPEncData &data() { return m_data; }
    bool fromBackup() const { return m_fromBackup; }
    bool shown() const { return m_shown; }
    quint32 capability() const;
    bool ipPageGeneration() const;

    QTabWidget *outerTabs() const { return m_outerTabs; }
    QWidget *encodePage() const { return m_encodePage; }
    QWidget *outputPage() const { return m_outputPage; }
    QWidget *ipPage() const { return m_ipPage; }
    QTabWidget *channelTabs() const { return m_channelTabs; }
    QTabWidget *innerTabs() const { return m_innerTabs; }
    QTabWidget *outputIpTabs() const; // "TS IP Parameters" and "Host IP Parameters" of the output page
    TMuxScrEncoderPages *encoderPages() const { return m_encoder; }
    TTsIpPage *outputTsIpPage() const { return m_outputTsIp; }
    TTsIpPage *channelIpPage() const { return m_channelIp; }
    QLineEdit *bitrateEdit() const { return m_bitrate; }
    QComboBox *packLenList() const { return m_packLen; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *applyBackupButton() const { return m_applyBackup; }
    QPushButton *ipApplyButton() const { return m_ipApply; }
    TXTreeView *inputTree() const { return m_inputTree; }
    TXTreeView *outputTree() const { return m_outputTree; }
    QTreeWidget *psiTree() const { return m_psiTree; }

    // ---- programs and PSI ----
    void buildTrees();
    void showOutputPsi();
    void addSelectedPrograms();  // "Add"
    void removeSelected();       // "Remove"
    bool loadOutputTables(unsigned flags);
    void editPsiTable(int kind); // mux::PsiTableKind
    void setPsiTableServices(mux::PsiTableServices services) { m_psiServices = std::move(services); }

    // ---- program information page ----
    void openProgramPage(); // double click, "program information", "Edit Program"
    bool programPageVisible() const;
    TMuxScrProgramPage *programPage() const { return m_programPage; }
    QMenu *outputMenu() const { return m_outputMenu; }

    // ---- applies ----
    void readOutputParams();     // messages only; the apply goes on
    bool applyOutput();          // "Apply "
    bool applyBackup();          // "Apply  Backup Parameters"
    bool applyIP();              // the IP page's "Apply"
    bool applyChannel(int channel);
    bool applyAllChannels();

protected:
    QString typeWord() const override;
    bool showBlocks(const LoadResult &load) override;

private:
    void buildUi();
    QWidget *buildOutputPage();
    QWidget *buildPsiPage();
    QWidget *buildIPPage();
    TMuxScrProgramPage *buildProgramPage();
    void buildOutputMenu();
    void outputTreeReleased(QMouseEvent *event);
    void setBackupButtons(bool backup);
    void showPages();
    void showHostParams();
    bool readAllChannels(); // the eight channel pages into the channel block
    bool startApply(bool backupApply);
    // The TS-over-IP tab read back into a copy of the block; nullopt when
    // the tab refused (its message shown, the operator's text kept).
    [[nodiscard]] std::optional<QByteArray> readTsIpTab(TTsIpPage *page) const;
    bool start(OperationArgs args, const QString &word, double fraction, bool stopDiscovery);

    ipenc::IPEncData m_data;
    bool m_fromBackup = false;
    bool m_shown = false;
    mux::PsiTableServices m_psiServices;
    psi::PsiTree m_psiModel;

    QTabWidget *m_outerTabs = nullptr;
    QWidget *m_encodePage = nullptr;
    QTabWidget *m_channelTabs = nullptr;
    TMuxScrEncoderPages *m_encoder = nullptr;
    QWidget *m_outputPage = nullptr;
    QWidget *m_ipPage = nullptr;
    QTabWidget *m_innerTabs = nullptr;
    TXTreeView *m_inputTree = nullptr;
    TXTreeView *m_outputTree = nullptr;
    QComboBox *m_packLen = nullptr;
    QLineEdit *m_bitrate = nullptr;
    TTsIpPage *m_outputTsIp = nullptr;
    TTsIpPage *m_channelIp = nullptr;
    QTreeWidget *m_psiTree = nullptr;
    TMuxScrProgramPage *m_programPage = nullptr;
    QMenu *m_outputMenu = nullptr;
    QTreeWidgetItem *m_popupItem = nullptr;
    std::array<QPushButton *, 4> m_psiButtons{};
    QPushButton *m_apply = nullptr;
    QPushButton *m_applyBackup = nullptr;
    QPushButton *m_ipApply = nullptr;
};
