#pragma once
// Desktop notices of the connection's changes and of the account's news.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/platform/app_identity.h"
#include "app/platform/toast_backend.h"

#include <QCoro/QCoroTask>
#include <QHashFunctions>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

enum class NoticeChannel { connection, account };

struct Notice {
    int id = 0;
    NoticeChannel channel = NoticeChannel::connection;
    QString title;
    QString body;

    bool operator==(const Notice&) const = default;
    QString toString() const; // "Notice(100, connection, title)"
};

size_t qHash(const Notice& notice, size_t seed = 0);

class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    virtual QCoro::Task<bool> prepare() = 0;
    virtual QCoro::Task<> show(Notice notice) = 0;
    // Takes the notice of this id away if it is still shown.
    virtual QCoro::Task<> withdraw(int id) = 0;
};

// Posts through the platform's notifications; set-up is retried until it works.
class LocalNoticeSink : public NoticeSink {
public:
    static inline const QString appName = QStringLiteral("Quelbor DNS");
    // The process carries the same id from its start (setProcessAppUserModelId).
    static inline const QString appUserModelId = quelbor::appUserModelId;
    static inline const QString activatorGuid = QStringLiteral("{6F2C1B0E-4A8D-4E57-9C3B-2D7A5E8F1C40}");

    explicit LocalNoticeSink(std::shared_ptr<ToastBackend> backend)
        : _backend(std::move(backend)) {}
    QCoro::Task<bool> prepare() override;
    QCoro::Task<> show(Notice notice) override;
    QCoro::Task<> withdraw(int id) override;
    bool ready() const { return _ready; }

private:
    std::shared_ptr<ToastBackend> _backend;
    bool _ready = false;
};

// The two switches of the user's preferences that gate the notices.
struct NoticePreferences {
    bool notifyConnection = true;
    bool notifyAccount = true;
};

class Notifier {
public:
    static constexpr int connectionNoticeId = 100;
    static constexpr int accountNoticeBase = 1000;

    // The switches are read at every notice, so the notifier follows the user's
    // preferences without being rebuilt.
    Notifier(std::shared_ptr<NoticeSink> sink, std::function<NoticePreferences()> prefs)
        : _sink(std::move(sink))
        , _prefs(std::move(prefs)) {}
    Notifier(std::shared_ptr<NoticeSink> sink, NoticePreferences prefs)
        : Notifier(std::move(sink), [prefs] { return prefs; }) {}

    QCoro::Task<bool> prepare() { return _sink->prepare(); }
    QCoro::Task<> onEngineState(EngineState state);
    QCoro::Task<> onAccountNews(int id, QString title, QString body);

    // Written by the root view: true only while the application is resumed.
    bool foreground = true;

    // The connection notice for a change of phase, if one is due.
    std::optional<Notice> connectionNotice(std::optional<ConnectionPhase> previous,
                                           const EngineState& state) const;

private:
    std::shared_ptr<NoticeSink> _sink;
    std::function<NoticePreferences()> _prefs;
    std::optional<ConnectionPhase> _lastPhase;
};

// The platform's notifications; main gives the tray's, tests a recording fake.
extern const Provider<ToastBackend> toastBackendProvider;
extern const Provider<NoticeSink> noticeSinkProvider;

} // namespace quelbor
