#pragma once
// The help assistant's chat: one question in flight, answers with links and
// suggested questions. The conversation lives while its page does and is
// dropped at sign-out.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelbor {

class SessionController;
class UrlOpener;

struct ChatAction {
    QString label;
    QString href;
    bool operator==(const ChatAction&) const = default;
};

struct ChatTurn {
    bool mine = false;
    QString text;
    std::vector<ChatAction> actions;
    bool operator==(const ChatTurn&) const = default;
};

struct AssistantState {
    std::vector<ChatTurn> turns;
    QStringList suggestions = initialSuggestions();
    bool busy = false;
    bool shareAccount = false;
    std::optional<QString> error;

    static QStringList initialSuggestions();
    bool operator==(const AssistantState&) const = default;
};

// Where an answer's link leads: a page of the app, a checked outside link, or nowhere.
struct AssistantLink {
    QString route;
    QUrl url;
    static AssistantLink resolve(const QString& href);
    bool operator==(const AssistantLink&) const = default;
};

using AssistantSend = std::function<QCoro::Task<QJsonObject>(QJsonObject)>;

class AssistantController : public QObject {
    Q_OBJECT
    // turns: maps of mine, text and actions (a list of labels).
    Q_PROPERTY(QVariantList turns READ turns NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool shareAccount READ shareAccount WRITE setShareAccount NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
public:
    static inline const QString failedText =
        QStringLiteral("پاسخی نرسید؛ اینترنت را بررسی کنید و دوباره بپرسید.");

    AssistantController(AssistantSend send, std::shared_ptr<UrlOpener> opener,
                        std::shared_ptr<SessionController> session);

    const AssistantState& state() const { return _state; }
    QVariantList turns() const;
    QStringList suggestions() const { return _state.suggestions; }
    bool busy() const { return _state.busy; }
    bool shareAccount() const { return _state.shareAccount; }
    QString errorText() const { return _state.error.value_or(QString()); }
    const QString& session() const { return _session; }

    void setShareAccount(bool value);
    // Never throws: a failure becomes the state's error.
    QCoro::Task<> ask(QString text);
    Q_INVOKABLE void askDetached(const QString& text);
    // Follows an answer's link: the in-app route to push, or "" (opened outside or ignored).
    Q_INVOKABLE QString openAction(int turn, int action);

    // Removes "**" and "__", then trims.
    static QString plain(QString text);

signals:
    void changed();

private:
    void setState(AssistantState next);
    static QString newSession();

    AssistantSend _send;
    std::shared_ptr<UrlOpener> _opener;
    std::shared_ptr<SessionController> _sessionController;
    AssistantState _state;
    QString _session;
    quint64 _generation = 0;
};

extern const Provider<AssistantController> assistantProvider;

} // namespace quelbor
