#pragma once
// The desktop services page's state and decisions: the search text and the
// chosen category tab, the categories and services they leave in view, and
// how many tile columns a width holds. The page only lays these out.
//
// QML: ServicesPageModel { controller: Services }  ... model.sections, model.setSearch(text)

#include "app/features/services/service_profile.h"
#include "app/features/services/services_controller.h"
#include "app/ui_kit/keyed_list_model.h"

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelbor {

namespace services_page {

struct Section {
    int categoryIndex = 0; // into ProfileState::categories
    QList<ServiceState> services;
    bool operator==(const Section&) const = default;
};

// The tab clamped to 0..the number of categories (0 is "all").
int clampedTab(const ProfileState& profile, int tab);
// The categories in view with their services that match `search` (by name or
// key, ignoring case); categories without a match are left out.
QList<Section> sections(const ProfileState& profile, const QString& search, int tab);
// "همه" and every category's name.
QStringList pivotItems(const ProfileState& profile);
// Tile columns for a width: one per 230 px, at least 2 and at most 6.
int columnsFor(double width);

} // namespace services_page

// ServicesPageModel's fixed texts; QML reads each as a property of `texts`.
struct ServicesPageTexts {
    Q_GADGET
    QML_VALUE_TYPE(servicesPageTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString filters MEMBER filters CONSTANT)
    Q_PROPERTY(QString search MEMBER search CONSTANT)
public:
    QString title;
    QString subtitle;
    QString filters;
    QString search;
};

class ServicesPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelbor::ServicesController* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(QString search READ search NOTIFY changed)
    Q_PROPERTY(int tab READ tab NOTIFY changed)
    Q_PROPERTY(QStringList pivotItems READ pivotItems NOTIFY changed)
    // Each: key and name of the category, ids in view (its count: Services.categoryCount(key)).
    Q_PROPERTY(QVariantList sections READ sectionsView NOTIFY changed)
    // The same sections keyed by category, so a grid and its tiles live across updates.
    Q_PROPERTY(QAbstractItemModel* sectionModel READ sectionModel CONSTANT)
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyTextValue CONSTANT)
    // The page's fixed texts, each a property.
    Q_PROPERTY(quelbor::ServicesPageTexts texts READ texts CONSTANT)
public:
    static inline const QString allLabel = QStringLiteral("همه");
    static inline const QString emptyText = QStringLiteral("سرویسی با این نام پیدا نشد");

    explicit ServicesPageModel(QObject* parent = nullptr);

    ServicesController* controller() const { return _controller; }
    void setController(ServicesController* controller);
    QString search() const { return _search; }
    // The tab as shown: the chosen one clamped to the profile's categories.
    int tab() const;
    QStringList pivotItems() const;
    QVariantList sectionsView() const;
    QAbstractItemModel* sectionModel() { return &_sections; }
    bool nothingFound() const;
    static QString emptyTextValue() { return emptyText; }
    static const ServicesPageTexts& texts();

    Q_INVOKABLE void setSearch(const QString& text);
    Q_INVOKABLE void setTab(int index);
    // The page's refresh: reads the profile again; ends when it has been read or failed.
    Q_INVOKABLE QCoro::QmlTask refresh();
    Q_INVOKABLE static int columnsFor(double width) { return services_page::columnsFor(width); }
    // `ids` cut into rows of `columns`.
    Q_INVOKABLE static QVariantList rowsOf(const QVariantList& ids, int columns);

signals:
    void changed();

private:
    const ProfileState& profile() const;

    QPointer<ServicesController> _controller;
    QMetaObject::Connection _watch;
    kit::KeyedListModel _sections{QStringLiteral("key")};
    QString _search;
    int _tab = 0;
};

} // namespace quelbor
