#pragma once
// What the kit needs of its surroundings, one per QML engine: the active theme,
// the reduce-motion policy, haptics and the system colour scheme. The kit's QML
// singletons read it; installKit() sets it up.

#include "app/platform/color_scheme.h"
#include "app/platform/haptics.h"
#include "app/platform/motion_policy.h"
#include "app/ui_kit/app_theme.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include <chrono>

#include <memory>

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace quelbor::kit {

struct KitServices {
    MotionPolicy* motionPolicy = nullptr; // not owned; the system policy when null
    Haptics* haptics = nullptr;           // not owned; nothing is played when null
    ColorScheme* colorScheme = nullptr;   // not owned; the system scheme when null
    std::optional<AppThemeData> theme;    // dark when not given
};

class KitContext : public QObject {
    Q_OBJECT
public:
    // The engine's context, created with the system services on first use.
    static KitContext* of(QQmlEngine* engine);

    // The active theme, its text styles under the text scale.
    AppThemeData theme() const;
    void setTheme(const AppThemeData& theme);
    qreal textScale() const { return _textScale; }
    void setTextScale(qreal scale);
    // A change of theme after the first blends every colour linearly over
    // `duration` (none under the reduce-motion wish); zero switches at once.
    void setThemeTransition(std::chrono::milliseconds duration) {
        _transition.setDuration(int(duration.count()));
    }
    const QVariantAnimation& themeTransition() const { return _transition; }

    MotionPolicy* motionPolicy() const;
    void setMotionPolicy(MotionPolicy* policy);
    bool stillness() const { return motionPolicy()->reduceMotion(); }
    // True while the application's window is minimised or hidden to the tray:
    // a transition then ends at once (Motion.of gives zero), so nothing keeps
    // the animation timer ticking for a window no one sees.
    bool unseen() const { return _unseen; }
    void setUnseen(bool unseen);
    // Follows `window`'s visibility into unseen() from now on.
    void followWindow(QWindow* window);

    Haptics* haptics() const;
    void setHaptics(Haptics* haptics) { _haptics = haptics; }

    ColorScheme* colorScheme() const;
    void setColorScheme(ColorScheme* scheme);

signals:
    void themeChanged();
    void stillnessChanged();
    void unseenChanged();
    void colorSchemeChanged();

private:
    explicit KitContext(QObject* parent);

    AppThemeData _theme = AppTheme::darkTheme();
    qreal _textScale = 1;
    bool _themeSet = false;
    bool _unseen = false;
    AppColors _fromColors;
    QVariantAnimation _transition;
    std::unique_ptr<MotionPolicy> _ownPolicy;
    QPointer<MotionPolicy> _policy;
    std::unique_ptr<ColorScheme> _ownScheme;
    QPointer<ColorScheme> _scheme;
    Haptics* _haptics = nullptr;
    QMetaObject::Connection _policyConnection, _schemeConnection;
};

// Registers the Vazirmatn faces (once per process), makes the Quelbor.Kit module
// importable in `engine` and hands it the services.
void installKit(QQmlEngine& engine, const KitServices& services = {});

// Registers the embedded Vazirmatn faces; true when the family is available.
bool registerKitFonts();

// Lays everything in `window` out right to left, as the application's window
// (QuelborApp.qml) is: its content item and all below it, the overlay that
// holds the sheets, dialogs, menus and tooltips included. For windows made in
// C++ (tests, the render tool); `engine` names the attached property.
void mirrorWindow(QQmlEngine& engine, QQuickWindow& window);

} // namespace quelbor::kit
