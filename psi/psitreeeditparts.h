/*
 * Gives the tree editing sources their common helpers: comparing command and table keys, visiting
 * a WorkingTable with lambdas, reaching the record a node owns or the array element it refers to,
 * and showing two messages. The record lookups give nullptr on a miss, so callers have to test the
 * result.
 */
#pragma once

// What the source files of tree editing share. Not for use outside psi/.

#include "psi/byteutils.h"
#include "psi/psimessages.h"
#include "psi/psitreeedit.h"

#include <QStringView>

#include <cstddef>
#include <vector>

namespace psi::treeedit {

namespace E = treeedittext;
using text::L;
using text::dec;

// Merges the call operators of several lambdas into one visitor; std::visit then fails to compile
// if an alternative has no matching lambda.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

inline bool isKey(QStringView key, const char16_t *k) { return key == QStringView(k); }

template <class R>
R *ownedAs(const PsiTreeNode &n)
{
    // Gives nullptr both for a node that owns nothing and for one that owns a record of another
    // type.
    return n.owned ? std::get_if<R>(n.owned.get()) : nullptr;
}

template <class Pair>
auto innerOf(std::vector<Pair> &a, const DataRef &r) -> decltype(&a[0][0])
{
    Pair *pair = elementAt(a, r.section);
    return pair ? elementAt(*pair, r.inner) : nullptr;
}

inline bool isDescriptorLevel(TreeItemLevel level)
{
    return level == TreeItemLevel::SectionDescriptor || level == TreeItemLevel::EntryDescriptor;
}

inline bool refersToSection(const PsiTreeNode &n) { return n.ref.target == DataRef::Target::Section; }
inline bool refersToEntry(const PsiTreeNode &n) { return n.ref.target == DataRef::Target::LoopEntry; }

inline void errorInPSI(const WorkingTable &table)
{
    showMessage({MessageStyle::Confirmation, TableKeyOf(table), L(E::ErrorInPSI)});
}

inline void nitLimitMessage()
{
    showMessage({MessageStyle::Information, L(E::TitleNIT), L(E::ExceedLengthLimit) + dec(E::ReportedSectionLimit)});
}

} // namespace psi::treeedit
