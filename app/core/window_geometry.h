#pragma once
// The window's remembered size and position, and the size it opens with.

#include "app/core/shared_preferences.h"
#include "app/platform/window_host.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace quelbor {

namespace windowkey {
inline const QString width = QStringLiteral("window_width");
inline const QString height = QStringLiteral("window_height");
inline const QString layout = QStringLiteral("window_layout");
inline const QString x = QStringLiteral("window_x");
inline const QString y = QStringLiteral("window_y");
} // namespace windowkey

struct WindowGeometry {
    static constexpr int layoutVersion = 2;
    static constexpr QSizeF defaultSize{1100, 720};
    static constexpr QSizeF minimumSize{880, 600};
    static constexpr double screenMargin = 24;

    static std::optional<QSizeF> readRemembered(const SharedPreferences& prefs);
    static QSizeF fit(std::optional<QSizeF> size, std::optional<QSizeF> workArea);
    static std::optional<QPointF> readPosition(const SharedPreferences& prefs, QSizeF size,
                                               std::optional<QSizeF> workArea);
    static QSizeF minimumFor(QSizeF size);
    static void remember(SharedPreferences& prefs, QSizeF size);
    static void rememberPosition(SharedPreferences& prefs, QPointF position);
};

// Stores every finished resize and move of a window that is neither maximised
// nor minimised.
class WindowSizeRecorder : public QObject {
    Q_OBJECT
public:
    WindowSizeRecorder(std::shared_ptr<SharedPreferences> prefs, WindowHost* host, QObject* parent = nullptr);
    void start();

private:
    void onResizeEnded();
    void onMoveEnded();
    bool normalState() const;

    std::shared_ptr<SharedPreferences> _prefs;
    WindowHost* _host;
    bool _started = false;
};

} // namespace quelbor
