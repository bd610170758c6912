#include "app/features/dns/notices.h"

#include "app/features/shell/windows_tray.h"

#include <QDebug>

#include <exception>

namespace quelbor {

QString Notice::toString() const {
    return QStringLiteral("Notice(") + QString::number(id) + QStringLiteral(", ") +
           (channel == NoticeChannel::connection ? QStringLiteral("connection") : QStringLiteral("account")) +
           QStringLiteral(", ") + title + QLatin1Char(')');
}

size_t qHash(const Notice& n, size_t seed) {
    return qHashMulti(seed, n.id, static_cast<int>(n.channel), n.title, n.body);
}

QCoro::Task<bool> LocalNoticeSink::prepare() {
    if (_ready)
        co_return true;
    if (_backend->initialise(appName, appUserModelId, activatorGuid))
        _ready = true;
    co_return _ready;
}

QCoro::Task<> LocalNoticeSink::show(Notice notice) {
    if (!(co_await prepare()))
        co_return;
    try {
        _backend->post(notice.id, notice.title, notice.body);
    } catch (const std::exception& e) {
        qDebug().noquote() << "notifications: could not post " + QString::number(notice.id) + ": " +
                                  QString::fromUtf8(e.what());
    }
}

QCoro::Task<> LocalNoticeSink::withdraw(int id) {
    if (!_ready)
        co_return; // nothing was posted
    try {
        _backend->withdraw(id);
    } catch (const std::exception& e) {
        qDebug().noquote() << "notifications: could not withdraw " + QString::number(id) + ": " +
                                  QString::fromUtf8(e.what());
    }
}

std::optional<Notice> Notifier::connectionNotice(std::optional<ConnectionPhase> previous,
                                                 const EngineState& state) const {
    auto notice = [](QString title, QString body) {
        return Notice{connectionNoticeId, NoticeChannel::connection, std::move(title), std::move(body)};
    };
    switch (state.phase) {
    case ConnectionPhase::connected:
        if (foreground)
            return std::nullopt;
        return notice(
            QStringLiteral("محافظت فعال شد"),
            state.dohHost
                ? QStringLiteral("از طریق ") + *state.dohHost
                : QStringLiteral(
                      "درخواست‌های DNS این دستگاه رمزنگاری می‌شود."));
    case ConnectionPhase::off:
        if (previous != ConnectionPhase::connected || foreground)
            return std::nullopt;
        return notice(
            QStringLiteral("محافظت خاموش شد"),
            QStringLiteral("درخواست‌های DNS دیگر رمزنگاری نمی‌شود."));
    case ConnectionPhase::failed:
        return notice(QStringLiteral("اتصال برقرار نشد"),
                      state.advice ? *state.advice : QStringLiteral("برنامه را باز کنید تا علت را ببینید."));
    default:
        return std::nullopt;
    }
}

QCoro::Task<> Notifier::onEngineState(EngineState state) {
    const auto previous = _lastPhase;
    _lastPhase = state.phase;
    if (!previous || *previous == state.phase)
        co_return;
    // Every connection notice tells of the phase just reached: at the next
    // change it no longer holds, so it goes unless a new one replaces it.
    const auto n = _prefs().notifyConnection ? connectionNotice(previous, state) : std::nullopt;
    if (n)
        co_await _sink->show(*n);
    else
        co_await _sink->withdraw(connectionNoticeId);
}

QCoro::Task<> Notifier::onAccountNews(int id, QString title, QString body) {
    if (!_prefs().notifyAccount)
        co_return;
    // Built apart from the co_await: g++ 12 mishandles temporaries inside it.
    Notice notice{accountNoticeBase + id, NoticeChannel::account, title, body};
    co_await _sink->show(notice);
}

const Provider<ToastBackend> toastBackendProvider{
    "toastBackendProvider", [](ProviderScope& scope) {
        return std::make_shared<TrayToastBackend>(
            [tray = scope.get(windowsTrayProvider)] { return tray->icon(); });
    }};

const Provider<NoticeSink> noticeSinkProvider{
    "noticeSinkProvider",
    [](ProviderScope& scope) { return std::make_shared<LocalNoticeSink>(scope.get(toastBackendProvider)); }};

} // namespace quelbor
