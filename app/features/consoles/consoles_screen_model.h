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

#include <QtQml/qqmlregistration.h>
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

// The consoles screen's fixed texts (titles, labels, buttons, notes); QML
// reads each as a property of the model's `texts`.
struct ConsolesTexts {
    Q_GADGET
    QML_VALUE_TYPE(consolesTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString intro MEMBER intro CONSTANT)
    Q_PROPERTY(QString goRegister MEMBER goRegister CONSTANT)
    Q_PROPERTY(QString addressesTitle MEMBER addressesTitle CONSTANT)
    Q_PROPERTY(QString primary MEMBER primary CONSTANT)
    Q_PROPERTY(QString secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QString copyPrimary MEMBER copyPrimary CONSTANT)
    Q_PROPERTY(QString copySecondary MEMBER copySecondary CONSTANT)
    Q_PROPERTY(QString devicesTitle MEMBER devicesTitle CONSTANT)
    Q_PROPERTY(QString checkTitle MEMBER checkTitle CONSTANT)
    Q_PROPERTY(QString notesTitle MEMBER notesTitle CONSTANT)
    Q_PROPERTY(QString checkUnreached MEMBER checkUnreached CONSTANT)
    Q_PROPERTY(QString registeredAddress MEMBER registeredAddress CONSTANT)
    Q_PROPERTY(QString currentAddress MEMBER currentAddress CONSTANT)
    Q_PROPERTY(QString checkAgain MEMBER checkAgain CONSTANT)
    Q_PROPERTY(QString staleCheck MEMBER staleCheck CONSTANT)
    Q_PROPERTY(QString copied MEMBER copied CONSTANT)
    Q_PROPERTY(QString queriesPrefix MEMBER queriesPrefix CONSTANT)
    Q_PROPERTY(QString queriesSuffix MEMBER queriesSuffix CONSTANT)
    Q_PROPERTY(QString viaUs MEMBER viaUs CONSTANT)
    Q_PROPERTY(QString lastQuery MEMBER lastQuery CONSTANT)
    Q_PROPERTY(QString registerAction MEMBER registerAction CONSTANT)
    Q_PROPERTY(QString servicesAction MEMBER servicesAction CONSTANT)
    Q_PROPERTY(QString homeRegistered MEMBER homeRegistered CONSTANT)
    Q_PROPERTY(QString homeUnregistered MEMBER homeUnregistered CONSTANT)
    Q_PROPERTY(QString homeRegisteredText MEMBER homeRegisteredText CONSTANT)
    Q_PROPERTY(QString homeUnregisteredText MEMBER homeUnregisteredText CONSTANT)
    Q_PROPERTY(QString singleFieldSuffix MEMBER singleFieldSuffix CONSTANT)
    Q_PROPERTY(QString stepsTitlePrefix MEMBER stepsTitlePrefix CONSTANT)
public:
    QString title;
    QString intro;
    QString goRegister;
    QString addressesTitle;
    QString primary;
    QString secondary;
    QString copyPrimary;
    QString copySecondary;
    QString devicesTitle;
    QString checkTitle;
    QString notesTitle;
    QString checkUnreached;
    QString registeredAddress;
    QString currentAddress;
    QString checkAgain;
    QString staleCheck;
    // Said by the model: the copy snack after a label, the check's figures and
    // action, the address card, the device's notes after its name.
    QString copied;
    QString queriesPrefix;
    QString queriesSuffix;
    QString viaUs;
    QString lastQuery;
    QString registerAction;
    QString servicesAction;
    QString homeRegistered;
    QString homeUnregistered;
    QString homeRegisteredText;
    QString homeUnregisteredText;
    QString singleFieldSuffix;
    QString stepsTitlePrefix;
};
const ConsolesTexts& consolesTexts();
// The consoles screen's address card: none while the home's status is unread
// ("known" false); behind CGNAT the setup's notice; else whether the home's
// address is registered, with the glyph, tones and the button to register it.
QVariantMap consoleAddressView(const IdentityStatus* status, bool cgnat, const ConsoleNotice* cgnatNotice);

// The consoles screen's state: made by the screen (QML), lives as long as it.
class ConsolesScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelbor::kit::AsyncValue setup READ setupValue NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    Q_PROPERTY(quelbor::ConsolesTexts texts READ texts CONSTANT)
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
    const ConsolesTexts& texts() const { return consolesTexts(); }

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
