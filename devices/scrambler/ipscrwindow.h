// The window of the IP scrambler ("IPScr"): the stand-alone scrambler's
// window with an IP front end. Besides everything the scrambler window
// shows, it edits the device's IP record (host address, receive and send
// streams; page "IP Parameters", sent with Apply as "SetIPSCR") and its host
// IP record (group "Host IP Parameters", sent on its own by "Apply Host IP").
#pragma once

#include "devices/scrambler/ipscrblocks.h"
#include "devices/scrambler/scrwindow.h"

class TFrmIPSCR : public TFrmOldScr {
    Q_OBJECT
public:
    explicit TFrmIPSCR(QWidget *parent = nullptr);

    const std::optional<ipscr::TIPScrIPParam> &ipParam() const { return m_ipParam; }
    const std::optional<ipscr::TIPScrHostIPParam> &hostIPParam() const { return m_hostIPParam; }

    // "Apply": the scrambler's Apply with the IP record; a refused one
    // leaves the IP record as it was.
    bool apply() override;
    // "Apply Host IP": true when "SetIPScrHostIPParam" was started.
    bool applyHostIP();

    // BackupBlockSource: the scrambler's blocks and both IP records.
    OperationArgs backupArgs() const override;

protected:
    bool showBlocks(const LoadResult &load) override;
    void showOutputParams() override;
    [[nodiscard]] bool storeExtraParams() override;
    OperationArgs setArgs(quint32 mask) const override;
    BlockCommits extraSentBlocks() override;
    void applyOperationResult(const OperationResult &result) override;
    void showSettledRecords() override;

private:
    QWidget *buildIPPage();
    QGroupBox *buildHostGroup();
    void keepOnlyECMGExitChecks();

    void showIPParams();
    void showHostIPParams();
    [[nodiscard]] bool storeIPParams();
    void storeHostIPParams();
    // The IP records as the device holds them, taken from a read-back, with
    // the operator's unsent edits on top; false when the read-back lacks one.
    [[nodiscard]] bool adoptIPParam(const LoadResult &readBack);
    [[nodiscard]] bool adoptHostIPParam(const LoadResult &readBack);

    std::optional<ipscr::TIPScrIPParam> m_ipParam;
    std::optional<ipscr::TIPScrIPParam> m_ipParamHeld;  // the IP block as the device holds it, during an Apply
    std::optional<ipscr::TIPScrHostIPParam> m_hostIPParam;
    // Both records as the device holds them (as loaded, then as each step left them).
    QByteArray m_ipAsStored, m_hostIPAsStored;
    // What the pages show after a settled step, when the device holds other
    // values than they show: the device's record with the typed edits on top.
    std::optional<ipscr::TIPScrIPParam> m_ipShown;
    std::optional<ipscr::TIPScrHostIPParam> m_hostIPShown;

    // "IP Parameters".
    TIPEdit *m_hostIP = nullptr, *m_hostNetMask = nullptr, *m_hostGateway = nullptr;
    QComboBox *m_receiveProtocol = nullptr;
    TIPEdit *m_receiveDestIP = nullptr;
    QLineEdit *m_receiveDestPort = nullptr;
    QComboBox *m_sendEnable = nullptr, *m_sendProtocol = nullptr;
    QLineEdit *m_sendSourcePort = nullptr;
    TIPEdit *m_sendDestIP = nullptr;
    QLineEdit *m_sendDestPort = nullptr;
    // "Host IP Parameters" of "Basic Parameters".
    TIPEdit *m_groupHostIP = nullptr, *m_groupNetMask = nullptr, *m_groupGateway = nullptr;
    TxpBitBtn *m_applyHostIP = nullptr;
};
