import QtQuick
import Quelbor.Kit
import Quelbor.Features

// "دعوت دوستان": the user's code, the terms, earnings and the invited friends.
QListPage {
    id: page
    objectName: "referralScreen"

    readonly property var colors: AppPaletteContext.colors
    function toneColor(tone) {
        return tone === "success" ? colors.success : tone === "danger" ? colors.danger : tone === "info" ? colors.info : colors.textMuted;
    }
    title: ReferralTexts.title
    refresh: function () {
        Referral.refreshDetached();
    }
    Component.onCompleted: Referral.load()

    AsyncView {
        value: Referral.value
        onRetry: Referral.refreshDetached()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                property var payload
                spacing: 12
                EmptyView {
                    width: parent.width
                    visible: payload && !payload.enabled
                    icon: "gift"
                    title: ReferralTexts.offTitle
                    message: ReferralTexts.offMessage
                }
                Column {
                    width: parent.width
                    spacing: 12
                    visible: payload && payload.enabled
                    QCard {
                        width: parent.width
                        highlighted: true
                        Column {
                            width: parent.width
                            spacing: 10
                            QText {
                                textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                                text: ReferralTexts.yourCode
                            }
                            TextEdit {
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                                LayoutMirroring.enabled: false
                                color: page.colors.accent
                                font.pixelSize: 24
                                font.weight: 800
                                font.letterSpacing: 3
                                text: payload ? payload.code : ""
                            }
                            Row {
                                width: parent.width
                                spacing: 8
                                QButton {
                                    width: (parent.width - 8) / 2
                                    variant: "outlined"
                                    icon.name: "check"
                                    label: ReferralTexts.copyCode
                                    run: function () {
                                        Referral.copy(payload.code);
                                        QSnack.showDone(page, ReferralTexts.copied);
                                    }
                                }
                                QButton {
                                    width: (parent.width - 8) / 2
                                    icon.name: "sparkle"
                                    label: ReferralTexts.copyInvite
                                    run: function () {
                                        Referral.copy(payload.invitation);
                                        QSnack.showDone(page, ReferralTexts.copied);
                                    }
                                }
                            }
                        }
                    }
                    QCard {
                        width: parent.width
                        Column {
                            width: parent.width
                            spacing: 12
                            QText {
                                textStyle: AppTheme.text.titleSmall
                                text: ReferralTexts.howItWorks
                            }
                            Repeater {
                                model: payload ? payload.terms : []
                                Row {
                                    required property var modelData
                                    required property int index
                                    width: parent.width
                                    spacing: 8
                                    QGlyph {
                                        name: ["person-add", "bag", "clock"][index]
                                        size: 16
                                        color: page.colors.accent
                                    }
                                    QText {
                                        width: parent.width - 24
                                        wrapMode: Text.Wrap
                                        textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                                        text: modelData
                                    }
                                }
                            }
                            QText {
                                width: parent.width
                                wrapMode: Text.Wrap
                                textStyle: AppTheme.text.labelSmall.withColor(page.colors.textMuted)
                                text: ReferralTexts.fairUse
                            }
                        }
                    }
                    QCard {
                        width: parent.width
                        visible: payload && payload.earned !== ""
                        Row {
                            width: parent.width
                            spacing: 8
                            QGlyph {
                                name: "savings"
                                size: 20
                                color: page.colors.accent
                            }
                            QText {
                                width: parent.width - earned.width - 36
                                textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                                text: ReferralTexts.earned
                            }
                            QText {
                                id: earned
                                textStyle: AppTheme.text.titleSmall.withColor(page.colors.accent)
                                text: payload ? payload.earned : ""
                            }
                        }
                    }
                    QSection {
                        width: parent.width
                        title: ReferralTexts.invited
                        trailing: QChip {
                            label: payload ? payload.invitedCount : ""
                        }
                    }
                    EmptyView {
                        width: parent.width
                        visible: payload && payload.invitees.length === 0
                        icon: "person-add"
                        title: ReferralTexts.emptyTitle
                        message: ReferralTexts.emptyMessage
                    }
                    Repeater {
                        model: payload ? payload.invitees : []
                        QCard {
                            required property var modelData
                            width: parent.width
                            Row {
                                width: parent.width
                                spacing: 8
                                QGlyph {
                                    name: "person"
                                    size: 18
                                    color: page.colors.textMuted
                                }
                                QText {
                                    width: parent.width - amount.width - chip.width - 42
                                    text: modelData.phone
                                }
                                QText {
                                    id: amount
                                    visible: modelData.amount !== ""
                                    textStyle: AppTheme.text.bodySmall.withColor(page.colors.accent)
                                    text: modelData.amount
                                }
                                QChip {
                                    id: chip
                                    label: modelData.label
                                    color: page.toneColor(modelData.tone)
                                }
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
