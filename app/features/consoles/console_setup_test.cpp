// Reading the console setup and check, and the screen's small texts.
#include "app/core/detached.h"
#include "app/features/consoles/consoles_screen_model.h"
#include "app/features/identity/identity_status.h"
#include "app/features/services/json_shape_fields.h"

#include "tests/support/gadget_texts.h"
#include "tests/support/qt_test.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quelbor {
namespace console_setup_test {

QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(ConsoleCheck, ReadsTheServicesAnswer) {
    const auto empty = ConsoleCheck::fromJson({});
    EXPECT_EQ(empty.state, ConsoleCheckState::unknown);
    EXPECT_EQ(empty.action, ConsoleCheckAction::none);
    EXPECT_FALSE(empty.lastSeenSeconds);
    EXPECT_EQ(ConsoleCheck::fromJson(obj(R"({"state": "SERVING"})")).state, ConsoleCheckState::unknown);
    const auto c = ConsoleCheck::fromJson(obj(
        R"({"state": "silent", "window_seconds": 299.9, "watching": ["1.2.3.4", 5], "action": "register"})"));
    EXPECT_EQ(c.state, ConsoleCheckState::silent);
    EXPECT_EQ(c.windowSeconds, 299);
    EXPECT_EQ(c.watching, QStringList{"1.2.3.4"});
    EXPECT_EQ(c.action, ConsoleCheckAction::registerAddress);
    EXPECT_THROW(ConsoleCheck::fromJson(obj(R"({"title": 7})")), json::ShapeError);
    EXPECT_THROW(ConsoleCheck::fromJson(obj(R"({"last_served_seconds": "x"})")), json::ShapeError);

    const auto s = ConsoleSetup::fromJson(
        obj(R"({"cgnat": "yes", "devices": [{"id": "a"}, {"id": "b", "accepts_secondary": false}]})"));
    EXPECT_EQ(s.cgnat, ConsoleNotice{});
    EXPECT_TRUE(s.devices[0].acceptsSecondary);
    EXPECT_FALSE(s.devices[1].acceptsSecondary);
}

TEST(ConsoleTexts, AgoAndDirection) {
    const std::pair<std::optional<std::int64_t>, QString> ago[] = {{std::nullopt, ""},
                                                                   {0, "همین الان"},
                                                                   {59, "۵۹ ثانیه پیش"},
                                                                   {60, "۱ دقیقه پیش"},
                                                                   {119, "۱ دقیقه پیش"}};
    for (const auto& [seconds, text] : ago)
        EXPECT_EQ(agoText(seconds), text);
    EXPECT_EQ(directionOf("12 Settings"), Qt::LeftToRight);
    EXPECT_EQ(directionOf(""), Qt::RightToLeft);
    EXPECT_EQ(directionOf("۱. تنظیمات › Network"), Qt::RightToLeft);
}

TEST(ConsoleTexts, TheScreensTextsAreAllThere) {
    const QVariantMap texts = test::gadgetProperties(consolesTexts());
    EXPECT_EQ(texts.size(), 29);
    for (auto it = texts.begin(); it != texts.end(); ++it)
        EXPECT_FALSE(it.value().toString().isEmpty()) << it.key().toStdString();
    EXPECT_EQ(consolesTexts().title, "کنسول و تلویزیون");
    EXPECT_EQ(consolesTexts().copyPrimary, "کپی DNS اول");
    EXPECT_EQ(consolesTexts().registeredAddress, "آدرس ثبت‌شده");
}

TEST(ConsoleTexts, TheAddressCardSaysWhereTheHomeStands) {
    IdentityStatus unregistered;
    IdentityStatus warned;
    warned.currentIpWarning = QStringLiteral("این آدرس مال یک دیتاسنتر است.");
    IdentityStatus registered;
    registered.currentIpRegistered = true;
    IdentityStatus dualStack;
    dualStack.dualStack = true;
    const ConsoleNotice notice{QStringLiteral("اینترنت شما CGNAT است"), QStringLiteral("آدرس مشترک است.")};
    struct Case {
        const char* name;
        const IdentityStatus* status;
        bool cgnat;
        const char* glyph;
        const char* tone;
        const char* titleTone;
        bool needsRegistration;
        QString title;
        QString text;
    } cases[] = {
        {"unregistered", &unregistered, false, "error", "warning", "text", true,
         "آدرس این خانه هنوز ثبت نشده",
         "تا وقتی آدرس این اینترنت ثبت نشده باشد، کنسول و تلویزیون فقط یک ریزالور معمولی می‌گیرند و "
         "سرویس‌های تحریم‌شده باز نمی‌شوند."},
        {"the service's warning", &warned, false, "error", "warning", "text", true,
         "آدرس این خانه هنوز ثبت نشده", "این آدرس مال یک دیتاسنتر است."},
        {"registered", &registered, false, "verified", "success", "text", false, "آدرس این خانه ثبت شده است",
         "پس کافی است آدرس‌های پایین را روی کنسول یا تلویزیون وارد کنید."},
        {"dual stack", &dualStack, false, "verified", "success", "text", false, "آدرس این خانه ثبت شده است",
         "پس کافی است آدرس‌های پایین را روی کنسول یا تلویزیون وارد کنید."},
        {"behind CGNAT, registered or not", &registered, true, "block", "warning", "warning", false,
         notice.title, notice.message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap a = consoleAddressView(c.status, c.cgnat, &notice);
        EXPECT_TRUE(a.value("known").toBool());
        EXPECT_EQ(a.value("cgnat").toBool(), c.cgnat);
        EXPECT_EQ(a.value("glyph").toString(), c.glyph);
        EXPECT_EQ(a.value("tone").toString(), c.tone);
        EXPECT_EQ(a.value("titleTone").toString(), c.titleTone);
        EXPECT_EQ(a.value("needsRegistration").toBool(), c.needsRegistration);
        EXPECT_EQ(a.value("title").toString(), c.title);
        EXPECT_EQ(a.value("text").toString(), c.text);
    }
    const QVariantMap unknown = consoleAddressView(nullptr, false, &notice);
    EXPECT_FALSE(unknown.value("known").toBool());
    EXPECT_FALSE(unknown.value("needsRegistration").toBool()) << "no button before the status is read";
}

// A service whose answers wait until the test lets them go, counting what is
// asked and how much is in flight at once.
class HeldRepository : public QObject, public ConsoleRepository {
    Q_OBJECT
public:
    HeldRepository()
        : ConsoleRepository(nullptr) {}
    QCoro::Task<ConsoleCheck> check() override {
        ++checks;
        co_await held();
        co_return ConsoleCheck{};
    }
    QCoro::Task<ConsoleSetup> setup() override {
        ++setups;
        co_await held();
        ConsoleSetup s;
        s.primaryDns = QStringLiteral("198.51.100.53");
        co_return s;
    }
    void releaseAll() { emit release(); }

    int checks = 0;
    int setups = 0;
    int inFlight = 0;
    int mostInFlight = 0;

signals:
    void release();

private:
    QCoro::Task<> held() {
        mostInFlight = std::max(mostInFlight, ++inFlight);
        co_await qCoro(this, &HeldRepository::release);
        --inFlight;
    }
};

TEST(ConsolesScreen, KeepsTheSetupOfTheScopeAndRefreshesSetupAndCheckSideBySide) {
    auto repo = std::make_shared<HeldRepository>();
    auto setup = std::make_shared<ConsoleSetupController>([repo] { return repo; });
    const auto open = [&](ConsolesScreenModel& screen) {
        screen.attach(
            repo, nullptr, [] { return false; }, std::chrono::hours(1), setup);
        screen.start();
    };
    {
        ConsolesScreenModel first;
        open(first);
        EXPECT_EQ(repo->setups, 1);
        EXPECT_EQ(repo->checks, 1);
        EXPECT_EQ(repo->mostInFlight, 2) << "the setup and the first check are read at once";
        repo->releaseAll();
        ASSERT_TRUE(test::spinUntil([&] { return first.setupValue().hasData() && !first.checking(); }));
        EXPECT_EQ(first.view().value("primary").toString(), "198.51.100.53");
    }
    // Opened again: the kept setup at once, no second read.
    ConsolesScreenModel second;
    open(second);
    EXPECT_TRUE(second.setupValue().hasData());
    EXPECT_EQ(second.view().value("primary").toString(), "198.51.100.53");
    EXPECT_EQ(repo->setups, 1);
    repo->releaseAll();
    ASSERT_TRUE(test::spinUntil([&] { return !second.checking(); }));

    // The refresh reads the setup again, with the check beside it.
    repo->mostInFlight = 0;
    bool refreshed = false;
    runDetached(
        [](ConsolesScreenModel& s, bool& done) -> QCoro::Task<> {
            co_await s.refresh();
            done = true;
        }(second, refreshed),
        "refresh");
    EXPECT_EQ(repo->setups, 2);
    EXPECT_EQ(repo->checks, 3);
    EXPECT_EQ(repo->mostInFlight, 2);
    EXPECT_FALSE(refreshed);
    repo->releaseAll();
    ASSERT_TRUE(test::spinUntil([&] { return refreshed; }));
    EXPECT_TRUE(second.setupValue().hasData());
}

} // namespace console_setup_test
} // namespace quelbor

#include "console_setup_test.moc"
