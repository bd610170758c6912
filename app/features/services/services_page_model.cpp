#include "app/features/services/services_page_model.h"

#include "app/features/services/services_controller.h"
#include "app/net/digits.h"

#include <algorithm>
#include <cmath>

namespace quelbor {

namespace services_page {

int clampedTab(const ProfileState& profile, int tab) {
    return std::clamp(tab, 0, static_cast<int>(profile.categories.size()));
}

QList<Section> sections(const ProfileState& profile, const QString& search, int tab) {
    const int k = clampedTab(profile, tab);
    const QString q = search.trimmed().toLower();
    const auto matches = [&q](const ServiceState& s) {
        return q.isEmpty() || s.name.toLower().contains(q) || s.key.value_or(QString()).toLower().contains(q);
    };
    QList<Section> out;
    for (int i = 0; i < profile.categories.size(); ++i) {
        if (k != 0 && i != k - 1)
            continue;
        Section section{.categoryIndex = i, .services = {}};
        for (const ServiceState& s : profile.categories[i].services)
            if (matches(s))
                section.services.push_back(s);
        if (!section.services.isEmpty())
            out.push_back(section);
    }
    return out;
}

QStringList pivotItems(const ProfileState& profile) {
    QStringList items{ServicesPageModel::allLabel};
    for (const ServiceCategory& c : profile.categories)
        items.push_back(toPersianDigits(c.name));
    return items;
}

int columnsFor(double width) {
    const double whole = std::floor(std::max(0.0, width) / 230.0);
    return static_cast<int>(std::clamp(whole, 2.0, 6.0));
}

} // namespace services_page

const ServicesPageTexts& ServicesPageModel::texts() {
    static const ServicesPageTexts all{
        .title = QStringLiteral("سرویس‌ها"),
        .subtitle = QStringLiteral(
            "هر سرویس از مسیر درست باز می‌شود؛ روشن و خاموش کردن هر کدام دست شماست"),
        .filters = QStringLiteral("فیلتر محتوا"),
        .search = QStringLiteral("جستجوی سرویس"),
    };
    return all;
}

ServicesPageModel::ServicesPageModel(QObject* parent)
    : QObject(parent) {
    connect(this, &ServicesPageModel::changed, this, [this] { _sections.setRows(sectionsView()); });
}

void ServicesPageModel::setController(ServicesController* controller) {
    if (_controller == controller)
        return;
    QObject::disconnect(_watch);
    _controller = controller;
    if (controller)
        _watch = connect(controller, &ServicesController::changed, this, &ServicesPageModel::changed);
    emit changed();
}

const ProfileState& ServicesPageModel::profile() const {
    static const ProfileState none;
    return _controller && _controller->profile() ? *_controller->profile() : none;
}

int ServicesPageModel::tab() const {
    return services_page::clampedTab(profile(), _tab);
}

QStringList ServicesPageModel::pivotItems() const {
    return services_page::pivotItems(profile());
}

QVariantList ServicesPageModel::sectionsView() const {
    const ProfileState& p = profile();
    QVariantList out;
    for (const auto& section : services_page::sections(p, _search, _tab)) {
        QVariantList ids;
        for (const ServiceState& s : section.services)
            ids.push_back(static_cast<qint64>(s.id));
        const QString name = p.categories[section.categoryIndex].name;
        out.push_back(QVariantMap{{"key", name}, {"name", name}, {"ids", ids}});
    }
    return out;
}

bool ServicesPageModel::nothingFound() const {
    return services_page::sections(profile(), _search, _tab).isEmpty();
}

void ServicesPageModel::setSearch(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == _search)
        return;
    _search = trimmed;
    emit changed();
}

void ServicesPageModel::setTab(int index) {
    if (index == _tab)
        return;
    _tab = index;
    emit changed();
}

QCoro::QmlTask ServicesPageModel::refresh() {
    QPointer<ServicesController> controller = _controller;
    return [](QPointer<ServicesController> c) -> QCoro::Task<> {
        if (c)
            co_await c->refresh();
    }(controller);
}

QVariantList ServicesPageModel::rowsOf(const QVariantList& ids, int columns) {
    QVariantList rows;
    const int n = std::max(1, columns);
    for (int i = 0; i < ids.size(); i += n)
        rows.push_back(QVariant(ids.mid(i, n)));
    return rows;
}

} // namespace quelbor
