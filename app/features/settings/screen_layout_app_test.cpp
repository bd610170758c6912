// The settings and consoles screens as the signed-in application shows them
// (right to left, smallest window): where their cards put things, measured
// from the items' bounds.
#include "app/core/crash_log.h"
#include "app/core/router.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/startup.h"

#include "tests/support/qt_test.h"
#include "tests/support/started_app.h"

#include <QHttpServer>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <functional>

namespace quelbor {
namespace {

constexpr auto consoleSetup = R"({"primary_dns": "185.51.200.2", "secondary_dns": "185.51.200.3",
  "devices": [{"id": "ps5", "name": "PS5", "steps": ["Settings", "Network", "Set Up Internet Connection"]}],
  "general_notes": ["Restart the console after the change."]})";
constexpr auto consoleCheck = R"({"state": "serving", "title": "Served", "message": "Queries arrive.",
  "action": "register", "window_seconds": 300, "watching": ["5.6.7.8"], "queries": 12, "served": 9,
  "last_seen_seconds": 20, "evidence": [
    {"domain": "a.example", "group": "g", "group_label": "G", "kind": "k", "response_type": "r",
     "response_label": "R", "console": true, "age_seconds": 20},
    {"domain": "b.example", "group": "g", "group_label": "G", "kind": "k", "response_type": "r",
     "response_label": "R", "console": false, "age_seconds": 40}]})";

class ScreenLayoutTest : public test::StartedApp {
protected:
    void SetUp() override {
        _server.route("/api/public/console-setup",
                      [] { return QHttpServerResponse("application/json", consoleSetup); });
        _server.route("/api/user/dns/console-check",
                      [] { return QHttpServerResponse("application/json", consoleCheck); });
        ASSERT_NO_FATAL_FAILURE(start());
        window->resize(880, 600);
        test::await(_startup->scope().read(introProvider).finish());
        test::await(_startup->scope().read(sessionProvider).acceptTokens({"access", "refresh"}));
        ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/home"; }, std::chrono::seconds(3)));
    }
    static void collect(QQuickItem* in, const std::function<bool(QQuickItem*)>& match,
                        QList<QQuickItem*>& out) {
        for (QQuickItem* child : in->childItems()) {
            if (match(child))
                out << child;
            collect(child, match, out);
        }
    }
    // The visible items of that name, in tree order.
    QList<QQuickItem*> named(const char* name) const {
        QList<QQuickItem*> out;
        collect(
            window->contentItem(),
            [&](QQuickItem* i) { return i->objectName() == QLatin1String(name) && i->isVisible(); }, out);
        return out;
    }
    QQuickItem* one(const char* name) const {
        const auto all = named(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    static QRectF rect(QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // The scene span of what a text item draws (its alignment inside its box).
    static std::pair<qreal, qreal> ink(QQuickItem* text) {
        const QRectF box = rect(text);
        const qreal w = std::min<qreal>(text->property("contentWidth").toReal(), box.width());
        const int align = text->property("effectiveHorizontalAlignment").toInt();
        if (align == Qt::AlignRight)
            return {box.right() - w, box.right()};
        if (align == Qt::AlignHCenter)
            return {box.center().x() - w / 2, box.center().x() + w / 2};
        return {box.left(), box.left() + w};
    }
    // The item just above `item` among its visible siblings that show
    // something (a bare spacer item is a gap, not content).
    static QQuickItem* above(QQuickItem* item) {
        QQuickItem* best = nullptr;
        for (QQuickItem* s : item->parentItem()->childItems()) {
            if (s == item || !s->isVisible() || s->height() <= 0 || s->y() + s->height() > item->y() + 0.5)
                continue;
            if (qstrcmp(s->metaObject()->className(), "QQuickItem") == 0 && s->childItems().isEmpty())
                continue;
            if (!best || s->y() + s->height() > best->y() + best->height())
                best = s;
        }
        return best;
    }
};

TEST_F(ScreenLayoutTest, SettingsCardsStartAtTheRightAndKeepTheirGaps) {
    router->go("/account/settings");
    QQuickItem* button = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (button = one("copyReportButton")) && button->width() > 0; }));
    test::spinFor(std::chrono::milliseconds(100));

    // The about card's texts and the licences link, and the copy button, end
    // at the card's inner right edge.
    QQuickItem* about = one("aboutColumn");
    ASSERT_TRUE(about);
    const qreal aboutRight = rect(about).right();
    QList<QQuickItem*> texts;
    for (QQuickItem* child : about->childItems())
        if (child->isVisible() && child->property("effectiveHorizontalAlignment").isValid())
            texts << child;
    ASSERT_GE(texts.size(), 3);
    for (QQuickItem* text : texts)
        EXPECT_NEAR(ink(text).second, aboutRight, 1) << text->property("text").toString().toStdString();
    const QRectF facts = rect(button->parentItem());
    EXPECT_NEAR(rect(button).right(), facts.right(), 1);

    // The diagnostics: each value fills the rest of its row, left-aligned;
    // rows 8 px apart; the button 16 px under what precedes it.
    const auto rows = named("fact");
    ASSERT_GE(rows.size(), 4);
    for (QQuickItem* value : named("factValue"))
        EXPECT_NEAR(ink(value).first, facts.left(), 1) << value->property("text").toString().toStdString();
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_NEAR(rect(rows[i]).top() - rect(rows[i - 1]).bottom(), 8, 0.5) << "row " << i;
    QQuickItem* before = above(button);
    ASSERT_TRUE(before);
    EXPECT_NEAR(rect(button).top() - rect(before).bottom(), 16, 0.5);
}

TEST_F(ScreenLayoutTest, ConsolesCardsKeepTheirGaps) {
    router->go("/account/consoles");
    ASSERT_TRUE(test::spinUntil([&] { return named("evidence").size() == 2 && named("step").size() == 3; },
                                std::chrono::seconds(5)));
    test::spinFor(std::chrono::milliseconds(100));

    // The steps: 12 px under the card's title, 8 px apart.
    const auto steps = named("step");
    QQuickItem* title = above(steps[0]);
    ASSERT_TRUE(title);
    EXPECT_NEAR(rect(steps[0]).top() - rect(title).bottom(), 12, 0.5);
    for (qsizetype i = 1; i < steps.size(); ++i)
        EXPECT_NEAR(rect(steps[i]).top() - rect(steps[i - 1]).bottom(), 8, 0.5) << "step " << i;

    // The check: evidence rows 12 px under the figures and 8 px apart, the
    // buttons 8 px under the last row.
    const auto evidence = named("evidence");
    QQuickItem* figures = one("checkFigures");
    ASSERT_TRUE(figures);
    EXPECT_NEAR(rect(evidence[0]).top() - rect(figures).bottom(), 12, 0.5);
    EXPECT_NEAR(rect(evidence[1]).top() - rect(evidence[0]).bottom(), 8, 0.5);
    QQuickItem* buttons = one("checkButtons");
    ASSERT_TRUE(buttons);
    EXPECT_NEAR(rect(buttons).top() - rect(evidence[1]).bottom(), 8, 0.5);
}

} // namespace
} // namespace quelbor
