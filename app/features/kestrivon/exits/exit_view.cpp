#include "app/features/kestrivon/exits/exit_view.h"

#include "app/core/qml_scope.h"
#include "app/features/kestrivon/exits/exit_picker.h"
#include "app/features/kestrivon/route_control.h"

namespace quelbor {

ExitSummary ExitSummary::of(const std::optional<KestrivonStatus>& status,
                            const std::optional<QString>& chosen) {
    ExitSummary v;
    if (!status || !status->eligible || status->exits.isEmpty())
        return v;
    v.shown = true;
    v.name = kestrivonExitName(*status, chosen);
    const auto picked = status->exitById(chosen);
    v.automaticMark = !picked;
    if (picked)
        v.code = picked->countryCode.toUpper();
    if (!chosen) {
        v.title = exitPickerTexts().autoTitle;
        const auto automatic = status->exitById(status->autoExit);
        v.subtitle =
            automatic ? QStringLiteral("الان روی ") + automatic->label() : exitPickerTexts().autoPicks;
    } else {
        v.title = picked ? picked->country : exitPickerTexts().automatic;
        v.subtitle = picked ? picked->datacenter : QString();
    }
    if (const auto inUse = kestrivonExitInUse(*status, chosen); inUse && inUse->pingMs) {
        v.pingLevel = exit_picker::qualityLevel(*inUse->pingMs);
        v.pingTone = exit_picker::qualityColor(v.pingLevel);
        v.ping = exit_picker::pingText(inUse->pingMs);
    }
    return v;
}

KestrivonExitView::KestrivonExitView(QObject* parent)
    : QObject(parent) {}

void KestrivonExitView::start() {
    if (_settings)
        return;
    auto* scope = scopeOf(this);
    if (!scope)
        return;
    _statusWatch = scope->watch(kestrivonStatusProvider);
    attach(scope->get(kestrivonSettingsProvider), scope->get(kestrivonStatusProvider));
}

void KestrivonExitView::attach(std::shared_ptr<KestrivonSettingsNotifier> settings,
                               std::shared_ptr<KestrivonStatusSource> status) {
    _settings = std::move(settings);
    _status = std::move(status);
    connect(_settings.get(), &KestrivonSettingsNotifier::changed, this, &KestrivonExitView::_rebuild);
    connect(_status.get(), &KestrivonStatusSource::changed, this, &KestrivonExitView::_rebuild);
    _rebuild();
}

void KestrivonExitView::reload() {
    if (_status)
        _status->reload();
}

void KestrivonExitView::_rebuild() {
    const ExitSummary next = ExitSummary::of(_status->value(), _settings->state().exit);
    if (next == _view)
        return;
    _view = next;
    emit changed();
}

} // namespace quelbor
