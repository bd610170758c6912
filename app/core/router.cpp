#include "app/core/router.h"
#include "app/core/qml_scope.h"

#include <QDebug>
#include <QUrl>

namespace quelbor {
namespace {

std::optional<QString> stay(const QString& location, const QString& target) {
    if (location == target)
        return std::nullopt;
    return target;
}

QString normalizedPath(QString path) {
    if (path.isEmpty() || !path.startsWith('/'))
        path.prepend('/');
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// Splits "path?query" without decoding the path twice.
std::pair<QString, QUrlQuery> split(const QString& location) {
    const int q = location.indexOf('?');
    const QString path = normalizedPath(q < 0 ? location : location.left(q));
    QUrlQuery query(q < 0 ? QString() : location.mid(q + 1));
    return {path, query};
}

QString join(const QString& path, const QUrlQuery& query) {
    const QString q = query.toString(QUrl::FullyEncoded);
    return q.isEmpty() ? path : path + '?' + q;
}

bool isPrefixPath(const QString& prefix, const QString& path) {
    return path == prefix || path.startsWith(prefix + '/');
}

} // namespace

std::optional<QString> resolveDestination(const QString& location, bool introPending,
                                          bool upgradeNoticePending, bool signedIn,
                                          const std::optional<AppStatus>& gate) {
    if (!gate)
        return stay(location, "/");
    if (gate->blocked)
        return stay(location, "/blocked");
    if (gate->maintenance)
        return stay(location, "/maintenance");
    if (gate->forceUpdate)
        return stay(location, "/update");
    if (!signedIn) {
        if (upgradeNoticePending)
            return stay(location, "/welcome");
        if (introPending)
            return stay(location, "/intro");
        return stay(location, "/sign-in");
    }
    if (entryPaths.contains(location))
        return QStringLiteral("/home");
    return std::nullopt;
}

QVariantMap ShownPage::toVariant() const {
    return {{"location", location}, {"title", title}, {"page", page}, {"args", args}};
}

Router::Router(std::vector<PageEntry> table, std::function<RedirectInputs()> inputs, QObject* parent)
    : QObject(parent)
    , _table(std::move(table))
    , _inputs(std::move(inputs)) {}

QString Router::path() const {
    return split(_location).first;
}

ShownPage Router::current() const {
    if (_branch >= 0 && !_stacks[_branch].empty())
        return _stacks[_branch].back();
    return _top;
}

std::optional<Router::Match> Router::match(const QString& path) const {
    const auto segments = path.split('/', Qt::SkipEmptyParts);
    for (const auto& entry : _table) {
        const auto pattern = entry.pattern.split('/', Qt::SkipEmptyParts);
        if (pattern.size() != segments.size())
            continue;
        Match m{&entry, {}};
        bool ok = true;
        for (qsizetype i = 0; i < pattern.size() && ok; ++i) {
            if (pattern[i].startsWith(':'))
                m.params.insert(pattern[i].mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));
            else
                ok = pattern[i] == segments[i];
        }
        if (ok)
            return m;
    }
    return std::nullopt;
}

std::optional<QString> Router::routeRedirect(const QString& path) const {
    for (const auto& entry : _table) {
        if (!entry.redirect.isEmpty() && isPrefixPath(entry.pattern, path) && path != entry.redirect)
            return entry.redirect;
    }
    return std::nullopt;
}

QString Router::redirected(const QString& location) const {
    auto [path, query] = split(location);
    QString current = join(path, query);
    const RedirectInputs in = _inputs ? _inputs() : RedirectInputs{};
    for (int hop = 0;; ++hop) {
        auto target =
            resolveDestination(path, in.introPending, in.upgradeNoticePending, in.signedIn, in.gate);
        if (!target)
            target = routeRedirect(path);
        if (!target)
            return current;
        if (hop >= hopLimit) {
            qDebug().noquote() << "router: redirect loop at" << path << "- staying";
            return current;
        }
        current = *target;
        std::tie(path, query) = split(*target);
    }
}

ShownPage Router::pageFor(const QString& location, const QString& path, const QUrlQuery& query) const {
    auto m = match(path);
    if (!m)
        return {location,
                QStringLiteral("RouteError"),
                pageErrorView,
                {{"message", QStringLiteral("این صفحه پیدا نشد.")}}};
    QVariantMap args = m->entry->fixedArgs;
    if (m->entry->args) {
        QString error;
        auto built = m->entry->args(m->params, query, &error);
        if (!built) {
            qDebug().noquote() << "router:" << path << "-" << error;
            return {location,
                    QStringLiteral("RouteError"),
                    pageErrorView,
                    {{"message", QStringLiteral("نشانی این صفحه درست نیست.")}}};
        }
        for (auto it = built->cbegin(); it != built->cend(); ++it)
            args.insert(it.key(), it.value());
    }
    return {location, m->entry->title, m->entry->page, args};
}

std::vector<ShownPage> Router::chainFor(const QString& location, int branch) const {
    auto [path, query] = split(location);
    std::vector<ShownPage> chain;
    // Ancestors first: the branch root, then each matched intermediate route.
    const auto segments = path.split('/', Qt::SkipEmptyParts);
    QString prefix;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        prefix += '/' + segments[i];
        if (!isPrefixPath(branchPaths[branch], prefix))
            continue;
        if (match(prefix))
            chain.push_back(pageFor(prefix, prefix, {}));
    }
    chain.push_back(pageFor(location, path, query));
    return chain;
}

static int branchOf(const QString& path) {
    for (int i = 0; i < static_cast<int>(branchPaths.size()); ++i)
        if (isPrefixPath(branchPaths[i], path))
            return i;
    return -1;
}

void Router::show(const QString& location) {
    auto [path, query] = split(location);
    const QString full = join(path, query);
    const int b = branchOf(path);
    if (b >= 0) {
        _stacks[b] = chainFor(full, b);
        _top = {};
    } else {
        // Leaving the shell drops its branches, as their pages go away.
        for (auto& s : _stacks)
            s.clear();
        _top = pageFor(full, path, query);
    }
    _branch = b;
    moveTo(full);
}

void Router::moveTo(const QString& location) {
    if (_location != location)
        qDebug().noquote() << "router: at" << location;
    _location = location;
    emit changed();
}

void Router::go(const QString& location) {
    show(redirected(location));
}

void Router::push(const QString& location) {
    const QString target = redirected(location);
    const auto [path, query] = split(target);
    const int b = branchOf(path);
    if (b < 0 || b != _branch || _stacks[b].empty()) {
        show(target);
        return;
    }
    const auto page = pageFor(target, path, query);
    if (_stacks[b].back().location != page.location)
        _stacks[b].push_back(page);
    moveTo(page.location);
}

bool Router::canPop() const {
    return _branch >= 0 && _stacks[_branch].size() > 1;
}

void Router::pop() {
    if (!canPop())
        return;
    _stacks[_branch].pop_back();
    moveTo(_stacks[_branch].back().location);
}

void Router::goBranch(int index, bool initialLocation) {
    if (index < 0 || index >= static_cast<int>(branchPaths.size()))
        return;
    if (initialLocation || _stacks[index].empty()) {
        go(branchPaths[index]);
        return;
    }
    const QString where = _stacks[index].back().location;
    const QString target = redirected(where);
    if (target != where) {
        show(target);
        return;
    }
    _branch = index;
    _top = {};
    moveTo(where);
}

void Router::refresh() {
    const QString target = redirected(_location);
    if (target != _location)
        show(target);
}

QVariantList Router::stacksVariant() const {
    QVariantList out;
    for (const auto& s : _stacks) {
        QVariantList pages;
        for (const auto& p : s)
            pages.append(p.toVariant());
        out.append(QVariant(pages));
    }
    return out;
}

Router* Router::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, routerProvider);
}

} // namespace quelbor
