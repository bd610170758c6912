#include "app/core/window_geometry.h"
#include "tests/support/still_window_host.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

struct GeometryCase {
    const char* name;
    std::optional<QSizeF> stored;
    int layout; // 0: not stored
    std::optional<QPointF> position;
    std::optional<QSizeF> workArea;
    QSizeF size;
    QSizeF minimum;
    std::optional<QPointF> placed; // none: centred
};

class WindowGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(WindowGeometryTable, OpensAsExpected) {
    const auto& c = GetParam();
    auto prefs = SharedPreferences::inMemory();
    if (c.stored) {
        prefs->setDouble(windowkey::width, c.stored->width());
        prefs->setDouble(windowkey::height, c.stored->height());
    }
    if (c.layout)
        prefs->setInt(windowkey::layout, c.layout);
    if (c.position) {
        prefs->setDouble(windowkey::x, c.position->x());
        prefs->setDouble(windowkey::y, c.position->y());
    }
    const QSizeF size = WindowGeometry::fit(WindowGeometry::readRemembered(*prefs), c.workArea);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(WindowGeometry::minimumFor(size), c.minimum);
    EXPECT_EQ(WindowGeometry::readPosition(*prefs, size, c.workArea), c.placed);
}

const QSizeF fullHd{1920, 1040};

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowGeometryTable,
    ::testing::Values(
        GeometryCase{"NothingStored", {}, 0, {}, fullHd, {1100, 720}, {880, 600}, {}},
        GeometryCase{
            "LargeOnSmallScreen", QSizeF(2000, 1500), 2, {}, QSizeF(1366, 728), {1342, 704}, {880, 600}, {}},
        GeometryCase{"TinyScreen", {}, 0, {}, QSizeF(800, 560), {776, 536}, {776, 536}, {}},
        GeometryCase{"SmallStoredRaised", QSizeF(500, 400), 2, {}, fullHd, {880, 600}, {880, 600}, {}},
        GeometryCase{"NoLayoutVersion", QSizeF(1300, 900), 0, {}, fullHd, {1100, 720}, {880, 600}, {}},
        GeometryCase{"OldLayoutVersion", QSizeF(1300, 900), 1, {}, fullHd, {1100, 720}, {880, 600}, {}},
        GeometryCase{"NegativePosition", {}, 0, QPointF(-8, -8), fullHd, {1100, 720}, {880, 600}, {}},
        GeometryCase{"PastRightEdge", {}, 0, QPointF(900, 10), fullHd, {1100, 720}, {880, 600}, {}},
        GeometryCase{"PastBottomEdge", {}, 0, QPointF(10, 400), fullHd, {1100, 720}, {880, 600}, {}},
        GeometryCase{
            "FittingPosition", {}, 0, QPointF(820, 320), fullHd, {1100, 720}, {880, 600}, QPointF(820, 320)},
        GeometryCase{"NoWorkArea", QSizeF(500, 400), 2, QPointF(10, 10), {}, {500, 400}, {500, 400}, {}},
        GeometryCase{"NoWorkAreaDefault", {}, 0, {}, {}, {1100, 720}, {880, 600}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowGeometry, RejectsNonPositiveOrNonNumericSizes) {
    auto prefs = SharedPreferences::inMemory();
    prefs->setInt(windowkey::layout, 2);
    prefs->setDouble(windowkey::width, 0);
    prefs->setDouble(windowkey::height, 700);
    EXPECT_EQ(WindowGeometry::readRemembered(*prefs), std::nullopt);
    prefs->setString(windowkey::width, "1200");
    EXPECT_EQ(WindowGeometry::readRemembered(*prefs), std::nullopt);
}

class FakeWindowHost : public test::StillWindowHost {
public:
    FakeWindowHost() {
        s = {1200, 800};
        p = {40, 50};
    }
    void setSize(QSizeF v) override { s = v; }
    void move(QPointF v) override { p = v; }
};

TEST(WindowSizeRecorder, StoresNormalResizesAndMovesOnly) {
    auto prefs = SharedPreferences::inMemory();
    FakeWindowHost host;
    WindowSizeRecorder recorder(prefs, &host);
    recorder.start();
    emit host.resizeEnded();
    emit host.moveEnded();
    EXPECT_EQ(WindowGeometry::readRemembered(*prefs), QSizeF(1200, 800));
    EXPECT_EQ(prefs->getDouble(windowkey::x), 40.0);

    host.maximized = true; // the size before maximising stays remembered
    host.s = {1920, 1040};
    host.p = {0, 0};
    emit host.resizeEnded();
    emit host.moveEnded();
    host.maximized = false;
    host.minimized = true;
    emit host.resizeEnded();
    EXPECT_EQ(WindowGeometry::readRemembered(*prefs), QSizeF(1200, 800));
    EXPECT_EQ(prefs->getDouble(windowkey::x), 40.0);
}

} // namespace
} // namespace quelbor
