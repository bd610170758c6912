#pragma once
// The kit components' own fixed texts (QML: KitTexts.<name>): default button
// labels, accessible names and tooltips. A name ending in "Named" takes a
// value with .arg().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class KitTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString confirm MEMBER confirm CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString staleNote MEMBER staleNote CONSTANT)
    Q_PROPERTY(QString retry MEMBER retry CONSTANT)
    Q_PROPERTY(QString refresh MEMBER refresh CONSTANT)
    Q_PROPERTY(QString refreshKey MEMBER refreshKey CONSTANT)
    Q_PROPERTY(QString mobileNumber MEMBER mobileNumber CONSTANT)
    Q_PROPERTY(QString backHome MEMBER backHome CONSTANT)
    Q_PROPERTY(QString busyNamed MEMBER busyNamed CONSTANT)

public:
    using QObject::QObject;

    QString confirm = QStringLiteral("تأیید");
    QString cancel = QStringLiteral("انصراف");
    QString staleNote = QStringLiteral(
        "به‌روزرسانی نشد؛ آنچه می‌بینید ممکن است قدیمی باشد.");
    QString retry = QStringLiteral("تلاش دوباره");
    QString refresh = QStringLiteral("به‌روزرسانی");
    QString refreshKey = QStringLiteral("به‌روزرسانی (F5)");
    QString mobileNumber = QStringLiteral("شماره موبایل");
    QString backHome = QStringLiteral("بازگشت به خانه");
    QString busyNamed = QStringLiteral("در حال انجام… %1");
};

} // namespace quelbor::kit
