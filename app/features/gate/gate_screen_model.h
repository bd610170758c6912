#pragma once
// What one gate screen shows, decided here so tests reach it without a window.

#include "app/core/app_status.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace quelbor {

class GateController;

struct GateScreenTexts {
    QString title;
    QString body;
    QString buttonLabel; // empty: no button
    QString footnote;    // empty: none
    QString tone;        // palette slot: "warning", "danger", "accent"
    QString icon;

    static GateScreenTexts maintenance(const AppStatus& s);
    static GateScreenTexts blocked(const AppStatus& s);
    static GateScreenTexts forceUpdate(const AppStatus& s, bool canFetchItsOwnUpdate);
};

class GateScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    explicit GateScreenModel(QObject* parent = nullptr);
    ~GateScreenModel() override;

    // Tests and QML: the model over a controller (QML takes it from the scope).
    void setController(std::shared_ptr<GateController> controller);
    // Opens links (the forced update's download); the default opens the browser.
    void setUrlOpener(std::function<void(const QString&)> open) { _open = std::move(open); }

    QString kind() const { return _kind; }
    void setKind(const QString& kind);
    QString title() const { return texts().title; }
    QString body() const { return texts().body; }
    QString buttonLabel() const { return texts().buttonLabel; }
    QString footnote() const { return texts().footnote; }
    QString tone() const { return texts().tone; }
    QString icon() const { return texts().icon; }
    bool busy() const { return _busy; }
    QString message() const { return _message; }

    // Maintenance: recheck the gate; forced update: open the download.
    Q_INVOKABLE void press();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    GateScreenTexts texts() const;
    AppStatus status() const;

    QString _kind;
    std::shared_ptr<GateController> _controller;
    std::function<void(const QString&)> _open;
    bool _busy = false;
    QString _message;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quelbor
