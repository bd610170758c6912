#pragma once
// A screen's texts object (a gadget of string properties) as QML reads it:
// every property by its name.

#include <QMetaProperty>
#include <QVariantMap>

namespace quelbor::test {

template <class Gadget> QVariantMap gadgetProperties(const Gadget& gadget) {
    QVariantMap all;
    const QMetaObject& meta = Gadget::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        all.insert(QString::fromLatin1(meta.property(i).name()), meta.property(i).readOnGadget(&gadget));
    return all;
}

} // namespace quelbor::test
