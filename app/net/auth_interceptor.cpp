#include "app/net/auth_interceptor.h"

#include <QCoro/QCoroSignal>
#include <QDebug>

namespace quelbor {

// The one renewal in flight; every request refused meanwhile waits for it.
class AuthInterceptor::Renewal : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    bool renewed = false;
    std::exception_ptr error;

signals:
    void done();
};

AuthInterceptor::AuthInterceptor(std::shared_ptr<TokenStore> tokens, std::shared_ptr<HttpClient> bare,
                                 std::function<void()> onSessionLost)
    : _tokens(std::move(tokens))
    , _bare(std::move(bare))
    , _onSessionLost(std::move(onSessionLost)) {}

AuthInterceptor::~AuthInterceptor() = default;

void AuthInterceptor::onRequest(HttpRequest& request) const {
    if (const auto& token = _tokens->accessToken())
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
}

void AuthInterceptor::onAnswer(const HttpRequest& request) {
    // The public paths answer whatever token comes along.
    if (request.path.startsWith(QLatin1String("/api/public/")))
        return;
    for (const auto& [name, value] : request.headers)
        if (name == "Authorization")
            _sessionAccepted = true;
}

bool AuthInterceptor::shouldTryRenewal(const HttpFailure& failure, const HttpRequest& request) const {
    return !_closed && failure.answer() && failure.answer()->status == 401 && _tokens->refreshToken() &&
           !request.path.contains(QLatin1String(refreshPath)) && !request.authRetried;
}

QCoro::Task<HttpAnswer> AuthInterceptor::onError(HttpFailure failure, HttpRequest request) {
    if (!shouldTryRenewal(failure, request))
        throw failure;
    bool renewed = false;
    try {
        renewed = co_await renewOnce();
    } catch (const std::exception& e) {
        // Not the HTTP client's failure (the secure store, say): the waiting
        // requests fail with their own 401 rather than wait.
        qDebug().noquote() << "api: token renewal failed:" << e.what();
    }
    const auto& access = _tokens->accessToken();
    if (!renewed || !access || _closed)
        throw failure;
    request.authRetried = true;
    request.setHeader("Authorization", "Bearer " + access->toUtf8());
    co_return co_await _bare->send(std::move(request));
}

QCoro::Task<bool> AuthInterceptor::renewOnce() {
    // Checked and set with no wait in between: never two renewals at once.
    std::shared_ptr<Renewal> renewal = _renewal;
    if (!renewal) {
        renewal = _renewal = std::make_shared<Renewal>();
        runRenewal(renewal, refresh(), [this, renewal] {
            if (_renewal == renewal)
                _renewal.reset();
        });
    }
    if (!renewal->finished)
        co_await qCoro(renewal.get(), &Renewal::done);
    if (renewal->error)
        std::rethrow_exception(renewal->error);
    co_return renewal->renewed;
}

QCoro::Task<bool> AuthInterceptor::refresh() {
    const std::optional<QString> token = _tokens->refreshToken();
    if (!token)
        co_return false;
    HttpRequest request;
    request.method = "POST";
    request.path = QString::fromLatin1(refreshPath);
    request.json = QJsonObject{{QStringLiteral("refresh_token"), *token}};

    std::optional<HttpFailure> failure;
    HttpAnswer answer;
    try {
        answer = co_await _bare->send(std::move(request));
    } catch (const HttpFailure& f) {
        failure = f;
    }
    if (_closed) {
        qDebug().noquote()
            << "api: token renewal answered after the client was closed; the answer is dropped";
        co_return false;
    }
    // Signed out (or renewed otherwise) while the answer was on its way: the
    // pair belongs to a session that is gone and is dropped.
    if (_tokens->refreshToken() != token) {
        qDebug().noquote() << "api: token renewal answered after the session ended; the answer is dropped";
        co_return false;
    }
    if (failure) {
        const auto& a = failure->answer();
        if (failure->kind() == HttpFailure::Kind::badResponse && a &&
            (a->status == 401 || a->status == 403)) {
            qDebug().noquote() << "api: token renewal refused with status" << a->status;
            co_await endSession();
        } else {
            qDebug().noquote() << "api: token renewal failed:" << failure->description();
        }
        co_return false;
    }
    if (answer.body.isEmpty() || answer.body.isObject()) {
        if (auto pair = TokenPair::fromJson(answer.body.json.toObject())) {
            co_await _tokens->save(std::move(*pair));
            _sessionAccepted = true;
            co_return true;
        }
        qDebug().noquote() << "api: token renewal answered without a token pair";
        co_await endSession();
        co_return false;
    }
    // A list, a number or text: as if no answer came; the user stays signed in.
    qDebug().noquote() << "api: token renewal answer unreadable, status" << answer.status;
    co_return false;
}

QCoro::Task<> AuthInterceptor::endSession() {
    try {
        co_await _tokens->clear(); // memory first, so the session is gone even if the store fails
    } catch (const std::exception& e) {
        qDebug().noquote() << "api: clearing the tokens failed:" << e.what();
    }
    if (_onSessionLost)
        _onSessionLost();
    _sessionAccepted = false; // the next session is accepted anew
}

QCoro::Task<> AuthInterceptor::runRenewal(std::shared_ptr<Renewal> renewal, QCoro::Task<bool> work,
                                          std::function<void()> onFinished) {
    try {
        renewal->renewed = co_await std::move(work);
    } catch (...) {
        renewal->error = std::current_exception();
    }
    renewal->finished = true;
    onFinished();
    emit renewal->done();
}

} // namespace quelbor

#include "auth_interceptor.moc"
