/*
 * Edits one item of a CAT: the section's version, a CA descriptor or a user-defined descriptor.
 * EditCATItem runs the sheet in the item editor; showItem fills the controls, and encode reads
 * them back into a section or a descriptor slot. The free functions before the sheet hold the
 * rules on ranges, section room and locked fields and touch no widgets. A descriptor goes straight
 * into the document in document mode; otherwise it is left in the workspace for EditCATItem to
 * hand to the tree. The size and reserved PID bits that showItem remembers are needed again when
 * encoding, so showing has to come first.
 */
#include "psieditor/catitemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumentdisplay.h"
#include "psi/tableitems.h"
#include "psieditor/editortexts.h"
#include "psieditor/editorutils.h"
#include "psieditor/pagecontrols.h"
#include "psieditor/pmtcattexts.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

namespace psieditor {

namespace T = pmtcat;

namespace {

constexpr uint8_t TagCA = psi::CADescriptorTag;
constexpr int CAMemoChars = 180;

HexMemo *Memo(QWidget *parent, const char *name)
{
    auto *m = new HexMemo(CAMemoChars, parent);
    m->setObjectName(QLatin1String(name));
    // The callback is stored in the memo it captures, so the raw pointer lasts as long as the
    // memo's own callback does.
    m->onLeave = [m] { PadHexMemo(m); };
    return m;
}

// The body must not exceed 255 bytes, because the length is one byte and 256 would become 0.
// EncodeCATUserDescriptor checks this before calling. The slot is reset first so that no bytes of
// an earlier descriptor remain behind a shorter body.
void Fill(psi::TDescriptorSlot &out, uint8_t tag, const QByteArray &body)
{
    out = psi::TDescriptorSlot{};
    out.tag = tag;
    out.length = static_cast<uint8_t>(body.size());
    std::copy(body.begin(), body.end(), out.data.begin());
}

// The CAT record whose section_length the room test reads.
const psi::TCATSection *CATRecordOf(const ItemEditRequest &request, const ItemWorkspace &work)
{
    if (request.tableMode == TableModeDocument)
        return work.document ? &work.document->cat : nullptr;
    // get_if gives a pointer to the stored array pointer, so three cases end in null: another
    // table type, a null array and an empty array. Only the first record of the array is used.
    auto *const *cat = std::get_if<psi::CATArray *>(&request.table);
    return cat && *cat && !(*cat)->empty() ? &(*cat)->front() : nullptr;
}

DescriptorResolver ResolverOf(const ItemEditRequest &request, const ItemWorkspace &work)
{
    if (work.document)
        return DescriptorsOf(*work.document);
    if (auto *const *cat = std::get_if<psi::CATArray *>(&request.table); cat && *cat)
        return DescriptorsOf(**cat);
    // With neither a document nor an array, this resolver finds no descriptor, so the sibling scan
    // in CAPIDRepeats reports no repeat.
    return [](const psi::PsiTreeNode &) -> const psi::TDescriptorSlot * { return nullptr; };
}

// Whether another CA descriptor under the same section has the CA PID of
// `descriptor`. Like IsCAPIDUniqueInNode, but a sibling counts by its tag
// (state and record) whatever image the tree gave it: the device tables
// show CA descriptors with the generic descriptor image.
bool CAPIDRepeats(const psi::PsiTreeNode *node, const psi::TDescriptorSlot &descriptor, const QString &operation,
                  const DescriptorResolver &resolve)
{
    if (!IsCAPIDUniqueInNode(node, descriptor, operation, resolve))
        return true;
    // When adding, the node is the section that will receive the descriptor; when modifying, it is
    // the descriptor itself, so the siblings hang under its parent. Any other operation has no
    // parent here and counts as no repeat.
    const psi::PsiTreeNode *parent = operation == T::Add ? node : operation == T::Modify && node ? node->parent : nullptr;
    if (!parent)
        return false;
    const quint16 pid = CADescriptorPID(descriptor);
    for (const auto &child : parent->children) {
        // Skipping the node itself lets a descriptor be modified without changing its PID. The low
        // part of the state carries the tag, which rules out other descriptors before the resolver
        // is asked.
        if (child.get() == node || psi::PSINodeState::low(child->state) != TagCA)
            continue;
        const psi::TDescriptorSlot *other = resolve(*child);
        // A CA descriptor body starts with two bytes of system ID and two bytes holding the PID,
        // so a body under four bytes has no PID to compare.
        if (other && other->tag == TagCA && other->length >= 4 && CADescriptorPID(*other) == pid)
            return true;
    }
    return false;
}

} // namespace

// ---- Model ----------------------------------------------------------------------

CATVersionResult ApplyCATVersion(QString &version, psi::TCATSection &section)
{
    // Text that is not a number is only a notice: the caller's text is replaced by the default and
    // 31 is stored. A number outside 0 to 31 is a refusal and leaves the section unchanged.
    CATVersionResult result;
    bool ok = false;
    qint64 value = version.trimmed().toLongLong(&ok);
    if (!ok) {
        result.notice = T::ErrorDataFormat;
        version = T::CATDefaultVersion;
        value = 31;
    } else if (value < 0 || value > 31) {
        result.refusal = EditorMessage::local(T::CATVersionRange);
        return result;
    }
    // The version bits only: the reserved bits and current_next_indicator stay.
    uint8_t &versionByte = section.header.bytes[5];
    // The mask 0xC1 keeps the top two bits and the lowest one. For version 5 the shifted value is
    // 0x0A, so a byte of 0xFF becomes 0xC1 | 0x0A = 0xCB.
    versionByte = static_cast<uint8_t>((versionByte & 0xC1) | ((value & 0x1F) << 1));
    return result;
}

PageVerdict EncodeCATCA(CAFields &f, psi::TDescriptorSlot &out)
{
    // The CAT carries the same CA descriptor as the PMT.
    return EncodePMTCA(f, out);
}

// The caller's data text is replaced by its padded form even if a later check refuses it, while
// the slot is written only after every check has passed.
PageVerdict EncodeCATUserDescriptor(const QString &tag, QString &data, psi::TDescriptorSlot &out)
{
    data = PadOddHex(data);
    // Two hex digits make one byte, so the limit of 255 bytes is reached at 510 digits.
    const qsizetype n = data.size() / 2;
    if (n == 0)
        return EditorMessage::main(T::TitlePrivateData, T::CanNotBeEmpty, 1);
    if (n > 255)
        return EditorMessage::local(T::CATUserDataLimit);
    const std::optional<QByteArray> bytes = HexPairs(data);
    if (!bytes)
        return EditorMessage::shown();
    const qint64 value = HexStrToInt64(tag.trimmed());
    if (value < 0)
        return EditorMessage::shown();
    // The CA tag 0x09 lies outside both ranges, so a CA descriptor cannot be entered through the
    // user page. 0x40 to 0x7F and 0xFF are refused as well.
    if (!((value >= 0x11 && value <= 0x3F) || (value >= 0x80 && value <= 0xFE)))
        return EditorMessage::local(T::CATTagRange);
    Fill(out, static_cast<uint8_t>(value), *bytes);
    return std::nullopt;
}

PageVerdict CheckCATRoom(const QString &operation, bool userDefined, int sectionLength, int oldSize, int newSize)
{
    const bool add = operation == T::Add;
    // A replaced descriptor gives its old bytes back first. With a section_length of 100, adding
    // 16 bytes gives 116, while replacing 10 bytes by 16 gives 106. Each operation other than Add
    // is treated as a replacement, and a result equal to the maximum still fits.
    const int length = sectionLength - (add ? 0 : oldSize) + newSize;
    if (length <= psi::MaxSectionLength)
        return std::nullopt;
    // The limit quoted in the message is a constant of its own, separate from the one tested
    // above.
    const QString limit = QString::number(T::ReportedSectionLimit) + T::LineBreak;
    if (!userDefined)
        return EditorMessage::main(T::TitleCAT, T::CAExceedLength + limit + T::CanNotAddData);
    return EditorMessage::main(T::TitleCAT,
                               T::UserExceedLength + limit + (add ? T::CanNotAddData : T::CanNotAddDataPlain));
}

// The device kind selects which part of the descriptor is compared with the CA settings. showItem
// uses the answer to enable or lock the system ID and PID fields together; without settings both
// stay editable.
bool CATCAIdsEditable(const QString &deviceKind, const psi::TDescriptorSlot &descriptor,
                      const psi::CADeviceRecord *caSettings, quint8 channelMask, int subType)
{
    if (!caSettings)
        return true;
    if (deviceKind == T::DeviceMux)
        return psi::CheckCADescriptorPID(descriptor, *caSettings, channelMask, subType);
    if (deviceKind == T::DeviceMuxScr)
        return psi::CheckCADescriptorIDs(descriptor, *caSettings, channelMask, subType);
    return psi::CheckCASystemID(descriptor, *caSettings, channelMask, subType);
}

// ---- Sheet ----------------------------------------------------------------------

CATItemPage::CATItemPage(const psi::CADeviceRecord *caSettings, int scramblerSubType, QWidget *parent)
    : ItemSheetWidget(parent), m_caSettings(caSettings), m_scramblerSubType(scramblerSubType)
{
    setObjectName(QStringLiteral("CATItemPage"));
    m_tableId = NamedEdit(this, "Edit42", 4, KeyFilterKindHex);
    m_tableId->setText(T::CATTableId);
    m_tableId->setReadOnly(true);
    m_tableId->setEnabled(false);
    m_version = NamedEdit(this, "Edit46", 2, KeyFilterKindDecimal);
    m_tableIdLabel = new QLabel(T::LabelCATTableId, this);
    m_versionLabel = new QLabel(T::LabelVersion, this);
    auto *header = new QFormLayout;
    header->addRow(m_tableIdLabel, m_tableId);
    header->addRow(m_versionLabel, m_version);

    // Both pages are created without a parent; addTab below makes the tab widget their owner.
    auto *caPage = new QWidget;
    caPage->setObjectName(QStringLiteral("TabSheet34"));
    m_systemId = NamedEdit(caPage, "Edit43", 4, KeyFilterKindHex);
    m_caPid = NamedEdit(caPage, "Edit44", 4, KeyFilterKindHex);
    m_caMemo = Memo(caPage, "Memo7");
    m_systemIdLabel = new QLabel(T::LabelCATSystemId, caPage);
    m_caPidLabel = new QLabel(T::LabelCATPID, caPage);
    m_caDataLabel = new QLabel(T::LabelCATPrivateData, caPage);
    auto *caForm = new QFormLayout(caPage);
    caForm->addRow(m_systemIdLabel, m_systemId);
    caForm->addRow(m_caPidLabel, m_caPid);
    caForm->addRow(m_caDataLabel, m_caMemo);

    auto *userPage = new QWidget;
    userPage->setObjectName(QStringLiteral("TabSheet35"));
    m_tag = NamedEdit(userPage, "Edit45", 2, KeyFilterKindHex);
    m_userMemo = Memo(userPage, "Memo8");
    auto *userForm = new QFormLayout(userPage);
    userForm->addRow(T::LabelCATTag, m_tag);
    userForm->addRow(T::LabelCATPrivateData, m_userMemo);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl4"));
    // The tab order matters: showItem and shownItemKey take index 0 as the CA page and index 1 as
    // the user page.
    m_pages->addTab(caPage, T::CATPageCA);
    m_pages->addTab(userPage, T::CATPageUser);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(m_pages, 1);
}

// Returns false, after a message, when the item cannot be shown: a CAID item, or a descriptor to
// modify whose slot is not found.
bool CATItemPage::showItem(const ItemEditRequest &request, const ItemWorkspace &work)
{
    m_itemKind = request.itemKind;
    const bool modify = request.operation == T::Modify;
    if (m_itemKind == T::ItemCAID) {
        PSIShowMainMessage(QString(), T::SoftwareNoSupport, 1, 2, 0, 0);
        return false;
    }
    if (m_itemKind == T::ItemSection) {
        m_pages->setEnabled(false);
        const psi::TCATSection *section = nullptr;
        // The node's own record takes precedence over the document's CAT. encodeSection chooses in
        // the same order, so the version shown belongs to the section that will be written.
        if (work.nodeRecord)
            section = std::get_if<psi::TCATSection>(&*work.nodeRecord);
        else if (work.document)
            section = &work.document->cat;
        // The version sits in bits 1 to 5: 0xCB shifted right is 0x65, and the mask leaves 5.
        if (section)
            m_version->setText(QString::number((section->header.versionByte() >> 1) & 0x1F));
        m_version->setEnabled(true);
        // The section's labels are drawn in the highlight colour.
        for (QLabel *label : {m_tableIdLabel, m_versionLabel}) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
            label->setPalette(p);
        }
    } else if (m_itemKind == T::ItemCA || m_itemKind == T::ItemGeneric) {
        const bool ca = m_itemKind == T::ItemCA;
        m_pages->setEnabled(true);
        m_pages->setCurrentIndex(ca ? 0 : 1);
        (ca ? m_caMemo : m_userMemo)->clear();
        if (modify) {
            const psi::TDescriptorSlot *slot = NodeDescriptorSlot(request, work);
            if (!slot) {
                PSIShowMainMessage(QString(), texts::ErrorInDisp, 1, 2, 2, 0);
                return false;
            }
            // Kept for CheckCATRoom, which subtracts it when the descriptor is replaced.
            m_oldDescriptorSize = slot->wireSize();
            m_version->setEnabled(false);
            // Hiding the other tab keeps the descriptor's kind fixed while it is being modified.
            m_pages->setTabVisible(ca ? 1 : 0, false);
            if (ca) {
                const CAFields f = DecodeCA(*slot);
                m_systemId->setText(f.systemId);
                m_caPid->setText(f.pid);
                m_caMemo->setText(f.data);
                // These bits have no field on the page. They are remembered so that
                // encodeDescriptor can pass them back to the encoder with the edited PID.
                m_caPidReservedBits = f.pidReservedBits;
                const bool editable =
                    CATCAIdsEditable(request.deviceKind, *slot, m_caSettings, request.channelMask, m_scramblerSubType);
                m_systemId->setEnabled(editable);
                m_caPid->setEnabled(editable);
            } else {
                m_tag->setText(HexBytesText(&slot->tag, 1));
                m_userMemo->setText(HexBytesText(slot->data.data(), slot->length));
            }
            // Has to follow the filling of the fields, since it gets the pages together with the
            // slot they were filled from. encodeDescriptor later consults the same object with the
            // state of the controls at that time.
            m_stored.filled(m_pages, *slot);
        }
    } else if (m_itemKind == T::ItemDescriptor) {
        // The kind is still open here, so both tabs stay available and the current one decides it
        // through shownItemKey.
        m_version->setEnabled(false);
        m_pages->setEnabled(true);
        m_pages->setCurrentIndex(0);
    }
    const bool pagesOn = m_pages->isEnabled();
    // The header labels and the descriptor pages are enabled in turn: with the pages on, the
    // labels are greyed, and the other way round.
    m_tableIdLabel->setEnabled(!pagesOn);
    m_versionLabel->setEnabled(!pagesOn);
    if (!pagesOn) {
        m_systemIdLabel->setEnabled(false);
        m_caPidLabel->setEnabled(false);
        m_caDataLabel->setEnabled(false);
        m_caMemo->setEnabled(false);
    }
    return true;
}

// Gives a kind only when the request left it open; for the other kinds the result is empty.
QString CATItemPage::shownItemKey() const
{
    if (m_itemKind != T::ItemDescriptor)
        return {};
    return m_pages->currentIndex() == 1 ? T::ItemGeneric : T::ItemCA;
}

// The checks are left to encode because the room and repeat tests need the finished descriptor.
PageVerdict CATItemPage::validate(const ItemEditRequest &, const ItemWorkspace &) { return std::nullopt; }

PageVerdict CATItemPage::encode(const ItemEditRequest &request, ItemWorkspace &work)
{
    if (request.itemKind == T::ItemDescriptor)
        work.loopKey = T::TableCAT;
    // The branch follows the workspace's kind, not the request's: a request for an undecided
    // descriptor has no branch of its own and builds nothing until the workspace names a CA or
    // generic item.
    if (work.itemKind == T::ItemSection)
        return encodeSection(request, work);
    if (work.itemKind == T::ItemCA || work.itemKind == T::ItemGeneric)
        return encodeDescriptor(request, work);
    return std::nullopt; // nothing to build: OK only closes
}

PageVerdict CATItemPage::encodeSection(const ItemEditRequest &, ItemWorkspace &work)
{
    psi::TCATSection *section = nullptr;
    if (work.nodeRecord)
        section = std::get_if<psi::TCATSection>(&*work.nodeRecord);
    else if (work.document)
        section = &work.document->cat;
    if (!section)
        return ErrorInDispRefusal();
    QString version = m_version->text();
    const CATVersionResult result = ApplyCATVersion(version, *section);
    // Written back before the refusal is tested, so that a version replaced by the default is
    // visible in the field when the notice appears.
    m_version->setText(version);
    if (result.refusal)
        return result.refusal;
    if (!result.notice.isEmpty())
        QMessageBox::information(this, QString(), result.notice);
    // A node record is marked as changed here; the document's section has already been edited in
    // place and needs no mark.
    if (work.nodeRecord)
        work.nodeRecordChanged = true;
    return std::nullopt;
}

// Builds the descriptor in a local slot and stores it only after the encoding, room and repeat
// checks have passed in that order, so a refusal changes neither the document nor the new item.
// The memo text may still have been rewritten by then.
PageVerdict CATItemPage::encodeDescriptor(const ItemEditRequest &request, ItemWorkspace &work)
{
    const bool ca = work.itemKind == T::ItemCA;
    // The checks may rewrite what they visit: what was shown is read first.
    const QStringList shown = ControlsState(m_pages);
    psi::TDescriptorSlot slot;
    const auto encodeShown = [&]() -> PageVerdict {
        if (ca) {
            CAFields f{m_systemId->text(), m_caPid->text(), m_caMemo->text(), m_caPidReservedBits};
            const PageVerdict v = EncodeCATCA(f, slot);
            // The encoder works on a copy of the text, so any change it made is put back into the
            // memo, even after a refusal. Unchanged text is not set again.
            if (f.data != m_caMemo->text())
                m_caMemo->setText(f.data);
            return v;
        }
        QString data = m_userMemo->text();
        const PageVerdict v = EncodeCATUserDescriptor(m_tag->text(), data, slot);
        if (data != m_userMemo->text())
            m_userMemo->setText(data);
        return v;
    };
    if (const PageVerdict refused = m_stored.written(encodeShown(), shown, slot))
        return refused;
    const psi::TCATSection *cat = CATRecordOf(request, work);
    // Without a CAT record the section counts as empty, and an added descriptor is measured by its
    // own size alone.
    const int sectionLength = cat ? cat->header.sectionLength() : 0;
    if (const PageVerdict full = CheckCATRoom(request.operation, !ca, sectionLength, m_oldDescriptorSize,
                                              slot.wireSize()))
        return full;
    // Only the multiplexer kind is held to distinct CA PIDs within a section; other device kinds
    // skip this test.
    if (ca && request.deviceKind == T::DeviceMux
        && CAPIDRepeats(request.node, slot, request.operation, ResolverOf(request, work)))
        return EditorMessage::main(T::TitleEMMPID, T::CannotRepeatKey, 1);
    if (request.tableMode == TableModeDocument) {
        if (!work.document || !request.node)
            return ErrorInDispRefusal();
        // Document mode ends here without setting a new item, because the descriptor is added or
        // replaced in the document itself.
        if (!psi::AddDescriptorsToDocument(request.operation, T::TableCAT, *work.document, request.nodeState(), slot,
                                           request.node->ref))
            return EditorMessage::shown();
        return std::nullopt;
    }
    // Outside document mode the slot is handed over as a record, which EditCATItem fetches through
    // NewItemOf.
    work.newItem = std::make_shared<psi::OwnedRecord>(slot);
    return std::nullopt;
}

// ---- Entry ----------------------------------------------------------------------

bool EditCATItem(const QString &operation, const QString &deviceKind, const QString &itemKind, psi::PsiTreeNode *node,
                 psi::PsiTree *tree, const psi::CADeviceRecord *caSettings, ItemTable table, quint8 channelMask,
                 int scramblerSubType, quint8 tableMode)
{
    ItemEditRequest request =
        NewItemEditRequest(operation, deviceKind, itemKind, T::TableCAT, node, table, channelMask, tableMode);
    request.loopKey = T::TableCAT;
    request.deviceParams = caSettings;

    ItemWorkspace result;
    // Any answer other than Yes ends the edit before FinishItemEdit is reached, so the tree step
    // is skipped.
    if (RunItemEditor(request, std::make_unique<CATItemPage>(caSettings, scramblerSubType), &result,
                      QApplication::activeWindow())
        != ResultYes)
        return false;

    return FinishItemEdit<psi::CATArray>(request, tree, T::TableCAT, [&]() -> std::optional<TreeItemChange> {
        const bool section = itemKind == T::ItemSection;
        // A section edit returns the node's own record, altered by encodeSection, while a
        // descriptor edit returns the newly built one. The level below has to match this choice.
        std::optional<psi::OwnedRecord> record = section ? result.nodeRecord : NewItemOf(result);
        // An item kind without a page builds nothing: nothing goes to the tree.
        if (!record)
            return std::nullopt;
        return TreeItemChange{std::move(record),
                              section ? psi::TreeItemLevel::Section : psi::TreeItemLevel::SectionDescriptor};
    });
}

} // namespace psieditor
