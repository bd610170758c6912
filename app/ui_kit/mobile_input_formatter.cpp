#include "app/ui_kit/mobile_input_formatter.h"

#include "app/net/digits.h"

namespace quelbor::kit {

QString MobileInputFormatter::group(const QString& digits) {
    QString out;
    out.reserve(digits.size() + 2);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i == 4 || i == 7)
            out.append(u' ');
        out.append(digits[i]);
    }
    return out;
}

EditValue MobileInputFormatter::formatEditUpdate(const EditValue&, const EditValue& newValue) {
    const QString kept = digitsOnly(newValue.text).left(maxDigits);
    qsizetype before;
    if (newValue.selectionEnd < 0) {
        before = kept.size();
    } else {
        const int end = std::min<int>(newValue.selectionEnd, int(newValue.text.size()));
        before = std::min(digitsOnly(newValue.text.left(end)).size(), kept.size());
    }
    const QString grouped = group(kept);
    int caret = 0;
    qsizetype counted = 0;
    while (caret < grouped.size() && counted < before) {
        if (grouped[caret] != u' ')
            ++counted;
        ++caret;
    }
    return {grouped, caret, caret};
}

QVariantMap MobileInputFormatter::format(const QString& text, int cursor) const {
    const EditValue v = formatEditUpdate({}, {text, cursor, cursor});
    return {{QStringLiteral("text"), v.text}, {QStringLiteral("cursor"), v.selectionEnd}};
}

} // namespace quelbor::kit
