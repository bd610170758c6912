// The screens group: the splash, the three gate screens, the entry screens in
// their brand frame (the widest common window and the smallest the frame
// allows; the sign-in also after the service ended the session and while
// Windows still points at this computer after a sign-out, and its later
// steps reached against the development service in process) and the exit
// picker over a sample status, the second server chosen.
#include "app/features/auth/sign_in_controller.h"
#include "app/features/dns/engine_view.h"
#include "app/features/dns/windows_tunnel.h"
#include "app/features/kestrivon/exits/exit_picker_controller.h"
#include "app/features/kestrivon/route_control.h"
#include "app/net/session.h"
#include "tests/support/app_test_support.h"
#include "tools/devservice/dev_service.h"
#include "tools/render/offscreen.h"

#include <QJsonDocument>

namespace quelbor::render {

namespace {

struct Scene {
    const char* name;
    const char* file; // under qrc:/qt/qml/Quelbor/App/
    QJsonObject gate; // the status the gate reads
    QVariantMap properties = {};
    QSize size = {1100, 680};
    std::function<void(ProviderScope&)> arrange = {};
};

void samplePicker(ProviderScope& scope) {
    scope.overrideWith<KestrivonPicker>(kestrivonPickerProvider, [](ProviderScope&) {
        auto status = std::make_shared<KestrivonStatusSource>([]() -> QCoro::Task<KestrivonStatus> {
            co_return KestrivonStatus::fromJson(QJsonDocument::fromJson(R"({"auto_exit":"de","exits":[
                    {"id":"de","country":"آلمان","country_code":"DE","datacenter":"فرانکفورت","up":true,"ping_ms":84},
                    {"id":"nl","country":"هلند","country_code":"NL","datacenter":"آمستردام","up":true,"ping_ms":97},
                    {"id":"tr","country":"ترکیه","country_code":"TR","datacenter":"استانبول","up":false},
                    {"id":"fi","country":"فنلاند","country_code":"FI","datacenter":"هلسینکی","ping_ms":240}]})")
                                                    .object());
        });
        return std::make_shared<KestrivonPicker>(
            [status](ProviderSubscription&) { return status; },
            [] { return std::optional<QString>(QStringLiteral("nl")); },
            [](KestrivonStatusSource*, std::optional<QString>) -> QCoro::Task<ExitChoiceOutcome> {
                co_return ExitChoiceOutcome{};
            });
    });
    scope.read(kestrivonPickerProvider).refresh(); // as the picker opens
}

QList<Scene> scenes() {
    const QJsonObject update{{"force_update", true},
                             {"latest_version", "2.4.0"},
                             {"download_url", "https://quelbor.ir/download"},
                             {"changelog", "پایداری بیشتر اتصال و رفع چند اشکال."}};
    const char* frame = "desktop/pages/DeskAuthFrame.qml";
    const auto held = [](ProviderScope& scope) {
        scope.read(engineViewProvider).previewHeldNotice(tunnel_texts::restoreDeclinedNotice());
    };
    return {
        {"splash", "core/SplashScreen.qml", {}},
        {"maintenance", "features/gate/MaintenanceScreen.qml", {{"maintenance", true}}},
        {"blocked", "features/gate/BlockedScreen.qml", {{"blocked", true}}},
        {"update", "features/gate/ForceUpdateScreen.qml", update},
        {"sign_in_wide", frame, {}, {{"childPage", "features/auth/SignInScreen.qml"}}, {1280, 800}},
        {"sign_in_narrow", frame, {}, {{"childPage", "features/auth/SignInScreen.qml"}}, {880, 600}},
        // Signed out because the service refused the session, in the smallest window.
        {"sign_in_session_ended",
         frame,
         {},
         {{"childPage", "features/auth/SignInScreen.qml"}},
         {360, 600},
         [](ProviderScope& scope) { scope.read(sessionSignalProvider).reportSessionRefused(); }},
        // Signed out with Windows still pointed at this computer (the restore
        // declined at the sign-out): the notice and the press that puts DNS back.
        {"sign_in_held", frame, {}, {{"childPage", "features/auth/SignInScreen.qml"}}, {360, 600}, held},
        {"sign_in_held_wide",
         frame,
         {},
         {{"childPage", "features/auth/SignInScreen.qml"}},
         {1280, 800},
         held},
        {"intro_wide", frame, {}, {{"childPage", "features/onboarding/IntroScreen.qml"}}, {1280, 800}},
        {"intro_narrow", frame, {}, {{"childPage", "features/onboarding/IntroScreen.qml"}}, {880, 600}},
        {"welcome_wide",
         frame,
         {},
         {{"childPage", "features/onboarding/UpgradeWelcomeScreen.qml"}},
         {1280, 800}},
        {"welcome_narrow",
         frame,
         {},
         {{"childPage", "features/onboarding/UpgradeWelcomeScreen.qml"}},
         {880, 600}},
        // The dialog at its widest (720) and the sheet of the narrowest compact window.
        {"exit_picker",
         "features/kestrivon/exits/KestrivonExitPanel.qml",
         {},
         {{"dialog", true}},
         {720, 760},
         samplePicker},
        {"exit_picker_sheet",
         "features/kestrivon/exits/KestrivonExitPanel.qml",
         {},
         {},
         {360, 900},
         samplePicker},
    };
}

// The sign-in's steps after the phone, each reached through the flow as a
// person reaches it: the demo account's password, its one-time code, a new
// number's profile after the code and the demo account's new password.
struct SignInStepScene {
    const char* name;
    std::function<void(SignInController&)> reach;
};

QList<SignInStepScene> signInSteps() {
    const QString demo = QString::fromLatin1(dev::DevService::demoPhone);
    const QString code = dev::DevService::Options{}.devCode;
    return {
        {"password", [demo](SignInController& f) { test::await(f.submitPhone(demo)); }},
        {"code",
         [demo](SignInController& f) {
             test::await(f.submitPhone(demo));
             test::await(f.useOneTimeCodeInstead());
         }},
        {"profile",
         [code](SignInController& f) {
             test::await(f.submitPhone(QStringLiteral("09351234567")));
             test::await(f.submitCode(code));
         }},
        {"new_password",
         [demo, code](SignInController& f) {
             test::await(f.submitPhone(demo));
             test::await(f.startPasswordReset());
             test::await(f.submitCode(code));
         }},
    };
}

} // namespace

bool screens(Run& run) {
    bool ok = true;
    for (bool dark : run.palettes())
        for (const Scene& s : scenes()) {
            auto scope = test::appScope(SharedPreferences::inMemory(), "http://127.0.0.1:9", s.gate);
            if (s.arrange)
                s.arrange(*scope);
            // The splash's spinner fades in after 600 ms.
            ok &= renderQml(*scope, page(s.file, s.properties), s.name + palette(dark), dark, s.size, 900);
        }
    const std::pair<const char*, QSize> sizes[] = {{"wide", {1280, 800}}, {"smallest", {360, 600}}};
    for (bool dark : run.palettes())
        for (const SignInStepScene& step : signInSteps())
            for (const auto& [width, size] : sizes) {
                const QString name = QStringLiteral("sign_in_%1_%2").arg(step.name, width) + palette(dark);
                if (!run.wants(name))
                    continue;
                // A service of its own: codes asked for in another picture hold no wait.
                dev::DevService service{dev::DevService::Options{}};
                if (!service.start())
                    return false;
                auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl(), QJsonObject{});
                step.reach(scope->read(signInProvider));
                ok &= renderQml(*scope,
                                page("desktop/pages/DeskAuthFrame.qml",
                                     {{"childPage", "features/auth/SignInScreen.qml"}}),
                                name, dark, size, 900);
            }
    return ok;
}

} // namespace quelbor::render
