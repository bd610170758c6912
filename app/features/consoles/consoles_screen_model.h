#pragma once
// The consoles screen's state: the address card, the live check at once,
// every 5 s while the application is in the foreground, on resume and on
// demand (never two at once, never behind CGNAT), and the screen's texts.

#include "app/features/consoles/console_setup.h"

#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

// "همین الان", "۵۹ ثانیه پیش", "۱ دقیقه پیش"; none gives "".
QString agoText(std::optional<std::int64_t> seconds);
// Right to left unless the first strong letter is Latin.
Qt::LayoutDirection directionOf(const QString& text);

// The consoles screen's fixed texts (titles, labels, buttons, notes), by key.
QVariantMap consolesTexts();
// The consoles screen's address card: none while the home's status is unread
// ("known" false); behind CGNAT the setup's notice; else whether the home's
// address is registered, with the glyph, tones and the button to register it.
QVariantMap consoleAddressView(const IdentityStatus* status, bool cgnat, const ConsoleNotice* cgnatNotice);

// The consoles screen's state: made by the screen (QML), lives as long as it.
class ConsolesScreenModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(quelbor::kit::AsyncValue setup READ setupValue NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId WRITE select NOTIFY changed)
public:
    explicit ConsolesScreenModel(QObject* parent = nullptr);
    // For tests and the screen's creation: the repository, the registrar and
    // whether the application is in the foreground.
    // Without a setup controller the screen reads the setup through one of its own.
    void attach(std::shared_ptr<ConsoleRepository> repository, std::shared_ptr<IpRegistrar> registrar,
                std::function<bool()> foreground,
                std::chrono::milliseconds interval = std::chrono::seconds(5),
                std::shared_ptr<ConsoleSetupController> setup = nullptr);

    QCoro::Task<> runCheck();
    QCoro::Task<> refresh();
    std::optional<ConsoleCheck> lastCheck() const { return _last; }
    int checksStarted() const { return _started; }

    kit::AsyncValue setupValue() const { return _setup ? _setup->value() : kit::AsyncValue::loading(); }
    bool checking() const { return _checking; }
    bool failed() const { return _failed; }
    QString selectedId() const { return _selected; }
    void select(const QString& id);
    QVariantMap view() const;
    QVariantMap texts() const { return consolesTexts(); }

    Q_INVOKABLE void start();
    Q_INVOKABLE void checkNow();
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void retrySetup();
    Q_INVOKABLE void copyAddress(const QString& label, const QString& value, QObject* context);
    void onResumed();

signals:
    void changed();

private:
    bool _blockedByCgnat() const;

    std::shared_ptr<ConsoleRepository> _repository;
    std::shared_ptr<IpRegistrar> _registrar;
    std::shared_ptr<ConsoleSetupController> _setup;
    std::function<bool()> _foreground;
    QTimer _timer;
    std::optional<ConsoleCheck> _last;
    bool _checking = false;
    bool _failed = false;
    bool _started_ = false;
    int _started = 0;
    QString _selected;
};

} // namespace quelbor
