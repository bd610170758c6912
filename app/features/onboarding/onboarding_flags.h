#pragma once
// The two one-time pages before the sign-in: the introduction of a fresh
// installation and the welcome after the upgrade from the first major version.
// Each is pending while its preference holds the boolean true.

#include "app/core/app_bootstrap.h"
#include "app/core/provider.h"
#include "app/core/shared_preferences.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class PendingFlag : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
public:
    PendingFlag(std::shared_ptr<SharedPreferences> prefs, QString key);
    bool pending() const { return _pending; }

signals:
    void changed();

protected:
    // False at once (the router moves on), then the key is removed.
    QCoro::Task<> clearFlag();

private:
    std::shared_ptr<SharedPreferences> _prefs;
    QString _key;
    bool _pending;
};

class IntroController : public quelbor::PendingFlag {
    Q_OBJECT
    QML_NAMED_ELEMENT(Intro)
    QML_SINGLETON
public:
    static IntroController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString key = QStringLiteral("intro_pending");
    explicit IntroController(std::shared_ptr<SharedPreferences> prefs)
        : PendingFlag(std::move(prefs), key) {}
    QCoro::Task<> finish() { return clearFlag(); }
    Q_INVOKABLE void finishDetached();
};

class UpgradeNoticeController : public quelbor::PendingFlag {
    Q_OBJECT
    QML_NAMED_ELEMENT(UpgradeNotice)
    QML_SINGLETON
public:
    static UpgradeNoticeController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString key = QStringLiteral("v1_upgrade_notice_pending");
    explicit UpgradeNoticeController(std::shared_ptr<SharedPreferences> prefs)
        : PendingFlag(std::move(prefs), key) {}
    QCoro::Task<> acknowledge() { return clearFlag(); }
    Q_INVOKABLE void acknowledgeDetached();
};

inline const Provider<IntroController> introProvider{"introProvider", [](ProviderScope& scope) {
                                                         return std::make_shared<IntroController>(
                                                             scope.get(sharedPreferencesProvider));
                                                     }};

inline const Provider<UpgradeNoticeController> upgradeNoticeProvider{
    "upgradeNoticeProvider", [](ProviderScope& scope) {
        return std::make_shared<UpgradeNoticeController>(scope.get(sharedPreferencesProvider));
    }};

} // namespace quelbor
