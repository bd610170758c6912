#pragma once
// Keeps a mobile number grouped 4-3-4 in Western digits while the user types,
// with the caret behind the same digit wherever the spaces move.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

// A text field's text with its selection; a negative end means "no valid selection".
struct EditValue {
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;
    friend bool operator==(const EditValue&, const EditValue&) = default;
};

class MobileInputFormatter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static constexpr int maxDigits = 11;

    // A space before the digits at positions 4 and 7.
    static QString group(const QString& digits);
    static EditValue formatEditUpdate(const EditValue& oldValue, const EditValue& newValue);

    // QML: { text, cursor } for the field's new text and cursor position.
    Q_INVOKABLE QVariantMap format(const QString& text, int cursor) const;
    Q_INVOKABLE QString groupDigits(const QString& digits) const { return group(digits); }
};

} // namespace quelbor::kit
