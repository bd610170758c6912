#pragma once
// Snack messages. A QSnackHost (QML) wraps the content of a window and owns a
// SnackHost; QSnack.showDone/showNote/showProblem/showFailure(context, ...) find
// the nearest host above `context` and replace whatever it shows. No host: nothing.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace quelbor {
class ApiException;
}

namespace quelbor::kit {

enum class QSnackTone { neutral, success, failure };

class SnackHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString tone READ toneName NOTIFY changed)
    Q_PROPERTY(int durationMs READ durationMs NOTIFY changed)
    // Counts messages, so a view can replay its entrance for each new one.
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    explicit SnackHost(QObject* parent = nullptr);

    static int durationFor(QSnackTone tone) { return tone == QSnackTone::failure ? 6000 : 3000; }

    // Removes the message shown (at once) and shows this one for its tone's time.
    void show(const QString& text, QSnackTone tone);
    Q_INVOKABLE void dismiss();

    bool shown() const { return _shown; }
    QString text() const { return _text; }
    QSnackTone tone() const { return _tone; }
    QString toneName() const;
    int durationMs() const { return durationFor(_tone); }
    int serial() const { return _serial; }
    // Time left before the message goes (ms), or -1 when none is shown.
    int remainingMs() const { return _shown ? _timer.remainingTime() : -1; }

    // The nearest host above `context` (its own or an ancestor's `snackHost`).
    static SnackHost* nearest(QObject* context);

signals:
    void changed();

private:
    QTimer _timer;
    bool _shown = false;
    QString _text;
    QSnackTone _tone = QSnackTone::neutral;
    int _serial = 0;
};

class QSnack : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void showDone(QObject* context, const QString& text) {
        show(context, text, QSnackTone::success);
    }
    Q_INVOKABLE void showNote(QObject* context, const QString& text) {
        show(context, text, QSnackTone::neutral);
    }
    Q_INVOKABLE void showProblem(QObject* context, const QString& text) {
        show(context, text, QSnackTone::failure);
    }
    // A service failure: its message (an ApiException-like object, an asyncError or a text).
    Q_INVOKABLE void showFailure(QObject* context, const QVariant& exception);

    static void showFailure(QObject* context, const ApiException& e);
    static void show(QObject* context, const QString& text, QSnackTone tone);
};

} // namespace quelbor::kit
