#pragma once

// The names the descriptor trees and the item editor show for the coded
// fields of descriptors.

#include <QString>

namespace psi {

// Value-to-text tables (the same in both families).
QString ServiceTypeText(int value);
// Empty for a value outside the table (the caller's text stays as it was).
QString PolarizationText(int value);
QString SatModulationText(int value);
QString InnerFECText(int value);
QString OuterFECText(int value);
QString CableModulationText(int value);
// Field 1..10 (bandwidth .. other frequency flag); empty outside the table.
QString TerrestrialFieldText(int field, int value);

// The centre frequency (units of 10 Hz) as the editor shows it: MHz with five
// decimals ("474.00000").
QString TerrestrialMHzText(quint32 tensOfHz);

} // namespace psi
