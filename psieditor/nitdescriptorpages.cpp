/*
 * Builds descriptor pages for the editor sheet: single-line texts, entry grids, a raw tag-and-data
 * page and the linkage page. A page turns a stored descriptor slot into widget contents when
 * filled and the widgets back into a slot when encoded, with the byte work left to the nit codecs.
 * The line and generic pages do this through bound field structs, while the grid and linkage pages
 * write out both directions themselves. Those two report to m_stored at the end of a fill and pass
 * it the encoder's verdict.
 */
#include "psieditor/nitdescriptorpages.h"

#include "psieditor/editorgridrows.h"
#include "psieditor/editorutils.h"
#include "psieditor/gridcolumnrules.h"
#include "psieditor/nittexts.h"
#include "psieditor/pagecontrols.h"
#include "widgets/impcolumns.h"
#include "widgets/impstringgrid.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace psieditor {

namespace T = nittexts;

namespace {

// A page of one line edit that holds the whole text its codec reads and writes.
NITDescriptorPage *NewLinePage(QWidget *parent, const char *name, int maxLength, qint16 keyMode, const QString &label,
                               FieldBindings<nit::TextFields>::Decoder decode,
                               FieldBindings<nit::TextFields>::Encoder encode)
{
    auto *page = new NITFieldsPage<nit::TextFields>(decode, encode, parent);
    QLineEdit *edit = NamedEdit(page, name, maxLength, keyMode);
    page->bindText(edit, &nit::TextFields::text);
    // The stored descriptor has no widget; binding it hands the encoder the descriptor that the
    // text was decoded from.
    page->bindKept(&nit::TextFields::stored);
    auto *form = new QFormLayout(page);
    form->addRow(label, edit);
    return page;
}

// What tells the entry grids apart: layout, what each column's cells take,
// buttons, pick lists and the grid's codec.
struct GridSpec {
    const char *gridName;
    QStringList titles;
    QList<int> widths;
    GridColumnRules rules;
    QString addCaption;
    const char *addName, *deleteName;
    std::vector<std::pair<int, QStringList>> pickLists;
    // Both codecs may be null, as they are for the announcement grid. NITGridPage's own fill and
    // encode call them without a check, so they must not run for such a kind.
    NITGridPage::Decoder decode;
    NITGridPage::Encoder encode;
};

// The network name takes any text; the language code up to three letters or
// digits. A service type comes from its pick list only; the announcement
// grid takes decimal digits (a number where the pick lists have no name).
// The number has ten bits: three hex digits above 3FF would be cut.
GridColumnRule LogicalChannelNumberColumn()
{
    GridColumnRule rule = AlnumColumn(KeyFilterKindHex, 3);
    rule.maxValue = 0x3FF;
    return rule;
}

GridSpec SpecOf(nit::NITGrid kind)
{
    // The values below follow the member order of GridSpec, so a member added in the middle means
    // changing each of these lists.
    switch (kind) {
    case nit::NITGrid::MultilingualName:
        return {"MLNetworkName", T::MLColumns, {60, 121, 294}, {{}, AlnumColumn(ColumnEveryKey, 3), {}},
                T::AddButtonUpper, "Button1", "Button2", {}, nit::DecodeMultilingualNetworkName,
                nit::EncodeMultilingualNetworkName};
    case nit::NITGrid::ServiceList:
        return {"ServiceList", T::ServiceListColumns, {60, 180, 246},
                {{}, AlnumColumn(KeyFilterKindHex, 4), KeyColumn(KeyFilterKindNone)},
                T::AddButton, "Button3", "Button4", {{2, T::ServiceTypePicks}}, nit::DecodeServiceList,
                nit::EncodeServiceList};
    case nit::NITGrid::Announcement: // NITAnnouncementPage shows and encodes it with its check boxes
        return {"CAIDList", T::AnnounceColumns, {78, 78, 78, 60, 78, 62, 78},
                GridColumnRules(7, KeyColumn(KeyFilterKindDecimal)),
                T::AddButtonUpper, "Button7", "Button8", {{1, T::AnnounceBoxes}, {2, T::ReferenceTypes}}, nullptr,
                nullptr};
    case nit::NITGrid::LogicalChannel:
        return {"LogicalChannel", T::LogicalChannelColumns, {70, 138, 138, 157},
                {{}, AlnumColumn(KeyFilterKindHex, 4), {KeyFilterKindBinary, 1, Mask0},
                 LogicalChannelNumberColumn()},
                T::AddButton, "Button29", "Button30", {}, nit::DecodeLogicalChannel, nit::EncodeLogicalChannel};
    }
    // Reached by a value outside the cases above. The empty spec has no columns and no codecs, so
    // a new kind needs its own case before a page can be built for it.
    return {};
}

} // namespace

void TakeRoomLeft(QWidget *w, int lines)
{
    // Ignored makes the layout disregard the widget's own preferred height, so it takes whatever
    // is left over. The minimum set below is then the one thing that keeps it readable when the
    // sheet is small.
    QSizePolicy policy = w->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Ignored);
    w->setSizePolicy(policy);
    // Both frame edges plus 8 pixels: with a frame width of 1 and a line spacing of 16, four lines
    // need 4 * 16 + 10 = 74 pixels.
    const int frame = 2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    w->setMinimumHeight(lines * w->fontMetrics().lineSpacing() + frame);
}

// ---- Network name and private data specifier ----

NITDescriptorPage *NewNetworkNamePage(QWidget *parent)
{
    // 255 is the most a descriptor's one-byte length can state. The edit's limit counts
    // characters, not encoded bytes.
    return NewLinePage(parent, "NetWorkName", 255, KeyFilterKindNone, T::NetworkNameLabel,
                       nit::DecodeNetworkNameFields, nit::EncodeNetworkName);
}

NITDescriptorPage *NewPrivateDataPage(QWidget *parent)
{
    // Eight hex digits are the four bytes of the specifier.
    return NewLinePage(parent, "private_data_spec_2", 8, KeyFilterKindHex, T::PrivateDataSpecifierLabel,
                       nit::DecodePrivateDataSpecifierFields, nit::EncodePrivateDataSpecifier);
}

// ---- Entry grids ----

NITGridPage::NITGridPage(nit::NITGrid kind, QWidget *parent) : NITDescriptorPage(parent), m_kind(kind)
{
    const GridSpec spec = SpecOf(kind);
    m_decode = spec.decode;
    m_encode = spec.encode;
    m_grid = NewEntryGrid(this, spec.gridName, spec.titles);
    // A column past the end of the width list starts from 64.
    for (int c = 0; c < spec.titles.size(); ++c)
        m_grid->SetColWidths(c, TitleFittingWidth(*m_grid, c, spec.widths.value(c, 64)));
    // Cells are addressed column first. Row 0 holds the titles and column 0 the entry numbers, so
    // a new page starts with one entry, numbered 1, and the cursor in its first editable cell.
    m_grid->SetCells(0, 1, QStringLiteral("1"));
    m_grid->SetCurrentCell(1, 1);
    SetGridColumnRules(*m_grid, spec.rules);

    const GridButtons buttons = NewGridButtons(this, spec.addCaption, spec.addName, spec.deleteName);
    m_add = buttons.add;
    m_delete = buttons.remove;
    connect(m_add, &QPushButton::clicked, this, &NITGridPage::addRow);
    connect(m_delete, &QPushButton::clicked, this, &NITGridPage::deleteRow);

    TakeRoomLeft(m_grid, 4);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons.row);
    for (const auto &[col, items] : spec.pickLists)
        SetPickList(m_grid, col, items);
}

void NITGridPage::addRow()
{
    // The open cell editor has to be settled first, since the new row is worked out from the
    // cells. If that fails, no row is added.
    if (!FinishGridEdits(m_grid)) return;
    ImpGridCells cells(*m_grid);
    QString limit;
    GridCellMark mark;
    // A negative result means no row was added. The reason comes back either as a limit text,
    // shown in a message box, or as the cell at fault, which gets marked; the text wins if both
    // are set.
    if (nit::AddNITGridRow(m_kind, cells, &limit, &mark) >= 0)
        return;
    if (!limit.isEmpty())
        QMessageBox::information(this, QString(), limit);
    else if (mark.row >= 0)
        MarkGridCell(m_grid, mark.col, mark.row, mark.color);
}

void NITGridPage::deleteRow() { DeleteGridRow(m_grid, m_grid->Row()); }

bool NITGridPage::fill(const psi::TDescriptorSlot &d)
{
    ImpGridCells cells(*m_grid);
    // Emptied before each decode, so that nothing recorded for an earlier descriptor reaches the
    // next encode, which is given m_loaded as well.
    m_loaded = {};
    m_decode(d, cells, &m_loaded);
    // Has to follow the decoder, which writes the cells being marked here.
    MarkGridCellsLoaded(m_grid);
    m_stored.filled(this, d);
    return true;
}

PageVerdict NITGridPage::encode(psi::TDescriptorSlot &out)
{
    return m_stored.written(
        this, EncodeGrid(m_grid, [&](GridCells &cells, GridCellMark *mark) { return m_encode(cells, out, mark, &m_loaded); }),
        out);
}

// ---- Generic ----

NITGenericPage::NITGenericPage(bool networkLoop, QWidget *parent)
    : NITFieldsPage<GenericFields>(DecodeGeneric, nit::EncodeGeneric, parent)
{
    // Two hex digits make the one tag byte. At two digits a byte, the data memo below holds 250
    // bytes in the network loop and 245 in the other.
    m_tag = NamedEdit(this, networkLoop ? "Edit7" : "des_tag", 2, KeyFilterKindHex);
    m_data = NamedMemo(this, networkLoop ? "Memo1" : "userData", networkLoop ? 500 : 490, KeyFilterKindHex);
    PadHexMemoOnLeave(m_data);
    TakeRoomLeft(m_data, 3);
    bindText(m_tag, &GenericFields::tag);
    bind([this](GenericFields &f) { f.data = m_data->toPlainText(); },
         [this](const GenericFields &f) { m_data->setPlainText(f.data); });
    auto *form = new QFormLayout(this);
    form->addRow(networkLoop ? T::NetworkGenericTagLabel : T::TSGenericTagLabel, m_tag);
    if (!networkLoop)
        form->addRow(QString(), new QLabel(T::TSGenericHint, this));
    form->addRow(networkLoop ? T::NetworkGenericDataLabel : T::TSGenericDataLabel, m_data);
}

PageVerdict NITGenericPage::encode(psi::TDescriptorSlot &out)
{
    // The memo pads itself when the focus leaves it, but encoding can start while it still has the
    // focus. Padding must come before the base class reads the bound widgets.
    PadHexMemo(m_data);
    // The class name is needed here: a plain encode(out) would call this method again without end.
    return NITFieldsPage<GenericFields>::encode(out);
}

// ---- Linkage ----

NITLinkagePage::NITLinkagePage(bool networkLoop, QWidget *parent) : NITDescriptorPage(parent), m_networkLoop(networkLoop)
{
    // Selects the object names, so the two linkage pages of one sheet can be told apart by name.
    const bool n = networkLoop;
    m_tsId = NamedEdit(this, n ? "NITLinkTSID" : "LinkTSID", 4, KeyFilterKindHex);
    m_serviceId = NamedEdit(this, n ? "NITLinkServiceID" : "LinkServiceID", 4, KeyFilterKindHex);
    m_networkId = NamedEdit(this, n ? "NITLinkNetworkID" : "LinkNetworkID", 4, KeyFilterKindHex);
    m_originalNetworkId = NamedEdit(this, n ? "NITLinkOriginalNetworkID" : "LinkOriginalNetworkID", 4, KeyFilterKindHex);
    m_linkageType = NamedList(this, n ? "NITLinkageType" : "LinkageType", T::LinkageTypes, 1);
    m_userLinkage = NamedEdit(this, n ? "NITUserDefine1" : "UserDefine1", 2, KeyFilterKindHex);
    m_handOverType = NamedList(this, n ? "NITLinkHandoverType" : "LinkHandoverType", T::HandOverTypes, 2);
    m_userHandOver = NamedEdit(this, n ? "NITUserDefine2" : "UserDefine2", 1, KeyFilterKindHex);
    m_originType = NamedList(this, n ? "NITLinkageOriginalType" : "LinkageOriginalType", T::OriginTypes, 0);
    m_initialServiceId = NamedEdit(this, n ? "NITLinkInitialServiceID" : "LinkInitialServiceID", 4, KeyFilterKindHex);
    // 486 digits are 243 bytes. With seven bytes for the three ids and the linkage type, and five
    // for the hand-over byte, network id and initial service id, that makes 255, the most a
    // descriptor can hold.
    m_privateData = NamedMemo(this, n ? "NITLinkagePData" : "LinkagePData", 486, KeyFilterKindHex);
    m_networkIdLabel = new QLabel(T::LinkNetworkIdLabel, this);
    m_networkIdLabel->setObjectName(QLatin1String(n ? "Label123" : "Label36"));
    m_initialServiceIdLabel = new QLabel(T::InitialServiceIdLabel, this);
    m_initialServiceIdLabel->setObjectName(QLatin1String(n ? "Label121" : "Label37"));

    // Two fields to a row, so that the page leaves the sheet room for the
    // transport-stream pages under it.
    auto *grid = new QGridLayout(this);
    // Pair 0 uses columns 0 and 1, pair 1 columns 2 and 3. An extra field shares the cell of its
    // list, which takes the whole width while the extra one is hidden.
    auto place = [&](int row, int pair, QWidget *label, QWidget *field, QWidget *extra = nullptr) {
        grid->addWidget(label, row, 2 * pair);
        if (extra) {
            auto *both = new QHBoxLayout;
            both->addWidget(field, 1);
            both->addWidget(extra);
            grid->addLayout(both, row, 2 * pair + 1);
        } else {
            grid->addWidget(field, row, 2 * pair + 1);
        }
    };
    place(0, 0, new QLabel(T::LinkTSIdLabel, this), m_tsId);
    place(0, 1, new QLabel(T::LinkServiceIdLabel, this), m_serviceId);
    place(1, 0, m_networkIdLabel, m_networkId);
    place(1, 1, new QLabel(T::LinkOriginalNetworkIdLabel, this), m_originalNetworkId);
    place(2, 0, new QLabel(T::LinkTypeLabel, this), m_linkageType, m_userLinkage);
    place(2, 1, new QLabel(T::HandOverTypeLabel, this), m_handOverType, m_userHandOver);
    place(3, 0, new QLabel(T::OriginTypeLabel, this), m_originType);
    place(3, 1, m_initialServiceIdLabel, m_initialServiceId);
    // The lists ask for a short text, the user fields for their few digits:
    // the page's width comes from the sheet, not from its longest item.
    for (QComboBox *list : {m_linkageType, m_handOverType, m_originType}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(12);
    }
    for (QLineEdit *user : {m_userLinkage, m_userHandOver})
        user->setMaximumWidth(user->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")));
    grid->addWidget(new QLabel(T::LinkPrivateDataLabel, this), 4, 0);
    grid->addWidget(m_privateData, 4, 1, 1, 3);
    TakeRoomLeft(m_privateData, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Designed: linkage type 1, so the hand-over fields start disabled.
    applyStates(nit::StatesForLinkageType(1, {}));
    // Connected last, so that filling the lists above and setting their first items reaches no
    // handler.
    connect(m_linkageType, &QComboBox::currentIndexChanged, this, &NITLinkagePage::linkageTypeChanged);
    connect(m_handOverType, &QComboBox::currentIndexChanged, this, &NITLinkagePage::handOverTypeChanged);
    connect(m_originType, &QComboBox::currentIndexChanged, this, &NITLinkagePage::originTypeChanged);
}

nit::LinkageStates NITLinkagePage::states() const
{
    nit::LinkageStates s;
    // isHidden tells whether the field itself was hidden. isVisible would also be false while the
    // page around it is not on screen, and the next applyStates would then hide the field for
    // good.
    s.userLinkageVisible = !m_userLinkage->isHidden();
    s.userHandOverVisible = !m_userHandOver->isHidden();
    s.handOverEnabled = m_handOverType->isEnabled();
    s.networkIdEnabled = m_networkId->isEnabled();
    s.initialServiceIdEnabled = m_initialServiceId->isEnabled();
    s.serviceIdEnabled = m_serviceId->isEnabled();
    return s;
}

void NITLinkagePage::applyStates(const nit::LinkageStates &s)
{
    m_userLinkage->setVisible(s.userLinkageVisible);
    m_userHandOver->setVisible(s.userHandOverVisible);
    m_handOverType->setEnabled(s.handOverEnabled);
    // The origin type has no state of its own; it follows the hand-over type.
    m_originType->setEnabled(s.handOverEnabled);
    m_networkId->setEnabled(s.networkIdEnabled);
    m_networkIdLabel->setEnabled(s.networkIdEnabled);
    m_initialServiceId->setEnabled(s.initialServiceIdEnabled);
    m_initialServiceIdLabel->setEnabled(s.initialServiceIdEnabled);
    m_serviceId->setEnabled(s.serviceIdEnabled);
}

void NITLinkagePage::linkageTypeChanged(int item)
{
    // setFields changes the lists too. Without this check, loading a descriptor with item 4 would
    // replace the service id just set with 0000.
    if (m_showing)
        return;
    applyStates(nit::StatesForLinkageType(item, states()));
    // The id typed before is overwritten, and going back to another item does not bring it back.
    if (item == 4)
        m_serviceId->setText(QStringLiteral("0000"));
}

void NITLinkagePage::handOverTypeChanged(int item)
{
    // The new states are worked out from the current ones, which states() reads back from the
    // widgets, as no other copy is kept.
    if (!m_showing)
        applyStates(nit::StatesForHandOverType(item, states()));
}

void NITLinkagePage::originTypeChanged(int item)
{
    if (!m_showing)
        applyStates(nit::StatesForOriginType(item, states()));
}

nit::LinkageFields NITLinkagePage::fields() const
{
    // Hidden and disabled fields are collected as well, so it is left to the encoder to pick those
    // that count for the chosen types.
    nit::LinkageFields f;
    f.tsId = m_tsId->text();
    f.originalNetworkId = m_originalNetworkId->text();
    f.serviceId = m_serviceId->text();
    f.linkageType = m_linkageType->currentIndex();
    f.userLinkageType = m_userLinkage->text();
    f.handOverType = m_handOverType->currentIndex();
    f.userHandOverType = m_userHandOver->text();
    f.originType = m_originType->currentIndex();
    f.networkId = m_networkId->text();
    f.initialServiceId = m_initialServiceId->text();
    f.privateData = m_privateData->toPlainText();
    // These bits have no widget; they come from the last fill and travel back to the encoder
    // unchanged.
    f.keptHandOverBits = m_keptHandOverBits;
    return f;
}

void NITLinkagePage::setFields(const nit::LinkageFields &f)
{
    m_tsId->setText(f.tsId);
    m_originalNetworkId->setText(f.originalNetworkId);
    m_serviceId->setText(f.serviceId);
    // This and the other two lists emit currentIndexChanged when their item changes, so m_showing
    // has to be set around a call of this method.
    m_linkageType->setCurrentIndex(f.linkageType);
    m_userLinkage->setText(f.userLinkageType);
    m_handOverType->setCurrentIndex(f.handOverType);
    m_userHandOver->setText(f.userHandOverType);
    m_originType->setCurrentIndex(f.originType);
    m_networkId->setText(f.networkId);
    m_initialServiceId->setText(f.initialServiceId);
    m_privateData->setPlainText(f.privateData);
}

bool NITLinkagePage::fill(const psi::TDescriptorSlot &d)
{
    nit::LinkageStates s;
    const nit::LinkageFields f = nit::DecodeLinkage(d, m_networkLoop, &s);
    m_showing = true;
    setFields(f);
    m_showing = false;
    m_keptHandOverBits = f.keptHandOverBits;
    // The decoder supplies the states together with the fields. They could not come from the list
    // handlers, since a list already at the right item emits no signal.
    applyStates(s);
    m_stored.filled(this, d);
    return true;
}

PageVerdict NITLinkagePage::encode(psi::TDescriptorSlot &out)
{
    // fields() gathers the widgets, the encoder writes the slot, and its verdict goes through
    // m_stored, which fill gave the original descriptor.
    return m_stored.written(this, nit::EncodeLinkage(fields(), out), out);
}

} // namespace psieditor
