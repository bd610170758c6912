import QtQuick
import Quelbor.Kit

// An amount counting up in grouped tomans followed by " تومان". `money` is the
// amount in rials (a number, or an object with amountIrr).
QCountUp {
    property var money: 0
    readonly property real rials: typeof money === "number" ? money : (money && money.amountIrr !== undefined ? Number(money.amountIrr) : 0)

    value: Kit.tomansOf(rials)
    duration: 520
    // The mark keeps the amount on the right of its unit in right-to-left text.
    format: n => "\u200F" + Kit.tomanText(n)
}
