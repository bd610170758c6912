import QtQuick
import QtQuick.Shapes
import Quelbor.Core
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The compact account hub "حساب من": who is signed in, the rows to the
// account's pages, the service's social channels and the sign-out. Texts,
// rows and the identity's state come from AccountHub.
QListPage {
    id: page
    objectName: "accountScreen"

    readonly property var colors: AppPaletteContext.colors
    title: AccountHub.texts.title
    refresh: () => AccountHub.refresh()
    Component.onCompleted: AccountHub.load()

    Item {
        id: identity
        objectName: "accountIdentity"
        width: parent ? parent.width : 320
        implicitHeight: ident.state === "loading" ? 78 : card.implicitHeight
        readonly property var ident: AccountHub.identity

        Skeleton {
            anchors.fill: parent
            visible: identity.ident.state === "loading"
        }
        QCard {
            id: card
            objectName: "accountIdentityCard"
            width: parent.width
            visible: identity.ident.state !== "loading"
            tap: identity.ident.state === "error" ? () => AccountHub.retryAccount() : () => AppRouter.push("/account/profile")
            // Read as its title, the line under it as the description.
            semanticLabel: identity.ident.spoken || ""
            Accessible.description: identity.ident.state === "error" ? (identity.ident.message || "") : (identity.ident.phone || "")
            Item {
                width: parent.width
                implicitHeight: Math.max(46, words.implicitHeight)

                Initial {
                    id: mark
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    visible: identity.ident.state === "account"
                    text: identity.ident.initial || ""
                }
                QGlyph {
                    id: warningMark
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    visible: identity.ident.state === "error"
                    name: "person-off"
                    size: 26
                    color: page.colors.warning
                }
                Column {
                    id: words
                    anchors.left: parent.left
                    anchors.leftMargin: identity.ident.state === "error" ? warningMark.width + 14 : mark.width + 14
                    anchors.right: trailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    QText {
                        objectName: "accountIdentityTitle"
                        width: parent.width
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: AppTheme.text.titleMedium
                        text: identity.ident.state === "error" ? identity.ident.title : (identity.ident.name || "")
                    }
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                        text: identity.ident.state === "error" ? identity.ident.message : (identity.ident.phone || "")
                    }
                }
                Item {
                    id: trailing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    QChevron {
                        anchors.centerIn: parent
                        visible: identity.ident.state === "account"
                    }
                    QGlyph {
                        anchors.centerIn: parent
                        visible: identity.ident.state === "error"
                        name: "refresh"
                        size: 20
                        color: page.colors.textSecondary
                    }
                }
            }
        }
    }

    Column {
        objectName: "accountSections"
        width: parent ? parent.width : 320
        Repeater {
            model: AccountHub.sections
            delegate: Column {
                id: section
                required property var modelData
                width: parent.width
                QSection {
                    width: parent.width
                    title: section.modelData.title
                }
                Repeater {
                    model: section.modelData.rows
                    delegate: HubRow {
                        required property var modelData
                        objectName: "accountRow-" + modelData.route
                        icon: modelData.icon
                        title: modelData.title
                        subtitle: modelData.subtitle
                        badge: modelData.badge
                        tap: () => AppRouter.push(modelData.route)
                    }
                }
            }
        }
    }

    Column {
        objectName: "accountSocial"
        width: parent ? parent.width : 320
        visible: AccountHub.social.length > 0
        QSection {
            width: parent.width
            title: AccountHub.texts.social
        }
        Repeater {
            model: AccountHub.social
            delegate: HubRow {
                required property var modelData
                icon: modelData.icon
                title: modelData.title
                subtitle: modelData.subtitle
                external: true
                tap: () => {
                    const failure = AccountHub.openSocial(modelData.index);
                    if (failure !== "")
                        QSnack.showProblem(page, failure);
                }
            }
        }
    }

    Item {
        width: 1
        implicitHeight: 24
    }

    SignOutCard {
    }

    // A row: icon, title with its subtitle, the badge, then the chevron or
    // the open-outside mark; 8 px under each.
    component HubRow: Item {
        // qmllint disable unqualified
        id: row
        property string icon: ""
        property string title: ""
        property string subtitle: ""
        property string badge: ""
        property bool external: false
        property var tap: null
        width: parent ? parent.width : 320
        height: rowCard.implicitHeight + 8

        QCard {
            id: rowCard
            width: parent.width
            tap: row.tap
            semanticLabel: row.title
            Accessible.description: row.badge !== "" ? row.subtitle + " " + row.badge : row.subtitle
            Item {
                width: parent.width
                implicitHeight: Math.max(24, rowWords.implicitHeight)
                QGlyph {
                    id: rowIcon
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.icon
                    size: 22
                    color: page.colors.accent
                }
                Column {
                    id: rowWords
                    anchors.left: rowIcon.right
                    anchors.leftMargin: 14
                    anchors.right: rowEnd.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    QText {
                        width: parent.width
                        elide: Text.ElideRight
                        textStyle: AppTheme.text.titleSmall
                        text: row.title
                    }
                    QText {
                        width: parent.width
                        visible: row.subtitle !== ""
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodySmall.withColor(page.colors.textSecondary)
                        text: row.subtitle
                    }
                }
                Row {
                    id: rowEnd
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    QChip {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.badge !== ""
                        label: row.badge
                        color: page.colors.danger
                    }
                    QChevron {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !row.external
                    }
                    QGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.external
                        name: "open-in-new"
                        size: 18
                        color: page.colors.textMuted
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    // The first letter of the name on a soft brand-coloured disc.
    component Initial: Item {
        // qmllint disable unqualified
        id: initial
        property string text: ""
        width: 46
        height: 46
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: AppTheme.alpha(page.colors.brand, 0.3)
                strokeWidth: 1
                fillGradient: LinearGradient {
                    x1: 0
                    y1: 0
                    x2: 46
                    y2: 46
                    GradientStop {
                        position: 0
                        color: AppTheme.alpha(page.colors.brand, 0.24)
                    }
                    GradientStop {
                        position: 1
                        color: AppTheme.alpha(page.colors.brand, 0.06)
                    }
                }
                PathAngleArc {
                    centerX: 23
                    centerY: 23
                    radiusX: 22.5
                    radiusY: 22.5
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
        QText {
            anchors.centerIn: parent
            textStyle: AppTheme.text.titleLarge.withWeight(700).withColor(page.colors.accent)
            text: initial.text
        }
        // qmllint enable unqualified
    }
}
