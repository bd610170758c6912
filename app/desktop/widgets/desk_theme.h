#pragma once
// The desktop look over the base themes: its two palettes with translucent
// surfaces, the solid colour of floating surfaces, and the tokens of the
// desktop's dialogs, menus, tooltips, scroll bars and pointer fills.
//
// QML: DeskTheme.dark / DeskTheme.light (themes for AppTheme.current),
// DeskTheme.look (the tokens of the active brightness), DeskTheme.onColor(c).

#include "app/ui_kit/app_theme.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>

namespace quelbor::desk {

// The desktop palettes, slot by slot.
kit::AppColors deskDarkColors();
kit::AppColors deskLightColors();

// Tokens of one brightness that the palette has no slot for.
class DeskLook {
    Q_GADGET
    QML_VALUE_TYPE(deskLook)
    Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
    // The solid colour of dialogs, sheets, menus (the canvas).
    Q_PROPERTY(QColor solidSurface MEMBER solidSurface CONSTANT)
    // Pages paint nothing behind their content: the backdrop shows through.
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
    // The faint fill of a pointer-sensitive surface at rest, and under the pointer.
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor fillHover MEMBER fillHover CONSTANT)
    Q_PROPERTY(QColor focus MEMBER focus CONSTANT)
    // The frame's content pane over the backdrop.
    Q_PROPERTY(QColor paneFill MEMBER paneFill CONSTANT)
    // The dimming behind the command palette, lighter than a dialog's.
    Q_PROPERTY(QColor paletteScrim MEMBER paletteScrim CONSTANT)
    // The title bar's close button under the pointer, and pressed.
    Q_PROPERTY(QColor closeFill MEMBER closeFill CONSTANT)
    Q_PROPERTY(QColor closeFillPressed MEMBER closeFillPressed CONSTANT)
    Q_PROPERTY(QColor tooltipFill MEMBER tooltipFill CONSTANT)
    Q_PROPERTY(int tooltipDelay MEMBER tooltipDelay CONSTANT)
    Q_PROPERTY(qreal dialogRadius MEMBER dialogRadius CONSTANT)
    Q_PROPERTY(qreal menuRadius MEMBER menuRadius CONSTANT)
    Q_PROPERTY(QColor scrollThumb MEMBER scrollThumb CONSTANT)
    Q_PROPERTY(quelbor::kit::TextStyle appBarTitle MEMBER appBarTitle CONSTANT)

public:
    bool isDark = true;
    QColor solidSurface, pageBackground = Qt::transparent, fill, fillHover, focus, tooltipFill, scrollThumb,
                         paneFill;
    QColor paletteScrim = QColor::fromRgba(0x59000000);
    QColor closeFill = QColor::fromRgba(0xFFC42B1C), closeFillPressed = QColor::fromRgba(0xCCC42B1C);
    int tooltipDelay = 450;
    qreal dialogRadius = 14, menuRadius = 8;
    kit::TextStyle appBarTitle;

    static DeskLook of(bool isDark);
    friend bool operator==(const DeskLook&, const DeskLook&) = default;
};

enum class DeskButtonKind { accent, standard, subtle };
// "accent", "standard", "subtle"; anything else reads as standard.
DeskButtonKind deskButtonKindOf(const QString& name);

// How a desktop button looks in one state. Transparent means none.
class DeskButtonLook {
    Q_GADGET
    QML_VALUE_TYPE(deskButtonLook)
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor content MEMBER content CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor glow MEMBER glow CONSTANT)
public:
    QColor fill = Qt::transparent, content, border = Qt::transparent, glow = Qt::transparent;
    friend bool operator==(const DeskButtonLook&, const DeskButtonLook&) = default;
};

// `color` invalid: none given (the brand green for accent, the text colour for subtle).
DeskButtonLook deskButtonLook(DeskButtonKind kind, bool enabled, bool hovered, bool pressed,
                              const QColor& color, const kit::AppColors& colors, const DeskLook& look);

// The colour to draw on `c`: the brand's dark green when c reads as light
// (or is not given), else white.
QColor contentColorOn(const QColor& c);

class DeskTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AppThemeData dark READ dark CONSTANT)
    Q_PROPERTY(quelbor::kit::AppThemeData light READ light CONSTANT)
    Q_PROPERTY(quelbor::desk::DeskLook look READ look NOTIFY lookChanged)

public:
    explicit DeskTheme(kit::KitContext* context, QObject* parent = nullptr);
    static DeskTheme* create(QQmlEngine* engine, QJSEngine*);

    // The base theme with the desktop palette laid over it; its text theme and
    // everything else stay as the base built them.
    static kit::AppThemeData build(const kit::AppThemeData& base, bool isDark);
    static kit::AppThemeData darkTheme() { return build(kit::AppTheme::darkTheme(), true); }
    static kit::AppThemeData lightTheme() { return build(kit::AppTheme::lightTheme(), false); }

    kit::AppThemeData dark() const { return darkTheme(); }
    kit::AppThemeData light() const { return lightTheme(); }
    DeskLook look() const;

    Q_INVOKABLE quelbor::desk::DeskLook lookOf(bool isDark) const { return DeskLook::of(isDark); }
    Q_INVOKABLE QColor onColor(const QColor& c) const { return contentColorOn(c); }
    // `color` may be undefined (none given). The palette and the look are
    // arguments so that a binding calling this follows a change of theme.
    Q_INVOKABLE quelbor::desk::DeskButtonLook buttonLook(const QString& kind, bool enabled, bool hovered,
                                                         bool pressed, const QVariant& color,
                                                         const quelbor::kit::AppColors& colors,
                                                         const quelbor::desk::DeskLook& look) const;
    // A one-element list of boxShadow values, for QShadow.
    Q_INVOKABLE QVariantList shadow(const QColor& color, qreal dx, qreal dy, qreal blur) const;
    // `over` composited onto `under` (source-over).
    Q_INVOKABLE QColor over(const QColor& over, const QColor& under) const;

signals:
    void lookChanged();

private:
    kit::KitContext* _context;
    bool _lookDark = true;
};

} // namespace quelbor::desk
