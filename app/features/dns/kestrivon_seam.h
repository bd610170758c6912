#pragma once
// What the connection needs of the route feature: its settings, the
// preparation of a route start and the driver of the route program. The route
// feature is switched off for now: preparation always reports it skipped and the
// driver starts nothing.

#include "app/core/provider.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace quelbor {

struct KestrivonSettings {
    bool enabled = false; // "kestrivon.enabled"
};

// What the tunnel hands to the route program.
struct KestrivonStart {
    QString config;     // the device's tunnel configuration, JSON text
    QString privateKey; // standard base64 of 32 bytes
    bool killSwitch = false;
    QStringList apps; // empty: every application
};

class KestrivonSkipped : public std::exception {
public:
    explicit KestrivonSkipped(QString reason)
        : _reason(std::move(reason))
        , _what(_reason.toStdString()) {}
    const QString& reason() const { return _reason; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _reason;
    std::string _what;
};

class KestrivonStarter {
public:
    virtual ~KestrivonStarter() = default;
    // Throws KestrivonSkipped when the route cannot run this time.
    virtual QCoro::Task<KestrivonStart> prepare(KestrivonSettings settings);
    virtual QCoro::Task<> forget();
};

// The driver of the route program.
class WindowsKestrivon {
public:
    virtual ~WindowsKestrivon() = default;
    // Called when the program's running or up flag changes, and when it exits.
    std::function<void()> onChange;

    virtual QCoro::Task<bool> start(KestrivonStart start);
    virtual QCoro::Task<> learn(QByteArray answer);
    virtual QCoro::Task<> stop();
    virtual bool running() const { return false; }
    virtual bool up() const { return false; }
    virtual QString lastError() const { return _lastError; }

protected:
    QString _lastError;
};

extern const Provider<KestrivonSettings> kestrivonSettingsProvider;
extern const Provider<KestrivonStarter> kestrivonStarterProvider;
extern const Provider<WindowsKestrivon> windowsKestrivonProvider;

} // namespace quelbor
