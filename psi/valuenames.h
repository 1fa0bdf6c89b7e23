#pragma once

// Code-to-name tables shared by the PSI library, the device windows and the
// PSI/SI editor (service types, stream types and the named field values).

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <span>

namespace psi {

// The named service types in ascending code order: the items of the
// service type lists, whose item n is the n-th code.
struct ServiceTypeName {
    int code;
    const char *name;
};
std::span<const ServiceTypeName> ServiceTypeNames();
QStringList ServiceTypeItems();

QString GetServiceTypeName(int code);
QString GetStreamTypeName(int code);
// Sets `text` to the name of `value` in the category's table; leaves it as it
// is when neither the value nor an "other" entry is in the table.
void GetFieldValueName(const QString &category, quint32 value, QString &text);

} // namespace psi
