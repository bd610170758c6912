#pragma once
// A test of the whole application as it starts (the desktop frame in its
// window, in memory) against a fake service on the loopback address, which
// answers the application status and whatever a test routes before start().

#include "app/core/crash_log.h"
#include "app/core/router.h"
#include "app/net/secure_store.h"
#include "app/startup.h"
#include "tests/support/qt_test.h"

#include <QHttpServer>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

namespace quelbor::test {

class StartedApp : public ::testing::Test {
protected:
    void start() {
        _server.route("/api/public/app/status", [] { return QHttpServerResponse("application/json", "{}"); });
        const quint16 port = _server.listen(QHostAddress::LocalHost, 0);
        _startup->preferences = SharedPreferences::inMemory();
        _startup->secureStore = std::make_shared<InMemorySecureStore>();
        _startup->clientSettings.baseUrl = QString("http://127.0.0.1:%1").arg(port);
        await(_startup->run({"quelbor_dns"}));
        window = _startup->root()->window();
        ASSERT_TRUE(window);
        router = &_startup->scope().read(routerProvider);
    }
    void TearDown() override { CrashLog::uninstall(); }

    QHttpServer _server;
    std::unique_ptr<Startup> _startup = std::make_unique<Startup>();
    QQuickWindow* window = nullptr;
    Router* router = nullptr;
};

} // namespace quelbor::test
