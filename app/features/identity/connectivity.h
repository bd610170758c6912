#pragma once
// The platform's connectivity changes: QNetworkInformation where a backend
// exists; elsewhere nothing fires (one log line says so). An event equal to
// the one before is dropped. Tests call report() themselves.

#include <QObject>
#include <QString>

namespace quelbor {

class ConnectivityWatch : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityWatch(QObject* parent = nullptr);
    // Follows the platform's backend, when it has one.
    static ConnectivityWatch* platform(QObject* parent);

    // `kinds` names the active connections ("ethernet", "wifi", ...).
    void report(const QString& kinds);

signals:
    void changed();

private:
    QString _last;
    bool _seen = false;
};

} // namespace quelbor
