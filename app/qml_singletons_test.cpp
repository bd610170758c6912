// The QML singletons backed by providers are the scope's own objects: what a
// view calls is what the rest of the application watches. A class QML could
// make by itself (DeskWindow) would otherwise get a second, unattached copy.
#include "app/core/preferences.h"
#include "app/core/qml_scope.h"
#include "app/core/router.h"
#include "app/features/dns/engine_view.h"
#include "app/features/settings/settings_model.h"
#include "app/features/shell/desk_shell.h"
#include "app/features/shell/desk_window.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/app_test_support.h"

#include "tests/support/qt_test.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quelbor {
namespace {

struct Provided {
    const char* module;
    const char* name;
    std::function<QObject*(ProviderScope&)> read;
};

void PrintTo(const Provided& p, std::ostream* out) {
    *out << p.name;
}

const Provided provided[] = {
    {"Quelbor.Core", "AppRouter", [](ProviderScope& s) -> QObject* { return &s.read(routerProvider); }},
    {"Quelbor.Core", "AppPreferences",
     [](ProviderScope& s) -> QObject* { return &s.read(preferencesProvider); }},
    {"Quelbor.Features", "DeskWindow",
     [](ProviderScope& s) -> QObject* { return &s.read(deskWindowProvider); }},
    {"Quelbor.Features", "DeskShell",
     [](ProviderScope& s) -> QObject* { return &s.read(deskShellProvider); }},
    {"Quelbor.Features", "Engine", [](ProviderScope& s) -> QObject* { return &s.read(engineViewProvider); }},
    {"Quelbor.Features", "Settings",
     [](ProviderScope& s) -> QObject* { return &s.read(settingsModelProvider); }},
};

class ProvidedSingleton : public testing::TestWithParam<Provided> {};

TEST_P(ProvidedSingleton, IsTheScopesOwnObject) {
    const Provided& p = GetParam();
    auto scope = test::appScope(SharedPreferences::inMemory(), "http://127.0.0.1:9");
    QQmlEngine engine;
    attachScope(engine, *scope);
    kit::installKit(engine);
    QuelborApp::registerQmlTypes();
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQml\nimport %1\nQtObject { property QtObject seen: %2 }")
                          .arg(QLatin1String(p.module), QLatin1String(p.name))
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(root->property("seen").value<QObject*>(), p.read(*scope));
}

INSTANTIATE_TEST_SUITE_P(Qml, ProvidedSingleton, testing::ValuesIn(provided),
                         [](const testing::TestParamInfo<Provided>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace quelbor
