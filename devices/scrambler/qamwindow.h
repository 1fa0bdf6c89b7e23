// The window of the QAM modulator ("Qam"): its interfaces and modulation
// settings, its PID lookup table and, from software "1.0.2", its PSI/SI
// sections. The rules live in qamparam, qamlut and qamsections; the window
// binds them to its controls.
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/common/deviceframe.h"
#include "devices/scrambler/qamlut.h"
#include "devices/scrambler/qamparam.h"
#include "devices/scrambler/qamsections.h"
#include "psi/psitree.h"

#include <QHash>
#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class TImpStringgrid;
class TxpBitBtn;

namespace psieditor {
class TfrmPSI;
}

class TFrmQAMMod : public DeviceFrame, public BackupBlockSource {
    Q_OBJECT
public:
    explicit TFrmQAMMod(QWidget *parent = nullptr);

    // What the window holds (what Apply, "Apply  PSI/SI" and the backup send).
    const QByteArray &qamBlock() const { return m_block; }
    const std::optional<qam::TQAMPidTable> &lookupTable() const { return m_lut; }
    const QByteArray &sectionBytes() const { return m_sections.bytes; }
    const psi::TPSIDocument *document() const { return m_sections.doc.get(); }
    bool sectionsLoaded() const { return m_sections.loaded; }

    // "Apply  ": checks, stores the block and the table, starts "SetQAMMod".
    bool apply();
    // "Add" and "Delete" of the lookup table.
    void addLutRow();
    void deleteLutRow();
    // The PSI/SI page: "Edit PMT" .. "Edit CAT" (table key), "Parse PSI/SI",
    // "Apply  PSI/SI" and "Refresh".
    void editTable(const QString &tableKey);
    void parseSections();
    bool applySections();
    void refreshSections();

    // BackupBlockSource
    OperationArgs backupArgs() const override;

    // Test seam: runs the PSI/SI tree window (default: modally) and returns
    // its result. Null restores the default.
    using DialogRunner = std::function<int(psieditor::TfrmPSI &)>;
    static void SetDialogRunner(DialogRunner runner);

protected:
    QString typeWord() const override;
    bool showBlocks(const LoadResult &load) override;
    bool finishShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildConfigurationPage(QWidget *page);
    void buildPSIPage(QWidget *page);
    QComboBox *addCombo(const QString &name, const QStringList &items = {});
    QLineEdit *addEdit(const QString &name, int maxLength, int keyMode, qam::QamEdit check);
    void showParam();
    void initLUTGrid();
    void sizeLUTColumns();
    void storeLUT(std::optional<qam::TQAMPidTable> &lut);
    // The block and the table as the device holds them, from a read-back
    // after a step that did not go through; false when it lacks them.
    [[nodiscard]] bool adoptBlock(const LoadResult &readBack, const QByteArray &sent);
    [[nodiscard]] bool adoptLut(const LoadResult &readBack, const std::optional<qam::TQAMPidTable> &sent);
    void outlineCell(int col, int row);
    bool showPSIPage();
    void showPSITree();
    void checkEdit(QLineEdit *edit);
    qam::QamControls controls() const;

    QByteArray m_block;
    qam::TQamParam m_param;
    std::optional<qam::TQAMPidTable> m_lut;
    qam::QamSections m_sections;
    QString m_version;
    int m_openMode = 0;
    bool m_blocksShown = false;
    psi::PsiTree m_psiModel;

    QTabWidget *m_pages = nullptr;
    QWidget *m_psiPage = nullptr;
    QComboBox *m_inputASI1 = nullptr, *m_inputASI2 = nullptr, *m_ds3Input = nullptr, *m_output1 = nullptr,
              *m_output2 = nullptr, *m_ds3Output = nullptr, *m_modType = nullptr, *m_qamMode = nullptr,
              *m_rollOff = nullptr, *m_interleaver = nullptr, *m_fixedIF = nullptr;
    QLineEdit *m_symbolRate = nullptr, *m_ifFrequency = nullptr, *m_ifLevel = nullptr, *m_rfFrequency = nullptr,
              *m_rfLevel = nullptr;
    QHash<QLineEdit *, qam::QamEdit> m_checks;
    TImpStringgrid *m_lutGrid = nullptr;
    QFrame *m_cellOutline = nullptr;
    QTreeWidget *m_psiTree = nullptr;
};
