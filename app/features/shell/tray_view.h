#pragma once
// What the tray icon shows for one engine state.

#include "app/features/dns/engine_state.h"
#include "app/platform/tray_icon.h"

#include <QString>
#include <QVector>

namespace quelbor {

struct TrayView {
    QString icon;
    QString tooltip;
    QString toggleLabel;
    bool toggleEnabled = false;
    bool operator==(const TrayView&) const = default;

    static TrayView of(const EngineState& state);
    // The context menu; ids count up from `firstId`.
    QVector<TrayMenuItem> menu(int firstId) const;
};

} // namespace quelbor
