/*
 * Builds the SDT descriptor pages and moves descriptor data between their controls and the plain
 * codecs. Most pages just bind controls to members of a fields struct in their constructor and
 * leave loading and encoding to the shared base class. The grid and linkage pages do this
 * themselves: fill decodes a slot into the controls and then records what they show, and encode
 * reads the controls, runs the codec and passes verdict, shown state and slot to the stored
 * descriptor. That record has to be taken after the controls are set, because it holds what they
 * show and not what was decoded.
 */
#include "psieditor/sdtdescriptorpages.h"

#include "psieditor/editorgridrows.h"
#include "psieditor/editorutils.h"
#include "psieditor/gridcolumnrules.h"
#include "psieditor/pagecontrols.h"
#include "psieditor/sdttexts.h"
#include "widgets/impstringgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <type_traits>

namespace psieditor {

namespace t = sdttexts;

namespace {

// The layout, what each column's cells take, the Add button rules and the
// codec of each entry grid. The ids of the NVOD and CA identifier grids are
// edited as four hex digits; the multilingual grid takes any text.
SdtGridPage::Spec SpecOf(SdtGrid kind)
{
    const GridColumnRule hexId = AlnumColumn(KeyFilterKindHex, 4);
    switch (kind) {
    case SdtGrid::Multilingual:
        // The values follow the member order of Spec, so a member added there must be added here
        // at the same place. Language code and service name must not be empty, the provider may
        // be, and no column has to be unique. The empty first rule belongs to the number column;
        // the two name columns are given no rule.
        return {QStringLiteral("MulLanList"), QStringLiteral("Button19"), QStringLiteral("Button20"),
                t::MulLanTitles, {60, 100, 156, 166}, t::TitleMultilingual, t::MulLanMaxRows, t::MulLanLimit,
                {false, true, true, false}, {false, false, false, false}, {{}, AlnumColumn(ColumnEveryKey, 3)},
                sdt::DecodeMultilingual,
                sdt::EncodeMultilingual};
    case SdtGrid::NVOD:
        // The three ids are marked as both required and unique; the number column in front is
        // neither and has no key rule.
        return {QStringLiteral("NVODList"), QStringLiteral("Button23"), QStringLiteral("Button24"), t::NVODTitles,
                {60, 118, 148, 159}, t::TitleNVOD, t::NVODMaxRows, t::NVODLimit, {false, true, true, true},
                {false, true, true, true}, {{}, hexId, hexId, hexId}, sdt::DecodeNVOD, sdt::EncodeNVOD};
    case SdtGrid::CAID:
        return {QStringLiteral("ImpStringgrid1"), QStringLiteral("Button25"), QStringLiteral("Button26"),
                t::CAIDTitles, {100, 264}, t::TitleCAID, t::CAIDMaxRows, t::CAIDLimit, {false, true}, {false, true},
                {{}, hexId}, sdt::DecodeCAID, sdt::EncodeCAID};
    }
    // Reached only by a value outside the three enumerators. Such a Spec has no titles and empty
    // codec functions, and calling one of those throws std::bad_function_call.
    return {};
}

// A text field of a page: left as loaded it hands the codec the stored text
// itself (whatever the control made of its control bytes); edited, the text
// without its leading and trailing blanks.
template <typename Fields>
void BindLoadedText(FieldBindings<Fields> &page, QLineEdit *control, QString Fields::*field)
{
    // Both forms of the loaded text: what the codec delivered, and what the control returned after
    // taking it.
    struct Loaded {
        QString stored, shown;
    };
    // Shared, because the two closures outlive this call and the reader must see what the loader
    // wrote last.
    auto loaded = std::make_shared<Loaded>();
    page.bind(
        [control, loaded, field](Fields &f) {
            const QString now = control->text();
            // Loaded as " News " and left alone, the field gives back " News " with its blanks;
            // changed to " News 1 " it gives "News 1". An edit that is typed back to the shown
            // text counts as untouched and yields the stored text again.
            f.*field = now == loaded->shown ? loaded->stored : TrimBlanks(now);
        },
        [control, loaded, field](const Fields &f) {
            // The control is set first and then read back, since a later comparison needs the text
            // as the control holds it.
            control->setText(f.*field);
            *loaded = {f.*field, control->text()};
        });
}

// A memo's text field: as a text field, the memo's own line ends aside.
template <typename Fields>
void BindLoadedText(FieldBindings<Fields> &page, QPlainTextEdit *memo, QString Fields::*field)
{
    // No record is kept here as for line edits: reading and showing go through the two memo
    // helpers.
    page.bind([memo, field](Fields &f) { f.*field = MemoText(memo); },
              [memo, field](const Fields &f) {
                  memo->clear();
                  ShowLoadedMemoText(memo, f.*field);
              });
}

} // namespace

// ---- Service descriptor -----------------------------------------------------

SdtServicePage::SdtServicePage(QWidget *parent)
    : SdtStoredFieldsPage<sdt::ServiceDescriptorFields>(sdt::DecodeServiceDescriptor, sdt::EncodeServiceDescriptor, parent)
{
    setObjectName(QStringLiteral("TabSheetService"));
    auto *form = new QFormLayout(this);
    QComboBox *type = NamedList(this, "ComboBox5", t::ServiceTypeItems, 0);
    QLineEdit *provider = NamedEdit(this, "Edit9", 30);
    QLineEdit *name = NamedEdit(this, "Edit10", 30);
    bindItem(type, &sdt::ServiceDescriptorFields::typeItem);
    // Has no control, but must travel with the fields: a stored type missing from the list leaves
    // the list without a selection, and the encoder then writes this kept type. Once an item is
    // selected, the item's type wins.
    bindKept(&sdt::ServiceDescriptorFields::keptType);
    BindLoadedText(*this, provider, &sdt::ServiceDescriptorFields::provider);
    BindLoadedText(*this, name, &sdt::ServiceDescriptorFields::name);
    // The descriptor that was read, so that encoding can write over it and keep the bytes after
    // the name.
    bindKept(&sdt::ServiceDescriptorFields::stored);
    QLabel *l59 = NamedLabel(this, "Label59", t::Label59);
    QLabel *l60 = NamedLabel(this, "Label60", t::Label60);
    QLabel *l61 = NamedLabel(this, "Label61", t::Label61);
    form->addRow(l59, type);
    form->addRow(l60, provider);
    form->addRow(l61, name);
    // Holds the three inputs as well as their captions, so disabling the list locks the fields
    // too.
    m_labels = {l59, l60, l61, type, provider, name};
}

// ---- Generic descriptor ----------------------------------------------------------

SdtGenericPage::SdtGenericPage(QWidget *parent)
    : SdtStoredFieldsPage<sdt::GenericFields>(sdt::DecodeGeneric, sdt::EncodeGeneric, parent)
{
    auto *form = new QFormLayout(this);
    QLineEdit *tag = NamedEdit(this, "Edit8", 2, KeyFilterKindHex);
    QPlainTextEdit *data = NamedMemo(this, "Memo2", 486);
    EditKeyFilter::install(data, KeyFilterKindHex);
    PadHexMemoOnLeave(data);
    bindText(tag, &sdt::GenericFields::tag);
    // Bound directly, without the comparison and trimming of BindLoadedText: the codec gets the
    // memo's text as it stands.
    bind([data](sdt::GenericFields &f) { f.data = data->toPlainText(); },
         [data](const sdt::GenericFields &f) {
             data->clear();
             data->setPlainText(f.data);
         });
    form->addRow(NamedLabel(this, "Label62", t::Label62), tag);
    form->addRow(NamedLabel(this, "Label63", t::Label63), data);
}

// ---- Grid pages --------------------------------------------------------------

SdtGridPage::SdtGridPage(SdtGrid kind, QWidget *parent) : SdtDescriptorPage(parent), m_spec(SpecOf(kind))
{
    auto *layout = new QVBoxLayout(this);
    m_grid = new TImpStringgrid(this);
    m_grid->setObjectName(m_spec.gridName);
    m_grid->SetColCount(static_cast<int>(m_spec.titles.size()));
    // Row 0 holds the titles and row 1 the first entry; pageShown writes to row 1 and relies on it
    // being there.
    m_grid->SetRowCount(2);
    for (int c = 0; c < m_spec.widths.size(); ++c)
        m_grid->SetColWidths(c, m_spec.widths[c]);
    SetGridColumnRules(*m_grid, m_spec.rules);
    layout->addWidget(m_grid, 1);
    const GridButtons buttons = NewGridButtons(this, t::Add, m_spec.addName, m_spec.deleteName);
    layout->addLayout(buttons.row);
    connect(buttons.add, &QPushButton::clicked, this, &SdtGridPage::addRow);
    connect(buttons.remove, &QPushButton::clicked, this, &SdtGridPage::deleteRow);
    // Needs the columns created above. Inside the constructor the virtual call resolves to this
    // class's own version.
    pageShown();
}

void SdtGridPage::pageShown()
{
    // Titles go both into row 0 and into the column captions. The second bound keeps the loop
    // inside the grid should it have fewer columns than the Spec has titles.
    for (int c = 0; c < m_spec.titles.size() && c < m_grid->ColCount(); ++c) {
        m_grid->SetCells(c, 0, m_spec.titles[c]);
        TImpColumn *column = m_grid->Columns()[c];
        column->Title()->SetCaption(m_spec.titles[c]);
        column->Title()->SetAlignment(taCenter);
        column->SetAlignment(taCenter);
    }
    m_grid->SetCells(0, 1, QStringLiteral("1"));
    // Selects the last row and keeps the selection off the number column: column 0 becomes 1,
    // column 3 stays 3.
    m_grid->SetCurrentCell(std::max(m_grid->Col(), 1), m_grid->RowCount() - 1);
}

void SdtGridPage::addRow()
{
    // A cell still being edited has to be finished first, or the new row would be judged without
    // the typed text. If that fails, no row is added.
    if (!FinishGridEdits(m_grid)) return;
    // The row count includes the title row, so a limit of 5 would allow 4 entries.
    if (m_grid->RowCount() >= m_spec.maxRows) {
        QMessageBox::information(window(), QString(), m_spec.limitText);
        return;
    }
    AddGridRow(m_spec.title, m_grid, m_spec.maxRows, m_spec.notEmpty, m_spec.unique);
}

void SdtGridPage::deleteRow() { DeleteGridRow(m_grid, m_grid->Row()); }

// Flattens the entry rows, numbers included and titles left out, into one list that fill and
// encode both use as the grid's state. Two rows of four columns give eight strings, so an added or
// deleted row changes the list's length as well.
QStringList SdtGridPage::shownCells() const
{
    QStringList cells;
    for (int r = 1; r < m_grid->RowCount(); ++r)
        for (int c = 0; c < m_grid->ColCount(); ++c)
            cells << m_grid->Cells(c, r);
    return cells;
}

bool SdtGridPage::fill(const psi::TDescriptorSlot &d)
{
    ImpGridCells cells(*m_grid);
    // The adapter lets the codec write into the grid without knowing the widget.
    m_spec.decode(d, cells);
    MarkGridCellsLoaded(m_grid);
    // Kept apart from m_stored because the codec itself needs it: the rows are written over this
    // descriptor, which preserves a trailing partial entry.
    m_filledFrom = d;
    // Comes after decoding, as shownCells reads the grid and would otherwise record the previous
    // descriptor's rows.
    m_stored.filled(d, shownCells());
    return true;
}

PageVerdict SdtGridPage::encode(psi::TDescriptorSlot &out)
{
    // Validation trims the cells it visits: what was shown is read first.
    const QStringList shown = shownCells();
    // The codec runs while the arguments are evaluated, so out already holds its result when
    // written is entered. On a page that was never filled, m_filledFrom is empty and the rows are
    // encoded without a descriptor underneath.
    return m_stored.written(
        EncodeGrid(m_grid, [&](GridCells &cells, GridCellMark *mark) { return m_spec.encode(cells, out, mark, m_filledFrom); }),
        shown, out);
}

// ---- Linkage descriptor ------------------------------------------------------

SdtLinkagePage::SdtLinkagePage(QWidget *parent) : SdtDescriptorPage(parent)
{
    auto *form = new QFormLayout(this);
    m_tsId = NamedEdit(this, "Edit5", 4, KeyFilterKindHex);
    m_onId = NamedEdit(this, "Edit11", 4, KeyFilterKindHex);
    m_serviceId = NamedEdit(this, "Edit12", 4, KeyFilterKindHex);
    m_linkType = NamedList(this, "ComboBox10", t::LinkTypeItems, 0);
    m_userLink = NamedEdit(this, "Edit6", 2, KeyFilterKindHex);
    m_origin = NamedList(this, "ComboBox12", t::OriginTypeItems, 1);
    m_roaming = NamedList(this, "ComboBox11", t::RoamingTypeItems, 1);
    m_userRoaming = NamedEdit(this, "Edit13", 1, KeyFilterKindHex);
    m_networkId = NamedEdit(this, "Edit22", 4, KeyFilterKindHex);
    m_initialServiceId = NamedEdit(this, "Edit23", 4, KeyFilterKindHex);
    m_private = NamedMemo(this, "Memo3", 486);
    EditKeyFilter::install(m_private, KeyFilterKindHex);
    PadHexMemoOnLeave(m_private);
    // These two inputs serve the list items that take a typed value; the handlers below and fill
    // show them when needed.
    m_userLink->hide();
    m_userRoaming->hide();

    auto pair = [this](QWidget *a, QWidget *b) {
        auto *w = new QWidget(this);
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        // The list gets all the stretch, so it fills the row while the input beside it is hidden.
        l->addWidget(a, 1);
        l->addWidget(b);
        return w;
    };
    form->addRow(NamedLabel(this, "Label67", t::LabelTsId), m_tsId);
    form->addRow(NamedLabel(this, "Label68", t::LabelOnId), m_onId);
    form->addRow(NamedLabel(this, "Label69", t::LabelServiceId), m_serviceId);
    form->addRow(NamedLabel(this, "Label70", t::Label70), pair(m_linkType, m_userLink));
    form->addRow(NamedLabel(this, "Label71", t::LabelOriginType), m_origin);
    form->addRow(NamedLabel(this, "Label72", t::Label72), pair(m_roaming, m_userRoaming));
    form->addRow(NamedLabel(this, "Label73", t::LabelNetworkId), m_networkId);
    form->addRow(NamedLabel(this, "Label74", t::LabelInitialServiceId), m_initialServiceId);
    form->addRow(NamedLabel(this, "Label75", t::LabelLinkPrivate), m_private);

    // The activated signal comes from a choice by the user and not from setCurrentIndex. That lets
    // fill set the lists without running the handlers, and means other code must call them itself.
    connect(m_linkType, &QComboBox::activated, this, &SdtLinkagePage::linkTypeChanged);
    connect(m_roaming, &QComboBox::activated, this, &SdtLinkagePage::roamingChanged);
    // Brings the controls in line with the initial item; it touches nearly all of them, so it
    // comes after they are created.
    linkTypeChanged(m_linkType->currentIndex());
}

void SdtLinkagePage::linkTypeChanged(int item)
{
    const bool roaming = item == sdt::LinkItemMobileRoaming;
    // Roaming, origin and both ids are usable only with the mobile roaming item. This is the rule
    // for a choice by the user; fill takes the enabled states from the decoded fields instead.
    for (QWidget *w : {static_cast<QWidget *>(m_roaming), static_cast<QWidget *>(m_origin),
                       static_cast<QWidget *>(m_networkId), static_cast<QWidget *>(m_initialServiceId)})
        w->setEnabled(roaming);
    m_userLink->setVisible(item == sdt::LinkItemUserDefined);
    // Item 4 overwrites the service ID and locks it. Leaving the item unlocks the field but does
    // not bring the old ID back: "1A2B" becomes "0000" and stays "0000" when another item is
    // chosen.
    if (item == 4) {
        m_serviceId->setText(QStringLiteral("0000"));
        m_serviceId->setEnabled(false);
    } else {
        m_serviceId->setEnabled(true);
    }
}

// Changes visibility alone; a typed value stays in the hidden field and is still read by
// shownFields.
void SdtLinkagePage::roamingChanged(int item) { m_userRoaming->setVisible(item == sdt::RoamingItemUnknown); }

void SdtLinkagePage::prepareAdd()
{
    // Without this, the bits of the descriptor shown before would be carried into the new one.
    m_keptHandOverBits = 0;
    m_origin->setCurrentIndex(0);
    m_linkType->setCurrentIndex(sdt::LinkItemMobileRoaming);
    m_roaming->setCurrentIndex(1);
    // Setting the lists above does not trigger the handlers, so they are called here to update
    // what is enabled and visible. The text fields keep their contents.
    linkTypeChanged(sdt::LinkItemMobileRoaming);
    roamingChanged(1);
}

bool SdtLinkagePage::fill(const psi::TDescriptorSlot &d)
{
    const sdt::LinkageFields f = sdt::DecodeLinkage(d);
    m_private->clear();
    m_tsId->setText(f.transportStreamId);
    m_onId->setText(f.originalNetworkId);
    m_serviceId->setText(f.serviceId);
    // Filled, not chosen: the link type's handler is the operator's (it
    // would set the service ID of type 4 to "0000").
    m_linkType->setCurrentIndex(f.linkItem);
    // An earlier choice of item 4 may have left the field locked.
    m_serviceId->setEnabled(true);
    m_userLink->setText(f.userLinkType);
    m_userLink->setVisible(f.userLinkShown);
    m_roaming->setCurrentIndex(f.roamingItem);
    m_userRoaming->setText(f.userRoaming);
    m_userRoaming->setVisible(f.userRoamingShown);
    m_origin->setCurrentIndex(f.originItem);
    m_roaming->setEnabled(f.roamingEnabled);
    m_origin->setEnabled(f.roamingEnabled);
    m_networkId->setText(f.networkId);
    m_networkId->setEnabled(f.networkIdEnabled);
    m_initialServiceId->setText(f.initialServiceId);
    m_initialServiceId->setEnabled(f.initialServiceIdEnabled);
    m_private->setPlainText(f.privateData);
    // Must precede the next line, because shownFields copies these bits into the recorded state.
    m_keptHandOverBits = f.keptHandOverBits;
    m_stored.filled(d, shownFields());
    return true;
}

PageVerdict SdtLinkagePage::encode(psi::TDescriptorSlot &out)
{
    // Read once, so that the codec and the stored descriptor work from the same state.
    const sdt::LinkageFields f = shownFields();
    return m_stored.written(sdt::EncodeLinkage(f, out), f, out);
}

// The flags for shown and enabled controls are not set here and stay false, whatever the controls
// look like. As fill and encode both take their state from this method, a difference between the
// two comes from values and not from visibility. Texts are passed on untrimmed.
sdt::LinkageFields SdtLinkagePage::shownFields() const
{
    sdt::LinkageFields f;
    f.transportStreamId = m_tsId->text();
    f.originalNetworkId = m_onId->text();
    f.serviceId = m_serviceId->text();
    f.linkItem = m_linkType->currentIndex();
    f.userLinkType = m_userLink->text();
    f.originItem = m_origin->currentIndex();
    f.roamingItem = m_roaming->currentIndex();
    f.userRoaming = m_userRoaming->text();
    f.networkId = m_networkId->text();
    f.initialServiceId = m_initialServiceId->text();
    f.privateData = m_private->toPlainText();
    f.keptHandOverBits = m_keptHandOverBits;
    return f;
}

// ---- Telephone descriptor ------------------------------------------------------

SdtTelephonePage::SdtTelephonePage(QWidget *parent)
    : SdtStoredFieldsPage<sdt::TelephoneFields>(sdt::DecodeTelephone, nullptr, parent)
{
    using F = sdt::TelephoneFields;
    // The base class receives no encoder, since EncodeTelephone may change the fields it is given;
    // the encode override makes that call.
    auto *form = new QFormLayout(this);
    auto *foreign = new QCheckBox(t::TelForeign, this);
    foreign->setObjectName(QStringLiteral("CheckBox1"));
    // The one input kept as a member, because encode writes to it.
    m_connection = NamedEdit(this, "Edit14", 2, KeyFilterKindHex);
    QLineEdit *country = NamedEdit(this, "Edit16", 3, KeyFilterKindNone, t::TelCountryDefault);
    QLineEdit *international = NamedEdit(this, "Edit17", 7);
    QLineEdit *operatorCode = NamedEdit(this, "Edit18", 3);
    QLineEdit *national = NamedEdit(this, "Edit19", 7);
    QLineEdit *core = NamedEdit(this, "Edit20", 15);
    bind([foreign](F &f) { f.foreignAvailability = foreign->isChecked(); },
         [foreign](const F &f) { foreign->setChecked(f.foreignAvailability); });
    bindText(m_connection, &F::connectionType);
    BindLoadedText(*this, country, &F::countryPrefix);
    BindLoadedText(*this, international, &F::internationalAreaCode);
    BindLoadedText(*this, operatorCode, &F::operatorCode);
    BindLoadedText(*this, national, &F::nationalAreaCode);
    BindLoadedText(*this, core, &F::coreNumber);
    // The reserved head bits and the stored descriptor have no control; binding them carries both
    // from decoding through to encoding.
    bindKept(&F::reserved);
    bindKept(&F::stored);
    form->addRow(foreign);
    form->addRow(NamedLabel(this, "Label76", t::TelConnectionType), m_connection);
    form->addRow(NamedLabel(this, "Label77", t::TelCountryPrefix), country);
    form->addRow(NamedLabel(this, "Label78", t::TelInternational), international);
    form->addRow(NamedLabel(this, "Label79", t::TelOperator), operatorCode);
    form->addRow(NamedLabel(this, "Label80", t::TelNational), national);
    form->addRow(NamedLabel(this, "Label81", t::TelCore), core);
}

PageVerdict SdtTelephonePage::encode(psi::TDescriptorSlot &out)
{
    // A copy the encoder may alter; the control does not follow until its text is set below.
    sdt::TelephoneFields f = fields();
    const PageVerdict verdict = sdt::EncodeTelephone(f, out);
    // Done before the verdict is returned, so it also happens on a refusal: "2A" is above 0x1F, is
    // refused, and the field then shows "1F".
    m_connection->setText(f.connectionType);
    return written(verdict, out);
}

// ---- Data broadcast descriptor -------------------------------------------------

SdtDataBroadcastPage::SdtDataBroadcastPage(QWidget *parent)
    : SdtStoredFieldsPage<sdt::DataBroadcastFields>(sdt::DecodeDataBroadcast, sdt::EncodeDataBroadcast, parent)
{
    auto *form = new QFormLayout(this);
    QLineEdit *id = NamedEdit(this, "Edit15", 4, KeyFilterKindHex);
    QLineEdit *componentTag = NamedEdit(this, "Edit21", 2, KeyFilterKindHex);
    QLineEdit *selector = NamedEdit(this, "Edit26", 248);
    QLineEdit *language = NamedEdit(this, "Edit25", 3);
    QPlainTextEdit *text = NamedMemo(this, "Memo4", 248);
    bindText(id, &sdt::DataBroadcastFields::dataBroadcastId);
    bindText(componentTag, &sdt::DataBroadcastFields::componentTag);
    // Selector, language and text can hold bytes a control would alter, so they use the
    // loaded-text binding; the memo's type picks the second overload. The two hex fields above
    // need no such care.
    BindLoadedText(*this, selector, &sdt::DataBroadcastFields::selector);
    BindLoadedText(*this, language, &sdt::DataBroadcastFields::language);
    BindLoadedText(*this, text, &sdt::DataBroadcastFields::text);
    // Lets the encoder keep what follows the text in the descriptor that was read.
    bindKept(&sdt::DataBroadcastFields::stored);
    form->addRow(NamedLabel(this, "Label82", t::DbId), id);
    form->addRow(NamedLabel(this, "Label83", t::DbComponentTag), componentTag);
    form->addRow(NamedLabel(this, "Label86", t::Label86), selector);
    form->addRow(NamedLabel(this, "Label84", t::DbLanguage), language);
    form->addRow(NamedLabel(this, "Label85", t::DbText), text);
}

// ---- Private data specifier descriptor ---------------------------------------

SdtPrivateDataPage::SdtPrivateDataPage(QWidget *parent)
    : SdtStoredFieldsPage<sdt::PrivateDataFields>(sdt::DecodePrivateDataFields, sdt::EncodePrivateDataFields, parent)
{
    auto *form = new QFormLayout(this);
    QLineEdit *value = NamedEdit(this, "Edit27", 8, KeyFilterKindHex);
    bindText(value, &sdt::PrivateDataFields::value);
    // Goes along with the value, so that an edit is written over the descriptor it was read from.
    bindKept(&sdt::PrivateDataFields::stored);
    form->addRow(NamedLabel(this, "Label87", t::PrivateSpecifier), value);
}

} // namespace psieditor
