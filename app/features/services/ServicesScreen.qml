import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Core
import Quelbor.Features

// The compact services screen: the plan banner, then each category with its
// count and its services in rows of two.
QListPage {
    id: root
    title: ServicesTexts.title
    bottomSpace: 32
    refresh: () => Services.refreshNow()
    Component.onCompleted: Services.ensureLoaded()

    actions: [
        QPressable {
            implicitWidth: 40
            implicitHeight: 40
            tooltip: ServicesTexts.filtersTitle
            tap: () => AppRouter.push("/services/filters")
            QGlyph {
                anchors.centerIn: parent
                name: "filter"
                size: 22
                color: AppPaletteContext.colors.text
            }
        }
    ]

    AsyncView {
        value: Services.value
        onRetry: Services.refreshNow()
        loading: Component {
            SkeletonList {
                count: 6
                blockHeight: 64
            }
        }
        delegate: Component {
            // qmllint disable unqualified
            Column {
                property var payload
                spacing: 0
                ServicePlanBanner {
                    width: parent.width
                }
                Repeater {
                    model: Services.categoryModel
                    delegate: Column {
                        id: category
                        required property var entry
                        width: parent ? parent.width : 0
                        spacing: 8
                        QSection {
                            width: parent.width
                            title: category.entry.name
                            trailing: ServiceCategoryCount {
                                category: Services.revision >= 0 ? Services.categoryCount(category.entry.key) : ({})
                            }
                        }
                        Repeater {
                            model: category.entry.rows
                            delegate: RowLayout {
                                required property var modelData
                                width: parent ? parent.width : 0
                                spacing: 8
                                ServiceTile {
                                    objectName: "serviceTile-" + serviceId
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    Layout.preferredWidth: 1
                                    serviceId: modelData[0]
                                }
                                Item {
                                    visible: modelData.length < 2
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                }
                                ServiceTile {
                                    objectName: "serviceTile-" + serviceId
                                    visible: modelData.length > 1
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    Layout.preferredWidth: 1
                                    serviceId: modelData.length > 1 ? modelData[1] : 0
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
