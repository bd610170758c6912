#include "app/features/consoles/consoles_screen_model.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/identity/ip_registrar.h"
#include "app/features/services/json_shape_fields.h"
#include "app/net/api_client.h"
#include "app/net/bounded_text.h"
#include "app/net/digits.h"
#include "app/ui_kit/snack.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>

namespace quelbor {

QString agoText(std::optional<std::int64_t> seconds) {
    if (!seconds)
        return {};
    if (*seconds < 1)
        return QStringLiteral("همین الان");
    if (*seconds > 59)
        return toPersianDigits(QString::number(*seconds / 60)) + QStringLiteral(" دقیقه پیش");
    return toPersianDigits(QString::number(*seconds)) + QStringLiteral(" ثانیه پیش");
}

Qt::LayoutDirection directionOf(const QString& text) {
    for (const uint c : text.toUcs4()) {
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
            return Qt::RightToLeft;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return Qt::LeftToRight;
    }
    return Qt::RightToLeft;
}

ConsolesScreenModel::ConsolesScreenModel(QObject* parent)
    : QObject(parent) {
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (_foreground && _foreground())
            runDetached(runCheck(), "console check");
    });
}

void ConsolesScreenModel::attach(std::shared_ptr<ConsoleRepository> repository,
                                 std::shared_ptr<IpRegistrar> registrar, std::function<bool()> foreground,
                                 std::chrono::milliseconds interval,
                                 std::shared_ptr<ConsoleSetupController> setup) {
    _repository = std::move(repository);
    if (!setup)
        setup = std::make_shared<ConsoleSetupController>([repo = _repository] { return repo; });
    if (_setup)
        disconnect(_setup.get(), nullptr, this, nullptr);
    _setup = std::move(setup);
    connect(_setup.get(), &ConsoleSetupController::changed, this, &ConsolesScreenModel::changed);
    _registrar = std::move(registrar);
    _foreground = std::move(foreground);
    _timer.setInterval(interval);
    if (_registrar)
        connect(_registrar.get(), &IpRegistrar::stateChanged, this, &ConsolesScreenModel::changed);
}

void ConsolesScreenModel::start() {
    if (_started_)
        return;
    _started_ = true;
    if (!_repository) {
        auto* scope = scopeOf(this);
        if (!scope)
            return;
        attach(
            scope->get(consoleRepositoryProvider), scope->get(ipRegistrarProvider),
            [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
            std::chrono::seconds(5), scope->get(consoleSetupProvider));
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                onResumed();
        });
    }
    QPointer<ConsolesScreenModel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_registrar)
            runDetached(self->_registrar->refreshStatus(), "identity refresh");
    });
    _setup->load();
    runDetached(runCheck(), "console check");
    _timer.start();
}

void ConsolesScreenModel::onResumed() {
    runDetached(runCheck(), "console check");
}

bool ConsolesScreenModel::_blockedByCgnat() const {
    return _registrar && _registrar->behindCgnat();
}

QCoro::Task<> ConsolesScreenModel::runCheck() {
    if (!_repository || _blockedByCgnat() || _checking)
        co_return;
    _checking = true;
    ++_started;
    emit changed();
    QPointer<ConsolesScreenModel> self(this);
    try {
        ConsoleCheck c = co_await _repository->check();
        if (!self)
            co_return;
        _last = std::move(c);
        _failed = false;
    } catch (...) {
        if (!self)
            co_return;
        _failed = true;
    }
    _checking = false;
    emit changed();
}

QCoro::Task<> ConsolesScreenModel::refresh() {
    // The setup, the address status and the check are read side by side.
    const auto nothing = []() -> QCoro::Task<> { co_return; };
    auto setup = _setup ? _setup->invalidate() : nothing();
    auto status = _registrar ? _registrar->refreshStatus() : nothing();
    auto check = runCheck();
    co_await std::move(setup);
    co_await std::move(status);
    co_await std::move(check);
}

void ConsolesScreenModel::checkNow() {
    runDetached(runCheck(), "console check");
}
void ConsolesScreenModel::refreshNow() {
    runDetached(refresh(), "consoles refresh");
}
void ConsolesScreenModel::retrySetup() {
    if (_setup)
        runDetached(_setup->invalidate(), "console setup");
}

void ConsolesScreenModel::select(const QString& id) {
    if (id == _selected)
        return;
    _selected = id;
    emit changed();
}

void ConsolesScreenModel::copyAddress(const QString& label, const QString& value, QObject* context) {
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(value);
    if (context)
        kit::QSnack::show(context, label + consolesTexts().copied, kit::QSnackTone::success);
}

namespace {

QVariantMap checkView(const ConsoleCheck& c) {
    static const std::map<ConsoleCheckState, std::pair<const char*, const char*>> looks{
        {ConsoleCheckState::serving, {"verified", "success"}},
        {ConsoleCheckState::unserved, {"error", "warning"}},
        {ConsoleCheckState::silent, {"wifi-off", "warning"}},
        {ConsoleCheckState::elsewhere, {"alt-route", "info"}},
        {ConsoleCheckState::stalled, {"monitor-heart", "muted"}},
        {ConsoleCheckState::unknown, {"help", "muted"}},
        {ConsoleCheckState::unregistered, {"help", "muted"}}};
    const auto look = looks.at(c.state);
    QVariantList evidence;
    for (const auto& e : c.evidence)
        evidence.push_back(QVariantMap{{"domain", e.domain},
                                       {"line", e.groupLabel + QStringLiteral(" — ") + e.responseLabel},
                                       {"console", e.console},
                                       {"ago", agoText(e.ageSeconds)}});
    const auto minutes = static_cast<std::int64_t>(std::llround(static_cast<double>(c.windowSeconds) / 60.0));
    QVariantList figures{
        QVariantMap{{"label", consolesTexts().queriesPrefix + toPersianDigits(QString::number(minutes)) +
                                  consolesTexts().queriesSuffix},
                    {"value", toPersianDigits(QString::number(c.queries))},
                    {"tone", "text"}},
        QVariantMap{{"label", consolesTexts().viaUs},
                    {"value", toPersianDigits(QString::number(c.served))},
                    {"tone", c.served >= 1 ? "success" : "text"}}};
    if (c.lastSeenSeconds)
        figures.push_back(QVariantMap{
            {"label", consolesTexts().lastQuery}, {"value", agoText(c.lastSeenSeconds)}, {"tone", "text"}});
    QString actionLabel, actionGlyph, actionPath;
    if (c.action == ConsoleCheckAction::registerAddress) {
        actionLabel = consolesTexts().registerAction;
        actionGlyph = QStringLiteral("wifi");
        actionPath = QStringLiteral("/account/addresses");
    } else if (c.action == ConsoleCheckAction::services) {
        actionLabel = consolesTexts().servicesAction;
        actionGlyph = QStringLiteral("apps");
        actionPath = QStringLiteral("/services");
    }
    return {{"hidden", c.state == ConsoleCheckState::unregistered},
            {"serving", c.state == ConsoleCheckState::serving},
            {"glyph", QString::fromLatin1(look.first)},
            {"tone", QString::fromLatin1(look.second)},
            {"title", c.title},
            {"message", c.message},
            {"note", c.note.value_or(QString())},
            {"elsewhere", c.browsingElsewhere},
            {"watching", c.watching.join(QStringLiteral("، "))},
            {"currentIp", c.currentIp.value_or(QStringLiteral("—"))},
            {"nextStep", c.nextStep.value_or(QString())},
            {"figures", figures},
            {"evidence", evidence},
            {"actionLabel", actionLabel},
            {"actionGlyph", actionGlyph},
            {"actionPath", actionPath}};
}

} // namespace

const ConsolesTexts& consolesTexts() {
    static const ConsolesTexts texts{
        .title = QStringLiteral("کنسول و تلویزیون"),
        .intro = QStringLiteral(
            "کنسول و تلویزیون نه این برنامه را اجرا می‌کنند و نه نشانی اختصاصی را "
            "می‌پذیرند؛ فقط یک آدرس سادهٔ DNS می‌گیرند. برای همین سرویس آن‌ها را از روی "
            "IP خانه می‌شناسد: اول آدرس این اینترنت را ثبت کنید، بعد آدرس‌های زیر را "
            "روی دستگاه وارد کنید."),
        .goRegister = QStringLiteral("رفتن به ثبت آدرس"),
        .addressesTitle = QStringLiteral("آدرس‌هایی که باید وارد کنید"),
        .primary = rightToLeft(QStringLiteral("DNS اول")),
        .secondary = rightToLeft(QStringLiteral("DNS دوم")),
        .copyPrimary = QStringLiteral("کپی DNS اول"),
        .copySecondary = QStringLiteral("کپی DNS دوم"),
        .devicesTitle = QStringLiteral("دستگاه خود را انتخاب کنید"),
        .checkTitle = QStringLiteral("حالا ببینیم به دست ما می‌رسد یا نه"),
        .notesTitle = QStringLiteral("نکته‌هایی که به همه‌شان می‌خورد"),
        .checkUnreached = QStringLiteral(
            "بررسی به سرور نرسید. اتصال اینترنت گوشی را ببینید؛ خودش دوباره تلاش می‌کند."),
        .registeredAddress = QStringLiteral("آدرس ثبت‌شده"),
        .currentAddress = QStringLiteral("آدرس فعلی شما"),
        .checkAgain = QStringLiteral("بررسی دوباره"),
        .staleCheck = QStringLiteral("آخرین بررسی به سرور نرسید؛ عددهای بالا مال دفعهٔ قبل است."),
        // said by the model: the snack, the check's figures and action, the address card
        .copied = QStringLiteral(" کپی شد."),
        .queriesPrefix = QStringLiteral("درخواست‌های "),
        .queriesSuffix = QStringLiteral(" دقیقهٔ گذشته"),
        .viaUs = QStringLiteral("از مسیر کلبور"),
        .lastQuery = QStringLiteral("آخرین درخواست"),
        .registerAction = QStringLiteral("ثبت آدرس"),
        .servicesAction = QStringLiteral("فهرست سرویس‌ها"),
        .homeRegistered = QStringLiteral("آدرس این خانه ثبت شده است"),
        .homeUnregistered = QStringLiteral("آدرس این خانه هنوز ثبت نشده"),
        .homeRegisteredText = QStringLiteral(
            "پس کافی است آدرس‌های پایین را روی کنسول یا تلویزیون وارد کنید."),
        .homeUnregisteredText = QStringLiteral(
            "تا وقتی آدرس این اینترنت ثبت نشده باشد، کنسول و تلویزیون فقط یک ریزالور "
            "معمولی می‌گیرند و سرویس‌های تحریم‌شده باز نمی‌شوند."),
        .singleFieldSuffix = QStringLiteral(" فقط یک خانهٔ DNS دارد، پس آدرس دوم جایی برای وارد شدن ندارد."),
        .stepsTitlePrefix = QStringLiteral("مسیر منو در "),
    };
    return texts;
}

QVariantMap consoleAddressView(const IdentityStatus* status, bool cgnat, const ConsoleNotice* cgnatNotice) {
    QVariantMap address{{"known", status != nullptr}, {"cgnat", cgnat}};
    if (!status)
        return address;
    const bool registered = !cgnat && status->homeRegistered();
    const bool toRegister = !cgnat && !registered;
    address.insert("registered", registered);
    address.insert("needsRegistration", toRegister);
    address.insert("glyph", cgnat ? "block" : registered ? "verified" : "error");
    address.insert("tone", registered ? "success" : "warning");
    address.insert("titleTone", cgnat ? "warning" : "text");
    if (cgnat) {
        address.insert("title", cgnatNotice ? cgnatNotice->title : QString());
        address.insert("text", cgnatNotice ? cgnatNotice->message : QString());
        return address;
    }
    address.insert("title", registered ? consolesTexts().homeRegistered : consolesTexts().homeUnregistered);
    address.insert("text", registered
                               ? consolesTexts().homeRegisteredText
                               : status->currentIpWarning.value_or(consolesTexts().homeUnregisteredText));
    return address;
}

QVariantMap ConsolesScreenModel::view() const {
    QVariantMap v;
    const IdentityStatus* status =
        _registrar && _registrar->state().status ? &*_registrar->state().status : nullptr;
    const auto* setup = _setup && _setup->current() ? &*_setup->current() : nullptr;
    if (setup) {
        ConsoleDevice device;
        for (const auto& d : setup->devices)
            if (d.id == _selected) {
                device = d;
                break;
            }
        if (device.id.isEmpty() && !setup->devices.isEmpty() &&
            std::none_of(setup->devices.begin(), setup->devices.end(),
                         [&](const ConsoleDevice& d) { return d.id == _selected; }))
            device = setup->devices.first();
        QVariantList devices;
        for (const auto& d : setup->devices)
            devices.push_back(QVariantMap{{"id", d.id}, {"name", d.name}, {"selected", d.id == device.id}});
        QVariantList steps;
        int n = 1;
        for (const auto& s : device.steps)
            steps.push_back(QVariantMap{
                {"number", QString::number(n++)}, {"text", s}, {"rtl", directionOf(s) == Qt::RightToLeft}});
        v.insert("primary", setup->primaryDns);
        v.insert("secondary", setup->secondaryDns);
        v.insert("acceptsSecondary", device.acceptsSecondary);
        v.insert("singleField", device.name + consolesTexts().singleFieldSuffix);
        v.insert("devices", devices);
        v.insert("stepsTitle", consolesTexts().stepsTitlePrefix + device.name);
        v.insert("steps", steps);
        v.insert("deviceNote", device.note.value_or(QString()));
        v.insert("notes", setup->generalNotes);
    }
    v.insert("hasNotes", setup && !setup->generalNotes.isEmpty());
    QVariantMap address = consoleAddressView(status, _blockedByCgnat(), setup ? &setup->cgnat : nullptr);
    // No status could be read: its error and retry instead of the placeholder.
    address.insert("error", _registrar ? _registrar->loadErrorText() : QString());
    v.insert("address", address);
    v.insert("showCheck", !_blockedByCgnat());
    v.insert("hasCheck", _last.has_value());
    if (_last)
        v.insert("check", checkView(*_last));
    return v;
}

} // namespace quelbor
