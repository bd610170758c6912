#include "app/features/auth/dev_sign_in.h"

#include "app/core/detached.h"
#include "app/net/api_client.h"
#include "app/net/build_settings.h"
#include "app/net/session.h"
#include "app/net/token_pair.h"

#include <QDebug>
#include <QJsonObject>

namespace quelbor {

namespace {
// The development service's demo user (tools/devservice); no real account.
constexpr auto demoPhone = "09123456789";
constexpr auto demoPassword = "demo1234";
} // namespace

DevSignIn::DevSignIn(std::shared_ptr<ApiClient> api, std::shared_ptr<SessionController> session,
                     QObject* parent)
    : QObject(parent)
    , _api(std::move(api))
    , _session(std::move(session)) {}

bool DevSignIn::available() {
    return build::devSignIn;
}

void DevSignIn::signIn() {
    if (!available() || _busy)
        return;
    runDetached(run(), "demo sign-in");
}

QCoro::Task<> DevSignIn::run() {
    _busy = true;
    _error.clear();
    emit changed();
    try {
        const QJsonObject credentials{{"phone", demoPhone}, {"password", demoPassword}};
        const QJsonObject answer = co_await _api->post(QStringLiteral("/api/user/auth/login"), credentials);
        if (const auto pair = TokenPair::fromJson(answer))
            co_await _session->acceptTokens(*pair);
        else
            _error = QStringLiteral("پاسخ سرویس برای ورود نامعتبر بود.");
    } catch (const std::exception& e) {
        qDebug().noquote() << "demo sign-in: failed -" << e.what();
        _error = QStringLiteral("ورود با حساب نمایشی انجام نشد.");
    }
    _busy = false;
    emit changed();
}

const Provider<DevSignIn> devSignInProvider{"devSignInProvider", [](ProviderScope& scope) {
                                                return std::make_shared<DevSignIn>(
                                                    scope.get(apiClientProvider), scope.get(sessionProvider));
                                            }};

} // namespace quelbor
