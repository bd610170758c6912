import QtQuick
import Quelbor.Kit
import Quelbor.Features
import Quelbor.App

// "اطلاعات شخصی": name and SMS switch; the number is shown, not changed.
QListPage {
    id: page
    objectName: "profileScreen"

    readonly property var colors: AppPaletteContext.colors
    title: AccountTexts.profileTitle
    animate: false
    refresh: function () {
        CurrentAccount.refresh();
    }
    Component.onCompleted: CurrentAccount.load()

    AsyncView {
        value: CurrentAccount.value
        onRetry: CurrentAccount.refresh()
        loading: Component {
            SkeletonList {
                count: 3
                height: 80
            }
        }
        delegate: Component {
            // qmllint disable unqualified
            Column {
                id: formView
                property var payload
                spacing: 12
                ProfileForm {
                    id: form
                    onSaved: text => QSnack.showDone(formView, text)
                    onFailed: message => QSnack.showProblem(formView, message)
                }
                onPayloadChanged: if (payload)
                    form.setAccount(payload)

                QCard {
                    width: parent.width
                    Column {
                        spacing: 12
                        SignInField {
                            objectName: "profileFirstName"
                            label: AccountTexts.firstName
                            maximumLength: 40
                            text: form.firstName
                            onEdited: form.firstName = text
                            onSubmit: lastField.focusInput()
                        }
                        SignInField {
                            id: lastField
                            objectName: "profileLastName"
                            label: AccountTexts.lastName
                            maximumLength: 40
                            text: form.lastName
                            onEdited: form.lastName = text
                        }
                    }
                }
                QSection {
                    title: AccountTexts.phoneSection
                }
                QCard {
                    width: parent.width
                    Row {
                        spacing: 12
                        QGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "phone"
                            size: 20
                            color: page.colors.textSecondary
                        }
                        QText {
                            anchors.verticalCenter: parent.verticalCenter
                            textStyle: AppTheme.text.titleSmall
                            text: formView.payload ? formView.payload.phoneDisplay : ""
                        }
                        QChip {
                            anchors.verticalCenter: parent.verticalCenter
                            label: AccountTexts.verified
                            icon: "check"
                            color: page.colors.success
                        }
                    }
                }
                QSection {
                    title: AccountTexts.smsSection
                }
                QSwitchTile {
                    width: parent.width
                    icon: "sms"
                    title: AccountTexts.smsTitle
                    subtitle: AccountTexts.smsSubtitle
                    value: form.sms
                    onChanged: v => form.sms = v
                }
                QButton {
                    objectName: "profileSave"
                    label: AccountTexts.save
                    busy: form.saving
                    run: form.dirty ? function () {
                        form.saveDetached();
                    } : null
                }
            }
            // qmllint enable unqualified
        }
    }
}
