#include "app/features/services/services_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/services/account_lifetime.h"
#include "app/net/digits.h"

#include <QPointer>

namespace quelbor {

namespace services_texts {

QString lockText(const ServiceLock& lock) {
    if (std::holds_alternative<PremiumLock>(lock))
        return QStringLiteral("این سرویس فقط با اشتراک فعال کار می‌کند.");
    if (const auto* spent = std::get_if<AllowanceSpentLock>(&lock))
        return QStringLiteral("سقف پلن شما ") + QString::number(spent->cap) +
               QStringLiteral(" سرویس است و پر شده. برای این سرویس، یکی از "
                              "سرویس‌های "
                              "دیگر "
                              "را "
                              "به "
                              "حالت "
                              "پیش‌فرض برگردانید.");
    if (std::holds_alternative<FreeTierLock>(lock))
        return QStringLiteral(
            "در پلن رایگان همهٔ سرویس‌ها روشن است و تغییر "
            "نمی‌کند.");
    return nodeLockNote();
}

QString nodeLockNote() {
    return QStringLiteral("انتخاب مسیر خروج در پلن فعلی شما نیست.");
}
QString defaultRoute() {
    return QStringLiteral("مسیر پیش‌فرض");
}

} // namespace services_texts

namespace {

QVariantMap bannerOf(const ProfileState& p) {
    const auto cap = p.maxControllableServices;
    QString glyph = QStringLiteral("tune"), tone = QStringLiteral("accent"), title, body;
    if (!cap) {
        title = p.planName.isEmpty() ? QStringLiteral("کنترل کامل") : p.planName;
        body = QStringLiteral(
            "هر سرویس را می‌توانید خاموش کنید یا روی مسیر دلخواه "
            "بگذارید؛ "
            "محدودیتی "
            "در "
            "تعداد نیست.");
    } else if (*cap > 0) {
        title = p.planName.isEmpty() ? QStringLiteral("سقف تنظیم") : p.planName;
        const auto left = *p.remaining();
        if (left > 0) {
            body = toPersianDigits(QString::number(p.controlledCount) + QStringLiteral(" از ") +
                                   QString::number(*cap) + QStringLiteral(" سرویس تنظیم شده؛ ") +
                                   QString::number(left) + QStringLiteral(" مورد باقی مانده."));
        } else {
            glyph = QStringLiteral("lock-outline");
            tone = QStringLiteral("warning");
            body = toPersianDigits(
                QStringLiteral("سقف ") + QString::number(*cap) +
                QStringLiteral(" سرویس پر شده. برای تنظیم سرویس تازه، یکی از "
                               "سرویس‌های تغییریافته را به حالت پیش‌فرض "
                               "برگردانید."));
        }
    } else {
        glyph = QStringLiteral("infinity");
        const auto all = p.allServices();
        const bool anyPremium =
            std::any_of(all.begin(), all.end(), [](const auto& s) { return s.isPremium; });
        if (anyPremium) {
            title = QStringLiteral("سرویس‌های رایگان روشن است");
            body = QStringLiteral(
                "در پلن رایگان سرویس‌ها همه روشن‌اند و تغییر "
                "نمی‌کنند، "
                "جز "
                "آن‌هایی "
                "که قفل دارند: آن‌ها بخشی از "
                "اشتراک‌اند و روی این پلن اصلاً از کلبور رد "
                "نمی‌شوند. "
                "با "
                "ارتقای "
                "اشتراک "
                "هم باز می‌شوند، هم "
                "می‌توانید هر سرویس را جداگانه خاموش کنید یا مسیر "
                "خروجش "
                "را "
                "انتخاب "
                "کنید.");
        } else {
            title = QStringLiteral("همهٔ سرویس‌ها روشن است");
            body = QStringLiteral(
                "در پلن رایگان همهٔ سرویس‌ها روشن است و تغییر "
                "نمی‌کند. "
                "با "
                "ارتقای "
                "اشتراک "
                "می‌توانید هر سرویس را جداگانه خاموش کنید و مسیر "
                "خروجش "
                "را "
                "انتخاب "
                "کنید.");
        }
    }
    return {{"glyph", glyph},
            {"tone", tone},
            {"title", title},
            {"body", body},
            {"highlighted", !p.mayControlAnything()}};
}

} // namespace

ServicesController::ServicesController(std::shared_ptr<ServicesRepository> repository, QObject* parent)
    : QObject(parent)
    , _repository(std::move(repository)) {}

std::optional<ServiceLock> ServicesController::lockFor(const ServiceState& service) const {
    if (!_profile)
        return std::nullopt;
    return quelbor::lockFor(*_profile, service);
}

std::optional<ServiceLock> ServicesController::nodeLock() const {
    if (_profile && !_profile->mayChooseNode)
        return NodeChoiceLock{};
    return std::nullopt;
}

void ServicesController::_publish() {
    ++_revision;
    QVariantList layout;
    for (const QVariant& c : categories()) {
        const QVariantMap m = c.toMap();
        layout.push_back(
            QVariantMap{{"key", m.value("name")}, {"name", m.value("name")}, {"rows", m.value("rows")}});
    }
    _categoryModel.setRows(layout);
    emit changed();
}

void ServicesController::_apply(std::uint64_t seq, const ProfileState& profile) {
    if (seq <= _applied)
        return; // an older read than what is shown
    _applied = seq;
    _profile = profile;
    _value = _value.toData(QVariant(true));
    _publish();
}

QCoro::Task<> ServicesController::refresh() {
    _fetched = true;
    const auto seq = ++_issued;
    const auto account = _account;
    QPointer<ServicesController> self(this);
    try {
        const ProfileState p = co_await _repository->profile();
        if (!self || account != _account)
            co_return;
        _apply(seq, p);
    } catch (...) {
        if (!self || account != _account || seq <= _applied)
            co_return;
        _value = _value.toError(kit::AsyncError::from(std::current_exception()));
        _publish();
    }
}

QCoro::Task<> ServicesController::setEnabled(ServiceState service, bool enabled) {
    return _write(service.id, ServiceChange{.serviceId = service.id, .enabled = enabled});
}

QCoro::Task<> ServicesController::setNode(ServiceState service, std::optional<std::int64_t> nodeId) {
    return _write(
        service.id,
        ServiceChange{.serviceId = service.id, .proxyNodeId = nodeId, .clearNode = !nodeId.has_value()});
}

QCoro::Task<> ServicesController::_write(std::int64_t serviceId, ServiceChange change) {
    QPointer<ServicesController> self(this);
    const auto account = _account;
    WriteChain::Place place = _chain.join();
    co_await place.turn();
    if (!self || account != _account)
        co_return;
    _busy.insert(serviceId);
    _publish();
    const auto seq = ++_issued;
    std::exception_ptr error;
    try {
        const QList<ServiceChange> changes{change};
        const ProfileState p = co_await _repository->applyServices(changes);
        if (self && account == _account)
            _apply(seq, p);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        _busy.remove(serviceId);
        _publish();
    }
    if (error)
        std::rethrow_exception(error);
}

void ServicesController::forget() {
    ++_account;
    _profile.reset();
    _busy.clear();
    _value = kit::AsyncValue::loading();
    _fetched = false;
    _publish();
}

void ServicesController::ensureLoaded() {
    if (!_fetched)
        refreshNow();
}

void ServicesController::refreshNow() {
    runDetached(refresh(), "services refresh");
}

QVariantMap ServicesController::tile(qint64 serviceId) const {
    if (!_profile)
        return {};
    const auto found = _profile->serviceById(serviceId);
    if (!found)
        return {};
    const ServiceState& s = *found;
    const auto lock = lockFor(s);
    const bool busy = isBusy(s.id);
    const bool premiumLocked = lock && std::holds_alternative<PremiumLock>(*lock);
    const auto cap = _profile->maxControllableServices;

    QString tap = QStringLiteral("none");
    if (!busy)
        tap = premiumLocked ? QStringLiteral("premium")
              : !lock       ? QStringLiteral("toggle")
                            : QStringLiteral("none");
    QString indicator = QStringLiteral("lock");
    if (busy)
        indicator = QStringLiteral("spinner");
    else if (!lock || (cap && *cap < 1 && !premiumLocked))
        indicator = QStringLiteral("dot");

    QString status, statusTone;
    if (premiumLocked) {
        status = QStringLiteral("نیازمند اشتراک");
        statusTone = QStringLiteral("warning");
    } else if (s.enabled) {
        status = QStringLiteral("روشن");
        statusTone = QStringLiteral("accent");
    } else {
        status = QStringLiteral("خاموش");
        statusTone = QStringLiteral("muted");
    }
    const bool showChip = !premiumLocked && (!cap || *cap > 0 || s.effectiveNodeId.has_value());
    const auto node = _profile->nodeById(s.effectiveNodeId);
    return {
        {"id", static_cast<qint64>(s.id)},
        {"name", s.name},
        {"brandKey", s.key.value_or(QString())},
        {"icon", s.icon.value_or(QString())},
        {"enabled", s.enabled},
        {"busy", busy},
        {"tap", tap},
        {"indicator", indicator},
        {"lockTone", premiumLocked ? QStringLiteral("warning") : QStringLiteral("muted")},
        {"status", status},
        {"statusTone", statusTone},
        {"star", s.isPremium && !premiumLocked},
        {"showChip", showChip},
        {"chipLabel", node ? node->name : services_texts::defaultRoute()},
        {"chipChosen", s.proxyNodeId.has_value()},
        {"toggleable", !premiumLocked},
        {"accessibleName", lock ? s.name + QStringLiteral(" — ") + services_texts::lockText(*lock) : s.name}};
}

QVariantMap ServicesController::banner() const {
    return _profile ? bannerOf(*_profile) : QVariantMap{};
}

QVariantList ServicesController::categories() const {
    QVariantList out;
    if (!_profile)
        return out;
    for (const auto& c : _profile->categories) {
        QVariantList rows;
        for (int i = 0; i < c.services.size(); i += 2) {
            QVariantList row{static_cast<qint64>(c.services[i].id)};
            if (i + 1 < c.services.size())
                row.push_back(static_cast<qint64>(c.services[i + 1].id));
            rows.push_back(row);
        }
        const int on = c.enabledCount();
        out.push_back(QVariantMap{{"name", c.name},
                                  {"countText", toPersianDigits(QString::number(on) + QStringLiteral(" از ") +
                                                                QString::number(c.services.size()))},
                                  {"countLit", on > 0},
                                  {"rows", rows}});
    }
    return out;
}

QVariantMap ServicesController::categoryCount(const QString& name) const {
    for (const QVariant& c : categories()) {
        const QVariantMap m = c.toMap();
        if (m.value("name").toString() == name)
            return {{"countText", m.value("countText")}, {"countLit", m.value("countLit")}};
    }
    return {};
}

QVariantList ServicesController::nodeOptions(qint64 serviceId) const {
    QVariantList out;
    if (!_profile)
        return out;
    const auto s = _profile->serviceById(serviceId);
    std::optional<std::int64_t> current;
    if (s && s->proxyNodeId)
        current = *s->proxyNodeId;
    out.push_back(QVariantMap{
        {"kind", "option"},
        {"title", services_texts::defaultRoute()},
        {"subtitle",
         QStringLiteral("هرچه ما برای این سرویس بهتر می‌دانیم — و اگر "
                        "جایی از کار "
                        "بیفتد، خودکار عوض می‌شود.")},
        {"selected", !current.has_value()},
        {"premium", false},
        {"nodeId", QVariant()}});
    QStringList codes;
    for (const auto& n : _profile->nodes) {
        const QString code = n.countryCode.value_or(QString());
        if (!codes.contains(code))
            codes.push_back(code);
    }
    for (const auto& code : codes) {
        if (!code.isEmpty())
            out.push_back(QVariantMap{{"kind", "heading"}, {"title", code.toUpper()}});
        for (const auto& n : _profile->nodes) {
            if (n.countryCode.value_or(QString()) != code)
                continue;
            out.push_back(QVariantMap{{"kind", "option"},
                                      {"title", n.name},
                                      {"subtitle", n.routeDescription.value_or(QString())},
                                      {"selected", current.has_value() && *current == n.id},
                                      {"premium", n.isPremium},
                                      {"nodeId", static_cast<qint64>(n.id)}});
        }
    }
    return out;
}

QVariantMap ServicesController::premiumNotice(qint64 serviceId) const {
    const auto s = _profile ? _profile->serviceById(serviceId) : std::nullopt;
    if (!s)
        return {};
    const QString plan = _profile->planName.isEmpty() ? QStringLiteral("رایگان") : _profile->planName;
    return {
        {"name", s->name},
        {"brandKey", s->key.value_or(QString())},
        {"icon", s->icon.value_or(QString())},
        {"lead", QStringLiteral("این سرویس فقط با اشتراک فعال کار می‌کند.")},
        {"body",
         QStringLiteral("روی پلن ") + plan +
             QStringLiteral(
                 " درخواست‌های این سرویس از کلبور رد نمی‌شوند، پس "
                 "روشن‌کردن "
                 "سوییچ "
                 "هم چیزی "
                 "را عوض نمی‌کند. بقیهٔ سرویس‌ها مثل همیشه کار "
                 "می‌کنند.")}};
}

void ServicesController::toggle(qint64 serviceId, QObject* context) {
    const auto s = _profile ? _profile->serviceById(serviceId) : std::nullopt;
    if (!s || isBusy(s->id) || lockFor(*s))
        return;
    runViewAction(setEnabled(*s, !s->enabled), context, "service switch");
}

void ServicesController::chooseNode(qint64 serviceId, const QVariant& nodeId, QObject* context) {
    const auto s = _profile ? _profile->serviceById(serviceId) : std::nullopt;
    if (!s || nodeLock())
        return;
    std::optional<std::int64_t> node;
    if (nodeId.isValid() && !nodeId.isNull())
        node = nodeId.toLongLong();
    runViewAction(setNode(*s, node), context, "service exit node");
}

const Provider<ServicesController> servicesControllerProvider{
    "servicesControllerProvider", [](ProviderScope& scope) {
        return accountController<ServicesController>(scope, scope.get(servicesRepositoryProvider));
    }};

ServicesController* ServicesController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, servicesControllerProvider);
}

} // namespace quelbor
