/*
 * Hosts a QML snippet in a window for tests and gathers its warnings. They come from two sources,
 * the Qt message handler and the engine's warnings signal, and end in one list guarded by one
 * mutex. The constructor arms the list, then builds the engine, the kit and the window; load()
 * puts the root into that window and find() searches from it. The list and its sink are shared by
 * the whole process, so scenes must live one after another: a new one clears what the last one
 * gathered.
 */
#include "app/ui_kit/kit_test_support.h"

#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>

namespace quelbor::kit::test {
namespace {
QMutex gLock;
QStringList* gSink = nullptr;
QtMessageHandler gPrevious = nullptr;

void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    {
        // The lock covers the append alone, so the previous handler below runs without it.
        QMutexLocker lock(&gLock);
        if (gSink && type != QtDebugMsg && type != QtInfoMsg)
            gSink->append(msg);
    }
    if (gPrevious)
        gPrevious(type, ctx, msg);
}
QStringList gWarnings;
} // namespace

KitScene::KitScene() {
    {
        QMutexLocker lock(&gLock);
        gWarnings.clear();
        gSink = &gWarnings;
    }
    // The former handler is kept for two uses: collect() passes each message on to it, and the
    // destructor puts it back.
    gPrevious = qInstallMessageHandler(collect);
    _engine = std::make_unique<QQmlEngine>();
    QObject::connect(_engine.get(), &QQmlEngine::warnings, _engine.get(), [](const QList<QQmlError>& errors) {
        QMutexLocker lock(&gLock);
        for (const auto& e : errors)
            gWarnings.append(e.toString());
    });
    installKit(*_engine, KitServices{.motionPolicy = &motion,
                                     .haptics = &haptics,
                                     .colorScheme = nullptr,
                                     .theme = std::nullopt});
    _window = std::make_unique<QQuickWindow>();
    _window->resize(480, 800);
}

KitScene::~KitScene() {
    // The root goes first, while the window that shows it and the engine that made it still exist.
    // The handler is restored after them, so messages raised by the teardown still pass through
    // collect().
    delete _root;
    _window.reset();
    _engine.reset();
    qInstallMessageHandler(gPrevious);
    QMutexLocker lock(&gLock);
    gSink = nullptr;
}

QStringList KitScene::warnings() const {
    QMutexLocker lock(&gLock);
    return gWarnings;
}

QQuickItem* KitScene::load(const QString& qml, bool rightToLeft) {
    QQmlComponent component(_engine.get());
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/kit_test/Scene.qml")));
    // Creation is split in two so that the mirroring comes before completeCreate();
    // Component.onCompleted handlers then already run in the mirrored window.
    QObject* object = component.beginCreate(_engine->rootContext());
    // Right to left as the application's window: the scene and the popups it opens.
    if (object && rightToLeft)
        mirrorWindow(*_engine, *_window);
    if (object)
        component.completeCreate();
    if (!object) {
        QMutexLocker lock(&gLock);
        for (const auto& e : component.errors())
            gWarnings.append(e.toString());
        return nullptr;
    }
    _root = qobject_cast<QQuickItem*>(object);
    if (!_root) {
        delete object;
        return nullptr;
    }
    _root->setParentItem(_window->contentItem());
    if (_root->width() <= 0)
        _root->setWidth(_window->width());
    if (_root->height() <= 0)
        _root->setHeight(_window->height());
    _window->show();
    if (!QTest::qWaitForWindowExposed(_window.get()))
        qWarning("kit test: the window was not exposed");
    settle();
    return _root;
}

QObject* KitScene::find(const QString& name) const {
    if (!_root)
        return nullptr;
    // findChild() looks only below the object it is called on, so the root's own name is tested
    // apart.
    if (_root->objectName() == name)
        return _root;
    return _root->findChild<QObject*>(name);
}

void KitScene::settle(int ms) {
    QTest::qWait(ms);
}

bool KitScene::activate() {
    _window->requestActivate();
    return QTest::qWaitForWindowActive(_window.get());
}

} // namespace quelbor::kit::test
