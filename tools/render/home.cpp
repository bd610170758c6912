// The home group: the compact home in each look of the connection (off,
// connected, failed, starting), signed in to the development service in
// process, at a phone-like and a short window; and the activation checklist
// whose read failed.
#include "app/features/home/home_controller.h"
#include "app/features/identity/ip_registrar.h"
#include "tests/support/app_test_support.h"
#include "tools/devservice/dev_service.h"
#include "tools/render/offscreen.h"

namespace quelbor::render {

bool home(Run& run) {
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return false;
    auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl(), QJsonObject{});
    auto& api = scope->read(apiClientProvider);
    const QJsonObject login{{"phone", "09123456789"}, {"password", "demo1234"}};
    test::await(
        scope->read(sessionProvider)
            .acceptTokens(*TokenPair::fromJson(test::await(api.post("/api/user/auth/login", login)))));
    test::await(scope->read(ipRegistrarProvider).refreshStatus());
    auto& controller = scope->read(homeProvider);
    EngineState connected;
    connected.phase = ConnectionPhase::connected;
    connected.dohHost = QStringLiteral("dns.quelbor.test");
    connected.connectedAt = QDateTime::currentDateTime().addSecs(-(3600 + 125));
    connected.queriesAnswered = 1284;
    connected.latency = std::chrono::milliseconds(42);
    EngineState failed = EngineState::failure(EngineFault::portInUse, defaultAdvice(EngineFault::portInUse));
    failed.notice = QStringLiteral("مسیر ویژه آماده نشد؛ فعلاً فقط DNS وصل شد.");
    EngineState starting;
    starting.phase = ConnectionPhase::starting;
    const std::pair<const char*, EngineState> states[] = {{"off", EngineState::initial()},
                                                          {"connected", connected},
                                                          {"failed", failed},
                                                          {"starting", starting}};
    bool ok = true;
    for (bool dark : run.palettes())
        for (const auto& [name, state] : states)
            for (const QSize size : {QSize(400, 860), QSize(360, 640)}) {
                controller.onEngineState(state);
                const QString shot =
                    QStringLiteral("home_") + name + (size.height() < 700 ? "_short" : "") + palette(dark);
                ok &= renderQml(*scope, "HomeScreen { anchors.fill: parent }", shot, dark, size, 1200);
            }

    // The activation checklist that could not be read: no card, and no space for one.
    service.failAnswers("/api/user/activation");
    auto failing = test::appScope(SharedPreferences::inMemory(), service.baseUrl(), QJsonObject{});
    test::await(failing->read(sessionProvider)
                    .acceptTokens(*TokenPair::fromJson(
                        test::await(failing->read(apiClientProvider).post("/api/user/auth/login", login)))));
    for (bool dark : run.palettes())
        ok &=
            renderQml(*failing, "HomeScreen { anchors.fill: parent }",
                      QStringLiteral("home_activation_failed") + palette(dark), dark, QSize(360, 640), 1200);
    return ok;
}

} // namespace quelbor::render
