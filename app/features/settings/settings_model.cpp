#include "app/features/settings/settings_model.h"

#include "app/core/app_bootstrap.h"
#include "app/core/app_env.h"
#include "app/core/crash_log.h"
#include "app/core/detached.h"
#include "app/core/preferences.h"
#include "app/core/qml_scope.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/dns/resolver_enrollment.h"
#include "app/net/digits.h"
#include "app/net/secure_store.h"
#include "app/net/token_store.h"
#include "app/platform/windows_startup.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <array>

namespace quelbor {

QString phaseLabel(ConnectionPhase phase) {
    static const std::array<const char*, 7> labels{
        "خاموش", "در حال آماده‌سازی", "در انتظار اجازه", "در حال اتصال", "وصل", "در حال قطع",
        "ناموفق"};
    return QString::fromUtf8(labels.at(static_cast<std::size_t>(phase)));
}

QString faultLabel(EngineFault fault) {
    static const std::array<const char*, 8> labels{
        "اجازه داده نشد",     "دستگاه ثبت نشد",       "نشانی نامعتبر",      "سرور پاسخ نداد",
        "پورت DNS اشغال است", "دسترسی مدیر لازم است", "کارت شبکه پیدا نشد", "نامشخص"};
    return QString::fromUtf8(labels.at(static_cast<std::size_t>(fault)));
}

QString withoutSecrets(QString text, const QStringList& secrets) {
    for (const auto& secret : secrets)
        if (secret.size() >= 4)
            text.replace(secret, QStringLiteral("[hidden]"), Qt::CaseInsensitive);
    // A web address keeps only its scheme and host: the personal resolver's
    // path is its key.
    static const QRegularExpression url(QStringLiteral("(https?://[^/\\s?#]+)[^\\s]*"));
    text.replace(url, QStringLiteral("\\1/[hidden]"));
    // Long runs of key-like characters (tokens, base64 keys).
    static const QRegularExpression keyLike(QStringLiteral("[A-Za-z0-9_\\-+/=]{32,}"));
    text.replace(keyLike, QStringLiteral("[hidden]"));
    return text;
}

QString diagnosticReport(const DiagnosticInputs& in) {
    const auto& s = in.state;
    QString host = s.dohHost.value_or(QString());
    // A host only, never an address with its path.
    if (host.contains(QLatin1String("://")))
        host = QUrl(host).host();
    QStringList lines{
        "phase: " + phaseName(s.phase),
        "fault: " + (s.fault ? faultName(*s.fault) : QStringLiteral("none")),
        "resolver: " + (host.isEmpty() ? QStringLiteral("none") : host),
        "platform: windows " + in.osVersion,
        "version: " + in.version,
        "channel: " + in.channel,
    };
    if (in.listening)
        lines << "listening: " + *in.listening + ":53";
    if (in.detail)
        lines << "detail: " + *in.detail;
    if (in.crash)
        lines << QStringLiteral("--- last fault ---") << *in.crash;
    return withoutSecrets(lines.join('\n') + '\n', in.secrets);
}

SettingsModel::SettingsModel(Deps deps, QObject* parent)
    : QObject(parent)
    , _deps(std::move(deps)) {
    if (_deps.crashLog)
        _crash = _deps.crashLog->read();
    if (_deps.engine)
        connect(_deps.engine.get(), &DnsEngine::stateChanged, this, &SettingsModel::changed);
}

QVariantList SettingsModel::facts() const {
    QVariantList out;
    const auto fact = [&out](const QString& label, const QString& value, bool ltr, bool danger = false) {
        out.append(QVariantMap{{"label", label}, {"value", value}, {"ltr", ltr}, {"danger", danger}});
    };
    const EngineState s = _deps.engine ? _deps.engine->state() : EngineState{};
    const SettingsTexts& t = texts();
    fact(t.factPhase, phaseLabel(s.phase), false);
    if (s.fault)
        fact(t.factFault, faultLabel(*s.fault), false, true);
    fact(t.factServer, s.dohHost.value_or(QStringLiteral("—")), true);
    if (_deps.engine)
        if (auto listening = _deps.engine->listeningAddress())
            fact(t.factListening, *listening, true);
    fact(t.factSystem, t.systemWindows, false);
    fact(t.factVersion, toPersianDigits(_deps.version), true);
    fact(t.factChannel, _deps.channel, true);
    return out;
}

QString SettingsModel::startupSubtitle() const {
    return _startupError.isEmpty() ? texts().startupNote : _startupError;
}

const SettingsTexts& SettingsModel::texts() {
    // clang-format off
    static const SettingsTexts all{
        .title = QStringLiteral("تنظیمات"),
        .display = QStringLiteral("نمایش"),
        .themeSystem = QStringLiteral("سیستم"),
        .themeDark = QStringLiteral("تاریک"),
        .themeLight = QStringLiteral("روشن"),
        .connection = QStringLiteral("اتصال"),
        .connectOnLaunch = QStringLiteral("اتصال خودکار هنگام باز شدن"),
        .connectOnLaunchNote = QStringLiteral("با هر بار اجرای برنامه، اتصال بدون پرسیدن برقرار می‌شود. در ویندوز یعنی پنجرهٔ دسترسی مدیر هم خودکار باز می‌شود."),
        .windows = QStringLiteral("ویندوز"),
        .windowsNote = QStringLiteral("برنامه در نوار وظیفه (system tray) در دسترس می‌ماند."),
        .closeToTray = QStringLiteral("با بستن پنجره، برنامه بسته نشود"),
        .closeToTrayNote = QStringLiteral("ضربدر پنجره برنامه را به نوار وظیفه می‌برد و اتصال باقی می‌ماند. برای خروج کامل، از منوی آیکن نوار وظیفه استفاده کنید."),
        .startup = QStringLiteral("اجرا با روشن شدن ویندوز"),
        .startMinimised = QStringLiteral("شروع بدون نمایش پنجره"),
        .startMinimisedNote = QStringLiteral("فقط آیکن نوار وظیفه ظاهر می‌شود."),
        .discord = QStringLiteral("دیسکورد"),
        .discordNote = QStringLiteral("روی پروفایل دیسکوردتان، که دوستانتان می‌بینند."),
        .presence = QStringLiteral("نمایش کلبور در پروفایل دیسکورد"),
        .presenceNote = QStringLiteral("وقتی وصل هستید، دیسکورد «متصل با DNS کلبور» و مدت اتصال را نشان می‌دهد، با دو دکمه برای دوستانتان. شماره، حساب و نشانی سرورها هرگز نشان داده نمی‌شود."),
        .presencePing = QStringLiteral("نمایش پینگ"),
        .presencePingNote = QStringLiteral("پینگ تا سرور DNS، هر ۱۵ ثانیه."),
        .notices = QStringLiteral("اعلان‌ها"),
        .notifyConnection = QStringLiteral("وضعیت اتصال"),
        .notifyConnectionNote = QStringLiteral("وقتی اتصال برقرار یا قطع می‌شود، خبر می‌دهد."),
        .notifyAccount = QStringLiteral("خبرهای حساب"),
        .notifyAccountNote = QStringLiteral("اشتراک، پرداخت و پاسخ پشتیبانی."),
        .diagnostics = QStringLiteral("عیب‌یابی"),
        .diagnosticsNote = QStringLiteral("اگر اتصال برقرار نمی‌شود، این را در تیکت پشتیبانی بفرستید."),
        .crashTitle = QStringLiteral("آخرین خرابی ثبت‌شده"),
        .crashClear = QStringLiteral("پاک کردن"),
        .copyReport = QStringLiteral("کپی گزارش"),
        .about = QStringLiteral("دربارهٔ برنامه"),
        .licencesHide = QStringLiteral("پنهان کردن مجوزهای اجزای متن‌باز"),
        .licencesShow = QStringLiteral("مجوزهای اجزای متن‌باز"),
        // said by the model: the diagnostics facts, the start-up note and failure, the snack
        .factPhase = QStringLiteral("وضعیت اتصال"),
        .factFault = QStringLiteral("نوع خطا"),
        .factServer = QStringLiteral("سرور"),
        .factListening = QStringLiteral("نشانی محلی"),
        .factSystem = QStringLiteral("سیستم"),
        .systemWindows = QStringLiteral("ویندوز"),
        .factVersion = QStringLiteral("نسخهٔ برنامه"),
        .factChannel = QStringLiteral("کانال انتشار"),
        .startupNote = QStringLiteral("برنامه هنگام ورود به ویندوز اجرا می‌شود."),
        .startupRefused = QStringLiteral("ویندوز اجازهٔ این تنظیم را نداد. برنامه را دوباره اجرا کنید."),
        .reportCopied = QStringLiteral("گزارش کپی شد."),
        .versionPrefix = QStringLiteral("نسخهٔ "),
    };
    // clang-format on
    return all;
}

QString SettingsModel::versionText() const {
    return texts().versionPrefix + isolateLtr(toPersianDigits(_deps.version));
}

QString SettingsModel::advice() const {
    return _deps.engine ? _deps.engine->state().advice.value_or(QString()) : QString();
}

QString SettingsModel::report(const QStringList& secrets) const {
    DiagnosticInputs in;
    if (_deps.engine) {
        in.state = _deps.engine->state();
        in.listening = _deps.engine->listeningAddress();
        in.detail = _deps.engine->lastDetail();
    }
    in.osVersion = QSysInfo::prettyProductName();
    in.version = _deps.version;
    in.channel = _deps.channel;
    in.crash = _crash;
    in.secrets = secrets;
    return diagnosticReport(in);
}

void SettingsModel::copyReport() {
    runDetached(copyReportTask(), "copy report");
}

QCoro::Task<> SettingsModel::copyReportTask() {
    auto alive = _alive;
    QStringList secrets;
    if (_deps.secrets)
        secrets = co_await _deps.secrets();
    if (!*alive)
        co_return;
    const QString text = report(secrets);
    if (_deps.copy)
        _deps.copy(text);
    emit reportCopied(texts().reportCopied);
}

void SettingsModel::clearCrash() {
    if (_deps.crashLog)
        _deps.crashLog->clear();
    _crash.reset();
    emit changed();
}

void SettingsModel::setPreference(const QString& name, const QVariant& value) {
    auto prefs = _deps.preferences;
    if (!prefs)
        return;
    const bool on = value.toBool();
    if (name == QLatin1String("themeMode"))
        runDetached(prefs->setThemeMode(static_cast<ThemeMode>(std::clamp(value.toInt(), 0, 2))), "theme");
    else if (name == QLatin1String("connectOnLaunch"))
        runDetached(prefs->setConnectOnLaunch(on), "preference");
    else if (name == QLatin1String("notifyConnection"))
        runDetached(prefs->setNotifyConnection(on), "preference");
    else if (name == QLatin1String("notifyAccount"))
        runDetached(prefs->setNotifyAccount(on), "preference");
    else if (name == QLatin1String("closeToTray"))
        runDetached(prefs->setCloseToTray(on), "preference");
    else if (name == QLatin1String("startMinimised"))
        runDetached(prefs->setStartMinimised(on), "preference");
}

void SettingsModel::reconcileStartup() {
    // A new visit of the screen: the last visit's busy state and error go with it.
    ++_visit;
    if (_startupBusy || !_startupError.isEmpty()) {
        _startupBusy = false;
        _startupError.clear();
        emit changed();
    }
    if (!_deps.startup.isEnabled || !_deps.preferences)
        return;
    const bool registered = _deps.startup.isEnabled();
    if (registered != _deps.preferences->launchAtStartup())
        runDetached(_deps.preferences->setLaunchAtStartup(registered), "startup reconcile");
}

void SettingsModel::setStartup(bool on) {
    runDetached(setStartupTask(on), "startup switch");
}

QCoro::Task<> SettingsModel::setStartupTask(bool on) {
    if (_startupBusy || !_deps.startup.setEnabled)
        co_return;
    auto alive = _alive;
    const quint64 visit = _visit;
    _startupBusy = true;
    _startupError.clear();
    emit changed();
    bool ok = false;
    try {
        ok = co_await _deps.startup.setEnabled(on);
        if (ok && *alive && _deps.preferences)
            co_await _deps.preferences->setLaunchAtStartup(on);
    } catch (...) {
        ok = false;
    }
    // Always leaves the busy state, also after a refused or failed write; a
    // write of an earlier visit tells the present one nothing.
    if (!*alive || visit != _visit)
        co_return;
    _startupBusy = false;
    _startupError = ok ? QString() : texts().startupRefused;
    emit changed();
}

namespace {
QCoro::Task<QStringList> readSecrets(std::shared_ptr<TokenStore> tokens,
                                     std::shared_ptr<SecureKeyValueStore> secure) {
    QStringList out;
    if (tokens) {
        if (tokens->accessToken())
            out << *tokens->accessToken();
        if (tokens->refreshToken())
            out << *tokens->refreshToken();
    }
    if (secure) {
        try {
            if (auto url = co_await secure->read(ResolverEnrollment::urlKey))
                out << *url;
        } catch (...) {
        }
    }
    co_return out;
}
} // namespace

const Provider<SettingsModel> settingsModelProvider{
    "settingsModelProvider", [](ProviderScope& scope) {
        const auto& boot = scope.read(bootstrapProvider);
        auto tokens = boot.tokenStore;
        auto secure = boot.secureStore;
        SettingsModel::Deps deps{
            .engine = scope.get(dnsEngineProvider),
            .preferences = scope.get(preferencesProvider),
            .crashLog = scope.get(crashLogProvider),
            .startup = {.isEnabled =
                            [] { return WindowsStartup::isEnabled(QCoreApplication::applicationFilePath()); },
                        .setEnabled = [](bool on) -> QCoro::Task<bool> {
                            co_return WindowsStartup::setEnabled(on, QCoreApplication::applicationFilePath());
                        }},
            .version = scope.read(appVersionProvider),
            .channel = releaseChannelName(AppEnv::channel()),
            .secrets = [tokens, secure] { return readSecrets(tokens, secure); },
            .copy =
                [](const QString& text) {
                    if (auto* clipboard = QGuiApplication::clipboard())
                        clipboard->setText(text);
                },
        };
        return std::make_shared<SettingsModel>(std::move(deps));
    }};

SettingsModel* SettingsModel::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, settingsModelProvider);
}

} // namespace quelbor
