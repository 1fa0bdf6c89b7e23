/*
 * Links nodes into a tree by ownership: each parent holds its children in unique_ptrs, while add
 * sets a plain parent pointer that indexInParent later uses to find a node's place.
 */
#include "psi/psitree.h"

#include <algorithm>

namespace psi {

PsiTreeNode &PsiTreeNode::add(QString t, int img, quint32 st, DataRef r)
{
    auto node = std::make_unique<PsiTreeNode>();
    node->text = std::move(t);
    node->image = img;
    node->state = st;
    node->ref = r;
    node->parent = this;
    children.push_back(std::move(node));
    return *children.back();
}

bool PsiTreeNode::remove(const PsiTreeNode *c)
{
    const auto it = std::find_if(children.begin(), children.end(), [c](const auto &p) { return p.get() == c; });
    if (it == children.end())
        return false;
    // Destroys the child's whole subtree, so c dangles afterwards.
    children.erase(it);
    return true;
}

int PsiTreeNode::indexInParent() const
{
    if (!parent)
        return -1;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i) == this)
            return i;
    return -1;
}

} // namespace psi
