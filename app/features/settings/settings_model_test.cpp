#include "app/features/settings/settings_model.h"

#include "tests/support/gadget_texts.h"
#include "tests/support/qt_test.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

DiagnosticInputs base() {
    DiagnosticInputs in;
    in.osVersion = "11 23H2";
    in.version = "2.4.0+118";
    in.channel = "direct";
    return in;
}

TEST(DiagnosticReport, LinesWithoutAFault) {
    auto in = base();
    EXPECT_EQ(diagnosticReport(in), "phase: off\nfault: none\nresolver: none\nplatform: windows 11 23H2\n"
                                    "version: 2.4.0+118\nchannel: direct\n");
}

TEST(DiagnosticReport, LinesWithAFaultListeningDetailAndCrash) {
    auto in = base();
    in.state.phase = ConnectionPhase::failed;
    in.state.fault = EngineFault::portInUse;
    in.state.dohHost = "dns.quelbor.ir";
    in.listening = "127.0.0.53";
    in.detail = "bind failed: address in use";
    in.crash = "kind: framework\nmessage: boom";
    EXPECT_EQ(diagnosticReport(in),
              "phase: failed\nfault: portInUse\nresolver: dns.quelbor.ir\nplatform: windows 11 23H2\n"
              "version: 2.4.0+118\nchannel: direct\nlistening: 127.0.0.53:53\n"
              "detail: bind failed: address in use\n--- last fault ---\nkind: framework\nmessage: boom\n");
}

TEST(DiagnosticReport, NeverCarriesASecret) {
    const QString access = "eyJhbGciOiJIUzI1NiJ9.access-token-value";
    const QString refresh = "r3fr3sh-T0ken-Secret";
    const QString dohUrl = "https://dns.quelbor.ir/dns-query/u-8f3e2a91c0b44d7e";
    const QString deviceToken = "dev1ce-token-77";
    const QString key = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
    const QStringList secrets{access, refresh, dohUrl, deviceToken, key};
    auto in = base();
    in.secrets = secrets;
    const QString all = secrets.join(' ');
    // Planted in every field that feeds the report.
    in.state.phase = ConnectionPhase::failed;
    in.state.dohHost = dohUrl;
    in.osVersion = "11 " + all;
    in.version = "2.4.0 " + deviceToken;
    in.channel = "direct " + refresh;
    in.listening = "127.0.0.53 " + access;
    in.detail = "probe to " + dohUrl + " failed, key " + key + " token " + deviceToken;
    in.crash = "Authorization: Bearer " + access + "\nurl " + dohUrl + "?x=1";
    const QString report = diagnosticReport(in);
    for (const auto& s : secrets)
        EXPECT_FALSE(report.contains(s, Qt::CaseInsensitive)) << s.toStdString() << "\n"
                                                              << report.toStdString();
    EXPECT_FALSE(report.contains("u-8f3e2a91c0b44d7e"));
    EXPECT_TRUE(report.contains("resolver: dns.quelbor.ir\n"));
    // Even unknown to the list, a resolver path and a long key never pass.
    EXPECT_EQ(withoutSecrets("https://dns.quelbor.ir/dns-query/abc", {}), "https://dns.quelbor.ir/[hidden]");
    EXPECT_FALSE(withoutSecrets("key " + key, {}).contains(key));
}

TEST(SettingsModel, FactsShowTheFaultOnlyWhenThereIsOne) {
    SettingsModel::Deps deps;
    deps.version = "2.4.0+118";
    deps.channel = "direct";
    SettingsModel model(std::move(deps));
    const auto facts = model.facts();
    QStringList labels;
    for (const auto& f : facts)
        labels << f.toMap().value("label").toString();
    EXPECT_FALSE(labels.contains("نوع خطا"));
    EXPECT_FALSE(labels.contains("نشانی محلی"));
    EXPECT_EQ(facts.first().toMap().value("value").toString(), "خاموش");
    EXPECT_EQ(model.versionText(), "نسخهٔ \u2066۲.۴.۰+۱۱۸\u2069");
}

TEST(SettingsModel, TheStartupSwitchAlwaysLeavesItsBusyState) {
    for (const int outcome : {0, 1, 2}) { // written, refused, threw
        bool busyDuring = false;
        SettingsModel* self = nullptr;
        SettingsModel::Deps deps;
        deps.startup.isEnabled = [] { return false; };
        deps.startup.setEnabled = [&](bool) -> QCoro::Task<bool> {
            busyDuring = self->startupBusy();
            if (outcome == 2)
                throw std::runtime_error("registry gone");
            co_return outcome == 0;
        };
        SettingsModel model(std::move(deps));
        self = &model;
        test::await(model.setStartupTask(true));
        EXPECT_TRUE(busyDuring);
        EXPECT_FALSE(model.startupBusy()) << outcome;
        EXPECT_EQ(model.startupError().isEmpty(), outcome == 0) << outcome;
        if (outcome != 0) {
            EXPECT_EQ(model.startupError(), "ویندوز اجازهٔ این تنظیم را نداد. برنامه را دوباره اجرا کنید.");
        }
    }
}

// The refusal is told on the visit of the screen that asked, not on the next.
TEST(SettingsModel, TheStartupErrorGoesWithItsVisit) {
    SettingsModel::Deps deps;
    deps.startup.isEnabled = [] { return false; };
    deps.startup.setEnabled = [](bool) -> QCoro::Task<bool> { co_return false; };
    SettingsModel model(std::move(deps));
    model.reconcileStartup();
    const QString note = model.startupSubtitle();
    EXPECT_EQ(note, "برنامه هنگام ورود به ویندوز اجرا می‌شود.");
    test::await(model.setStartupTask(true));
    EXPECT_FALSE(model.startupError().isEmpty());
    EXPECT_EQ(model.startupSubtitle(), model.startupError());
    model.reconcileStartup(); // the screen opened again
    EXPECT_TRUE(model.startupError().isEmpty());
    EXPECT_EQ(model.startupSubtitle(), note);
    EXPECT_FALSE(model.startupBusy());

    // A write still on its way when the screen is left and opened again.
    SettingsModel::Deps slow;
    QTimer gate;
    slow.startup.setEnabled = [&gate](bool) -> QCoro::Task<bool> {
        gate.start(10);
        co_await qCoro(&gate, &QTimer::timeout);
        co_return false;
    };
    SettingsModel later(std::move(slow));
    later.reconcileStartup();
    auto pending = later.setStartupTask(true);
    EXPECT_TRUE(later.startupBusy());
    later.reconcileStartup();
    EXPECT_FALSE(later.startupBusy());
    test::await(std::move(pending));
    EXPECT_TRUE(later.startupError().isEmpty());
    EXPECT_FALSE(later.startupBusy());
}

TEST(SettingsModel, CopiesTheReportWithTheStoredSecretsCut) {
    QString copied;
    SettingsModel::Deps deps;
    deps.version = "1.0";
    deps.channel = "direct";
    deps.secrets = []() -> QCoro::Task<QStringList> { co_return QStringList{"direct"}; };
    deps.copy = [&](const QString& text) { copied = text; };
    SettingsModel model(std::move(deps));
    QSignalSpy told(&model, &SettingsModel::reportCopied);
    test::await(model.copyReportTask());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().at(0).toString(), "گزارش کپی شد.");
    EXPECT_TRUE(copied.startsWith("phase: off\n"));
    EXPECT_TRUE(copied.contains("channel: [hidden]\n"));
}

TEST(SettingsTexts, EveryTextIsThere) {
    const QVariantMap texts = test::gadgetProperties(SettingsModel::texts());
    EXPECT_EQ(texts.size(), 46);
    for (auto it = texts.begin(); it != texts.end(); ++it)
        EXPECT_FALSE(it.value().toString().isEmpty()) << it.key().toStdString();
    EXPECT_EQ(SettingsModel::texts().crashTitle, "آخرین خرابی ثبت‌شده");
}

} // namespace
} // namespace quelbor
