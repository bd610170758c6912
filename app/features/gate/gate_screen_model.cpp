#include "app/features/gate/gate_screen_model.h"

#include "app/core/app_env.h"
#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/gate/gate_controller.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

namespace quelbor {

GateScreenTexts GateScreenTexts::maintenance(const AppStatus& s) {
    return {
        "در حال به‌روزرسانی سرویس",
        s.maintenanceMessage.value_or(
            "سرویس برای مدت کوتاهی در دسترس نیست. به‌زودی برمی‌گردیم."),
        "بررسی دوباره",
        {},
        "warning",
        "maintenance"};
}

GateScreenTexts GateScreenTexts::blocked(const AppStatus& s) {
    return {
        "دسترسی شما مسدود است",
        s.blockReason.value_or("دسترسی این دستگاه به سرویس مسدود شده است."),
        {},
        "اگر فکر می‌کنید اشتباهی رخ داده، از طریق سایت با پشتیبانی تماس بگیرید.",
        "danger",
        "block"};
}

GateScreenTexts GateScreenTexts::forceUpdate(const AppStatus& s, bool canFetchItsOwnUpdate) {
    GateScreenTexts t;
    t.title = "به‌روزرسانی لازم است";
    t.body =
        s.latestVersion
            ? "نسخهٔ " + *s.latestVersion + " منتشر شده و ادامهٔ کار با نسخهٔ فعلی ممکن نیست."
            : QString(
                  "نسخهٔ تازه‌ای منتشر شده و ادامهٔ کار با این نسخه ممکن نیست.");
    const bool offer = s.canOfferDownload(canFetchItsOwnUpdate);
    if (offer) {
        t.buttonLabel = "دانلود نسخهٔ جدید";
        t.footnote = s.changelog.value_or(QString());
    } else {
        t.footnote =
            "برای به‌روزرسانی، برنامه را از همان فروشگاهی که نصبش کرده‌اید به‌روز کنید.";
    }
    t.tone = "accent";
    t.icon = "system_update";
    return t;
}

GateScreenModel::GateScreenModel(QObject* parent)
    : QObject(parent) {
    _open = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
}

GateScreenModel::~GateScreenModel() {
    *_alive = false;
}

void GateScreenModel::setController(std::shared_ptr<GateController> controller) {
    if (_controller)
        disconnect(_controller.get(), nullptr, this, nullptr);
    _controller = std::move(controller);
    if (_controller)
        connect(_controller.get(), &GateController::changed, this, &GateScreenModel::changed);
    emit changed();
}

void GateScreenModel::componentComplete() {
    if (_controller)
        return;
    if (auto* scope = scopeOf(this)) {
        try {
            setController(scope->get(gateProvider));
        } catch (const std::exception& e) {
            qDebug().noquote() << "gate: no controller -" << e.what();
        }
    }
}

void GateScreenModel::setKind(const QString& kind) {
    if (kind == _kind)
        return;
    _kind = kind;
    emit changed();
}

AppStatus GateScreenModel::status() const {
    return _controller ? _controller->statusOrOpen() : AppStatus::open();
}

GateScreenTexts GateScreenModel::texts() const {
    const AppStatus s = status();
    if (_kind == QLatin1String("blocked"))
        return GateScreenTexts::blocked(s);
    if (_kind == QLatin1String("update"))
        return GateScreenTexts::forceUpdate(s, AppEnv::canFetchItsOwnUpdate());
    return GateScreenTexts::maintenance(s);
}

void GateScreenModel::press() {
    if (_kind == QLatin1String("update")) {
        // Only an https link with a host reaches the shell: a file: or share
        // link could start a program.
        if (!AppEnv::canFetchItsOwnUpdate())
            return;
        if (auto url = status().safeDownloadUrl())
            _open(*url);
        return;
    }
    if (_kind != QLatin1String("maintenance") || _busy || !_controller)
        return;
    _busy = true;
    _message.clear();
    emit changed();
    auto controller = _controller;
    auto alive = _alive;
    runDetached(
        [](GateScreenModel* self, std::shared_ptr<GateController> c,
           std::shared_ptr<bool> alive) -> QCoro::Task<> {
            co_await c->recheck();
            if (!*alive)
                co_return;
            self->_busy = false;
            self->_message = QStringLiteral("هنوز تمام نشده. کمی بعد دوباره امتحان کنید.");
            emit self->changed();
        }(this, controller, alive),
        "maintenance recheck");
}

} // namespace quelbor
