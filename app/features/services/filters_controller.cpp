#include "app/features/services/filters_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/services/account_lifetime.h"
#include "app/net/digits.h"

#include <QPointer>

namespace quelbor {

FiltersController::FiltersController(std::shared_ptr<ServicesRepository> repository, QObject* parent)
    : QObject(parent)
    , _repository(std::move(repository)) {}

QString FiltersController::_planWord() const {
    return _state && !_state->planName.isEmpty() ? _state->planName : QStringLiteral("فعلی");
}

std::optional<QString> FiltersController::lockFor(const ContentFilter& filter) const {
    if (!_state || filter.enabled)
        return std::nullopt;
    if (!filter.available)
        return QStringLiteral("فهرست این دسته هنوز منتشر نشده است.");
    if (!_state->allowed)
        return QStringLiteral("فیلتر محتوا در پلن ") + _planWord() + QStringLiteral(" شما نیست.");
    return std::nullopt;
}

std::optional<QString> FiltersController::safeSearchLock() const {
    if (!_state || _state->safeSearch || _state->allowed)
        return std::nullopt;
    return QStringLiteral("جست‌وجوی ایمن در پلن ") + _planWord() +
           QStringLiteral(" شما نیست.");
}

void FiltersController::_publish() {
    _rowModel.setRows(rows());
    emit changed();
}

void FiltersController::_apply(std::uint64_t seq, const FiltersState& state) {
    if (seq <= _applied)
        return;
    _applied = seq;
    _state = state;
    _value = _value.toData(QVariant(true));
    _publish();
}

QCoro::Task<> FiltersController::refresh() {
    _fetched = true;
    const auto seq = ++_issued;
    const auto account = _account;
    QPointer<FiltersController> self(this);
    try {
        const FiltersState s = co_await _repository->filters();
        if (!self || account != _account)
            co_return;
        _apply(seq, s);
    } catch (...) {
        if (!self || account != _account || seq <= _applied)
            co_return;
        _value = _value.toError(kit::AsyncError::from(std::current_exception()));
        _publish();
    }
}

QCoro::Task<> FiltersController::setCategory(ContentFilter filter, bool on) {
    if (!_state)
        co_return;
    // No class temporaries inside co_await: GCC 12 may destroy them twice.
    const std::optional<Category> change = Category{filter.category, on};
    co_await _write(filter.category, change, std::nullopt);
}

QCoro::Task<> FiltersController::setSafeSearch(bool value) {
    return _write(safeSearchKey, std::nullopt, value);
}

QCoro::Task<> FiltersController::_write(QString key, std::optional<Category> category,
                                        std::optional<bool> safeSearch) {
    QPointer<FiltersController> self(this);
    const auto account = _account;
    WriteChain::Place place = _chain.join();
    co_await place.turn();
    if (!self || account != _account)
        co_return;
    // The list is built now, from the newest answer, so a change queued
    // behind another keeps the earlier one.
    std::optional<QStringList> list;
    if (category) {
        if (!_state)
            co_return;
        list = _state->enabledCategories();
        if (category->on && !list->contains(category->key))
            list->push_back(category->key);
        if (!category->on)
            list->removeAll(category->key);
    }
    _busy.insert(key);
    _publish();
    const auto seq = ++_issued;
    std::exception_ptr error;
    try {
        const FiltersState s = co_await _repository->applyFilters(list, safeSearch);
        if (self && account == _account)
            _apply(seq, s);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        _busy.remove(key);
        _publish();
    }
    if (error)
        std::rethrow_exception(error);
}

void FiltersController::forget() {
    ++_account;
    _state.reset();
    _busy.clear();
    _value = kit::AsyncValue::loading();
    _fetched = false;
    _publish();
}

QVariantList FiltersController::rows() const {
    QVariantList out;
    if (!_state)
        return out;
    for (const auto& f : _state->filters) {
        const QString subtitle =
            f.domainCount < 1 ? f.description
                              : toPersianDigits(f.description + QStringLiteral(" · ") +
                                                QString::number(f.domainCount) + QStringLiteral(" دامنه"));
        out.push_back(QVariantMap{{"category", f.category},
                                  {"title", f.label},
                                  {"subtitle", subtitle},
                                  {"icon", f.icon},
                                  {"enabled", f.enabled},
                                  {"busy", isBusy(f.category)},
                                  {"lockNote", lockFor(f).value_or(QString())}});
    }
    return out;
}

QVariantMap FiltersController::safeSearchRow() const {
    if (!_state)
        return {};
    return {{"title", _state->safeSearchLabel},
            {"subtitle", _state->safeSearchDescription},
            {"enabled", _state->safeSearch},
            {"busy", isBusy(safeSearchKey)},
            {"lockNote", safeSearchLock().value_or(QString())},
            {"caveat", _state->safeSearchCaveat},
            {"providers", _state->safeSearchProviders}};
}

void FiltersController::refreshNow() {
    runDetached(refresh(), "filters refresh");
}

void FiltersController::ensureLoaded() {
    if (!_fetched)
        refreshNow();
}

void FiltersController::switchCategory(const QString& category, bool on, QObject* context) {
    if (!_state)
        return;
    for (const auto& f : _state->filters)
        if (f.category == category) {
            if (isBusy(category) || (on && lockFor(f)))
                return;
            runViewAction(setCategory(f, on), context, "filter switch");
            return;
        }
}

void FiltersController::switchSafeSearch(bool on, QObject* context) {
    if (!_state || isBusy(safeSearchKey) || (on && safeSearchLock()))
        return;
    runViewAction(setSafeSearch(on), context, "safe search switch");
}

const Provider<FiltersController> filtersControllerProvider{
    "filtersControllerProvider", [](ProviderScope& scope) {
        return accountController<FiltersController>(scope, scope.get(servicesRepositoryProvider));
    }};

FiltersController* FiltersController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, filtersControllerProvider);
}

} // namespace quelbor
