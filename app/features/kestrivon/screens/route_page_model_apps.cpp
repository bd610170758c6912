#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/core/detached.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"

namespace quelbor {

// The applications panel (appsChanged): its rows, search, filters and choices.

QString RoutePageModel::appsState() const {
    if (_appsFailed && !_appsLoading)
        return QStringLiteral("failed");
    return _apps ? QStringLiteral("list") : QStringLiteral("loading");
}

QList<PickableApp> RoutePageModel::visible() const {
    if (!_apps)
        return {};
    return route_page::visibleApps(*_apps, _profiles, _selection(), _query, _filter);
}

QVariantList RoutePageModel::tiles() const {
    const QSet<QString> selection = _selection();
    QVariantList out;
    int index = 0;
    for (const PickableApp& app : visible()) {
        const auto profile = route_page::profileOf(app, _profiles);
        out.push_back(QVariantMap{{"key", app.key},
                                  {"name", route_page::tileName(app.label)},
                                  {"label", app.label},
                                  {"latin", route_page::isLatin(app.label)},
                                  {"tag", profile    ? QStringLiteral("supported")
                                          : app.game ? QStringLiteral("game")
                                                     : QString()},
                                  {"profile", profile.value_or(QString())},
                                  {"chosen", selection.contains(app.key)},
                                  {"icon", _icons.value(app.key)},
                                  {"initial", route_page::initialOf(app.label)},
                                  {"delay", route_page::appearDelayMs(index)}});
        ++index;
    }
    return out;
}

void RoutePageModel::_syncTiles() {
    _rowsChosen = _deps.settings ? _deps.settings->state().apps : QStringList{};
    _tileModel.setRows(tiles());
}

QString RoutePageModel::panelSubtitle() const {
    return route_page::panelSubtitle(static_cast<int>(_selection().size()));
}

QStringList RoutePageModel::chips() const {
    return route_page::chipLabels(static_cast<int>(_selection().size()));
}

int RoutePageModel::mode() const {
    return _selection().isEmpty() ? 0 : 1;
}

QVariantMap RoutePageModel::appliedNoteView() const {
    const route_page::AppliedNote n = route_page::appliedNote(_applied, _engine().phase);
    return {{"shown", n.shown}, {"ok", n.onThisConnection}, {"text", n.text}};
}

void RoutePageModel::setQuery(const QString& text) {
    const QString q = route_page::normalisedQuery(text);
    _queryText = text;
    if (q == _query)
        return;
    _query = q;
    _syncTiles();
    _tell(appsGroup);
}

void RoutePageModel::setFilter(int filter) {
    const auto next = static_cast<route_page::AppFilter>(std::clamp(filter, 0, 3));
    if (next == _filter)
        return;
    _filter = next;
    _syncTiles();
    _tell(appsGroup);
}

void RoutePageModel::toggleApp(const QString& key) {
    // The shared chain builds each tap on the list the taps before it asked for.
    runDetached(applyChoice(_choice().toggle(key)), "route applications");
}

void RoutePageModel::chooseMode(int index) {
    if (index == mode())
        return;
    if (index == 0) {
        runDetached(setSelection({}), "route applications");
        return;
    }
    const QStringList keys = _apps ? route_page::supportedKeys(*_apps, _profiles) : QStringList{};
    _filter = keys.isEmpty() ? route_page::AppFilter::all : route_page::AppFilter::chosen;
    _syncTiles();
    _tell(appsGroup);
    if (!keys.isEmpty())
        runDetached(setSelection(QSet<QString>(keys.begin(), keys.end())), "route applications");
}

void RoutePageModel::retryApps() {
    _startLoads(false, true, false, false);
}

KestrivonAppChoice& RoutePageModel::_choice() {
    if (!_deps.choice)
        _deps.choice = std::make_shared<KestrivonAppChoice>(_deps.settings, _deps.platform);
    return *_deps.choice;
}

QCoro::Task<> RoutePageModel::setSelection(QSet<QString> selection) {
    co_await applyChoice(_choice().choose(route_page::sortedSelection(selection)));
}

QCoro::Task<> RoutePageModel::applyChoice(QCoro::Task<bool> change) {
    QPointer<RoutePageModel> self(this);
    auto choice = _deps.choice; // kept while the change runs
    const bool applied = co_await std::move(change);
    if (!self)
        co_return;
    _applied = applied;
    _tell(appsGroup);
}

} // namespace quelbor
