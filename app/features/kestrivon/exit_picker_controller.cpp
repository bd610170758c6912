/*
 * Keeps the picker's view state: a panel worked out from the last loaded status and the chosen
 * exit, and a busy flag for a choice under way. refresh and choose start detached coroutines that
 * end in rebuild, which recomputes the panel and signals changed for the properties. The
 * coroutines hold the picker through a QPointer, since it can be destroyed while they wait. The
 * provider at the end ties it to the settings, so a choice made elsewhere reaches the panel too.
 */
#include "app/features/kestrivon/exit_picker_controller.h"

#include "app/core/detached.h"
#include "app/features/kestrivon/kestrivon.h"

#include <QDebug>
#include <QPointer>

namespace quelbor {

KestrivonPicker::KestrivonPicker(Source status, Chosen chosen, Chooser choose, QObject* parent)
    : QObject(parent)
    , _status(std::move(status))
    , _chosen(std::move(chosen))
    , _choose(std::move(choose)) {
    // Fills the panel before any status is loaded, so _chosen must already be callable here.
    rebuild();
}

void KestrivonPicker::rebuild() {
    _panel = ExitPanel::of(_loaded, _chosen());
    emit changed();
}

QString KestrivonPicker::automaticLabel() const {
    return _panel.automatic ? QStringLiteral("الان روی ") + _panel.automatic->label() : QString();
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

void KestrivonPicker::refresh() {
    QPointer<KestrivonPicker> self(this);
    // The lambda captures nothing and takes the pointer as a parameter: parameters are copied into
    // the coroutine's frame, while captures would go with the temporary lambda.
    runDetached(
        [](QPointer<KestrivonPicker> self) -> QCoro::Task<> {
            std::optional<KestrivonStatus> status;
            try {
                status = co_await self->_status();
            } catch (const std::exception& e) {
                qDebug().noquote() << "kestrivon: exits not loaded (" + QString::fromUtf8(e.what()) + ")";
            }
            if (!self)
                co_return;
            // After a failed load status is empty, so the exits shown before are cleared as well.
            self->_loaded = status;
            self->rebuild();
        }(self),
        "exit picker status");
}

void KestrivonPicker::choose(const QString& id) {
    // One choice at a time: a second tap is dropped, not queued, until the first has finished.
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
                out = co_await self->_choose(selection);
            } catch (const std::exception& e) {
                qDebug().noquote() << "kestrivon: exit not chosen (" + QString::fromUtf8(e.what()) + ")";
            }
            if (!self)
                co_return;
            // Cleared before rebuild so that its changed signal announces the end of the busy
            // state together with the new panel.
            self->_busy = false;
            self->rebuild();
            if (out.changed)
                emit self->done(out.snack, out.stored);
        }(self, selection),
        "exit choice");
}

const Provider<KestrivonPicker> kestrivonPickerProvider{
    "kestrivonPickerProvider", [](ProviderScope& scope) {
        auto settings = scope.get(kestrivonSettingsProvider);
        auto starter = scope.get(kestrivonStarterProvider);
        auto api = scope.get(kestrivonApiProvider);
        auto picker = std::make_shared<KestrivonPicker>(
            [api] { return api->status(); }, [settings] { return settings->state().exit; },
            [settings, starter, api](std::optional<QString> s) {
                return applyExitSelection(*settings, *starter, *api, std::move(s));
            });
        // The picker is the connection's context object, so the connection ends with it and the
        // raw pointer is not used afterwards.
        QObject::connect(settings.get(), &KestrivonSettingsNotifier::changed, picker.get(),
                         [p = picker.get()] { p->rebuild(); });
        return picker;
    }};

} // namespace quelbor
