#include "app/features/kestrivon/route_watch.h"

#include "app/features/kestrivon/helper/windows_kestrivon.h"
#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::await;

struct Watched {
    QList<QJsonObject> queue;
    std::optional<std::int64_t> device = 5;
    bool refuse = false;
    QList<std::pair<std::int64_t, QJsonObject>> sent;

    RouteWatch::Deps deps(std::chrono::milliseconds interval = 900s) {
        RouteWatch::Deps d;
        d.observations = [this]() -> QCoro::Task<std::optional<QJsonObject>> {
            co_return WindowsKestrivon::mergeReports(std::exchange(queue, {}));
        };
        d.deviceId = [this]() -> QCoro::Task<std::optional<std::int64_t>> { co_return device; };
        d.observe = [this](std::int64_t id, QJsonObject r) -> QCoro::Task<> {
            if (refuse)
                throw std::runtime_error("refused");
            sent.push_back({id, r});
            co_return;
        };
        d.interval = interval;
        return d;
    }
};

QJsonObject report(int since, int until, QJsonValue dropped, QJsonArray rows) {
    return {{"since", since}, {"until", until}, {"dropped", dropped}, {"rows", rows}};
}

TEST(RouteWatch, MergesQueuedReportsInOrder) {
    Watched w;
    w.queue = {report(1, 2, 3, {QJsonObject{{"app", "a"}}}), report(3, 4, QJsonValue::Null, {}),
               report(5, 6, 1.7, {QJsonObject{{"app", "b"}}, QJsonObject{{"app", "c"}}})};
    RouteWatch watch(w.deps());
    await(watch.flush());
    ASSERT_EQ(w.sent.size(), 1);
    EXPECT_EQ(w.sent[0].first, 5);
    const QJsonObject r = w.sent[0].second;
    EXPECT_EQ(r.value("since").toInt(), 1);
    EXPECT_EQ(r.value("until").toInt(), 6);
    EXPECT_EQ(r.value("dropped").toInt(), 4);
    EXPECT_EQ(r.value("rows").toArray().size(), 3);
    EXPECT_EQ(r.value("rows").toArray()[2].toObject().value("app").toString(), "c");
}

TEST(RouteWatch, DropsWhatCannotBeSent) {
    struct Case {
        const char* name;
        std::function<void(Watched&)> arrange;
    };
    for (const Case& c :
         std::initializer_list<Case>{{"empty queue", [](Watched&) {}},
                                     {"rows all empty",
                                      [](Watched& w) {
                                          w.queue = {report(1, 2, 0, {}), report(3, 4, 0, {})};
                                      }},
                                     {"no device", [](Watched& w) {
                                          w.queue = {report(1, 2, 0, {QJsonObject{}})};
                                          w.device.reset();
                                      }}}) {
        Watched w;
        c.arrange(w);
        RouteWatch watch(w.deps());
        await(watch.flush());
        EXPECT_TRUE(w.sent.isEmpty()) << c.name;
        EXPECT_TRUE(w.queue.isEmpty()) << c.name;
    }
    Watched w;
    w.queue = {report(1, 2, 0, {QJsonObject{}})};
    w.refuse = true;
    RouteWatch watch(w.deps());
    await(watch.flush());
    w.refuse = false;
    await(watch.flush());
    EXPECT_TRUE(w.sent.isEmpty()) << "a failed report is not sent again";
}

TEST(RouteWatch, TicksOnlyWhileTheRouteRuns) {
    Watched w;
    RouteWatch watch(w.deps(50ms));
    EXPECT_FALSE(watch.ticking());
    watch.routeRunning(true);
    EXPECT_TRUE(watch.ticking());
    EXPECT_TRUE(w.sent.isEmpty()) << "nothing at once";
    w.queue = {report(1, 2, 0, {QJsonObject{{"app", "a"}}})};
    ASSERT_TRUE(test::spinUntil([&] { return w.sent.size() == 1; }, 2s));
    watch.routeRunning(false);
    EXPECT_FALSE(watch.ticking());
    w.queue = {report(3, 4, 0, {QJsonObject{{"app", "b"}}})};
    test::spinFor(150ms);
    EXPECT_EQ(w.sent.size(), 1);
    EXPECT_EQ(w.queue.size(), 1) << "kept for a later run";
}

} // namespace
} // namespace quelbor
