// The desktop route page's grid of 300 applications: one click on a tile, from
// the press to the first frame drawn after the tile shows its new choice (the
// settings written, the tile's row changed in place, the bindings that follow
// it and the frame). The page runs in the desktop frame on an offscreen window
// with the software renderer, signed in to the development service.
#include "app/core/router.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/screens/route_page_model.h"
#include "tests/support/app_test_support.h"
#include "tests/support/desk_frame_host.h"
#include "tools/devservice/dev_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace quelbor {
namespace {

class ManyApps : public KestrivonPlatform {
public:
    QCoro::Task<QList<PickableApp>> apps() override {
        QList<PickableApp> out;
        for (int i = 0; i < 300; ++i)
            out.push_back({QStringLiteral("app%1.exe").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("App %1").arg(i, 3, 10, QLatin1Char('0')), i % 3 == 0,
                           std::nullopt});
        co_return out;
    }
    QCoro::Task<QHash<QString, QByteArray>> icons(QList<PickableApp>) override { co_return {}; }
    QCoro::Task<bool> applyApps(QStringList) override { co_return false; }
};

struct Page {
    Page() {
        if (!service.start())
            return;
        scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl(), QJsonObject{});
        scope->overrideWithValue<KestrivonPlatform>(kestrivonPlatformProvider, std::make_shared<ManyApps>());
        test::signInDemo(*scope);
        host = std::make_unique<test::DeskFrameHost>(*scope, true);
        host->resize({1100, 720});
        scope->read(routerProvider).go("/route");
        QQuickItem* page = nullptr;
        if (!test::spinUntil([&] { return (page = host->find("deskRoutePage")); }, std::chrono::seconds(60)))
            return;
        model = qvariant_cast<RoutePageModel*>(page->property("rp"));
        repeater = test::findItem(page, "routeAppsRepeater");
        test::spinUntil(
            [&] {
                return model && model->loading() == 0 && repeater &&
                       repeater->property("count").toInt() == 300;
            },
            std::chrono::seconds(60));
        // A tile in the middle of the grid, scrolled into view.
        QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, 150));
        if (auto* scroll = test::findItem(page, "pageScroll"); scroll && tile)
            scroll->setProperty("contentY", tile->mapToItem(scroll, QPointF(0, 0)).y() - 200);
        test::spinFor(std::chrono::milliseconds(1500)); // the tiles' entrance
        QObject::connect(
            &host->window, &QQuickWindow::afterRendering, &host->window, [this] { ++frames; },
            Qt::DirectConnection);
    }

    dev::DevService service{dev::DevService::Options{}};
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<test::DeskFrameHost> host;
    RoutePageModel* model = nullptr;
    QQuickItem* repeater = nullptr;
    QQuickItem* tile = nullptr;
    int frames = 0;
};

// Processor time of this thread, which also draws (the offscreen window's
// render loop is the basic one).
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_RouteGridClick(benchmark::State& state) {
    // Left alive to the end: the window goes with the process, after the application.
    static Page& page = *new Page;
    if (!page.tile) {
        state.SkipWithError("the route page did not load");
        return;
    }
    QQuickWindow& window = page.host->window;
    const QPoint centre =
        page.tile->mapToScene(QPointF(page.tile->width() / 2, page.tile->height() / 2)).toPoint();
    double cpu = 0, cpuChange = 0;
    const int framesAtStart = page.frames;
    for (auto _ : state) {
        const bool chosen = page.tile->property("chosen").toBool();
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        test::spinUntil([&] { return page.tile->property("chosen").toBool() != chosen; });
        cpuChange += threadCpuSeconds() - cpuStart;
        const int framesBefore = page.frames;
        test::spinUntil([&] { return page.frames > framesBefore; });
        cpu += threadCpuSeconds() - cpuStart;
        state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        // The tile's own animations run out before the next click.
        test::spinFor(std::chrono::milliseconds(400));
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    state.counters["change_cpu_ms"] =
        benchmark::Counter(cpuChange * 1000, benchmark::Counter::kAvgIterations);
    // Frames drawn per click, the wait for the tile's animations included.
    state.counters["frames"] =
        benchmark::Counter(page.frames - framesAtStart, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RouteGridClick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace quelbor

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
