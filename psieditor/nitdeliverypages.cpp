// The delivery system pages of the NIT sheet's transport-stream loop.

#include "psieditor/nitdescriptorpages.h"
#include "core/windows/typinglimit.h"
#include "psieditor/nittexts.h"
#include "psieditor/pagecontrols.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace psieditor {

namespace T = nittexts;

namespace {

// A decimal field of up to `intDigits` digits, a point and `fracDigits` digits.
QLineEdit *DecimalEdit(QWidget *parent, const char *name, int intDigits, int fracDigits)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // The digits on both sides of the point are optional, so an empty text passes too. The
    // encoders take missing digits as zeros: with four and four digits, 312 becomes 0312.0000.
    const QString pattern = QStringLiteral("\\s*\\d{0,%1}(\\.\\d{0,%2})?\\s*").arg(intDigits).arg(fracDigits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    // Three characters beyond the digits leave room for the point and two blanks, which the
    // encoders trim; four and four digits give 11.
    LimitTyping(edit, intDigits + fracDigits + 3);
    return edit;
}

QWidget *WithUnit(QWidget *parent, QWidget *field, const QString &unit)
{
    // Adding the field to this layout makes it a child of the box, so the box has to go into the
    // page in its place.
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field);
    row->addWidget(new QLabel(unit, box));
    return box;
}

// The item a list whose text may be typed stands for: the item of that
// text (in any case), else the item it showed before.
int ShownItem(const QComboBox &list)
{
    // Typing changes the text but not the current index, so when nothing matches the index still
    // names the item chosen last.
    const int typed = list.findText(list.currentText().trimmed(), Qt::MatchFixedString);
    return typed >= 0 ? typed : list.currentIndex();
}

// A drop-down whose text may also be typed. Typed text that names an item
// selects it; any other text is put back to the item shown, so what is
// written is always an item of the list.
QComboBox *TypedList(NITFieldsPage<nit::SatelliteFields> *page, const char *name, const QStringList &items,
                     int nit::SatelliteFields::*field)
{
    QComboBox *list = NamedList(page, name, items, 0);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(list->lineEdit(), &QLineEdit::editingFinished, list, [list] {
        list->setCurrentIndex(ShownItem(*list));
        // Setting an index that is already current changes nothing, so without this line a
        // rejected text would stay in the edit.
        list->setEditText(list->itemText(list->currentIndex()));
    });
    // Read through ShownItem, because the page may be encoded before editingFinished has settled
    // the typed text.
    page->bind([list, field](nit::SatelliteFields &f) { f.*field = ShownItem(*list); },
               [list, field](const nit::SatelliteFields &f) { list->setCurrentIndex(f.*field); });
    return list;
}

} // namespace

// ---- Cable ----

NITDescriptorPage *NewCablePage(QWidget *parent)
{
    auto *page = new NITFieldsPage<nit::CableFields>(nit::DecodeCable, nit::EncodeCable, parent);
    QLineEdit *frequency = DecimalEdit(page, "CableFrequency", 4, 4);
    QComboBox *modulation = NamedList(page, "CableModulation", T::CableModulations, 0);
    QLineEdit *symbolRate = DecimalEdit(page, "CableSymbolRate", 3, 4);
    symbolRate->setText(T::CableSymbolRateDefault);
    QComboBox *fecOuter = NamedList(page, "CableFECOuter", T::OuterFECs, 1);
    // Item 6 is the one the encoder writes as 0xF in the low nibble of byte 10.
    QComboBox *fecInner = NamedList(page, "CableFECINNER", T::CableInnerFECs, 6);
    page->bindText(frequency, &nit::CableFields::frequency);
    page->bindItem(modulation, &nit::CableFields::modulation);
    page->bindText(symbolRate, &nit::CableFields::symbolRate);
    page->bindItem(fecOuter, &nit::CableFields::fecOuter);
    page->bindItem(fecInner, &nit::CableFields::fecInner);
    // These fields have no widget. The decoder keeps a value here that has no list item of its
    // own, and the encoder writes it back as long as the list is left alone: modulation 0x20 shows
    // item 6 and is written as 0x20 again, while picking item 3 writes 3. An unlisted inner FEC
    // such as 9 leaves its list without a selection instead.
    page->bindKept(&nit::CableFields::keptFecInner);
    page->bindKept(&nit::CableFields::keptModulation);
    page->bindKept(&nit::CableFields::keptFecOuter);
    // The encoder starts from these bytes, so the reserved byte 4 and the high nibble of byte 5
    // come through an edit unchanged.
    page->bindKept(&nit::CableFields::stored);
    auto *form = new QFormLayout(page);
    form->addRow(T::FrequencyLabel, WithUnit(page, frequency, T::MHzUnit));
    form->addRow(T::ModulateModeTitle, modulation);
    form->addRow(T::SymbolRateLabel, WithUnit(page, symbolRate, T::SymbolRateUnit));
    form->addRow(T::FECOuterTitle, fecOuter);
    form->addRow(T::FECInnerTitle, fecInner);
    return page;
}

// ---- Terrestrial ----

NITDescriptorPage *NewTerrestrialPage(QWidget *parent)
{
    // The three tables and f.items share one index, in the order of the codec's own tables. An
    // entry moved in one table alone would tie a list to another field's bits.
    static const char *const names[nit::TerrestrialListCount] = {
        "CombBand_W",         "CombPriority", "CombTime_sli",  "CombMPE_FEC",        "Comb_Constellation",
        "CombHierarchi_Info", "CombCode_Rate", "CombGuard_Interval", "CombTrans_Mod", "CombOther_Fre_Flag"};
    const QStringList *lists[nit::TerrestrialListCount] = {
        &T::Bandwidths, &T::Priorities, &T::UseNoUse,       &T::UseNoUse,          &T::Constellations,
        &T::Hierarchies, &T::CodeRates, &T::GuardIntervals, &T::TransmissionModes, &T::NoUseUse};
    const QString *labels[nit::TerrestrialListCount] = {
        &T::BandwidthLabel,     &T::PriorityLabel,  &T::TimeSlicingLabel,   &T::MPEFECLabel,
        &T::ConstellationLabel, &T::HierarchyLabel, &T::CodeRateLabel,      &T::GuardIntervalLabel,
        &T::TransmissionModeLabel, &T::OtherFrequencyLabel};
    auto *page = new NITFieldsPage<nit::TerrestrialFields>(nit::DecodeTerrestrial, nit::EncodeTerrestrial, parent);
    // Five digits after the point reach down to the 10 Hz unit: 474 MHz is written as 47400000.
    // The largest value that fits 32 bits is 42949.67295; the encoder refuses more.
    QLineEdit *frequency = DecimalEdit(page, "MaskEdit1", 5, 5);
    page->bindText(frequency, &nit::TerrestrialFields::frequency);
    // The frequency over two columns of lists: eleven rows would make the
    // sheet taller than a 1024x768 screen.
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(T::CenterFrequencyLabel, page), 0, 0);
    grid->addWidget(WithUnit(page, frequency, T::MHzUnit), 0, 1);
    for (std::size_t i = 0; i < nit::TerrestrialListCount; ++i) {
        QComboBox *list = NamedList(page, names[i], *lists[i], 0);
        // A value without an item decodes to NoItem, which leaves the list without a selection. It
        // reads back as -1, and the encoder then keeps the stored bits.
        page->bind([list, i](nit::TerrestrialFields &f) { f.items[i] = list->currentIndex(); },
                   [list, i](const nit::TerrestrialFields &f) { list->setCurrentIndex(f.items[i]); });
        const int row = 1 + int(i) / 2;
        const int col = 2 * (int(i) % 2);
        grid->addWidget(new QLabel(*labels[i], page), row, col);
        grid->addWidget(list, row, col + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // rowCount is one past the last used row, so the spare height goes to an empty row and the
    // lists stay together at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    // With stored bytes the encoder replaces just the first seven and keeps the code rate of the
    // stream the priority does not name.
    page->bindKept(&nit::TerrestrialFields::stored);
    return page;
}

// ---- Satellite ----

NITDescriptorPage *NewSatellitePage(QWidget *parent)
{
    auto *page = new NITFieldsPage<nit::SatelliteFields>(nit::DecodeSatellite, nit::EncodeSatellite, parent);
    QLineEdit *frequency = DecimalEdit(page, "SATFrequecy", 3, 5);
    // The digits are packed two to a byte: 19.2 degrees is stored as 01 92, and a frequency of
    // 11.7275 GHz as 01 17 27 50.
    QLineEdit *orbital = DecimalEdit(page, "orbital_position", 3, 1);
    // TypedList binds its list itself, so this one and the polarization have no bindItem below.
    QComboBox *westEast = TypedList(page, "west_east_flag", T::WestEast, &nit::SatelliteFields::westEast);
    QComboBox *polarization =
        TypedList(page, "polarization", T::Polarizations, &nit::SatelliteFields::polarization);
    QComboBox *modulation = NamedList(page, "modulation", T::SatModulations, 0);
    QLineEdit *symbolRate = DecimalEdit(page, "symbol_rate", 3, 4);
    QComboBox *fecInner = NamedList(page, "SatFECInner", T::SatInnerFECs, 0);
    page->bindText(frequency, &nit::SatelliteFields::frequency);
    page->bindText(orbital, &nit::SatelliteFields::orbitalPosition);
    page->bindItem(modulation, &nit::SatelliteFields::modulation);
    page->bindText(symbolRate, &nit::SatelliteFields::symbolRate);
    page->bindItem(fecInner, &nit::SatelliteFields::fecInner);
    // Modulation has five bits, and values above 1 share item 2: a stored 6 shows item 2 and goes
    // back as 6. The inner FEC list has an unknown item too, so an unlisted value selects item 7
    // rather than nothing.
    page->bindKept(&nit::SatelliteFields::keptModulation);
    page->bindKept(&nit::SatelliteFields::keptFecInner);
    page->bindKept(&nit::SatelliteFields::stored);
    auto *form = new QFormLayout(page);
    form->addRow(T::FrequencyLabel, WithUnit(page, frequency, T::GHzUnit));
    auto *orbit = new QWidget(page);
    auto *orbitRow = new QHBoxLayout(orbit);
    orbitRow->setContentsMargins(0, 0, 0, 0);
    orbitRow->addWidget(orbital);
    orbitRow->addWidget(new QLabel(T::DegreeUnit, orbit));
    orbitRow->addWidget(westEast);
    form->addRow(T::OrbitalPositionLabel, orbit);
    form->addRow(T::PolarizationLabel, polarization);
    form->addRow(T::SatModulationLabel, modulation);
    form->addRow(T::SymbolRateLabel, WithUnit(page, symbolRate, T::SymbolRateUnit));
    form->addRow(T::FECInnerLabel, fecInner);
    return page;
}

} // namespace psieditor
