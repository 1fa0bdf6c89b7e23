#pragma once

// Editing one item of a CAT in the item editor's CAT sheet: the section's
// version, a CA descriptor (tag 9) or a user-defined descriptor of another
// tag. Table mode 1 edits a device CATArray shown in a table tree, table
// mode 0 the CAT of the PSI document. Sections are never added here.

#include "psi/psidocument.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreeedit.h"
#include "psieditor/itemeditor.h"
#include "psieditor/pmtdescriptorpages.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QTabWidget;

namespace psieditor {

// The version OK: `refusal` stops OK; `notice` is shown and OK goes on (a
// version that does not convert becomes 31). On success byte 5 of `section`
// takes the version.
struct CATVersionResult {
    PageVerdict refusal;
    QString notice;
};
CATVersionResult ApplyCATVersion(QString &version, psi::TCATSection &section);

// CA descriptor: tag 9, CA_system_ID, CA_PID, at most 250 private bytes.
PageVerdict EncodeCATCA(CAFields &fields, psi::TDescriptorSlot &out);
// User-defined descriptor: tags 0x11-0x3F and 0x80-0xFE, 1 to 255 bytes.
PageVerdict EncodeCATUserDescriptor(const QString &tag, QString &data, psi::TDescriptorSlot &out);

// The room test of a descriptor of `newSize` bytes (tag and length byte
// included) in a section of `sectionLength`; "Modify" gives back the
// replaced descriptor's `oldSize` first.
PageVerdict CheckCATRoom(const QString &operation, bool userDefined, int sectionLength, int oldSize, int newSize);

// Whether the ids of a CA descriptor may be changed, by device kind ("Mux"
// the CA PID test, "MuxScr" the ids test, others the CA system id test).
// `subType` is the scrambler's sub type (10 locks the CA ids in use);
// `caSettings` may be null (no restriction).
bool CATCAIdsEditable(const QString &deviceKind, const psi::TDescriptorSlot &descriptor,
                      const psi::CADeviceRecord *caSettings, quint8 channelMask, int subType);

// The CAT sheet.
class CATItemPage : public ItemSheetWidget {
public:
    CATItemPage(const psi::CADeviceRecord *caSettings, int scramblerSubType, QWidget *parent = nullptr);

    bool showItem(const ItemEditRequest &request, const ItemWorkspace &work) override;
    QString shownItemKey() const override;
    PageVerdict validate(const ItemEditRequest &request, const ItemWorkspace &work) override;
    PageVerdict encode(const ItemEditRequest &request, ItemWorkspace &work) override;

    QTabWidget *pages() const { return m_pages; }
    QLineEdit *versionEdit() const { return m_version; }
    QLineEdit *systemIdEdit() const { return m_systemId; }
    QLineEdit *caPidEdit() const { return m_caPid; }
    QLineEdit *tagEdit() const { return m_tag; }
    HexMemo *caMemo() const { return m_caMemo; }
    HexMemo *userMemo() const { return m_userMemo; }

private:
    PageVerdict encodeSection(const ItemEditRequest &request, ItemWorkspace &work);
    PageVerdict encodeDescriptor(const ItemEditRequest &request, ItemWorkspace &work);

    const psi::CADeviceRecord *m_caSettings;
    int m_scramblerSubType;
    QLineEdit *m_tableId = nullptr;  // Edit42
    QLineEdit *m_version = nullptr;  // Edit46
    QTabWidget *m_pages = nullptr;   // PageControl4
    QLineEdit *m_systemId = nullptr; // Edit43
    QLineEdit *m_caPid = nullptr;    // Edit44
    HexMemo *m_caMemo = nullptr;     // Memo7
    QLineEdit *m_tag = nullptr;      // Edit45
    HexMemo *m_userMemo = nullptr;   // Memo8
    QLabel *m_tableIdLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_systemIdLabel = nullptr;
    QLabel *m_caPidLabel = nullptr;
    QLabel *m_caDataLabel = nullptr;
    QString m_itemKind;
    int m_oldDescriptorSize = 0;
    quint8 m_caPidReservedBits = 0; // of the CA descriptor shown, written back as read
    // The stored descriptor shown and what the pages showed of it: left as
    // loaded, it goes back whole.
    StoredUntilEdited m_stored;
};

// Opens the item editor on the CAT sheet for one item and hands the result
// back: mode 0 redraws the document's CAT in `tree`; mode 1 applies it to
// `tree` with OperateTreeItem. `table` is the working CATArray (mode 1) or
// the document (mode 0). True when something was handed back. The item kind
// "CAID" (no page) shows "Software No Support" and opens nothing.
bool EditCATItem(const QString &operation, const QString &deviceKind, const QString &itemKind, psi::PsiTreeNode *node,
                 psi::PsiTree *tree, const psi::CADeviceRecord *caSettings, ItemTable table, quint8 channelMask,
                 int scramblerSubType, quint8 tableMode);

} // namespace psieditor
