import QtQuick
import Quelbor.Kit
import Quelbor.Features

// "خروج از حساب": asks first, then runs the one sign-out; a failure (Windows'
// DNS not restored) stops the spinner and is shown under the card.
Column {
    id: root
    objectName: "signOutCard"

    readonly property var colors: AppPaletteContext.colors
    width: parent ? parent.width : 320
    spacing: 0

    QCard {
        objectName: "signOutButton"
        width: parent.width
        semanticLabel: AccountTexts.signOut
        tap: AccountSignOut.signingOut ? null : function () {
            confirm.open();
        }
        Row {
            spacing: 12
            Item {
                width: 22
                height: 22
                QGlyph {
                    anchors.centerIn: parent
                    visible: !AccountSignOut.signingOut
                    name: "logout"
                    size: 22
                    color: root.colors.danger
                }
                QSpinner {
                    anchors.centerIn: parent
                    visible: AccountSignOut.signingOut
                    width: 20
                    height: 20
                    strokeWidth: 2.2
                    color: root.colors.danger
                }
            }
            QText {
                anchors.verticalCenter: parent.verticalCenter
                textStyle: AppTheme.text.titleSmall.withColor(root.colors.danger)
                text: AccountTexts.signOut
            }
        }
    }
    InlineMessage {
        objectName: "signOutError"
        message: AccountSignOut.error
    }
    QConfirmDialog {
        id: confirm
        objectName: "signOutConfirm"
        title: AccountTexts.signOut
        message: AccountTexts.signOutQuestion
        confirmLabel: AccountTexts.signOutConfirm
        cancelLabel: AccountTexts.signOutStay
        onConfirmed: AccountSignOut.confirmed()
    }
}
