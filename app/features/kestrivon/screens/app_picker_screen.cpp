#include "app/features/kestrivon/screens/app_picker_screen.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/kestrivon/route_control.h"
#include "app/net/digits.h"

#include <QDebug>
#include <QHashFunctions>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quelbor {

namespace app_picker {

Filter filterFrom(const QString& name) {
    if (name == QLatin1String("games"))
        return Filter::games;
    if (name == QLatin1String("chosen"))
        return Filter::chosen;
    return Filter::all;
}

ProfileMap profileMap(const QList<KestrivonProfile>& profiles) {
    ProfileMap map;
    for (const KestrivonProfile& p : profiles)
        for (const QString& app : p.windows)
            map.insert(app.toLower(), p.name); // a later profile wins
    return map;
}

std::optional<QString> profileOf(const PickableApp& app, const ProfileMap& profiles) {
    for (const QString& name : app.names())
        if (const auto it = profiles.constFind(name.toLower()); it != profiles.constEnd())
            return *it;
    return std::nullopt;
}

Group groupOf(const PickableApp& app, const ProfileMap& profiles) {
    if (profileOf(app, profiles))
        return Group::supported;
    return app.game ? Group::games : Group::other;
}

Sections arrange(const QList<PickableApp>& discovered, const ProfileMap& profiles, const QString& query,
                 Filter filter, const QStringList& selection) {
    const QString q = query.trimmed().toLower();
    const QSet<QString> chosen(selection.begin(), selection.end());
    Sections out;
    for (const PickableApp& app : discovered) {
        if (!q.isEmpty() && !app.label.toLower().contains(q) && !app.key.contains(q))
            continue;
        const Group group = groupOf(app, profiles);
        if (filter == Filter::games && !app.game && group != Group::supported)
            continue;
        if (filter == Filter::chosen && !chosen.contains(app.key))
            continue;
        (group == Group::supported ? out.supported
         : group == Group::games   ? out.games
                                   : out.other)
            .push_back(app);
    }
    for (QList<PickableApp>* list : {&out.supported, &out.games, &out.other})
        std::stable_sort(list->begin(), list->end(), [](const PickableApp& a, const PickableApp& b) {
            return a.label.toLower() < b.label.toLower();
        });
    return out;
}

QList<PickableApp> strip(const QList<PickableApp>& discovered, const QStringList& selection) {
    QHash<QString, PickableApp> byKey;
    for (const PickableApp& app : discovered)
        byKey.insert(app.key, app);
    QList<PickableApp> out;
    for (const QString& key : selection)
        out.push_back(byKey.value(key, PickableApp{key, key, false, std::nullopt}));
    return out;
}

QString emptyText(const QString& query, Filter filter) {
    if (!query.isEmpty())
        return QStringLiteral("اپی با «") + query + QStringLiteral("» پیدا نشد.");
    switch (filter) {
    case Filter::chosen:
        return QStringLiteral(
            "هنوز اپی انتخاب نشده؛ فعلاً برای همهٔ اپ‌هاست.");
    case Filter::games:
        return QStringLiteral("بازی‌ای روی این دستگاه پیدا نشد.");
    case Filter::all:
        break;
    }
    return QStringLiteral("اپی پیدا نشد.");
}

QString chosenChip(int count) {
    const QString chip = QStringLiteral("انتخاب‌شده");
    return count > 0
               ? chip + QStringLiteral(" (") + toPersianDigits(QString::number(count)) + QStringLiteral(")")
               : chip;
}

QString modeTitle(int count) {
    return count == 0 ? QStringLiteral("برای همهٔ اپ‌ها")
                      : toPersianDigits(QString::number(count)) + QStringLiteral(" اپ انتخاب شده");
}

QString modeSubtitle(int count) {
    return count == 0 ? QStringLiteral(
                            "هر اپی که پشتیبانی شود از مسیر ویژه می‌رود.")
                      : QStringLiteral("فقط همین‌ها از مسیر ویژه می‌روند.");
}

QString initialOf(const QString& label) {
    const QString t = label.trimmed();
    if (t.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = graphemes.toNextBoundary();
    return t.left(end > 0 ? end : 1).toUpper();
}

QString initialColor(const QString& key) {
    static const std::array<const char*, 8> palette{"#5B8DEF", "#3FB68B", "#E5A23B", "#D9645B",
                                                    "#9B6FE0", "#3AA9C9", "#CF6AA8", "#7C8B9A"};
    // Seeded explicitly, so a key keeps its colour from run to run.
    return QString::fromLatin1(palette[qHash(key, 0) % palette.size()]);
}

} // namespace app_picker

using app_picker::Filter;

KestrivonAppsModel::KestrivonAppsModel(QObject* parent)
    : QObject(parent) {}

KestrivonAppsModel::~KestrivonAppsModel() {
    *_alive = false;
}

void KestrivonAppsModel::start() {
    if (_deps.choice)
        return;
    auto* scope = scopeOf(this);
    if (!scope)
        return;
    auto platform = scope->get(kestrivonPlatformProvider);
    auto api = scope->get(kestrivonApiProvider);
    Deps d;
    d.choice = scope->get(kestrivonAppChoiceProvider);
    d.discover = [platform] { return platform->apps(); };
    d.profiles = [api] { return api->listed(); };
    d.icons = [platform](QList<PickableApp> apps) { return platform->icons(std::move(apps)); };
    attach(std::move(d));
}

void KestrivonAppsModel::attach(Deps deps) {
    _deps = std::move(deps);
    connect(_deps.choice.get(), &KestrivonAppChoice::selectionChanged, this, &KestrivonAppsModel::changed);
    runDetached(
        [](KestrivonAppsModel* self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
            QList<KestrivonProfile> profiles;
            try {
                profiles = co_await self->_deps.profiles();
            } catch (const std::exception& e) {
                // Nothing counts as supported; the rest is unchanged.
                qDebug().noquote() << "kestrivon: profiles not loaded (" + QString::fromUtf8(e.what()) + ")";
            }
            if (!*alive || profiles.isEmpty())
                co_return;
            self->_profiles = app_picker::profileMap(profiles);
            emit self->changed();
        }(this, _alive),
        "route profiles");
    _discover();
}

void KestrivonAppsModel::_discover() {
    const int generation = ++_discoveries;
    _loading = true;
    emit changed();
    runDetached(
        [](KestrivonAppsModel* self, std::shared_ptr<bool> alive, int generation) -> QCoro::Task<> {
            std::optional<QList<PickableApp>> apps;
            std::exception_ptr error;
            try {
                apps = co_await self->_deps.discover();
            } catch (...) {
                error = std::current_exception();
            }
            if (!*alive || self->_discoveries != generation)
                co_return;
            self->_loading = false;
            if (apps) {
                self->_apps = std::move(apps);
                self->_error = nullptr;
                self->_loadIcons();
            } else {
                self->_error = error;
            }
            emit self->changed();
        }(this, _alive, generation),
        "route applications");
}

void KestrivonAppsModel::_loadIcons() {
    // A new list retires the icons still on their way for the old one.
    const int request = ++_iconRequests;
    runDetached(
        [](KestrivonAppsModel* self, std::shared_ptr<bool> alive, int request,
           QList<PickableApp> apps) -> QCoro::Task<> {
            QHash<QString, QByteArray> icons;
            try {
                icons = co_await self->_deps.icons(std::move(apps));
            } catch (const std::exception&) {
                co_return; // initials stand in
            }
            if (!*alive || self->_iconRequests != request || icons.isEmpty())
                co_return;
            self->_icons.insert(icons);
            emit self->changed();
        }(this, _alive, request, *_apps),
        "route application icons");
}

void KestrivonAppsModel::retry() {
    if (_deps.discover)
        _discover();
}

kit::AsyncValue KestrivonAppsModel::discovery() const {
    kit::AsyncValue v = kit::AsyncValue::loading();
    if (_apps)
        v = v.toData(true);
    if (_error)
        v = v.toError(kit::AsyncError::from(_error));
    return _loading ? v.toLoading() : v;
}

QStringList KestrivonAppsModel::_selection() const {
    return _deps.choice ? _deps.choice->selection() : QStringList{};
}

QVariantMap KestrivonAppsModel::_appView(const PickableApp& app) const {
    const QByteArray png = _icons.value(app.key);
    return {{"key", app.key},
            {"label", app.label},
            {"initial", app_picker::initialOf(app.label)},
            {"color", app_picker::initialColor(app.key)},
            {"icon", png.isEmpty() ? QString() : QStringLiteral("data:image/png;base64,") + png.toBase64()}};
}

QVariantList KestrivonAppsModel::sections() const {
    if (!_apps)
        return {};
    const QStringList selection = _selection();
    const auto arranged = app_picker::arrange(*_apps, _profiles, _query, _filter, selection);
    struct Part {
        const QList<PickableApp>& apps;
        const char* title;
        const char* icon;
    };
    const Part parts[] = {
        {arranged.supported, "پشتیبانی‌شده با مسیر ویژه", "verified"},
        {arranged.games, "بازی‌ها", "gamepad"},
        {arranged.other, "برنامه‌ها", "apps"},
    };
    QVariantList out;
    for (const Part& part : parts) {
        if (part.apps.isEmpty())
            continue;
        QVariantList tiles;
        for (const PickableApp& app : part.apps) {
            QVariantMap tile = _appView(app);
            const bool supported = app_picker::profileOf(app, _profiles).has_value();
            tile.insert("badge", supported ? "supported" : app.game ? "game" : "");
            tile.insert("exe", app.names().first());
            tile.insert("chosen", selection.contains(app.key));
            tiles.push_back(tile);
        }
        out.push_back(QVariantMap{{"title", QString::fromUtf8(part.title)},
                                  {"icon", QString::fromUtf8(part.icon)},
                                  {"tiles", tiles}});
    }
    return out;
}

QString KestrivonAppsModel::emptyText() const {
    if (!_apps || !app_picker::arrange(*_apps, _profiles, _query, _filter, _selection()).empty())
        return {};
    return app_picker::emptyText(_query, _filter);
}

QVariantList KestrivonAppsModel::strip() const {
    QVariantList out;
    for (const PickableApp& app : app_picker::strip(_apps.value_or(QList<PickableApp>{}), _selection()))
        out.push_back(_appView(app));
    return out;
}

QString KestrivonAppsModel::modeTitle() const {
    return app_picker::modeTitle(static_cast<int>(_selection().size()));
}
QString KestrivonAppsModel::modeSubtitle() const {
    return app_picker::modeSubtitle(static_cast<int>(_selection().size()));
}
bool KestrivonAppsModel::canReset() const {
    return !_selection().isEmpty();
}
QString KestrivonAppsModel::applied() const {
    if (!_applied)
        return {};
    return *_applied ? QStringLiteral("now") : QStringLiteral("next");
}
QString KestrivonAppsModel::chosenChip() const {
    return app_picker::chosenChip(static_cast<int>(_selection().size()));
}

QString KestrivonAppsModel::filterName() const {
    switch (_filter) {
    case Filter::games:
        return QStringLiteral("games");
    case Filter::chosen:
        return QStringLiteral("chosen");
    case Filter::all:
        break;
    }
    return QStringLiteral("all");
}

void KestrivonAppsModel::setFilter(const QString& name) {
    const Filter f = app_picker::filterFrom(name);
    if (f == _filter)
        return;
    _filter = f;
    emit changed();
}

void KestrivonAppsModel::setQuery(const QString& typed) {
    const QString q = typed.trimmed();
    if (q == _query)
        return;
    _query = q;
    emit changed();
}

QCoro::Task<> KestrivonAppsModel::change(std::function<QCoro::Task<bool>(KestrivonAppChoice&)> step) {
    if (!_deps.choice)
        co_return;
    auto alive = _alive;
    auto choice = _deps.choice;
    const bool applied = co_await step(*choice);
    if (!*alive)
        co_return;
    _applied = applied;
    emit changed();
}

void KestrivonAppsModel::toggle(const QString& key) {
    runDetached(change([key](KestrivonAppChoice& c) { return c.toggle(key); }), "route application choice");
}

void KestrivonAppsModel::remove(const QString& key) {
    runDetached(change([key](KestrivonAppChoice& c) { return c.remove(key); }), "route application choice");
}

void KestrivonAppsModel::reset() {
    runDetached(change([](KestrivonAppChoice& c) { return c.reset(); }), "route application choice");
}

} // namespace quelbor
