/*
 * Shows, checks and stores the edits an operator makes to a PMT section, to one of its elementary
 * streams or to a descriptor of either. EditPMTItem builds the request, runs the editor with a
 * PMTItemPage and, once it is confirmed, turns the workspace into a change for the tree. Within
 * the page, showItem has to come first: it fills and locks the controls and remembers the section
 * texts that encode falls back on when a value is refused. The section and stream rules sit in
 * free Apply functions that know no widgets and return a refusal, or nothing on success. Results
 * go either straight into the workspace's document or into a record of the workspace, depending on
 * the table mode.
 */
#include "psieditor/pmtitemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/editordefaults.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumentdisplay.h"
#include "psi/psitreeedit.h"
#include "psieditor/editortexts.h"
#include "psieditor/editorutils.h"
#include "psieditor/pagecontrols.h"
#include "psieditor/pmtcattexts.h"
#include "psieditor/pmtdescriptorpages.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <type_traits>

namespace psieditor {

namespace T = pmtcat;

namespace {

// `digits` is a minimum width, not a limit: with 2, the value 5 gives "05" while 0x1FFF still
// gives "1FFF".
QString HexText(qint64 value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// Surrounding blanks are accepted; an empty text, stray characters or a number beyond 64 bits give
// nullopt. Range checks are left to the caller.
std::optional<qint64> Decimal(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The version number sits in bits 1 to 5, so 0xC3 shifts to 0x61 and masks to version 1.
int VersionOf(uint8_t versionByte) { return (versionByte >> 1) & 0x1F; }

// The version bits over a stored version byte: its reserved bits and
// current_next_indicator stay.
uint8_t VersionByteOver(uint8_t stored, qint64 version)
{
    // Mask 0xC1 keeps the top two bits and the lowest one. With 0xC1 stored and version 5, the
    // result is 0xC1 | 0x0A = 0xCB.
    return static_cast<uint8_t>((stored & 0xC1) | ((version & 0x1F) << 1));
}

// For these devices the sheet only displays the stored values: showSection locks the section
// fields and clears m_okEnabled, and showStream locks the stream fields.
bool FixedHeaderDevice(const QString &deviceKind)
{
    return deviceKind == T::DeviceMux || deviceKind == T::DeviceScr || deviceKind == T::DeviceMuxScr;
}

// The owner part of a node state is used as the index of the program in the document's PMT list.
int ProgramIndexOf(quint32 nodeState) { return static_cast<int>(psi::PSINodeState::owner(nodeState)); }

// One body serves const and mutable documents: the returned pointer is const exactly when `doc`
// is. It is null for an index that is negative or outside either the PMT count or the stored
// array, so callers must test it before use.
template <typename Doc>
auto *DocumentPMT(Doc &doc, int index)
{
    using Section = std::conditional_t<std::is_const_v<Doc>, const psi::TPMTSection, psi::TPMTSection>;
    Section *none = nullptr;
    return index >= 0 && index < doc.pmtCount() && std::size_t(index) < doc.pmts.size() ? &doc.pmts[std::size_t(index)]
                                                                                         : none;
}

// The length refusal of a PMT section that would pass 1021 bytes.
EditorMessage PMTSectionFull()
{
    return EditorMessage::main(T::TitlePMT, T::CAExceedLength + QString::number(T::ReportedSectionLimit) + T::LineBreak
                                                + T::CanNotAddData);
}

QLabel *Label(const QString &caption, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    return l;
}

// The label of a field the operator can edit is drawn in the highlight colour.
void SetLabelHighlighted(QLabel *label, bool on)
{
    // The normal colour is taken from a default palette rather than from the label, whose own
    // WindowText may still be the highlight colour of an earlier call.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, on ? p.color(QPalette::Highlight) : QPalette().color(QPalette::WindowText));
    label->setPalette(p);
}

} // namespace

// ---- Model ----------------------------------------------------------------------

PMTSectionFields PMTSectionFieldsOf(const QString &operation, const psi::TPMTSection *stored,
                                    std::optional<uint16_t> pmtPid)
{
    // pmtPidShown follows the mere presence of `pmtPid`, and is set before the early return so
    // that a new program gets the field as well.
    PMTSectionFields f;
    f.pmtPidShown = pmtPid.has_value();
    // Without a stored section, Modify gets the same defaults as Add. The value in `pmtPid` is not
    // used here; the text is "1" regardless.
    if (operation == T::Add || !stored) {
        f.programNumber = QStringLiteral("1");
        f.pcrPid = QStringLiteral("1");
        f.version = QStringLiteral("0");
        f.pmtPid = QStringLiteral("1");
        return f;
    }
    // Program number and version are decimal texts, the PIDs hexadecimal; ApplyPMTSection must
    // parse them back in the same bases. A PCR PID of 0x100 is shown as "100".
    f.programNumber = QString::number(stored->header.idField());
    f.pcrPid = HexText(stored->pcrPid(), 2);
    f.version = QString::number(VersionOf(stored->header.versionByte()));
    if (pmtPid)
        f.pmtPid = HexText(*pmtPid & 0x1FFF, 2);
    return f;
}

// Every field is checked before anything is stored, and the first failure ends the call. Several
// range and conflict refusals also put the text from `shown` back into `fields`, which the caller
// must then copy to its controls. In document mode the `section` argument is ignored and the
// section is looked up by `programIndex`.
PageVerdict ApplyPMTSection(const QString &operation, quint8 tableMode, int programIndex, PMTSectionFields &fields,
                            const PMTSectionFields &shown, psi::TPMTSection *section, psi::TPSIDocument *doc)
{
    const bool add = operation == T::Add;
    const bool document = tableMode == TableModeDocument;
    if (document && !doc)
        return ErrorInDispRefusal();
    // A new program is compared with every program of the document.
    const int skip = add ? -1 : programIndex;

    const std::optional<qint64> number = Decimal(fields.programNumber);
    if (!number)
        return EditorMessage::local(T::ErrorDataFormat);
    // The program number must fit the 16 bits it has in the header, because the casts below would
    // silently cut off anything larger.
    if (*number < 0 || *number > 0xFFFF) {
        fields.programNumber = shown.programNumber;
        return EditorMessage::local(T::ProgramNumberRange);
    }
    // A document accepts a narrower set of program numbers than the 16-bit range, so this second
    // test applies in document mode alone.
    if (document && !psi::IsPMTProgramNumber(static_cast<uint16_t>(*number))) {
        fields.programNumber = shown.programNumber;
        return EditorMessage::local(T::DocumentProgramNumberRange);
    }
    // `skip` leaves the edited program out of the comparison; otherwise confirming an unchanged
    // number would conflict with itself.
    if (document && !psi::IsProgramNumberUnique(*doc, static_cast<uint16_t>(*number), skip)) {
        fields.programNumber = shown.programNumber;
        return EditorMessage::main(T::TitleProgramNumber, T::ProgramNumberConflict);
    }
    // A text that is not hex reads as -1 (after the hex routine's message): out of range too.
    const qint64 pcrPid = HexStrToInt64(fields.pcrPid.trimmed());
    if (pcrPid < 0 || pcrPid > 0x1FFF) {
        fields.pcrPid = shown.pcrPid;
        return EditorMessage::local(T::PCRPIDRange);
    }
    const std::optional<qint64> version = Decimal(fields.version);
    if (!version)
        return EditorMessage::local(T::ErrorDataFormat);
    // Five bits hold the version, hence 31 as the upper bound; VersionByteOver would wrap 32 to 0.
    if (*version < 0 || *version > 31) {
        fields.version = shown.version;
        return EditorMessage::local(T::VersionRange);
    }
    // Stays 0 when the PMT PID field is hidden, in which case neither its range nor its uniqueness
    // is tested.
    qint64 pmtPid = 0;
    if (fields.pmtPidShown) {
        pmtPid = HexStrToInt64(fields.pmtPid.trimmed());
        if (pmtPid < 0 || pmtPid > 0x1FFF)
            return EditorMessage::local(T::PMTPIDRange);
        if (document && !psi::IsPMTPIDUnique(*doc, static_cast<uint16_t>(pmtPid), skip))
            return EditorMessage::main(T::TitlePMTPID, T::PMTPIDConflict);
    }

    const auto programNumber = static_cast<uint16_t>(*number);
    if (add) {
        // Programs are only added to the document.
        if (!document)
            return ErrorInDispRefusal();
        // The count is read before the PAT call: the new program's section is then expected at
        // exactly this index.
        const int n = doc->pmtCount();
        // A new program takes over the version byte of the last one in the document. The first
        // program gets 0xC1: version 0 with the lowest bit and the top two bits set.
        const uint8_t versionByte = n > 0 ? doc->pmts[std::size_t(n - 1)].header.versionByte() : 0xC1;
        // The PAT entry comes first, since doc->pmts[n] is only touched once this call has
        // succeeded.
        if (!psi::EditPATProgram(T::Add, *doc, n, static_cast<uint16_t>(pmtPid), programNumber))
            return EditorMessage::shown();
        psi::InitSectionHeader(doc->pmts[std::size_t(n)], n, versionByte, static_cast<uint16_t>(pcrPid), programNumber);
        return std::nullopt;
    }

    if (document) {
        section = DocumentPMT(*doc, programIndex);
        if (!section)
            return ErrorInDispRefusal();
        // The PAT is changed only while the PID field is shown, as `pmtPid` would otherwise be the
        // placeholder 0. It runs ahead of the header writes, so a refusal here leaves the section
        // bytes as they were.
        if (fields.pmtPidShown
            && !psi::EditPATProgram(T::Modify, *doc, programIndex, static_cast<uint16_t>(pmtPid), programNumber))
            return ErrorInDispRefusal();
    }
    if (!section)
        return ErrorInDispRefusal();
    // Bytes 3 and 4 take the program number, high byte first. Byte 8 keeps its three reserved bits
    // above the upper five PID bits: with 0xE1 stored and PCR PID 0x1ABC, bytes 8 and 9 become
    // 0xFA and 0xBC. The section length is not affected.
    auto &h = section->header.bytes;
    h[3] = static_cast<uint8_t>(programNumber >> 8);
    h[4] = static_cast<uint8_t>(programNumber);
    h[5] = VersionByteOver(h[5], *version);
    h[8] = static_cast<uint8_t>((h[8] & 0xE0) | (pcrPid >> 8));
    h[9] = static_cast<uint8_t>(pcrPid);
    return std::nullopt;
}

PMTStreamFields PMTStreamFieldsOf(const psi::TPMTStream &entry)
{
    // Both texts have a fixed width, so type 0x1B on PID 0x100 reads "1B" and "0100".
    return {HexText(entry.streamType, 2), HexText(entry.elementaryPid.low13(), 4)};
}

// There are three outcomes: Add outside a document hands the stream back through `newEntry`, Add
// in a document appends it to `section`, and any other operation rewrites `entry` in place. The
// pointer needed by the chosen case must be set, or the edit is refused; the others may be null.
PageVerdict ApplyPMTStream(const QString &operation, quint8 tableMode, const PMTStreamFields &fields,
                           psi::TPMTSection *section, psi::TPMTStream *entry, std::optional<psi::TPMTStream> *newEntry)
{
    // A negative result means that the hex routine has already shown its message, so no second
    // text is given.
    const qint64 streamType = HexStrToInt64(fields.streamType.trimmed());
    if (streamType < 0)
        return EditorMessage::shown();
    if (streamType > 0xFF)
        return EditorMessage::local(T::ErrorDataFormat);
    // The PID check guards modified streams too: a PID past 13 bits would
    // spill into the reserved bits.
    const qint64 pid = HexStrToInt64(fields.pid.trimmed());
    if (pid < 0 || pid > 0x1FFF)
        return EditorMessage::local(T::ElementaryPIDRange);

    if (operation == T::Add) {
        psi::TPMTStream stream;
        psi::InitLoopEntry(stream, static_cast<uint16_t>(streamType), static_cast<uint16_t>(pid));
        if (tableMode != TableModeDocument) {
            if (!newEntry)
                return ErrorInDispRefusal();
            *newEntry = stream;
            return std::nullopt;
        }
        if (!section)
            return ErrorInDispRefusal();
        // The count is tested before the length, so a section with the maximum number of streams
        // is refused however short it is.
        if (section->streams.size() >= std::size_t(T::MaxDocumentStreams))
            return EditorMessage::local(T::StreamLimit + QString::number(T::MaxDocumentStreams));
        // The document keeps what it adds to a PMT far below 1021 bytes; only
        // a section read in near that length can be full, and no section passes it.
        const int length = section->header.sectionLength() + 5;
        // The 5 bytes added are a stream entry without descriptors: one for the type, two for the
        // PID and two for the descriptor loop length. Testing before push_back keeps the stream
        // list and the length field in step on a refusal.
        if (length > psi::MaxSectionLength)
            return PMTSectionFull();
        section->streams.push_back(stream);
        section->header.setSectionLength(static_cast<uint16_t>(length));
        // The upper half of byte 1 is forced to 0xB, while the lower half holds the top four bits
        // of the length just written. A length of 0x12D therefore gives 0xB1 here.
        section->header.bytes[1] = static_cast<uint8_t>(0xB0 | (section->header.bytes[1] & 0x0F));
        return std::nullopt;
    }
    if (!entry)
        return ErrorInDispRefusal();
    entry->streamType = static_cast<uint8_t>(streamType);
    // The top three bits are kept from the stored value: 0xE100 with the new PID 0x200 becomes
    // 0xE200. The entry's descriptors are left alone.
    entry->elementaryPid.set(static_cast<uint16_t>((entry->elementaryPid.value() & 0xE000) | pid));
    return std::nullopt;
}

// Expects the node that owns the descriptor loop, not a descriptor node: a program gives the
// section loop, a stream its own loop. Any other node gives an empty string.
QString PMTDescriptorLoopOf(const psi::PsiTreeNode &node)
{
    if (node.image == psi::PsiImage::PMTProgram)
        return T::TablePMT;
    if (psi::IsStreamNode(node))
        return T::TablePMTStream;
    return {};
}

// ---- Sheet ----------------------------------------------------------------------

PMTItemPage::PMTItemPage(QWidget *parent) : ItemSheetWidget(parent)
{
    setObjectName(QStringLiteral("PMTItemPage"));
    m_programNumber = NamedEdit(this, "Edit28", 5, KeyFilterKindDecimal);
    m_version = NamedEdit(this, "Edit31", 2, KeyFilterKindDecimal);
    m_pcrPid = NamedEdit(this, "Edit29", 4, KeyFilterKindHex);
    m_pmtPid = NamedEdit(this, "Edit30", 4, KeyFilterKindHex);
    m_streamType = NamedEdit(this, "Edit40", 2, KeyFilterKindHex);
    m_elementaryPid = NamedEdit(this, "Edit41", 4, KeyFilterKindHex);
    m_programNumberLabel = Label(T::LabelProgramNumber, this);
    m_versionLabel = Label(T::LabelVersion, this);
    m_pcrPidLabel = Label(T::LabelPCRPID, this);
    m_pmtPidLabel = Label(T::LabelPMTPID, this);
    m_streamTypeLabel = Label(T::LabelStreamType, this);
    m_elementaryPidLabel = Label(T::LabelElementaryPID, this);
    // These fields start locked and the show methods unlock what the request allows. The PMT PID
    // is missing from the list because it is hidden instead, until showSection reveals it.
    for (QLineEdit *e : {m_programNumber, m_pcrPid, m_version, m_streamType, m_elementaryPid})
        e->setEnabled(false);
    m_pmtPid->setVisible(false);
    m_pmtPidLabel->setVisible(false);

    auto *header = new QGridLayout;
    header->addWidget(m_programNumberLabel, 0, 0);
    header->addWidget(m_programNumber, 0, 1);
    header->addWidget(m_versionLabel, 0, 2);
    header->addWidget(m_version, 0, 3);
    header->addWidget(m_pcrPidLabel, 1, 0);
    header->addWidget(m_pcrPid, 1, 1);
    header->addWidget(m_pmtPidLabel, 1, 2);
    header->addWidget(m_pmtPid, 1, 3);
    header->addWidget(m_streamTypeLabel, 2, 0);
    header->addWidget(m_streamType, 2, 1);
    header->addWidget(m_elementaryPidLabel, 2, 2);
    header->addWidget(m_elementaryPid, 2, 3);

    m_pages = new PMTDescriptorPages(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(m_pages, 1);
}

// Affects the labels only; the edits keep their own enabled state.
void PMTItemPage::setHeaderLabelsEnabled(bool enabled)
{
    for (QLabel *l : {m_programNumberLabel, m_versionLabel, m_pcrPidLabel, m_pmtPidLabel, m_streamTypeLabel,
                      m_elementaryPidLabel})
        l->setEnabled(enabled);
}

// Has to run after the fields have been enabled, disabled, shown or hidden for the item, because
// it reads those states once and does not follow later changes.
void PMTItemPage::highlightEditableLabels()
{
    const std::pair<QLabel *, QLineEdit *> fields[] = {
        {m_programNumberLabel, m_programNumber}, {m_versionLabel, m_version},
        {m_pcrPidLabel, m_pcrPid},               {m_pmtPidLabel, m_pmtPid},
        {m_streamTypeLabel, m_streamType},       {m_elementaryPidLabel, m_elementaryPid}};
    // Asking relative to this page gives the intended state even before the window is on screen,
    // when isVisible() would still be false.
    for (const auto &[label, edit] : fields)
        SetLabelHighlighted(label, label->isEnabled() && edit->isEnabledTo(this) && edit->isVisibleTo(this));
}

PMTSectionFields PMTItemPage::sectionFields() const
{
    // The visibility of the PMT PID edit becomes pmtPidShown, which decides whether
    // ApplyPMTSection checks and stores that PID.
    return {m_programNumber->text(), m_pcrPid->text(), m_version->text(), m_pmtPid->text(), m_pmtPid->isVisibleTo(this)};
}

void PMTItemPage::setSectionFields(const PMTSectionFields &f)
{
    // Sets texts only; pmtPidShown is not applied here, since showSection controls the visibility.
    m_programNumber->setText(f.programNumber);
    m_pcrPid->setText(f.pcrPid);
    m_version->setText(f.version);
    m_pmtPid->setText(f.pmtPid);
}

// Sections and streams can always be shown; false comes only from showDescriptor, when the kind
// has no page or the stored descriptor is not found.
bool PMTItemPage::showItem(const ItemEditRequest &request, const ItemWorkspace &work)
{
    m_itemKind = request.itemKind;
    m_okEnabled = true;
    // Device kinds not named here leave the CA tab as it is.
    if (request.deviceKind == T::DeviceMux)
        m_pages->setCATabVisible(false);
    else if (request.deviceKind == T::DeviceScr || request.deviceKind == T::DeviceQAM)
        m_pages->setCATabVisible(true);

    if (m_itemKind == T::ItemSection) {
        showSection(request, work);
        highlightEditableLabels();
        return true;
    }
    if (m_itemKind == T::ItemStream) {
        showStream(request, work);
        highlightEditableLabels();
        return true;
    }
    return showDescriptor(request, work);
}

void PMTItemPage::showSection(const ItemEditRequest &request, const ItemWorkspace &work)
{
    m_pages->setEnabled(false);
    const psi::TPMTSection *stored = nullptr;
    std::optional<uint16_t> pmtPid;
    const int program = ProgramIndexOf(request.nodeState());
    // get_if yields null when the record holds something other than a section, and the defaults
    // are then shown.
    if (work.nodeRecord)
        stored = std::get_if<psi::TPMTSection>(&*work.nodeRecord);
    // A document takes precedence over the node record, even if the program is not found in it and
    // `stored` becomes null.
    if (work.document) {
        stored = DocumentPMT(*work.document, program);
        if (request.deviceKind == T::DeviceQAM)
            pmtPid = stored && request.operation != T::Add ? work.document->pmtPids[std::size_t(program)]
                                                             : uint16_t(1);
    } else if (request.deviceKind == T::DeviceQAM) {
        // Without a document there is no PID list to read; the value 1 mainly serves to mark the
        // field as shown.
        pmtPid = uint16_t(1);
    }
    // Kept until encodeSection, where it supplies the texts that replace refused entries.
    m_shownSection = PMTSectionFieldsOf(request.operation, stored, pmtPid);
    setSectionFields(m_shownSection);
    if (request.operation == T::Modify)
        m_version->setEnabled(true);
    // Must follow the Modify case above: for a fixed header device it locks the version field
    // again.
    if (FixedHeaderDevice(request.deviceKind)) {
        m_okEnabled = false;
        for (QLineEdit *e : {m_programNumber, m_pcrPid, m_version})
            e->setEnabled(false);
        m_pmtPidLabel->setEnabled(false);
        m_versionLabel->setVisible(false);
    } else if (request.deviceKind == T::DeviceQAM) {
        for (QLineEdit *e : {m_programNumber, m_pcrPid, m_version})
            e->setEnabled(true);
        m_pmtPidLabel->setEnabled(true);
        m_pmtPidLabel->setVisible(true);
        m_pmtPid->setVisible(true);
    }
    m_streamTypeLabel->setEnabled(false);
    m_elementaryPidLabel->setEnabled(false);
}

void PMTItemPage::showStream(const ItemEditRequest &request, const ItemWorkspace &work)
{
    m_pages->setEnabled(false);
    for (QLabel *l : {m_programNumberLabel, m_versionLabel, m_pcrPidLabel, m_pmtPidLabel})
        l->setEnabled(false);
    // A new stream starts with empty, editable fields. This returns before the device check, so
    // that lock applies to modified streams only.
    if (request.operation != T::Modify) {
        m_streamType->clear();
        m_elementaryPid->clear();
        m_streamType->setEnabled(true);
        m_elementaryPid->setEnabled(true);
        return;
    }
    const psi::TPMTStream *entry = nullptr;
    if (work.nodeRecord)
        entry = std::get_if<psi::TPMTStream>(&*work.nodeRecord);
    // With no stream in the node record, the entry is looked up in the document through the node's
    // section and entry indexes. Both are bounds-checked, and if nothing is found the fields keep
    // their current text.
    if (!entry && work.document && request.node) {
        const psi::DataRef &ref = request.node->ref;
        const psi::TPMTSection *s = DocumentPMT(*work.document, ref.section);
        if (s && ref.entry >= 0 && std::size_t(ref.entry) < s->streams.size())
            entry = &s->streams[std::size_t(ref.entry)];
    }
    if (entry) {
        const PMTStreamFields f = PMTStreamFieldsOf(*entry);
        m_streamType->setText(f.streamType);
        m_elementaryPid->setText(f.pid);
    }
    const bool editable = !FixedHeaderDevice(request.deviceKind);
    m_streamType->setEnabled(editable);
    m_elementaryPid->setEnabled(editable);
}

bool PMTItemPage::showDescriptor(const ItemEditRequest &request, const ItemWorkspace &work)
{
    // The general descriptor item leaves the choice of type to the operator, so all pages are
    // prepared in advance: any of them may be the current tab on confirmation.
    if (m_itemKind == T::ItemDescriptor) {
        m_pages->setEnabled(true);
        for (int p = 0; p < PMTPageCount; ++p)
            m_pages->page(static_cast<PMTPage>(p))->prepareNew();
        m_pages->selectPage(PMTPage::VBIData, false);
        setHeaderLabelsEnabled(false);
        return true;
    }
    const std::optional<PMTPage> page = PMTPageOfItem(m_itemKind);
    // Only Modify needs a stored descriptor. For Add, `slot` stays null, which selects prepareNew
    // below.
    const psi::TDescriptorSlot *slot = request.operation == T::Modify ? NodeDescriptorSlot(request, work) : nullptr;
    if (!page || (request.operation == T::Modify && !slot)) {
        // "StreamDes" (tags 4 to 8, 11 to 13) and kinds without a page.
        PSIShowMainMessage(QString(), T::SoftwareNoSupport, TextAsWritten, ButtonsOk, DialogInformation, 0);
        return false;
    }
    m_pages->setEnabled(true);
    // Modify leaves only the tab of the stored type, so a descriptor cannot be turned into another
    // kind; Add keeps the other tabs available.
    m_pages->selectPage(*page, request.operation == T::Modify);
    if (slot)
        m_pages->page(*page)->showDescriptor(*slot);
    else
        m_pages->page(*page)->prepareNew();
    setHeaderLabelsEnabled(false);
    return true;
}

QString PMTItemPage::shownItemKey() const
{
    // For the general descriptor item the current tab names the kind. Other items return an empty
    // key, as their kind is already fixed.
    return m_itemKind == T::ItemDescriptor ? PMTPageItemKey(m_pages->currentPage()) : QString();
}

// Accepts everything; the checks happen during encode, where the parsed values are at hand.
PageVerdict PMTItemPage::validate(const ItemEditRequest &, const ItemWorkspace &) { return std::nullopt; }

PageVerdict PMTItemPage::encode(const ItemEditRequest &request, ItemWorkspace &work)
{
    // The kind comes from the workspace, not from m_itemKind, which may still be the general
    // descriptor item that has no page of its own.
    if (work.itemKind == T::ItemSection)
        return encodeSection(request, work);
    if (work.itemKind == T::ItemStream)
        return encodeStream(request, work);
    return encodeDescriptor(request, work);
}

PageVerdict PMTItemPage::encodeSection(const ItemEditRequest &request, ItemWorkspace &work)
{
    PMTSectionFields fields = sectionFields();
    psi::TPMTSection *section = nullptr;
    if (work.nodeRecord)
        section = std::get_if<psi::TPMTSection>(&*work.nodeRecord);
    psi::TPSIDocument *doc = work.document ? &*work.document : nullptr;
    const PageVerdict verdict = ApplyPMTSection(request.operation, request.tableMode, ProgramIndexOf(request.nodeState()),
                                                fields, m_shownSection, section, doc);
    // Done on refusal too, so that the operator sees the restored value of a rejected field.
    setSectionFields(fields);
    // `section` is set here only if the node record holds one. The section that ApplyPMTSection
    // finds in a document does not come back through this pointer.
    if (!verdict && section)
        work.nodeRecordChanged = true;
    return verdict;
}

PageVerdict PMTItemPage::encodeStream(const ItemEditRequest &request, ItemWorkspace &work)
{
    const PMTStreamFields fields{m_streamType->text(), m_elementaryPid->text()};
    psi::TPMTSection *section = nullptr;
    psi::TPMTStream *entry = nullptr;
    if (work.nodeRecord)
        entry = std::get_if<psi::TPMTStream>(&*work.nodeRecord);
    // The section is needed for Add even though no entry exists yet. The entry is taken from the
    // document only when the record has none and the node really refers to a loop entry.
    if (work.document && request.node) {
        const psi::DataRef &ref = request.node->ref;
        section = DocumentPMT(*work.document, ref.section);
        if (!entry && section && ref.target == psi::DataRef::Target::LoopEntry && ref.entry >= 0
            && std::size_t(ref.entry) < section->streams.size())
            entry = &section->streams[std::size_t(ref.entry)];
    }
    std::optional<psi::TPMTStream> added;
    const PageVerdict verdict = ApplyPMTStream(request.operation, request.tableMode, fields, section, entry, &added);
    if (verdict)
        return verdict;
    // `added` is filled only by Add outside a document; in a document the stream is already in its
    // section.
    if (added)
        work.newItem = std::make_shared<psi::OwnedRecord>(*added);
    if (request.operation == T::Modify && work.nodeRecord)
        work.nodeRecordChanged = true;
    return std::nullopt;
}

PageVerdict PMTItemPage::encodeDescriptor(const ItemEditRequest &request, ItemWorkspace &work)
{
    const std::optional<PMTPage> page = PMTPageOfItem(work.itemKind);
    if (!page)
        return ErrorInDispRefusal();
    psi::TDescriptorSlot slot;
    // `slot` is used only after the page has accepted its input; a refusal leaves the workspace
    // untouched.
    if (const PageVerdict refused = m_pages->page(*page)->encode(request.operation, work.itemKind, slot))
        return refused;
    if (request.tableMode != TableModeDocument) {
        work.newItem = std::make_shared<psi::OwnedRecord>(slot);
        return std::nullopt;
    }
    if (!work.document || !request.node)
        return ErrorInDispRefusal();
    // On Add the workspace names the loop that receives the descriptor. Otherwise the node is the
    // descriptor itself, so its parent tells whether the loop belongs to the program or to a
    // stream.
    QString loop = work.loopKey;
    if (request.operation != T::Add && request.node->parent)
        loop = PMTDescriptorLoopOf(*request.node->parent);
    if (!psi::AddDescriptorsToDocument(request.operation, loop, *work.document, request.nodeState(), slot,
                                       request.node->ref))
        return EditorMessage::shown();
    return std::nullopt;
}

// ---- Entry ----------------------------------------------------------------------

bool EditPMTItem(const QString &operation, const QString &deviceKind, const QString &itemKind, psi::PsiTreeNode *node,
                 psi::PsiTree *tree, ItemTable table, quint8 channelMask, quint8 tableMode)
{
    ItemEditRequest request =
        NewItemEditRequest(operation, deviceKind, itemKind, T::TablePMT, node, table, channelMask, tableMode);
    // For a new descriptor, `node` is the owner of the loop, so the loop key can be read from it
    // directly.
    if (itemKind == T::ItemDescriptor && node)
        request.loopKey = PMTDescriptorLoopOf(*node);

    ItemWorkspace result;
    // Any answer other than Yes ends the edit here, before FinishItemEdit is reached and with the
    // tree not yet involved.
    if (RunItemEditor(request, std::make_unique<PMTItemPage>(), &result, QApplication::activeWindow()) != ResultYes)
        return false;

    // The callback describes the edit as a tree level plus a record. `result` is captured by
    // reference and holds what the page's encode left in the workspace.
    return FinishItemEdit<psi::PMTArray>(request, tree, T::TablePMT, [&]() -> std::optional<TreeItemChange> {
        TreeItemChange change;
        if (result.itemKind == T::ItemSection) {
            change.record = result.nodeRecord;
        } else if (result.itemKind == T::ItemStream) {
            change.level = psi::TreeItemLevel::LoopEntry;
            // An added stream outside a document arrives as newItem; in the other cases the node
            // record is used, which may be empty.
            change.record = operation == T::Add && result.newItem ? NewItemOf(result) : result.nodeRecord;
        } else {
            // Changing an existing descriptor requires a non-null `node`, because its parent
            // decides the level. For Add, the loop key kept in the workspace decides instead.
            const psi::PsiTreeNode *owner = operation == T::Add ? node : node->parent;
            const bool streamLoop = operation == T::Add ? result.loopKey == T::TablePMTStream
                                                        : owner && psi::IsStreamNode(*owner);
            change.level = streamLoop ? psi::TreeItemLevel::EntryDescriptor : psi::TreeItemLevel::SectionDescriptor;
            change.record = NewItemOf(result);
        }
        // Without a record there is nothing to put into a tree node, and the callback reports that
        // with nullopt.
        if (!change.record)
            return std::nullopt;
        return change;
    });
}

} // namespace psieditor
