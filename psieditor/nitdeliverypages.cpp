// The delivery system pages of the NIT sheet's transport-stream loop.

#include "psieditor/nitdescriptorpages.h"
#include "psieditor/nittexts.h"
#include "psieditor/pagecontrols.h"

#include <QComboBox>
#include <QFormLayout>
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
    const QString pattern = QStringLiteral("\\s*\\d{0,%1}(\\.\\d{0,%2})?\\s*").arg(intDigits).arg(fracDigits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setMaxLength(intDigits + fracDigits + 3);
    return edit;
}

QWidget *WithUnit(QWidget *parent, QWidget *field, const QString &unit)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field);
    row->addWidget(new QLabel(unit, box));
    return box;
}

} // namespace

// ---- Cable ----

NITCablePage::NITCablePage(QWidget *parent) : NITDescriptorPage(parent)
{
    m_frequency = DecimalEdit(this, "CableFrequency", 4, 4);
    m_modulation = NamedList(this, "CableModulation", T::CableModulations, 0);
    m_symbolRate = DecimalEdit(this, "CableSymbolRate", 3, 4);
    m_symbolRate->setText(T::CableSymbolRateDefault);
    m_fecOuter = NamedList(this, "CableFECOuter", T::OuterFECs, 1);
    m_fecInner = NamedList(this, "CableFECINNER", T::CableInnerFECs, 6);
    auto *form = new QFormLayout(this);
    form->addRow(T::FrequencyLabel, WithUnit(this, m_frequency, T::MHzUnit));
    form->addRow(T::ModulateModeTitle, m_modulation);
    form->addRow(T::SymbolRateLabel, WithUnit(this, m_symbolRate, T::SymbolRateUnit));
    form->addRow(T::FECOuterTitle, m_fecOuter);
    form->addRow(T::FECInnerTitle, m_fecInner);
}

nit::CableFields NITCablePage::fields() const
{
    return {m_frequency->text(), m_modulation->currentIndex(), m_symbolRate->text(), m_fecOuter->currentIndex(),
            m_fecInner->currentIndex()};
}

void NITCablePage::setFields(const nit::CableFields &f)
{
    m_frequency->setText(f.frequency);
    m_modulation->setCurrentIndex(f.modulation);
    m_symbolRate->setText(f.symbolRate);
    m_fecOuter->setCurrentIndex(f.fecOuter);
    m_fecInner->setCurrentIndex(f.fecInner);
}

void NITCablePage::showDescriptor(const psi::TDescriptorSlot &d) { setFields(nit::DecodeCable(d)); }
PageVerdict NITCablePage::encode(psi::TDescriptorSlot &out) { return nit::EncodeCable(fields(), out); }

// ---- Terrestrial ----

NITTerrestrialPage::NITTerrestrialPage(QWidget *parent) : NITDescriptorPage(parent)
{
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
    m_frequency = DecimalEdit(this, "MaskEdit1", 5, 5);
    auto *form = new QFormLayout(this);
    form->addRow(T::CenterFrequencyLabel, WithUnit(this, m_frequency, T::MHzUnit));
    for (int i = 0; i < nit::TerrestrialListCount; ++i) {
        m_lists[std::size_t(i)] = NamedList(this, names[i], *lists[i], 0);
        form->addRow(*labels[i], m_lists[std::size_t(i)]);
    }
}

nit::TerrestrialFields NITTerrestrialPage::fields() const
{
    nit::TerrestrialFields f;
    f.frequency = m_frequency->text();
    for (int i = 0; i < nit::TerrestrialListCount; ++i)
        f.items[std::size_t(i)] = m_lists[std::size_t(i)]->currentIndex();
    return f;
}

void NITTerrestrialPage::setFields(const nit::TerrestrialFields &f)
{
    m_frequency->setText(f.frequency);
    for (int i = 0; i < nit::TerrestrialListCount; ++i)
        m_lists[std::size_t(i)]->setCurrentIndex(f.items[std::size_t(i)]);
}

void NITTerrestrialPage::showDescriptor(const psi::TDescriptorSlot &d) { setFields(nit::DecodeTerrestrial(d)); }
PageVerdict NITTerrestrialPage::encode(psi::TDescriptorSlot &out) { return nit::EncodeTerrestrial(fields(), out); }

// ---- Satellite ----

NITSatellitePage::NITSatellitePage(QWidget *parent) : NITDescriptorPage(parent)
{
    m_frequency = DecimalEdit(this, "SATFrequecy", 3, 5);
    m_orbital = DecimalEdit(this, "orbital_position", 3, 1);
    m_westEast = NamedList(this, "west_east_flag", T::WestEast, 0);
    m_polarization = NamedList(this, "polarization", T::Polarizations, 0);
    m_modulation = NamedList(this, "modulation", T::SatModulations, 0);
    m_symbolRate = DecimalEdit(this, "symbol_rate", 3, 4);
    m_fecInner = NamedList(this, "SatFECInner", T::SatInnerFECs, 0);
    auto *form = new QFormLayout(this);
    form->addRow(T::FrequencyLabel, WithUnit(this, m_frequency, T::GHzUnit));
    auto *orbit = new QWidget(this);
    auto *orbitRow = new QHBoxLayout(orbit);
    orbitRow->setContentsMargins(0, 0, 0, 0);
    orbitRow->addWidget(m_orbital);
    orbitRow->addWidget(new QLabel(T::DegreeUnit, orbit));
    orbitRow->addWidget(m_westEast);
    form->addRow(T::OrbitalPositionLabel, orbit);
    form->addRow(T::PolarizationLabel, m_polarization);
    form->addRow(T::SatModulationLabel, m_modulation);
    form->addRow(T::SymbolRateLabel, WithUnit(this, m_symbolRate, T::SymbolRateUnit));
    form->addRow(T::FECInnerLabel, m_fecInner);
}

nit::SatelliteFields NITSatellitePage::fields() const
{
    return {m_frequency->text(),          m_orbital->text(),           m_westEast->currentIndex(),
            m_polarization->currentIndex(), m_modulation->currentIndex(), m_symbolRate->text(),
            m_fecInner->currentIndex()};
}

void NITSatellitePage::setFields(const nit::SatelliteFields &f)
{
    m_frequency->setText(f.frequency);
    m_orbital->setText(f.orbitalPosition);
    m_westEast->setCurrentIndex(f.westEast);
    m_polarization->setCurrentIndex(f.polarization);
    m_modulation->setCurrentIndex(f.modulation);
    m_symbolRate->setText(f.symbolRate);
    m_fecInner->setCurrentIndex(f.fecInner);
}

void NITSatellitePage::showDescriptor(const psi::TDescriptorSlot &d) { setFields(nit::DecodeSatellite(d)); }
PageVerdict NITSatellitePage::encode(psi::TDescriptorSlot &out) { return nit::EncodeSatellite(fields(), out); }

} // namespace psieditor
