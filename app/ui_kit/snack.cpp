/*
 * Holds one message at a time and tells the view of each change through a single signal. QSnack's
 * calls climb from the context object to the nearest host and hand it the text; a new message
 * replaces the old one and restarts the timer. The timeout and an explicit dismissal end in the
 * same method.
 */
#include "app/ui_kit/snack.h"

#include "app/net/api_exception.h"
#include "app/ui_kit/async_value.h"

#include <QQuickItem>

namespace quelbor::kit {

SnackHost::SnackHost(QObject* parent)
    : QObject(parent) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &SnackHost::dismiss);
}

void SnackHost::show(const QString& text, QSnackTone tone) {
    _timer.stop();
    _shown = true;
    _text = text;
    _tone = tone;
    ++_serial;
    // Started before the signal, so a handler of changed already reads the new remaining time.
    _timer.start(durationFor(tone));
    emit changed();
}

void SnackHost::dismiss() {
    _timer.stop();
    if (!_shown)
        return;
    // Text and tone stay as they were; a second dismissal emits nothing.
    _shown = false;
    emit changed();
}

QString SnackHost::toneName() const {
    switch (_tone) {
    case QSnackTone::neutral:
        return QStringLiteral("neutral");
    case QSnackTone::success:
        return QStringLiteral("success");
    case QSnackTone::failure:
        return QStringLiteral("failure");
    }
    return {};
}

SnackHost* SnackHost::nearest(QObject* context) {
    auto hostOf = [](QObject* o) -> SnackHost* {
        // A missing property, or one of another type, gives null and the climb goes on.
        const QVariant v = o->property("snackHost");
        return v.isValid() ? qvariant_cast<SnackHost*>(v) : nullptr;
    };
    for (QObject* o = context; o;) {
        if (auto* h = qobject_cast<SnackHost*>(o))
            return h;
        if (auto* h = hostOf(o))
            return h;
        // Items climb by visual parent, and one without it ends the search; other objects climb by
        // QObject parent.
        auto* item = qobject_cast<QQuickItem*>(o);
        o = item ? static_cast<QObject*>(item->parentItem()) : o->parent();
    }
    return nullptr;
}

void QSnack::show(QObject* context, const QString& text, QSnackTone tone) {
    if (auto* host = SnackHost::nearest(context))
        host->show(text, tone);
}

void QSnack::showFailure(QObject* context, const ApiException& e) {
    show(context, e.message(), QSnackTone::failure);
}

void QSnack::showFailure(QObject* context, const QVariant& exception) {
    // A service error shows its message; anything else (a script's own error,
    // a thrown text) only the general failure text, never its details.
    show(context, AsyncFactory().errorText(exception), QSnackTone::failure);
}

} // namespace quelbor::kit
