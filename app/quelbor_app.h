#pragma once
// The root view: the QML engine with the provider scope, the window, the theme
// by the user's preference, the tray once the view has loaded, and the gate's
// recheck whenever the application comes back to the foreground.

#include "app/core/provider.h"
#include "app/core/shared_preferences.h"

#include <QApplication>
#include <QLocale>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace quelbor {

class Notifier;
class QtWindowHost;
class WindowSizeRecorder;

class QuelborApp : public QObject {
    Q_OBJECT
    // QuelborApp.qml's rootView (QuelborApp is the name of that file's type).
    QML_NAMED_ELEMENT(RootView)
    QML_UNCREATABLE("the application's root view")
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(double textScale READ textScale CONSTANT)
public:
    explicit QuelborApp(ProviderScope& scope, QObject* parent = nullptr);
    ~QuelborApp() override;

    // Registers the QML types and loads QuelborApp.qml; the window stays hidden
    // until configureWindow(). False when the view did not load.
    bool load();
    // Sizes and shows (or hides) the window, then starts the tray.
    void configureWindow(bool hidden);
    // Brings the window to the front, from the tray or a minimised state.
    void showWindow();

    QQmlApplicationEngine& engine() { return *_engine; }
    QQuickWindow* window() const { return _window; }

    bool dark() const;
    double textScale() const { return _textScale; }
    static double clampTextScale(double scale);
    static QLocale locale() { return QLocale(QLocale::Persian, QLocale::Iran); }
    static constexpr std::chrono::milliseconds themeTransition{200};

    // The life-cycle rule: resumed means visible with input focus.
    void onApplicationStateChanged(Qt::ApplicationState state);

    static void registerQmlTypes();

    // The notifier that gets the engine's states now.
    const std::shared_ptr<Notifier>& notifier() const { return _notifier; }

signals:
    void darkChanged();
    void resumed();

private:
    // Every engine state goes to the notifier, prepared once here.
    void watchConnectionNotices();

    ProviderScope& _scope;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow* _window = nullptr;
    std::unique_ptr<QtWindowHost> _host;
    std::unique_ptr<WindowSizeRecorder> _recorder;
    std::vector<ProviderSubscription> _keepAlive;
    double _textScale = 1.0;
    std::shared_ptr<Notifier> _notifier;
};

// Exceptions that escape an event handler go to the crash log instead of
// ending the program.
class QuelborApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quelbor
