#pragma once
// Adds the bearer token to every request of the main client and, on a 401,
// renews the token pair once (shared by every request refused meanwhile) and
// replays the refused request through the bare client.

#include "app/net/http_client.h"
#include "app/net/token_store.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace quelbor {

class AuthInterceptor {
public:
    static constexpr auto refreshPath = "/api/user/auth/refresh";

    AuthInterceptor(std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> bare,
                    std::function<void()> onSessionLost);
    ~AuthInterceptor();

    // Sets "Authorization: Bearer <access token>" when one is held.
    void onRequest(HttpRequest& request) const;
    // The replay's answer after a successful renewal; otherwise throws the
    // request's own failure (or the replay's).
    QCoro::Task<HttpAnswer> onError(HttpFailure failure, HttpRequest request);

    bool renewalInProgress() const { return _renewal != nullptr; }

    // A request answered with success: when it carried the token (to a path
    // outside "/api/public/", which answers any), the service accepted the
    // session in this run.
    void onAnswer(const HttpRequest& request);
    // Whether the service accepted the session held now (a request with its
    // token answered, or a renewal) since this client was made. A session
    // stored by an earlier run and refused at its first use never was.
    bool sessionAccepted() const { return _sessionAccepted; }
    // The client's owner is gone: no renewal starts, and one whose answer
    // comes later neither stores a pair nor ends the session.
    void close() { _closed = true; }

private:
    class Renewal;

    bool shouldTryRenewal(const HttpFailure& failure, const HttpRequest& request) const;
    QCoro::Task<bool> renewOnce();
    QCoro::Task<bool> refresh();
    QCoro::Task<> endSession();
    static QCoro::Task<> runRenewal(std::shared_ptr<Renewal> renewal, QCoro::Task<bool> work,
                                    std::function<void()> onFinished);

    std::shared_ptr<TokenStore> _tokens;
    std::shared_ptr<HttpClient> _bare;
    std::function<void()> _onSessionLost;
    std::shared_ptr<Renewal> _renewal; // only while one runs
    bool _sessionAccepted = false;
    bool _closed = false;
};

} // namespace quelbor
