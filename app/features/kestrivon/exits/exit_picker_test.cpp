#include "app/features/kestrivon/exits/exit_picker.h"

#include "app/core/shared_preferences.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"
#include "app/net/api_exception.h"
#include "app/net/secure_store.h"
#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using test::await;

KestrivonStatus sample() {
    return KestrivonStatus::fromJson(QJsonObject{{"auto_exit", "de"},
                                                 {"exits", QJsonArray{QJsonObject{{"id", "de"},
                                                                                  {"country", "آلمان"},
                                                                                  {"country_code", "DE"},
                                                                                  {"datacenter", "فرانکفورت"},
                                                                                  {"up", true},
                                                                                  {"ping_ms", 84}},
                                                                      QJsonObject{{"id", "nl"},
                                                                                  {"country", "هلند"},
                                                                                  {"country_code", "nl"},
                                                                                  {"datacenter", "آمستردام"},
                                                                                  {"ping_ms", 84}},
                                                                      QJsonObject{{"id", "tr"},
                                                                                  {"country", "ترکیه"},
                                                                                  {"country_code", "TR"},
                                                                                  {"datacenter", "استانبول"},
                                                                                  {"up", false},
                                                                                  {"ping_ms", 20}},
                                                                      QJsonObject{{"id", "xx"},
                                                                                  {"country", "جایی"},
                                                                                  {"country_code", "xx"},
                                                                                  {"datacenter", "دور"},
                                                                                  {"ping_ms", 250}}}}});
}

TEST(ExitPicker, NamesTheExitInUse) {
    const auto s = sample();
    EXPECT_EQ(kestrivonExitName(s, std::nullopt), "خودکار · آلمان · فرانکفورت");
    EXPECT_EQ(kestrivonExitName(KestrivonStatus{}, std::nullopt), "خودکار");
    EXPECT_EQ(kestrivonExitName(s, QString("nl")), "هلند · آمستردام");
    EXPECT_EQ(kestrivonExitName(s, QString("gone")), "خودکار");
    EXPECT_EQ(kestrivonExitInUse(s, std::nullopt)->id, "de");
    EXPECT_EQ(kestrivonExitInUse(s, QString("gone")), std::nullopt);
}

TEST(ExitPicker, QualityAndLayoutThresholds) {
    for (const auto& [ms, level] : {std::pair{90, 4}, {91, 3}, {130, 3}, {131, 2}, {200, 2}, {201, 1}})
        EXPECT_EQ(exit_picker::qualityLevel(ms), level) << ms;
    EXPECT_EQ(exit_picker::qualityColor(0), "textMuted");
    EXPECT_EQ(exit_picker::qualityColor(1), "danger");
    EXPECT_EQ(exit_picker::qualityColor(4), "success");
    EXPECT_FALSE(exit_picker::usesDialog(759));
    EXPECT_TRUE(exit_picker::usesDialog(760));
    EXPECT_EQ(exit_picker::columns(559), 1);
    EXPECT_EQ(exit_picker::columns(560), 2);
    EXPECT_EQ(exit_picker::flagAsset("DE"), "assets/flags/de.svg");
    EXPECT_EQ(exit_picker::flagAsset("de"), "assets/flags/de.svg");
    EXPECT_EQ(exit_picker::flagAsset("xx"), "");
}

// The image only for the 32 drawn countries; the icon set has more flags (ir,
// gb-eng), which show their code instead.
TEST(ExitPicker, FlagImageOnlyForTheDrawnCountries) {
    const std::pair<const char*, const char*> cases[] = {
        {"de", "qrc:/quelbor/flags/de.svg"},
        {"AZ", "qrc:/quelbor/flags/az.svg"},
        {"nl", "qrc:/quelbor/flags/nl.svg"},
        {"ir", ""},
        {"gb-eng", ""},
        {"xx", ""},
        {"", ""},
        {"../de", ""},
    };
    for (const auto& [code, source] : cases)
        EXPECT_EQ(exit_picker::flagSource(code), QString(source)) << code;
}

TEST(ExitPicker, PanelMarksBestDownAndChosen) {
    const ExitPanel p = ExitPanel::of(sample(), QString("tr"));
    EXPECT_EQ(p.subtitle, "۴ سرور در ۴ کشور");
    EXPECT_FALSE(p.autoSelected);
    ASSERT_EQ(p.tiles.size(), 4);
    EXPECT_TRUE(p.tiles[0].best);
    EXPECT_TRUE(p.tiles[1].best) << "unknown availability counts as up; equal pings share the badge";
    EXPECT_FALSE(p.tiles[2].best) << "a server that is down never is";
    EXPECT_TRUE(p.tiles[2].down);
    EXPECT_TRUE(p.tiles[2].tappable) << "the chosen one stays tappable";
    EXPECT_TRUE(p.tiles[2].selected);
    EXPECT_EQ(p.tiles[2].datacenter, "استانبول · در دسترس نیست");
    EXPECT_EQ(p.tiles[2].level, 0);
    EXPECT_EQ(p.tiles[3].level, 1);
    EXPECT_EQ(p.tiles[0].ping, "۸۴ میلی‌ثانیه");
    EXPECT_FALSE(ExitPanel::of(sample(), std::nullopt).tiles[2].tappable);

    const ExitPanel loading = ExitPanel::of(std::nullopt, std::nullopt);
    EXPECT_TRUE(loading.tiles.isEmpty());
    EXPECT_EQ(loading.subtitle, "۰ سرور در ۰ کشور");
    EXPECT_TRUE(loading.autoSelected);
    EXPECT_FALSE(loading.automatic);
}

TEST(ExitPicker, PanelTexts) {
    const ExitPickerTexts& t = exitPickerTexts();
    EXPECT_EQ(t.section, "سرورها");
    EXPECT_EQ(t.autoBadge, "پیشنهادی");
    EXPECT_EQ(t.autoLine, "بهترین سرور را خودش انتخاب و در صورت قطعی عوض می\u200cکند.");
    EXPECT_EQ(t.best, "کمترین پینگ");
    EXPECT_EQ(t.close, "بستن");
    QStringList chips;
    for (const QVariant& f : t.features)
        chips << f.toMap()["icon"].toString() + ":" + f.toMap()["text"].toString();
    EXPECT_EQ(chips, QStringList({"speed:پینگ زنده", "chart:سنجش افت", "sync:جابه\u200cجایی خودکار"}));
}

class ExitApi : public KestrivonApi {
public:
    ExitApi()
        : KestrivonApi(nullptr) {}
    bool refuse = false;
    QStringList sent;
    QCoro::Task<> setExit(std::int64_t id, std::optional<QString> exit) override {
        if (refuse)
            throw ApiException("نه", std::nullopt, 500);
        sent << QString::number(id) + ":" + exit.value_or("auto");
        co_return;
    }
};

TEST(ExitPicker, StoresTheChoiceAndTellsTheService) {
    struct Case {
        const char* name;
        std::optional<QString> before, selection;
        bool device, refuse;
        QString snack;
        QStringList sent;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"same exit", QString("nl"), QString("nl"), true, false, "", {}},
             {"new exit", std::nullopt, QString("nl"), true, false, exitPickerTexts().chosen, {"3:nl"}},
             {"back to automatic",
              QString("nl"),
              std::nullopt,
              true,
              false,
              exitPickerTexts().chosen,
              {"3:auto"}},
             {"no device yet", std::nullopt, QString("nl"), false, false, exitPickerTexts().chosen, {}},
             {"refused",
              std::nullopt,
              QString("nl"),
              true,
              true,
              exitPickerTexts().storedForNextConnection,
              {}}}) {
        auto prefs = SharedPreferences::inMemory();
        KestrivonSettingsNotifier settings([prefs] { return prefs; });
        await(settings.setExit(c.before));
        auto store = std::make_shared<InMemorySecureStore>();
        if (c.device)
            await(store->write("kestrivon.device_id", "3"));
        KestrivonStarter starter({nullptr, store, nullptr, {}});
        ExitApi api;
        api.refuse = c.refuse;
        int loads = 0;
        KestrivonStatusSource status([&loads]() -> QCoro::Task<KestrivonStatus> {
            ++loads;
            co_return KestrivonStatus{};
        });
        ASSERT_TRUE(test::spinUntil([&] { return !status.loading(); }));
        const ExitChoiceOutcome out = await(applyExitSelection(settings, starter, api, &status, c.selection));
        ASSERT_TRUE(test::spinUntil([&] { return !status.loading(); }));
        EXPECT_EQ(out.snack, c.snack) << c.name;
        EXPECT_EQ(api.sent, c.sent) << c.name;
        EXPECT_EQ(loads, c.sent.isEmpty() ? 1 : 2) << c.name << ": the shared status names the new exit";
        EXPECT_EQ(settings.state().exit, c.selection) << c.name << ": stored in any case";
    }
}

} // namespace
} // namespace quelbor
