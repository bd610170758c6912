#pragma once
// The application's only way to the service's HTTPS API. Every operation takes
// a path under "/api/" and gives the answer's JSON object, or throws
// ApiException. A write answered without body gives an empty object; a read
// must be answered with an object (an empty answer is unreadable). The bearer token is added and renewed
// once on a 401; see auth_interceptor.h.
//
//   ApiClient& api = scope.read(apiClientProvider);
//   QJsonObject page = co_await api.get("/api/user/devices", {{"per_page", 30}});
//   co_await api.post("/api/user/tickets", QJsonObject{{"subject", subject}});

#include "app/core/provider.h"
#include "app/net/api_exception.h"
#include "app/net/build_settings.h"
#include "app/net/http_types.h"
#include "app/net/token_store.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace quelbor {

class AuthInterceptor;
class HttpClient;

// What only tests and the development tools may change.
struct ApiClientSettings {
    QString baseUrl = QString::fromUtf8(build::apiBase);
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(15);
    // Extra trust anchors; by default the build's development CA, if it has one.
    std::optional<QList<QSslCertificate>> extraTrust = std::nullopt;
};

class ApiClient {
public:
    // `versionText` is "<version>+<build number>", `channel` "direct" or "dorva";
    // `onSessionLost` is called once a renewal is refused (after the tokens are cleared).
    static std::shared_ptr<ApiClient> create(QString versionText, QString channel,
                                             std::function<void()> onSessionLost,
                                             std::shared_ptr<TokenStore> tokens,
                                             ApiClientSettings settings = {});
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // Query values are sent as text, keys and values percent-encoded.
    QCoro::Task<QJsonObject> get(QString path, QueryParams query = {});
    QCoro::Task<QJsonObject> post(QString path);
    QCoro::Task<QJsonObject> post(QString path, QJsonObject body);
    // The body is made as the request goes out, and again for a replay after a
    // token renewal (a body that names a token).
    QCoro::Task<QJsonObject> postMadeAtSend(QString path, std::function<QJsonObject()> body);
    QCoro::Task<QJsonObject> put(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> patch(QString path, QJsonObject body);
    // DELETE (`delete` is a keyword).
    QCoro::Task<QJsonObject> del(QString path);
    // A multipart form, one text field per entry, in order.
    QCoro::Task<QJsonObject> postForm(QString path, FormFields fields);

    // Whether the service accepted the session held now in this run (see
    // AuthInterceptor::sessionAccepted).
    bool sessionAccepted() const;
    const QString& baseUrl() const;
    // The trust anchors added to the system's (the development CA, if any).
    const QList<QSslCertificate>& extraTrust() const;

    // Ends the client's work for good (its run is ending): every request from
    // now on fails at once as cancelled, and answers still on their way renew
    // nothing and end no session, so the token store is left as it is for the
    // next run.
    void close();

private:
    ApiClient() = default;
    QCoro::Task<QJsonObject> send(HttpRequest request);

    // Requests the service asked us to hold back ("Retry-After"): until then
    // such a request fails at once as the service last answered it.
    struct Held {
        std::chrono::steady_clock::time_point until;
        std::shared_ptr<const ApiException> answer;
    };
    std::map<QString, Held> _held; // "<method> <path>"

    std::shared_ptr<HttpClient> _main;
    std::shared_ptr<HttpClient> _bare;
    std::unique_ptr<AuthInterceptor> _interceptor;
    bool _closed = false;
};

// Overridden by main with the bootstrap's client.
inline const Provider<ApiClient> apiClientProvider{"apiClientProvider",
                                                   Provider<ApiClient>::mustOverride("apiClientProvider")};

} // namespace quelbor
