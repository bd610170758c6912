#include "app/features/logs/query_logs.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/services/account_lifetime.h"
#include "app/features/services/json_shape_fields.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"
#include "app/ui_kit/snack.h"

#include <QPointer>

namespace quelbor {

namespace {
const QString logSettingsPath = QStringLiteral("/api/user/dns/logs/settings");
const QString rowsPath = QStringLiteral("/api/user/dns/logs");
} // namespace

LogSettings LogSettings::fromJson(const QJsonObject& o) {
    LogSettings s;
    s.allowed = json::flag(o, "allowed");
    s.planName = json::textOr(o, "plan_name");
    s.retentionDays = json::intOr(o, "retention_days");
    s.enabled = json::flag(o, "enabled");
    s.storedRows = json::intOr(o, "stored_rows");
    return s;
}

LogRow LogRow::fromJson(const QJsonObject& o) {
    LogRow r;
    const QDateTime ts = QDateTime::fromString(json::textOr(o, "ts"), Qt::ISODateWithMs);
    r.ts = ts.isValid() ? ts : QDateTime::currentDateTime();
    r.domain = json::textOr(o, "domain");
    r.responseType = json::textOr(o, "response_type");
    r.responseTimeMs = json::optionalInt(o, "response_time_ms");
    json::expectNumber(o, "id");
    json::expectText(o, "query_type");
    json::expectText(o, "reason");
    return r;
}

namespace log_texts {
Outcome outcomeOf(const QString& t) {
    if (t == QLatin1String("blocked"))
        return {QStringLiteral("block"), QStringLiteral("danger"), queryLogsTexts().outcomeBlocked};
    if (t == QLatin1String("proxied"))
        return {QStringLiteral("swap"), QStringLiteral("accent"), queryLogsTexts().outcomeProxied};
    if (t == QLatin1String("cached"))
        return {QStringLiteral("bolt"), QStringLiteral("info"), queryLogsTexts().outcomeCached};
    return {QStringLiteral("check"), QStringLiteral("muted"), queryLogsTexts().outcomeDirect};
}

QString clock(const QDateTime& ts) {
    const QTime t = ts.toLocalTime().time();
    return toPersianDigits(QStringLiteral("%1:%2")
                               .arg(t.hour(), 2, 10, QLatin1Char('0'))
                               .arg(t.minute(), 2, 10, QLatin1Char('0')));
}
} // namespace log_texts

QueryLogsTexts::QueryLogsTexts(QObject* parent)
    : QObject(parent) {
    // clang-format off
    title = QStringLiteral("تاریخچهٔ درخواست‌ها");
    clearTitle = QStringLiteral("پاک‌کردن تاریخچه");
    clearConfirm = QStringLiteral("پاک کن");
    intro = QStringLiteral("تا وقتی این را روشن نکنید هیچ تاریخچه‌ای از درخواست‌های شما نگه نمی‌داریم. اگر روشنش کنید، فهرست دامنه‌هایی که همهٔ دستگاه‌های این حساب می‌پرسند ذخیره می‌شود — و هر وقت بخواهید می‌توانید پاکش کنید.");
    keep = QStringLiteral("نگه‌داشتن تاریخچه");
    latest = QStringLiteral("آخرین درخواست‌ها");
    clear = QStringLiteral("پاک‌کردن");
    emptyTitle = QStringLiteral("هنوز چیزی ثبت نشده");
    emptyMessage = QStringLiteral("از اینجا به بعد هر درخواستی که از این حساب برود اینجا می‌آید.");
    // said by the controller: a row's outcome, the switch, the plan's lock, the count, clearing
    outcomeBlocked = QStringLiteral("بسته شد");
    outcomeProxied = QStringLiteral("از مسیر کلبور");
    outcomeCached = QStringLiteral("از حافظه");
    outcomeDirect = QStringLiteral("مستقیم");
    currentPlan = QStringLiteral("فعلی");
    keptOff = QStringLiteral("خاموش است و چیزی ذخیره نمی‌شود");
    keptDays = QStringLiteral(" روز نگه داشته می‌شود");
    lockedPrefix = QStringLiteral("تاریخچهٔ درخواست‌ها در پلن ");
    lockedSuffix = QStringLiteral(" شما نیست.");
    storedSuffix = QStringLiteral(" مورد ذخیره شده");
    clearQuestionPrefix = QStringLiteral("همهٔ ");
    clearQuestionSuffix = QStringLiteral(" مورد ذخیره‌شده حذف می‌شود و برگشتنی نیست.");
    cleared = QStringLiteral("تاریخچه پاک شد.");
    // clang-format on
}

const QueryLogsTexts& queryLogsTexts() {
    static const QueryLogsTexts texts;
    return texts;
}

QueryLogsController::QueryLogsController(std::shared_ptr<ApiClient> api, QObject* parent)
    : QObject(parent)
    , _api(std::move(api)) {}

QCoro::Task<LogsView> QueryLogsController::fetch() {
    LogsView v;
    v.settings = LogSettings::fromJson(co_await _api->get(logSettingsPath));
    if (!v.settings.enabled || v.settings.storedRows == 0)
        co_return v;
    const QueryParams query{{QStringLiteral("limit"), pageSize}, {QStringLiteral("offset"), 0}};
    const QJsonObject page = co_await _api->get(rowsPath, query);
    json::expectNumber(page, "total");
    v.rows = json::records<LogRow>(json::strictObjectsOf(page, "rows"));
    co_return v;
}

QCoro::Task<> QueryLogsController::refresh() {
    _fetched = true;
    const auto seq = ++_issued;
    const auto account = _account;
    QPointer<QueryLogsController> self(this);
    try {
        LogsView v = co_await fetch();
        if (!self || account != _account || seq <= _applied)
            co_return;
        _applied = seq;
        _logs = std::move(v);
        _value = _value.toData(QVariant(true));
    } catch (...) {
        if (!self || account != _account || seq <= _applied)
            co_return;
        _value = _value.toError(kit::AsyncError::from(std::current_exception()));
    }
    emit changed();
}

QCoro::Task<> QueryLogsController::setEnabled(bool enabled) {
    QPointer<QueryLogsController> self(this);
    _busy = true;
    emit changed();
    std::exception_ptr error;
    try {
        const QJsonObject body{{"enabled", enabled}};
        co_await _api->put(logSettingsPath, body);
        if (self)
            co_await refresh();
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        _busy = false;
        emit changed();
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> QueryLogsController::clear() {
    QPointer<QueryLogsController> self(this);
    co_await _api->del(rowsPath);
    if (self)
        co_await refresh();
}

void QueryLogsController::forget() {
    ++_account;
    _logs.reset();
    _busy = false;
    _fetched = false;
    _value = kit::AsyncValue::loading();
    emit changed();
}

QVariantMap QueryLogsController::view() const {
    if (!_logs)
        return {};
    const LogSettings& s = _logs->settings;
    QVariantList rows;
    for (const auto& r : _logs->rows) {
        const auto o = log_texts::outcomeOf(r.responseType);
        rows.push_back(QVariantMap{
            {"domain", r.domain},
            {"glyph", o.glyph},
            {"tone", o.tone},
            {"line", o.label + QStringLiteral(" · ") + log_texts::clock(r.ts)},
            {"time", r.responseTimeMs
                         ? toPersianDigits(QString::number(*r.responseTimeMs)) + QStringLiteral("ms")
                         : QString()}});
    }
    const QString plan = s.planName.isEmpty() ? queryLogsTexts().currentPlan : s.planName;
    return {{"enabled", s.enabled},
            {"subtitle", s.retentionDays < 1
                             ? queryLogsTexts().keptOff
                             : toPersianDigits(QString::number(s.retentionDays)) + queryLogsTexts().keptDays},
            {"lockNote",
             s.allowed ? QString() : queryLogsTexts().lockedPrefix + plan + queryLogsTexts().lockedSuffix},
            {"showRows", s.storedRows > 0},
            {"showEmpty", s.storedRows <= 0 && s.enabled},
            {"storedText", toPersianDigits(QString::number(s.storedRows)) + queryLogsTexts().storedSuffix},
            {"rows", rows}};
}

QString QueryLogsController::clearQuestion() const {
    const auto n = _logs ? _logs->settings.storedRows : 0;
    return queryLogsTexts().clearQuestionPrefix + toPersianDigits(QString::number(n)) +
           queryLogsTexts().clearQuestionSuffix;
}

void QueryLogsController::refreshNow() {
    runDetached(refresh(), "query log refresh");
}

void QueryLogsController::ensureLoaded() {
    if (!_fetched)
        refreshNow();
}

void QueryLogsController::switchLog(bool on, QObject* context) {
    if (_busy || !_logs || !_logs->settings.allowed)
        return;
    runViewAction(setEnabled(on), context, "query log switch");
}

namespace {
QCoro::Task<> clearAndNote(QPointer<QueryLogsController> c, QPointer<QObject> context) {
    co_await c->clear();
    if (context)
        kit::QSnack::show(context.data(), queryLogsTexts().cleared, kit::QSnackTone::neutral);
}
} // namespace

void QueryLogsController::clearFromView(QObject* context) {
    runViewAction(clearAndNote(QPointer<QueryLogsController>(this), QPointer<QObject>(context)), context,
                  "query log clear");
}

const Provider<QueryLogsController> queryLogsProvider{"queryLogsProvider", [](ProviderScope& scope) {
                                                          return accountController<QueryLogsController>(
                                                              scope, scope.get(apiClientProvider));
                                                      }};

QueryLogsController* QueryLogsController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, queryLogsProvider);
}

} // namespace quelbor
