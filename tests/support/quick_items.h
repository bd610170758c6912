#pragma once
// Finding the items of a loaded view by their object names.

#include <QQuickItem>
#include <QString>

namespace quelbor::test {

// The first item named `name`, `root` itself or below it; null when none is.
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (auto* child : root->childItems())
        if (auto* found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace quelbor::test
