#include "app/features/devices/devices_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/services/account_lifetime.h"
#include "app/net/digits.h"
#include "app/ui_kit/snack.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace quelbor {

namespace device_texts {

QString ago(const QDateTime& lastSeen, const QDateTime& now) {
    const qint64 seconds = std::max<qint64>(0, lastSeen.secsTo(now));
    const qint64 minutes = seconds / 60, hours = seconds / 3600, days = seconds / 86400;
    if (minutes < 2)
        return QStringLiteral("همین حالا");
    if (hours < 1)
        return toPersianDigits(QString::number(minutes)) + QStringLiteral(" دقیقه پیش");
    if (days < 1)
        return toPersianDigits(QString::number(hours)) + QStringLiteral(" ساعت پیش");
    if (days < 30)
        return toPersianDigits(QString::number(days)) + QStringLiteral(" روز پیش");
    return toPersianDigits(QString::number(days / 30)) + QStringLiteral(" ماه پیش");
}

QString masked(const QString& dohUrl, const std::optional<QString>& tokenPrefix) {
    const QUrl url(dohUrl, QUrl::StrictMode);
    const QString host = url.isValid() ? url.host() : QString();
    return host + QStringLiteral("/") + tokenPrefix.value_or(QString()) + QStringLiteral("…");
}

} // namespace device_texts

DevicesTexts::DevicesTexts(QObject* parent)
    : QObject(parent) {
    // clang-format off
    title = QStringLiteral("دستگاه‌ها");
    emptyTitle = QStringLiteral("هنوز دستگاهی ثبت نشده");
    emptyMessage = QStringLiteral("اولین بار که اتصال را روشن کنید، همین دستگاه اینجا ظاهر می‌شود.");
    options = QStringLiteral("گزینه‌ها");
    hide = QStringLiteral("پنهان‌کردن");
    show = QStringLiteral("نمایش");
    copy = QStringLiteral("کپی");
    rename = QStringLiteral("تغییر نام");
    newAddress = QStringLiteral("نشانی تازه");
    revoke = QStringLiteral("ابطال دستگاه");
    newAddressMessage = QStringLiteral("نشانی فعلی این دستگاه از کار می‌افتد و باید دوباره وصل شود. این کار وقتی لازم است که فکر می‌کنید نشانی به دست کس دیگری افتاده.");
    newAddressConfirm = QStringLiteral("صدور نشانی تازه");
    revokeMessage = QStringLiteral("این دستگاه دیگر سرویس نمی‌گیرد و از فهرست حذف می‌شود. یک جای خالی از سقف پلن شما آزاد می‌شود.");
    revokeConfirm = QStringLiteral("ابطال");
    nameTitle = QStringLiteral("نام دستگاه");
    save = QStringLiteral("ذخیره");
    namePlaceholder = QStringLiteral("مثلاً گوشی خودم");
    networksTitle = QStringLiteral("شبکه‌های ثبت‌شده");
    networksIntro = QStringLiteral("این گوشی نشانی اختصاصی خودش را دارد و به ثبت شبکه نیازی ندارد. ثبت شبکه برای چیزهای دیگرِ همان اینترنت است — تلویزیون، کنسول بازی، یا روتری که DNS کلبور رویش تنظیم شده.");
    registerNetwork = QStringLiteral("ثبت این شبکه");
    registered = QStringLiteral("ثبت‌شده‌ها");
    networksEmptyTitle = QStringLiteral("هنوز شبکه‌ای ثبت نشده");
    networksEmptyMessage = QStringLiteral("وقتی اتصال روشن باشد، شبکهٔ فعلی خودکار ثبت می‌شود.");
    justNow = QStringLiteral("همین حالا");
    remove = QStringLiteral("حذف");
    removeNetwork = QStringLiteral("حذف شبکه");
    // said by the controller: the allowance card, a device's chip and unnamed title, the snack
    allowanceOf = QStringLiteral(" از ");
    allowanceDevices = QStringLiteral(" دستگاه");
    allowanceFull = QStringLiteral("برای افزودن دستگاه تازه، یکی از دستگاه‌های زیر را باطل کنید.");
    allowanceFree = QStringLiteral("هر دستگاه نشانی اختصاصی خودش را دارد و جداگانه باطل می‌شود.");
    issuingUnavailable = QStringLiteral("صدور نشانی تازه موقتاً ممکن نیست. این مشکل سمت ماست و در حال بررسی است.");
    noAddress = QStringLiteral("بدون نشانی");
    unnamed = QStringLiteral("دستگاه بی‌نام");
    addressCopied = QStringLiteral("نشانی کپی شد. مثل رمز عبور با آن رفتار کنید.");
    // clang-format on
}

const DevicesTexts& devicesTexts() {
    static const DevicesTexts texts;
    return texts;
}

DevicesController::DevicesController(std::shared_ptr<DeviceRepository> repository, QObject* parent)
    : QObject(parent)
    , _repository(std::move(repository)) {}

QCoro::Task<> DevicesController::refresh() {
    _fetched = true;
    const auto seq = ++_issued;
    const auto account = _account;
    QPointer<DevicesController> self(this);
    try {
        DeviceRoster r = co_await _repository->list();
        if (!self || account != _account || seq <= _applied)
            co_return;
        _applied = seq;
        _roster = std::move(r);
        _value = _value.toData(QVariant(true));
    } catch (...) {
        if (!self || account != _account || seq <= _applied)
            co_return;
        _value = _value.toError(kit::AsyncError::from(std::current_exception()));
    }
    _deviceModel.setRows(view().value(QStringLiteral("devices")).toList());
    emit changed();
}

QCoro::Task<> DevicesController::rename(std::int64_t id, QString label) {
    QPointer<DevicesController> self(this);
    co_await _repository->rename(id, label);
    if (self)
        co_await refresh();
}

QCoro::Task<> DevicesController::rotate(std::int64_t id) {
    QPointer<DevicesController> self(this);
    co_await _repository->rotate(id);
    if (self)
        co_await refresh();
}

QCoro::Task<> DevicesController::revoke(std::int64_t id) {
    QPointer<DevicesController> self(this);
    co_await _repository->revoke(id);
    if (self)
        co_await refresh();
}

void DevicesController::forget() {
    ++_account;
    _roster.reset();
    _fetched = false;
    _value = kit::AsyncValue::loading();
    _deviceModel.setRows(view().value(QStringLiteral("devices")).toList());
    emit changed();
}

std::optional<Device> DevicesController::_device(std::int64_t id) const {
    if (_roster)
        for (const auto& d : _roster->items)
            if (d.id == id)
                return d;
    return std::nullopt;
}

QVariantMap DevicesController::view() const {
    if (!_roster)
        return {};
    const DeviceRoster& r = *_roster;
    QVariantMap allowance;
    if (r.issuingAvailable) {
        const bool full = r.used >= r.maxDevices;
        allowance = {
            {"glyph", full ? "lock" : "devices"},
            {"tone", full ? "warning" : "accent"},
            {"title", toPersianDigits(QString::number(r.used) + devicesTexts().allowanceOf +
                                      QString::number(r.maxDevices) + devicesTexts().allowanceDevices)},
            {"text", full ? devicesTexts().allowanceFull : devicesTexts().allowanceFree}};
    } else {
        allowance = {{"glyph", "warning"},
                     {"tone", "warning"},
                     {"title", QString()},
                     {"text", devicesTexts().issuingUnavailable}};
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantList devices;
    for (const auto& d : r.items) {
        const QString platform = d.platform.value_or(QString()).toLower();
        const QString glyph = platform == QLatin1String("android")   ? QStringLiteral("phone-android")
                              : platform == QLatin1String("ios")     ? QStringLiteral("phone-iphone")
                              : platform == QLatin1String("windows") ? QStringLiteral("desktop")
                              : platform == QLatin1String("router")  ? QStringLiteral("router")
                                                                     : QStringLiteral("devices");
        QString chip, chipTone = QStringLiteral("secondary");
        if (!d.isUsable()) {
            chip = devicesTexts().noAddress;
            chipTone = QStringLiteral("warning");
        } else if (d.lastSeenAt) {
            chip = device_texts::ago(*d.lastSeenAt, now);
        }
        const QString label = d.label.value_or(QString());
        devices.push_back(
            QVariantMap{{"id", static_cast<qint64>(d.id)},
                        {"glyph", glyph},
                        {"title", label.isEmpty() ? devicesTexts().unnamed : label},
                        {"label", label},
                        {"model", d.model.value_or(QString())},
                        {"chip", chip},
                        {"chipTone", chipTone},
                        {"hasAddress", d.dohUrl.has_value()},
                        {"masked", d.dohUrl ? device_texts::masked(*d.dohUrl, d.tokenPrefix) : QString()}});
    }
    return {{"allowance", allowance}, {"devices", devices}, {"empty", r.items.isEmpty()}};
}

QString DevicesController::revealAddress(qint64 id) const {
    const auto d = _device(id);
    return d && d->dohUrl ? *d->dohUrl : QString();
}

void DevicesController::copyAddress(qint64 id, QObject* context) const {
    const QString url = revealAddress(id);
    if (url.isEmpty())
        return;
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(url);
    if (context)
        kit::QSnack::show(context, devicesTexts().addressCopied, kit::QSnackTone::success);
}

void DevicesController::refreshNow() {
    runDetached(refresh(), "devices refresh");
}

void DevicesController::ensureLoaded() {
    if (!_fetched)
        refreshNow();
}

void DevicesController::renameFromView(qint64 id, const QString& text, QObject* context) {
    const QString label = text.trimmed().left(60);
    if (label.isEmpty())
        return;
    runViewAction(rename(id, label), context, "device rename");
}

void DevicesController::rotateFromView(qint64 id, QObject* context) {
    runViewAction(rotate(id), context, "device rotate");
}

void DevicesController::revokeFromView(qint64 id, QObject* context) {
    runViewAction(revoke(id), context, "device revoke");
}

const Provider<DevicesController> devicesControllerProvider{
    "devicesControllerProvider", [](ProviderScope& scope) {
        return accountController<DevicesController>(scope, scope.get(deviceRepositoryProvider));
    }};

DevicesController* DevicesController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, devicesControllerProvider);
}

} // namespace quelbor
