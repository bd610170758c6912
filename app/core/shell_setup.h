#pragma once
// The window's set-up before its first frame: remembered size and position,
// minimum size, frameless look, and whether it starts hidden.

#include "app/core/preferences.h"
#include "app/core/shared_preferences.h"
#include "app/core/window_geometry.h"
#include "app/platform/window_host.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace quelbor {

// Hidden when the command line holds exactly "--minimised" or the user asked
// to start minimised.
bool startsHidden(const QStringList& arguments, const Preferences& preferences);

// Sizes, places and shows (or keeps hidden) the window, and starts the recorder
// of later resizes and moves. `workArea` none: the platform gave none.
std::unique_ptr<WindowSizeRecorder> configureShell(WindowHost& host, bool hidden,
                                                   std::shared_ptr<SharedPreferences> prefs,
                                                   std::optional<QSizeF> workArea);

} // namespace quelbor
