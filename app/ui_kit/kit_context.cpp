/*
 * Keeps the theme, motion policy, haptics and colour scheme of one QML engine and signals when
 * what QML reads from them changes. installKit() finds or creates the engine's context and passes
 * it the given services; a policy or scheme that was not given is created on first read. theme()
 * is computed on each call from the stored theme, a running colour blend and the text scale, so
 * readers must read it again after themeChanged.
 */
#include "app/ui_kit/kit_context.h"

#include "app/ui_kit/unavailable_accessible.h"

#include <QDebug>
#include <QDirIterator>
#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>

namespace quelbor::kit {
namespace {
const char* const kName = "quelbor.kit.context";
Haptics& silentHaptics() {
    static Haptics none;
    return none;
}
} // namespace

KitContext::KitContext(QObject* parent)
    : QObject(parent) {
    setObjectName(QString::fromLatin1(kName));
    _transition.setDuration(0);
    _transition.setStartValue(0.0);
    _transition.setEndValue(1.0);
    _transition.setEasingCurve(QEasingCurve::Linear);
    // Each step of the blend makes readers fetch the theme again. The finished signal adds one
    // last read with the animation stopped, which returns the stored theme itself and not a
    // blended one.
    connect(&_transition, &QVariantAnimation::valueChanged, this, &KitContext::themeChanged);
    connect(&_transition, &QVariantAnimation::finished, this, &KitContext::themeChanged);
}

// The context is a child of the engine, which owns it and deletes it. Later calls find it by type
// and name, so an engine keeps a single context.
KitContext* KitContext::of(QQmlEngine* engine) {
    if (!engine)
        return nullptr;
    if (auto* found = engine->findChild<KitContext*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly))
        return found;
    return new KitContext(engine);
}

AppThemeData KitContext::theme() const {
    AppThemeData t = _theme;
    if (_transition.state() == QAbstractAnimation::Running) {
        const AppColors blended =
            AppColors::lerp(_fromColors, _theme.colors(), _transition.currentValue().toReal());
        t = AppTheme::build(blended, _theme.isDark);
    }
    // Scales the copy and leaves _theme alone, so repeated reads do not compound: a scale of 1.5
    // stays 1.5.
    if (_textScale != 1)
        t.text = t.text.scaled(_textScale);
    return t;
}

void KitContext::setTextScale(qreal scale) {
    if (scale == _textScale)
        return;
    _textScale = scale;
    emit themeChanged();
}

void KitContext::setTheme(const AppThemeData& theme) {
    // The first call must pass even when it brings the default dark theme. Otherwise _themeSet
    // would stay false and the next, real change would switch without a blend.
    if (theme == _theme && _themeSet)
        return;
    // Must be read before the stop and the assignment. A change that comes 40% into a blend then
    // starts from the colours now on screen; read later, it would start from a finished palette
    // and jump.
    const AppColors from = this->theme().colors();
    _transition.stop();
    _theme = theme;
    if (_themeSet && _transition.duration() > 0 && !stillness()) {
        _fromColors = from;
        _transition.start();
    }
    _themeSet = true;
    emit themeChanged();
}

MotionPolicy* KitContext::motionPolicy() const {
    if (!_policy) {
        // Taken without a change signal: this runs inside the first read of
        // stillness (a QML binding's), before anyone saw another value.
        auto* self = const_cast<KitContext*>(this);
        self->_ownPolicy = createSystemMotionPolicy();
        self->_policy = self->_ownPolicy.get();
        self->_policyConnection =
            connect(_policy, &MotionPolicy::changed, self, &KitContext::stillnessChanged);
    }
    return _policy;
}

void KitContext::setMotionPolicy(MotionPolicy* policy) {
    if (policy == _policy)
        return;
    // Only the wish is compared, so swapping two policies that agree emits nothing. A null policy
    // counts as false.
    const bool before = _policy ? _policy->reduceMotion() : false;
    disconnect(_policyConnection);
    _policy = policy;
    if (_policy)
        _policyConnection = connect(_policy, &MotionPolicy::changed, this, &KitContext::stillnessChanged);
    if ((_policy && _policy->reduceMotion()) != before)
        emit stillnessChanged();
}

void KitContext::setUnseen(bool unseen) {
    if (unseen == _unseen)
        return;
    _unseen = unseen;
    emit unseenChanged();
}

void KitContext::followWindow(QWindow* window) {
    if (!window)
        return;
    auto follow = [this](QWindow::Visibility v) {
        setUnseen(v == QWindow::Hidden || v == QWindow::Minimized);
    };
    connect(window, &QWindow::visibilityChanged, this, follow);
    // visibilityChanged reports later changes only, so the present state is taken here.
    follow(window->visibility());
}

Haptics* KitContext::haptics() const {
    return _haptics ? _haptics : &silentHaptics();
}

ColorScheme* KitContext::colorScheme() const {
    if (!_scheme) {
        auto* self = const_cast<KitContext*>(this);
        self->_ownScheme = createSystemColorScheme();
        self->setColorScheme(self->_ownScheme.get());
    }
    return _scheme;
}

void KitContext::setColorScheme(ColorScheme* scheme) {
    if (scheme == _scheme)
        return;
    disconnect(_schemeConnection);
    _scheme = scheme;
    if (_scheme)
        _schemeConnection = connect(_scheme, &ColorScheme::changed, this, &KitContext::colorSchemeChanged);
    emit colorSchemeChanged();
}

bool registerKitFonts() {
    // The static runs the registration once and keeps its result. The result asks for the family,
    // not the count, so a system-installed Vazirmatn also gives true.
    static const bool ok = [] {
        int added = 0;
        QDirIterator it(QStringLiteral(":/quelbor/kit/fonts"), {QStringLiteral("*.ttf")});
        while (it.hasNext()) {
            if (QFontDatabase::addApplicationFont(it.next()) >= 0)
                ++added;
        }
        if (added == 0)
            qWarning() << "kit: no Vazirmatn faces embedded (run scripts/setup)";
        return QFontDatabase::families().contains(QStringLiteral("Vazirmatn"));
    }();
    return ok;
}

void installKit(QQmlEngine& engine, const KitServices& services) {
    registerKitFonts();
    installUnavailableAccessible();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto* context = KitContext::of(&engine);
    // A null service leaves the context's present one in place. The theme comes last, so that
    // setTheme() asks the given motion policy whether it may blend.
    if (services.motionPolicy)
        context->setMotionPolicy(services.motionPolicy);
    if (services.haptics)
        context->setHaptics(services.haptics);
    if (services.colorScheme)
        context->setColorScheme(services.colorScheme);
    if (services.theme)
        context->setTheme(*services.theme);
}

void mirrorWindow(QQmlEngine& engine, QQuickWindow& window) {
    // LayoutMirroring is a QtQuick type: its name resolves in a context that imports it.
    QQmlComponent names(&engine);
    names.setData("import QtQuick\nQtObject {}", QUrl());
    std::unique_ptr<QObject> named(names.create());
    QQmlContext* context = named ? qmlContext(named.get()) : nullptr;
    // Both writes are needed: enabled mirrors the window, childrenInherit carries that to what
    // lies below it.
    const bool mirrored =
        context && QQmlProperty(&window, QStringLiteral("LayoutMirroring.enabled"), context).write(true) &&
        QQmlProperty(&window, QStringLiteral("LayoutMirroring.childrenInherit"), context).write(true);
    if (!mirrored)
        qWarning() << "kit: the window could not be laid out right to left";
}

} // namespace quelbor::kit
