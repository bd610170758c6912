import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// Content filters by category and safe search, with the plan's locks.
QListPage {
    id: root
    title: ServicesTexts.filtersTitle
    bottomSpace: 32
    refresh: () => Filters.refreshNow()
    Component.onCompleted: Filters.ensureLoaded()

    AsyncView {
        value: Filters.value
        onRetry: Filters.refreshNow()
        loading: Component {
            SkeletonList {
                count: 5
                blockHeight: 72
            }
        }
        delegate: Component {
            Column {
                id: body
                property var payload
                spacing: 8
                readonly property var colors: AppPaletteContext.colors
                QCard {
                    visible: !Filters.allowed
                    width: parent.width
                    highlighted: true
                    raised: true
                    RowLayout {
                        spacing: 12
                        QGlyph {
                            Layout.alignment: Qt.AlignTop
                            name: "lock"
                            size: 20
                            color: body.colors.accent
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            QText {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textStyle: AppTheme.text.titleMedium
                                text: ServicesTexts.filtersNeedPlan
                            }
                            QText {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textStyle: AppTheme.text.bodySmall.withColor(body.colors.textSecondary)
                                text: ServicesTexts.filtersNeedPlanNote
                            }
                        }
                    }
                }
                QSection {
                    width: parent.width
                    title: ServicesTexts.categories
                    subtitle: ServicesTexts.categoriesNote
                }
                Repeater {
                    model: Filters.rowModel
                    delegate: QSwitchTile {
                        id: row
                        required property var entry
                        objectName: "filterRow-" + entry.category
                        width: parent ? parent.width : 0
                        title: entry.title
                        subtitle: entry.subtitle
                        value: entry.enabled
                        busy: entry.busy
                        lockNote: entry.lockNote
                        leading: ServiceMark {
                            icon: row.entry.icon
                            name: row.entry.title
                            size: 38
                            muted: !row.entry.enabled
                        }
                        onChanged: on => Filters.switchCategory(row.entry.category, on, row)
                    }
                }
                // 12 after the last filter row: the column's 8 and 4 here.
                Item {
                    width: parent.width
                    height: safeSection.implicitHeight + 4
                    QSection {
                        id: safeSection
                        objectName: "safeSearchSection"
                        y: 4
                        width: parent.width
                        title: ServicesTexts.safeSearch
                    }
                }
                QSwitchTile {
                    id: safe
                    width: parent.width
                    icon: "search"
                    title: Filters.safeSearch.title || "" // qmllint disable type
                    subtitle: Filters.safeSearch.subtitle || "" // qmllint disable type
                    value: Filters.safeSearch.enabled === true // qmllint disable type
                    busy: Filters.safeSearch.busy === true // qmllint disable type
                    lockNote: Filters.safeSearch.lockNote || "" // qmllint disable type
                    onChanged: on => Filters.switchSafeSearch(on, safe)
                }
                RowLayout {
                    width: parent.width
                    visible: (Filters.safeSearch.caveat || "") !== "" // qmllint disable type
                    spacing: 8
                    QGlyph {
                        Layout.alignment: Qt.AlignTop
                        name: "info"
                        size: 16
                        color: body.colors.textMuted
                    }
                    QText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodySmall.withColor(body.colors.textMuted)
                        text: Filters.safeSearch.caveat || "" // qmllint disable type
                    }
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: Filters.safeSearch.providers || [] // qmllint disable type
                        delegate: QChip {
                            required property var modelData
                            label: modelData
                        }
                    }
                }
            }
        }
    }
}
