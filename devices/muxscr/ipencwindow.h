#pragma once

// The IP encoder's window ("IPEnc"): the device frame's header and the pages
// "Encode Parameters" (eight channel pages), "Output Parameters" (firmware
// before "2.0.0": the program trees with Add and Remove, the output and host
// parameters, the TS-over-IP tab and the output PSI/SI) and "IP Parameters"
// (firmware "2.0.0" and later: eight TS-over-IP outputs). The rules live in
// ipencblocks.h, ipencprograms.h and ipencapply.h.

#include "devices/muxscr/ipencblocks.h"
#include "devices/muxscr/muxscrfamilyframe.h"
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

class TFrmIPEnc : public TMuxScrFamilyFrame {
    Q_OBJECT
public:
    explicit TFrmIPEnc(QWidget *parent = nullptr);
    ~TFrmIPEnc() override;

    void SaveBackupFile(const QString &path, const TDevicenode &node) override;

    ipenc::IPEncData &data() { return m_data; }
    quint32 capability() const;
    bool ipPageGeneration() const;

    QWidget *outputPage() const { return m_outputPage; }
    QWidget *ipPage() const { return m_ipPage; }
    QTabWidget *outputIpTabs() const; // "TS IP Parameters" and "Host IP Parameters" of the output page
    TMuxScrEncoderPages *encoderPages() const { return m_encoder; }
    TTsIpPage *outputTsIpPage() const { return m_outputTsIp; }
    TTsIpPage *channelIpPage() const { return m_channelIp; }
    QLineEdit *bitrateEdit() const { return m_bitrate; }
    QComboBox *packLenList() const { return m_packLen; }
    QPushButton *ipApplyButton() const { return m_ipApply; }

    // ---- programs and PSI ----
    void buildTrees();
    void showOutputPsi() override;
    void redrawOutput() override;
    void addSelectedPrograms() override;  // "Add"
    void removeSelected() override;       // "Remove"
    [[nodiscard]] bool loadOutputTables(unsigned flags);
    void editPsiTable(int kind) override; // mux::PsiTableKind

    // ---- program information page ----
    void openProgramPage(); // double click, "program information", "Edit Program"
    bool programPageVisible() const override;
    QMenu *outputMenu() const { return m_outputMenu; }

    // ---- applies ----
    // The output and host block with the page read into it; a refused
    // bitrate has shown its message and keeps the stored one (the Apply goes on).
    QByteArray readOutputParams();
    bool applyOutput();          // "Apply "
    bool applyBackup();          // "Apply  Backup Parameters"
    bool applyIP();              // the IP page's "Apply"
    bool applyChannel(int channel);
    bool applyAllChannels();

protected:
    QString typeWord() const override;
    bool showBlocks(const LoadResult &load) override;
    muxscr::MuxScrData &familyData() override { return m_data.mux; }
    bool adoptReadBack(const LoadResult &load, const QString &block) override
    {
        return ipenc::AdoptReadBack(m_data, load, block);
    }

private:
    // A step's commits (with the output program block's when `programs`)
    // while the window holds a backup file's blocks: one the device neither
    // took nor gave back is unknown (muxscr::ListUnlearntOnPutBack).
    void listUnlearntFromFile(BlockCommits &commits, bool backupApply, bool programs);
    void buildUi();
    QWidget *buildOutputPage();
    QWidget *buildIPPage();
    TMuxScrProgramPage *buildProgramPage();
    void buildOutputMenu();
    void outputTreeReleased(QMouseEvent *event);
    void setBackupButtons(bool backup);
    void showPages();
    void showHostParams();
    // The eight channel pages read over a copy of the channel block.
    [[nodiscard]] std::optional<QByteArray> readAllChannels();
    [[nodiscard]] bool startApply(bool backupApply, const std::optional<QByteArray> &encoderBlock);
    // The TS-over-IP tab read back into a copy of the block; nullopt when
    // the tab refused (its message shown, the operator's text kept).
    [[nodiscard]] std::optional<QByteArray> readTsIpTab(TTsIpPage *page) const;
    // The device has no input PSI tables and no input tree menu.
    bool parsePrograms() override { return false; }
    bool clearPrograms() override { return false; }

    ipenc::IPEncData m_data;

    TMuxScrEncoderPages *m_encoder = nullptr;
    QWidget *m_outputPage = nullptr;
    QWidget *m_ipPage = nullptr;
    QComboBox *m_packLen = nullptr;
    QLineEdit *m_bitrate = nullptr;
    TTsIpPage *m_outputTsIp = nullptr;
    TTsIpPage *m_channelIp = nullptr;
    QMenu *m_outputMenu = nullptr;
    QPushButton *m_ipApply = nullptr;
};
