// The whole application against a service whose answers go bad: the
// development service's bad-answer mode (tools/devservice/answer_mutator.h)
// spoils every answer but the sign-in's with one kind at a time, and the test
// opens every page and refreshes it, as a user would. Throughout, the GUI
// thread answers within a second and the memory stays bounded; every page
// ends with its data or its error view (never its placeholders for ever, never
// the no-internet text), and nothing reaches the crash log. One entry per kind,
// each in a network namespace of its own (bad_answers.cmake).
#include "app/core/crash_log.h"
#include "app/core/router.h"
#include "app/features/shell/desk_actions.h"
#include "app/net/api_client.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/startup.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"
#include "tools/devservice/answer_mutator.h"
#include "tools/devservice/dev_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using dev::Mutation;

// How long the GUI thread is busy before it takes a queued call, measured in
// its own processor time (a loaded machine that keeps the thread waiting for a
// processor does not count), and the largest resident memory seen.
class GuiWatch {
public:
    GuiWatch() {
        pthread_getcpuclockid(pthread_self(), &_clock);
        _thread = std::thread([this] { run(); });
    }
    ~GuiWatch() {
        _stop = true;
        _thread.join();
    }
    std::chrono::milliseconds worstBusy() const { return std::chrono::milliseconds(_worstBusyMs.load()); }
    qint64 worstResidentMb() const { return _worstRssMb.load(); }

private:
    qint64 cpuMs() const {
        timespec t{};
        clock_gettime(_clock, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    static qint64 residentMb() {
        QFile f("/proc/self/statm");
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024);
    }
    void run() {
        while (!_stop) {
            if (!_pending) {
                _pending = true;
                _since = cpuMs();
                QMetaObject::invokeMethod(
                    qApp, [this] { _pending = false; }, Qt::QueuedConnection);
            } else {
                _worstBusyMs = std::max(_worstBusyMs.load(), cpuMs() - _since.load());
            }
            _worstRssMb = std::max(_worstRssMb.load(), residentMb());
            std::this_thread::sleep_for(20ms);
        }
    }

    clockid_t _clock{};
    std::thread _thread;
    std::atomic<bool> _stop{false}, _pending{false};
    std::atomic<qint64> _since{0}, _worstBusyMs{0}, _worstRssMb{0};
};

const QString noInternet = QStringLiteral("اتصال به اینترنت برقرار نیست.");

// The pages a signed-in user reaches: the five branches, then the account's.
const QStringList accountPages{"/account/notifications", "/account/devices", "/account/addresses",
                               "/account/consoles",      "/account/logs",    "/account/tickets",
                               "/account/referral",      "/account/profile"};

bool readable(Mutation m) {
    return m == Mutation::unknownKeys || m == Mutation::slow || m == Mutation::hugeString ||
           m == Mutation::droppedKeys;
}

class BadAnswers : public ::testing::TestWithParam<Mutation> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        QString problem;
        const QString base =
            test::startDevService(service, QUELBOR_DEVCA_SCRIPT, QUELBOR_DEVSERVICE_BIN, dir.filePath("ca"),
                                  &problem, {"--mutate", "1", "--mutate-kinds", "none"});
        ASSERT_FALSE(base.isEmpty()) << problem.toStdString();
        startup.preferences = SharedPreferences::inMemory();
        startup.secureStore = std::make_shared<InMemorySecureStore>();
        startup.clientSettings.baseUrl = base;
        startup.clientSettings.extraTrust = QSslCertificate::fromPath(dir.filePath("ca/ca.pem"), QSsl::Pem);
        test::await(startup.run({"quelbor_dns"}));
        ASSERT_TRUE(startup.root());
        window = startup.root()->window();
        ASSERT_TRUE(window);
        router = &startup.scope().read(routerProvider);
    }
    void TearDown() override {
        service.process.kill();
        service.process.waitForFinished(5000);
    }

    template <class F> QQuickItem* findWhere(F&& match, QQuickItem* in = nullptr) {
        for (QQuickItem* child : (in ? in : window->contentItem())->childItems()) {
            if (!child->isVisible() || child->opacity() == 0)
                continue;
            if (match(child))
                return child;
            if (QQuickItem* hit = findWhere(match, child))
                return hit;
        }
        return nullptr;
    }
    QQuickItem* find(const QString& name) {
        return findWhere([&](QQuickItem* i) { return i->objectName() == name; });
    }
    QQuickItem* shown(const QString& name, std::chrono::milliseconds limit = 8000ms) {
        QQuickItem* hit = nullptr;
        test::spinUntil([&] { return (hit = find(name)) != nullptr; }, limit);
        return hit;
    }
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        test::spinFor(50ms);
    }
    void click(const QString& name) {
        QQuickItem* item = shown(name);
        ASSERT_TRUE(item) << "not shown: " << name.toStdString() << " at "
                          << router->location().toStdString();
        ASSERT_TRUE(test::spinUntil([&] { return item->isEnabled(); }, 5000ms)) << name.toStdString();
        test::spinFor(350ms); // entrances settle
        click(item);
    }
    void keys(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void signIn() {
        ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/intro"; }, 8000ms));
        click("introSkip");
        ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/sign-in"; }, 8000ms));
        click("phoneField");
        keys(QString::fromLatin1(dev::DevService::demoPhone));
        QTest::keyClick(window, Qt::Key_Return);
        click("passwordFieldInput");
        keys(QString::fromLatin1(dev::DevService::demoPassword));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(
            test::spinUntil([&] { return startup.scope().read(sessionProvider).signedIn(); }, 10000ms));
        ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/home"; }, 8000ms));
    }
    void spoil(Mutation kind) {
        test::await(startup.scope()
                        .read(apiClientProvider)
                        .post("/dev/mutate",
                              QJsonObject{{"seed", 7}, {"kinds", QJsonArray{dev::mutationName(kind)}}}));
    }

    bool placeholders() {
        return findWhere([](QQuickItem* i) {
                   return QByteArray(i->metaObject()->className()).startsWith("Skeleton");
               }) != nullptr;
    }
    QQuickItem* textShown(const QString& text) {
        return findWhere([&](QQuickItem* i) {
            return i->property("text").typeId() == QMetaType::QString &&
                   i->property("text").toString() == text;
        });
    }
    // Until the page shows no placeholders for half a second (its data or its error).
    bool settles(std::chrono::milliseconds limit = 25000ms) {
        QElapsedTimer clear;
        return test::spinUntil(
            [&] {
                if (placeholders()) {
                    clear.invalidate();
                    return false;
                }
                if (!clear.isValid())
                    clear.start();
                return clear.elapsed() >= 500;
            },
            limit);
    }
    void checkPage(const QString& where) {
        EXPECT_TRUE(settles()) << where.toStdString() << ": placeholders for ever";
        EXPECT_FALSE(textShown(noInternet)) << where.toStdString() << ": the no-internet text";
    }
    void refresh() {
        if (QQuickItem* button = find("pageRefresh"))
            click(button);
        else
            QTest::keyClick(window, Qt::Key_F5);
        test::spinFor(300ms);
    }

    QTemporaryDir dir;
    test::Child service;
    Startup startup;
    QQuickWindow* window = nullptr;
    Router* router = nullptr;
};

TEST_P(BadAnswers, EveryPageEndsWithDataOrItsErrorAndTheWindowStaysLive) {
    const Mutation kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(signIn());
    GuiWatch watch;
    spoil(kind);

    for (int i = 0; i < int(deskBranchPaths.size()); ++i) {
        click(QStringLiteral("navItem-%1").arg(i));
        const QString where = deskBranchPaths.at(std::size_t(i));
        ASSERT_TRUE(test::spinUntil([&] { return router->location() == where; }, 8000ms)) << i;
        checkPage(where);
        refresh();
        checkPage(where + " after a refresh");
    }
    for (const QString& page : accountPages) {
        router->go(page);
        ASSERT_TRUE(test::spinUntil([&] { return router->location() == page; }, 8000ms))
            << page.toStdString();
        checkPage(page);
        refresh();
        checkPage(page + " after a refresh");
        if (page == "/account/addresses" && !readable(kind)) {
            // No status could be read: the error view and its retry, which asks again.
            EXPECT_TRUE(shown("addressesError", 10000ms)) << "the addresses page's error view";
        }
    }

    EXPECT_LT(watch.worstBusy(), 1000ms) << "the GUI thread was busy this long";
    EXPECT_LT(watch.worstResidentMb(), 1200) << "resident memory, MB";
    const auto crash = startup.scope().read(crashLogProvider).read();
    EXPECT_FALSE(crash.has_value()) << crash.value_or("").toStdString();
    EXPECT_TRUE(startup.scope().read(sessionProvider).signedIn());
}

std::vector<Mutation> everyKind() {
    const QList<Mutation> all = dev::allMutations();
    return {all.begin(), all.end()};
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadAnswers, ::testing::ValuesIn(everyKind()),
                         [](const auto& info) { return dev::mutationName(info.param).toStdString(); });

} // namespace
} // namespace quelbor
