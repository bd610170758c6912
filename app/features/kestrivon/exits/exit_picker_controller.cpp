#include "app/features/kestrivon/exits/exit_picker_controller.h"

#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"

#include <QDebug>
#include <QPointer>

namespace quelbor {

KestrivonPicker::KestrivonPicker(Open open, Chosen chosen, Chooser choose, QObject* parent)
    : QObject(parent)
    , _open(std::move(open))
    , _chosen(std::move(chosen))
    , _choose(std::move(choose)) {
    rebuild();
}

void KestrivonPicker::rebuild() {
    // While it loads or after a failure the panel lists no server.
    std::optional<KestrivonStatus> shown;
    if (_status && !_status->loading() && !_status->error())
        shown = _status->value();
    _panel = ExitPanel::of(shown, _chosen());
    emit changed();
}

QString KestrivonPicker::automaticLabel() const {
    return _panel.automatic ? QStringLiteral("الان روی ") + _panel.automatic->label() : QString();
}

QString KestrivonPicker::automaticCode() const {
    return _panel.automatic ? _panel.automatic->countryCode.toUpper() : QString();
}

int KestrivonPicker::automaticLevel() const {
    return _panel.automatic && _panel.automatic->pingMs ? exit_picker::qualityLevel(*_panel.automatic->pingMs)
                                                        : 0;
}

QString KestrivonPicker::automaticTone() const {
    return exit_picker::qualityColor(automaticLevel());
}

QString KestrivonPicker::automaticPing() const {
    return _panel.automatic && _panel.automatic->pingMs ? exit_picker::pingText(_panel.automatic->pingMs)
                                                        : QString();
}

QVariantList KestrivonPicker::tiles() const {
    QVariantList out;
    for (const ExitTile& t : _panel.tiles)
        out.push_back(QVariantMap{{"id", t.id},
                                  {"country", t.country},
                                  {"datacenter", t.datacenter},
                                  {"code", t.countryCode.toUpper()},
                                  {"flag", exit_picker::flagAsset(t.countryCode)},
                                  {"down", t.down},
                                  {"selected", t.selected},
                                  {"best", t.best},
                                  {"tappable", t.tappable},
                                  {"level", t.level},
                                  {"levelColor", exit_picker::qualityColor(t.level)},
                                  {"ping", t.ping}});
    return out;
}

bool KestrivonPicker::showKestrivonExitPicker(double windowWidth) {
    refresh();
    return exit_picker::usesDialog(windowWidth);
}

void KestrivonPicker::refresh() {
    _releasePending = false;
    const bool opened = !_status;
    if (opened) {
        _status = _open(_statusWatch);
        if (!_status)
            return;
        _statusChanged =
            connect(_status.get(), &KestrivonStatusSource::changed, this, &KestrivonPicker::rebuild);
    }
    // A status made just now is loading already.
    if (!opened || !_status->loading())
        _status->reload();
    else
        rebuild();
}

void KestrivonPicker::release() {
    if (_busy) {
        _releasePending = true; // the choice still reloads it
        return;
    }
    _releasePending = false;
    disconnect(_statusChanged);
    _status.reset();
    _statusWatch.cancel();
    rebuild();
}

void KestrivonPicker::choose(const QString& id) {
    if (_busy)
        return;
    _busy = true;
    emit changed();
    QPointer<KestrivonPicker> self(this);
    const std::optional<QString> selection = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    runDetached(
        [](QPointer<KestrivonPicker> self, std::optional<QString> selection) -> QCoro::Task<> {
            ExitChoiceOutcome out;
            try {
                out = co_await self->_choose(self->_status.get(), selection);
            } catch (const std::exception& e) {
                qDebug().noquote() << "kestrivon: exit not chosen (" + QString::fromUtf8(e.what()) + ")";
            }
            if (!self)
                co_return;
            self->_busy = false;
            self->rebuild();
            if (out.changed)
                emit self->done(out.snack, out.stored);
            if (self && self->_releasePending)
                self->release();
        }(self, selection),
        "exit choice");
}

const Provider<KestrivonPicker> kestrivonPickerProvider{
    "kestrivonPickerProvider", [](ProviderScope& scope) {
        auto settings = scope.get(kestrivonSettingsProvider);
        auto starter = scope.get(kestrivonStarterProvider);
        auto api = scope.get(kestrivonApiProvider);
        // Watched only while open: a factory that read it would depend on it.
        auto picker = std::make_shared<KestrivonPicker>(
            [at = &scope](ProviderSubscription& watch) {
                watch = at->watch(kestrivonStatusProvider);
                return at->get(kestrivonStatusProvider);
            },
            [settings] { return settings->state().exit; },
            [settings, starter, api](KestrivonStatusSource* status, std::optional<QString> s) {
                return applyExitSelection(*settings, *starter, *api, status, std::move(s));
            });
        QObject::connect(settings.get(), &KestrivonSettingsNotifier::changed, picker.get(),
                         [p = picker.get()] { p->rebuild(); });
        return picker;
    }};

KestrivonPicker* KestrivonPicker::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, kestrivonPickerProvider);
}

} // namespace quelbor
