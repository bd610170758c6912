#include "app/features/assistant/assistant_controller.h"

#include "app/core/detached.h"
#include "app/features/social/link_policy.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"
#include "app/net/session.h"

#include <QJsonArray>
#include <QPointer>
#include <QRandomGenerator>
#include <QVariantMap>

namespace quelbor {

QStringList AssistantState::initialSuggestions() {
    return {QStringLiteral("چطور وصل بشم؟"), QStringLiteral("چرا سرویسی باز نمی‌شود؟"),
            QStringLiteral("پلن‌ها و قیمت‌ها"), QStringLiteral("دستگاه تازه اضافه کنم")};
}

AssistantLink AssistantLink::resolve(const QString& href) {
    static const QList<QPair<QString, QString>> inApp{{"/dashboard/tickets", "/account/tickets"},
                                                      {"/dashboard/support", "/account/tickets"},
                                                      {"/dashboard/devices", "/account/devices"},
                                                      {"/dashboard/subscription", "/subscription"},
                                                      {"/pricing", "/subscription"},
                                                      {"/dashboard/services", "/services"}};
    const QString path = href.section('?', 0, 0);
    for (const auto& [site, route] : inApp)
        if (path == site)
            return {route, {}};
    QString link = href;
    const QUrl given(href);
    if (!href.startsWith(QLatin1String("http")) && given.scheme() != QLatin1String("tg"))
        link = QStringLiteral("https://") + site::host + (href.startsWith('/') ? "" : "/") + href;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString host = url.host();
    const bool ours = host == site::host || host.endsWith('.' + site::host) ||
                      host == site::messagingLinkHost || url.scheme() == QLatin1String("tg");
    if (!ours || !links::mayOpen(url))
        return {};
    return {{}, url};
}

AssistantController::AssistantController(AssistantSend send, std::shared_ptr<UrlOpener> opener,
                                         std::shared_ptr<SessionController> session)
    : _send(std::move(send))
    , _opener(std::move(opener))
    , _sessionController(std::move(session)) {
    connect(_sessionController.get(), &SessionController::stateChanged, this, [this](SessionStatus s) {
        if (s != SessionStatus::signedOut)
            return;
        ++_generation;
        _session.clear();
        setState({});
    });
}

QVariantList AssistantController::turns() const {
    QVariantList out;
    for (const auto& t : _state.turns) {
        QStringList labels;
        for (const auto& a : t.actions)
            labels << a.label;
        out.append(QVariantMap{{"mine", t.mine}, {"text", t.text}, {"actions", labels}});
    }
    return out;
}

void AssistantController::setState(AssistantState next) {
    if (next == _state)
        return;
    _state = std::move(next);
    emit changed();
}

void AssistantController::setShareAccount(bool value) {
    AssistantState next = _state;
    next.shareAccount = value;
    setState(next);
}

QString AssistantController::plain(QString text) {
    return text.remove(QStringLiteral("**")).remove(QStringLiteral("__")).trimmed();
}

QString AssistantController::newSession() {
    static const char digits[] = "0123456789abcdef";
    QString id;
    for (int i = 0; i < 16; ++i)
        id += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    return id;
}

void AssistantController::askDetached(const QString& text) {
    runDetached(ask(text), "assistant");
}

QCoro::Task<> AssistantController::ask(QString text) {
    const QString question = text.trimmed();
    if (question.isEmpty() || _state.busy)
        co_return;
    if (_session.isEmpty())
        _session = newSession();
    AssistantState next = _state;
    next.turns.push_back({true, question, {}});
    next.busy = true;
    next.error.reset();
    setState(next);

    QPointer<AssistantController> self(this);
    const quint64 generation = _generation;
    const QJsonObject body{{"message", question}, {"session_id", _session}, {"account", _state.shareAccount}};
    std::optional<ChatTurn> answer;
    QStringList suggestions;
    QString failure;
    try {
        const QJsonObject reply = co_await _send(body);
        ChatTurn turn;
        for (const auto& item : reply.value("actions").toArray()) {
            const QJsonObject a = item.toObject();
            if (item.isObject() && a.value("label").isString() && a.value("href").isString())
                turn.actions.push_back({a.value("label").toString(), a.value("href").toString()});
        }
        const QJsonValue response = reply.value("response");
        turn.text = plain(response.isString() ? response.toString() : response.toVariant().toString());
        for (const auto& k : reply.value("suggested_keywords").toArray())
            if (k.isString() && suggestions.size() < 4)
                suggestions << k.toString();
        answer = std::move(turn);
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        failure = failedText;
    }
    if (!self || generation != _generation)
        co_return;
    next = _state;
    next.busy = false;
    if (answer) {
        next.turns.push_back(std::move(*answer));
        next.suggestions = suggestions;
    } else {
        next.error = failure;
    }
    setState(next);
}

QString AssistantController::openAction(int turn, int action) {
    if (turn < 0 || turn >= int(_state.turns.size()))
        return {};
    const auto& actions = _state.turns[size_t(turn)].actions;
    if (action < 0 || action >= int(actions.size()))
        return {};
    const AssistantLink link = AssistantLink::resolve(actions[size_t(action)].href);
    if (!link.route.isEmpty())
        return link.route;
    if (link.url.isValid())
        _opener->open(link.url);
    else
        qDebug().noquote() << "assistant: a link of a form that is not opened was ignored";
    return {};
}

const Provider<AssistantController> assistantProvider{
    "assistantProvider",
    [](ProviderScope& scope) {
        AssistantSend send = [&scope](QJsonObject body) -> QCoro::Task<QJsonObject> {
            const QString path = QStringLiteral("/api/public/chatbot");
            co_return co_await scope.read(apiClientProvider).post(path, body);
        };
        return std::make_shared<AssistantController>(send, scope.get(urlOpenerProvider),
                                                     scope.get(sessionProvider));
    },
    ProviderLifetime::autoDispose};

} // namespace quelbor
