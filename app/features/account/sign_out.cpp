#include "app/features/account/sign_out.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/auth/auth_repository.h"
#include "app/features/dns/dns_engine.h"
#include "app/net/api_exception.h"
#include "app/net/session.h"
#include "app/net/token_store.h"

#include <QDebug>
#include <QPointer>

namespace quelbor {

QCoro::Task<> performSignOut(ProviderScope& scope) {
    auto engine = scope.get(dnsEngineProvider);
    co_await engine->shutdownForSignOut();
    auto tokens = scope.get(tokenStoreProvider);
    if (const auto refresh = tokens->refreshToken()) {
        try {
            auto repo = scope.get(authRepositoryProvider);
            // The token of the moment the request goes out, not of now.
            std::function<QString()> current = [tokens, last = *refresh] {
                return tokens->refreshToken().value_or(last);
            };
            // Named first: g++ 12 destroys temporaries of a co_await expression twice.
            auto revoked = repo->revoke(std::move(current));
            co_await std::move(revoked);
        } catch (const std::exception& e) {
            qDebug().noquote() << "sign-out: the service did not revoke the session -" << e.what();
        }
    }
    auto session = scope.get(sessionProvider);
    co_await session->forget();
}

QCoro::Task<> SignOutController::signOut() {
    if (_signingOut)
        co_return;
    _signingOut = true;
    _error.clear();
    emit changed();
    QPointer<SignOutController> self(this);
    QString failure;
    try {
        co_await performSignOut(_scope);
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        qDebug().noquote() << "sign-out: failed -" << e.what();
        failure = QStringLiteral("خروج انجام نشد: تنظیمات DNS به حالت قبل برنگشت. دوباره تلاش کنید.");
    }
    if (!self)
        co_return;
    _signingOut = false;
    _error = failure;
    emit changed();
}

void SignOutController::confirmed() {
    runDetached(signOut(), "sign-out");
}

const Provider<SignOutController> signOutProvider{
    "signOutProvider", [](ProviderScope& scope) { return std::make_shared<SignOutController>(scope); }};

LostSessionEnd::LostSessionEnd(std::shared_ptr<SessionSignal> signal,
                               std::function<QCoro::Task<>()> endConnection)
    : _signal(std::move(signal))
    , _endConnection(std::move(endConnection)) {
    connect(_signal.get(), &SessionSignal::refused, this, [this] {
        if (_ending) {
            _again = true;
            return;
        }
        runDetached(_end(), "lost session");
    });
}

QCoro::Task<> LostSessionEnd::_end() {
    QPointer<LostSessionEnd> self(this);
    _ending = true;
    do {
        _again = false;
        qDebug().noquote() << "session: the service refused the session; the connection ends";
        try {
            co_await _endConnection();
        } catch (const std::exception& e) {
            qDebug().noquote() << "session: ending the connection failed -" << e.what();
        }
    } while (self && _again);
    if (!self)
        co_return;
    _ending = false;
    emit ended();
}

const Provider<LostSessionEnd> lostSessionEndProvider{
    "lostSessionEndProvider", [](ProviderScope& scope) {
        std::weak_ptr<DnsEngine> engine = scope.get(dnsEngineProvider);
        return std::make_shared<LostSessionEnd>(scope.get(sessionSignalProvider),
                                                [engine]() -> QCoro::Task<> {
                                                    if (auto e = engine.lock())
                                                        co_await e->shutdownForSignOut();
                                                });
    }};

SignOutController* SignOutController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, signOutProvider);
}

} // namespace quelbor
