import QtQuick
import Quelbor.Kit

// The two-button question before a destructive action: "انصراف" first, then
// `confirmLabel`. Only the confirm button emits confirmed(); closing it any
// other way (Esc, a tap outside) counts as no and emits declined().
QDialogFrame {
    id: root

    property string message: ""
    property string confirmLabel: KitTexts.confirm
    property string cancelLabel: KitTexts.cancel
    signal confirmed
    signal declined
    property bool _answered: false

    // At the end side: "انصراف" first, then the confirming button.
    buttons: [{
            "name": "declineButton",
            "label": root.cancelLabel,
            "run": () => root.close()
        }, {
            "name": "confirmButton",
            "label": root.confirmLabel,
            "run": () => {
                root._answered = true;
                root.close();
                root.confirmed();
            }
        }]

    onAboutToShow: _answered = false
    onClosed: if (!_answered)
        root.declined()

    contentItem: QText {
        width: root.availableWidth
        textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
        text: root.message
        wrapMode: Text.Wrap
    }
}
