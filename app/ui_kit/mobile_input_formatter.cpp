/*
 * Rewrites a field's text in one pass: it takes the digits, swaps a country code for the trunk 0,
 * cuts to eleven, groups them, and places the caret by counting digits, not characters. No state
 * is kept and the old value is ignored, so the result depends on the new value alone.
 */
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

namespace {

// How many leading digits of `digits` are the country code in international
// form ("0098…", "+98…", or "98" before a mobile's "9"); they stand for the
// trunk "0" of the national form.
qsizetype countryPrefix(const QString& text, const QString& digits) {
    if (digits.startsWith(u"0098"))
        return 4;
    if (digits.startsWith(u"98")) {
        // A bare 98 is left alone until a 9 follows: "98" stays, "989" becomes "09".
        if (text.trimmed().startsWith(u'+') || (digits.size() > 2 && digits[2] == u'9'))
            return 2;
    }
    return 0;
}

} // namespace

EditValue MobileInputFormatter::formatEditUpdate(const EditValue&, const EditValue& newValue) {
    QString all = digitsOnly(newValue.text);
    const qsizetype prefix = countryPrefix(toWesternDigits(newValue.text), all);
    if (prefix > 0)
        all = u'0' + all.mid(prefix);
    const QString kept = all.left(maxDigits);
    qsizetype before;
    if (newValue.selectionEnd < 0) {
        before = kept.size();
    } else {
        const int end = std::min<int>(newValue.selectionEnd, int(newValue.text.size()));
        before = digitsOnly(newValue.text.left(end)).size();
        // The prefix shrinks to one digit, so the caret's count shrinks with it. With the caret at
        // the end of "+989121234567", 12 digits become 12 - 2 + 1 = 11. A caret inside the prefix
        // lands at most behind the 0.
        if (prefix > 0)
            before = before >= prefix ? before - prefix + 1 : std::min<qsizetype>(before, 1);
        before = std::min(before, kept.size());
    }
    const QString grouped = group(kept);
    int caret = 0;
    qsizetype counted = 0;
    // Stops right behind the last counted digit, so after four digits the caret stands before the
    // space.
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
