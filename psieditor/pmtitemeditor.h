#pragma once

// Editing one item of a PMT in the item editor's PMT sheet: a program's
// section header, an elementary-stream entry, or a descriptor of the
// program loop or of a stream's loop (the pages of pmtdescriptorpages.h).
// Table mode 1 edits a device PMTArray shown in a table tree, table mode 0
// the PMTs of the PSI document.

#include "psi/psidocument.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psieditor/itemeditor.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace psieditor {

class PMTDescriptorPages;

// The header fields of the sheet as the operator typed them.
struct PMTSectionFields {
    QString programNumber; // decimal
    QString pcrPid;        // hex
    QString version;       // decimal
    QString pmtPid;        // hex; used only when shown (the PSI document)
    bool pmtPidShown = false;
    friend bool operator==(const PMTSectionFields &, const PMTSectionFields &) = default;
};

// What the sheet shows for a section: "Add" 1, 1, 0 (PMT PID 1); "Modify"
// the record's program number, PCR PID, version and the given PMT PID.
PMTSectionFields PMTSectionFieldsOf(const QString &operation, const psi::TPMTSection *stored,
                                    std::optional<uint16_t> pmtPid);

// The section OK. Refused program number, PCR PID and version are put back
// to `shown` in `fields`. Mode 1 "Modify": `section` (the working record) is
// changed in place. Mode 0: `doc` is the working document; "Modify" changes
// PMT `programIndex` and its PAT entry, "Add" appends a program.
PageVerdict ApplyPMTSection(const QString &operation, quint8 tableMode, int programIndex, PMTSectionFields &fields,
                            const PMTSectionFields &shown, psi::TPMTSection *section, psi::TPSIDocument *doc);

struct PMTStreamFields {
    QString streamType; // hex
    QString pid;        // hex
};
PMTStreamFields PMTStreamFieldsOf(const psi::TPMTStream &entry);

// The stream OK. "Add": mode 0 appends to `section` (at most 40 streams,
// section_length + 5), mode 1 fills `newEntry`. "Modify": `entry` takes the
// stream type and PID, its descriptors staying.
PageVerdict ApplyPMTStream(const QString &operation, quint8 tableMode, const PMTStreamFields &fields,
                           psi::TPMTSection *section, psi::TPMTStream *entry, std::optional<psi::TPMTStream> *newEntry);

// The loop a descriptor added under `node` goes into: "PMT" for a program
// node, "PMTTS" for an elementary-stream node, empty otherwise.
QString PMTDescriptorLoopOf(const psi::PsiTreeNode &node);

// The PMT sheet.
class PMTItemPage : public ItemSheetWidget {
public:
    explicit PMTItemPage(QWidget *parent = nullptr);

    bool showItem(const ItemEditRequest &request, const ItemWorkspace &work) override;
    QString shownItemKey() const override;
    PageVerdict validate(const ItemEditRequest &request, const ItemWorkspace &work) override;
    PageVerdict encode(const ItemEditRequest &request, ItemWorkspace &work) override;

    PMTDescriptorPages *pages() const { return m_pages; }
    QLineEdit *programNumberEdit() const { return m_programNumber; }
    QLineEdit *versionEdit() const { return m_version; }
    QLineEdit *pcrPidEdit() const { return m_pcrPid; }
    QLineEdit *pmtPidEdit() const { return m_pmtPid; }
    QLineEdit *streamTypeEdit() const { return m_streamType; }
    QLineEdit *elementaryPidEdit() const { return m_elementaryPid; }

private:
    void showSection(const ItemEditRequest &request, const ItemWorkspace &work);
    void showStream(const ItemEditRequest &request, const ItemWorkspace &work);
    bool showDescriptor(const ItemEditRequest &request, const ItemWorkspace &work);
    void setHeaderLabelsEnabled(bool enabled);
    void highlightEditableLabels();
    PMTSectionFields sectionFields() const;
    void setSectionFields(const PMTSectionFields &fields);
    PageVerdict encodeSection(const ItemEditRequest &request, ItemWorkspace &work);
    PageVerdict encodeStream(const ItemEditRequest &request, ItemWorkspace &work);
    PageVerdict encodeDescriptor(const ItemEditRequest &request, ItemWorkspace &work);

    QLineEdit *m_programNumber = nullptr; // Edit28
    QLineEdit *m_version = nullptr;       // Edit31
    QLineEdit *m_pcrPid = nullptr;        // Edit29
    QLineEdit *m_pmtPid = nullptr;        // Edit30
    QLineEdit *m_streamType = nullptr;    // Edit40
    QLineEdit *m_elementaryPid = nullptr; // Edit41
    QLabel *m_programNumberLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_pcrPidLabel = nullptr;
    QLabel *m_pmtPidLabel = nullptr;
    QLabel *m_streamTypeLabel = nullptr;
    QLabel *m_elementaryPidLabel = nullptr;
    PMTDescriptorPages *m_pages = nullptr; // PageControl3
    PMTSectionFields m_shownSection;
    QString m_itemKind;
};

// Opens the item editor on the PMT sheet for one item and hands the result
// back: mode 0 redraws the document's PMTs in `tree`; mode 1 applies the
// edit to `tree` with OperateTreeItem. `table` is the working PMTArray
// (mode 1) or the document (mode 0). True when something was handed back
// (the caller then refreshes its view; `node` may be gone). The dialog's
// parent is the active window.
bool EditPMTItem(const QString &operation, const QString &deviceKind, const QString &itemKind, psi::PsiTreeNode *node,
                 psi::PsiTree *tree, ItemTable table, quint8 channelMask, quint8 tableMode);

} // namespace psieditor
