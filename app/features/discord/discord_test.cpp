// The Discord client and rich presence against our own small IPC server on a
// Unix socket in a temporary folder: it answers the handshake (or misbehaves
// as told) and records every frame it receives.
#include "app/core/shared_preferences.h"
#include "app/features/discord/discord_frame.h"
#include "app/features/discord/discord_rpc.h"
#include "app/features/discord/discord_socket_pipe.h"
#include "app/features/discord/presence_controller.h"

#include "tests/support/qt_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelbor {
namespace discord_test {

using namespace std::chrono_literals;

// deafAfterReady: READY, then nothing more is read. flood: READY, then far
// more frames than one read takes.
enum class Answer { ready, closeMidFrame, oversized, refuse, splitReady, silent, deafAfterReady, flood };

struct Received {
    std::uint32_t opcode;
    QJsonObject payload;
};

class IpcServer {
public:
    IpcServer(const QString& folder, int number, Answer answer = Answer::ready)
        : _path(folder + "/discord-ipc-" + QString::number(number))
        , _answer(answer) {
        start();
    }

    void start() {
        QLocalServer::removeServer(_path);
        _server = std::make_unique<QLocalServer>();
        EXPECT_TRUE(_server->listen(_path));
        QObject::connect(_server.get(), &QLocalServer::newConnection, [this] {
            while (QLocalSocket* s = _server->nextPendingConnection()) {
                ++connections;
                _socket = s;
                QObject::connect(s, &QLocalSocket::readyRead, [this, s] { onBytes(s); });
            }
        });
    }
    void stop() {
        if (_socket)
            _socket->abort();
        _socket = nullptr;
        _server.reset();
        QLocalServer::removeServer(_path);
    }

    std::vector<Received> frames;
    int connections = 0;
    std::size_t flooded = 0; // bytes sent after READY (Answer::flood)
    bool allWritten() const { return _socket && _socket->bytesToWrite() == 0; }

    // The activities of the SET_ACTIVITY commands, null for a clear.
    std::vector<QJsonValue> activities() const {
        std::vector<QJsonValue> out;
        for (const auto& f : frames)
            if (f.opcode == 1)
                out.push_back(f.payload.value("args").toObject().value("activity"));
        return out;
    }

private:
    void onBytes(QLocalSocket* s) {
        _buffer += s->readAll().toStdString();
        for (;;) {
            const auto d = DiscordFrame::decode(_buffer);
            if (d.outcome != DiscordFrame::Outcome::complete)
                return;
            _buffer.erase(0, d.size);
            frames.push_back({d.opcode, d.payload});
            if (d.opcode == DiscordFrame::handshake)
                answerHandshake(s);
        }
    }
    void answerHandshake(QLocalSocket* s) {
        const std::string ready =
            DiscordFrame::encode(DiscordFrame::frame, QJsonObject{{"cmd", "DISPATCH"}, {"evt", "READY"}});
        switch (_answer) {
        case Answer::ready:
            s->write(ready.data(), qint64(ready.size()));
            break;
        case Answer::deafAfterReady:
            s->write(ready.data(), qint64(ready.size()));
            QObject::disconnect(s, &QLocalSocket::readyRead, nullptr, nullptr);
            s->setReadBufferSize(1);
            break;
        case Answer::flood: {
            std::string frames = ready;
            const std::string one = DiscordFrame::encode(
                DiscordFrame::frame, QJsonObject{{"evt", "NOISE"}, {"data", QString(60 * 1024, QChar('x'))}});
            for (int i = 0; i < 16; ++i)
                frames += one;
            flooded = frames.size() - ready.size();
            s->write(frames.data(), qint64(frames.size()));
            s->flush(); // as much as the socket takes now
            break;
        }
        case Answer::splitReady:
            s->write(ready.data(), 5);
            s->flush();
            QTimer::singleShot(120, s, [s, ready] { s->write(ready.data() + 5, qint64(ready.size() - 5)); });
            break;
        case Answer::closeMidFrame:
            s->write(ready.data(), qint64(ready.size() / 2));
            s->flush();
            s->disconnectFromServer();
            break;
        case Answer::oversized: {
            std::string big = DiscordFrame::encode(DiscordFrame::frame, QJsonObject{});
            const std::uint32_t length = 64 * 1024 + 1;
            for (int i = 0; i < 4; ++i)
                big[4 + i] = char((length >> (8 * i)) & 0xFF);
            s->write(big.data(), qint64(big.size()));
            break;
        }
        case Answer::refuse: {
            const std::string bye = DiscordFrame::encode(
                DiscordFrame::closing, QJsonObject{{"code", 4000}, {"message", "Invalid Client ID"}});
            s->write(bye.data(), qint64(bye.size()));
            break;
        }
        case Answer::silent:
            break;
        }
    }

    QString _path;
    Answer _answer;
    std::unique_ptr<QLocalServer> _server;
    QLocalSocket* _socket = nullptr;
    std::string _buffer;
};

std::shared_ptr<SocketDiscordPipe> pipeIn(const QTemporaryDir& dir) {
    return std::make_shared<SocketDiscordPipe>(std::vector<std::string>{dir.path().toStdString()});
}

DiscordRpc::Timing quick() {
    return {10ms, 500ms};
}

// A peer under Discord's name that answers as `answer`, and the pipe that
// finds it in its own folder.
struct Peer {
    explicit Peer(Answer answer)
        : server(dir.path(), 0, answer)
        , pipe(pipeIn(dir)) {}
    QTemporaryDir dir;
    IpcServer server;
    std::shared_ptr<SocketDiscordPipe> pipe;
};

TEST(DiscordFrame, DecodesOnlyWholeFramesOfBoundedLength) {
    const std::string ready = DiscordFrame::encode(1, QJsonObject{{"evt", "READY"}});
    EXPECT_EQ(ready.substr(0, 4), std::string("\x01\0\0\0", 4));
    for (size_t cut = 0; cut < ready.size(); ++cut)
        EXPECT_EQ(DiscordFrame::decode(ready.substr(0, cut)).outcome, DiscordFrame::Outcome::incomplete)
            << cut;
    const auto two = DiscordFrame::decode(ready + DiscordFrame::encode(2, QJsonObject{{"x", 1}}));
    EXPECT_EQ(two.outcome, DiscordFrame::Outcome::complete);
    EXPECT_EQ(two.payload.value("evt").toString(), "READY");
    EXPECT_EQ(two.size, ready.size());

    std::string list = std::string("\x01\0\0\0\x02\0\0\0", 8) + "[]";
    EXPECT_TRUE(DiscordFrame::decode(list).payload.isEmpty());
    // A length near 2^32 neither wraps nor waits: it is refused.
    const std::string huge = std::string("\x01\0\0\0\xff\xff\xff\xff", 8);
    EXPECT_EQ(DiscordFrame::decode(huge).outcome, DiscordFrame::Outcome::oversized);
    const std::string limit = std::string("\x01\0\0\0\0\0\x01\0", 8); // exactly 64 KiB: waits for the rest
    EXPECT_EQ(DiscordFrame::decode(limit).outcome, DiscordFrame::Outcome::incomplete);
}

TEST(DiscordRpc, HandshakeAndCommands) {
    QTemporaryDir dir;
    // Only the pipe numbered 3 exists: found on the fourth try.
    IpcServer server(dir.path(), 3);
    auto pipe = pipeIn(dir);
    DiscordRpc rpc(
        "42", pipe, [] { return qint64(777); }, quick());
    ASSERT_TRUE(test::await(rpc.connect()));
    ASSERT_EQ(server.frames.size(), 1u);
    EXPECT_EQ(server.frames[0].opcode, 0u);
    EXPECT_EQ(QJsonDocument(server.frames[0].payload).toJson(QJsonDocument::Compact),
              R"({"client_id":"42","v":1})");

    EXPECT_TRUE(rpc.setActivity(QJsonObject{{"details", "x"}}));
    EXPECT_TRUE(rpc.setActivity(std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return server.frames.size() == 3; }));
    const auto& first = server.frames[1].payload;
    EXPECT_EQ(first.value("cmd").toString(), "SET_ACTIVITY");
    EXPECT_EQ(first.value("nonce").toString(), "1");
    EXPECT_EQ(first.value("args").toObject().value("pid").toInteger(), 777);
    EXPECT_EQ(server.frames[2].payload.value("nonce").toString(), "2");
    EXPECT_TRUE(server.frames[2].payload.value("args").toObject().value("activity").isNull());

    // A new client starts its nonces again at 1.
    rpc.close();
    DiscordRpc again("42", pipe, {}, quick());
    ASSERT_TRUE(test::await(again.connect()));
    EXPECT_TRUE(again.setActivity(std::nullopt));
    ASSERT_TRUE(test::spinUntil([&] { return server.frames.size() == 5; }));
    EXPECT_EQ(server.frames[4].payload.value("nonce").toString(), "1");
}

TEST(DiscordRpc, FailedHandshakesLeaveNoPipeOpen) {
    const struct {
        Answer answer;
        bool connects;
    } cases[] = {
        {Answer::splitReady, true}, {Answer::closeMidFrame, false}, {Answer::oversized, false},
        {Answer::refuse, false},    {Answer::silent, false},
    };
    for (const auto& c : cases) {
        Peer peer(c.answer);
        DiscordRpc rpc("42", peer.pipe, {}, {10ms, 400ms});
        EXPECT_EQ(test::await(rpc.connect()), c.connects) << int(c.answer);
        EXPECT_EQ(peer.pipe->isOpen(), c.connects) << int(c.answer);
        EXPECT_FALSE(rpc.setActivity(std::nullopt) && !c.connects);
    }
    QTemporaryDir empty;
    DiscordRpc none("42", pipeIn(empty), {}, quick());
    EXPECT_FALSE(test::await(none.connect()));
}

// A peer under Discord's name that takes READY and then reads nothing: the
// writes fill the socket, and the one that finds no room fails within the
// pipe's limit instead of holding the caller, and closes the client.
TEST(DiscordRpc, APeerThatStopsReadingFailsTheWriteAndClosesTheClient) {
    Peer peer(Answer::deafAfterReady);
    DiscordRpc rpc("42", peer.pipe, {}, quick());
    ASSERT_TRUE(test::await(rpc.connect()));
    const QJsonObject activity{{"details", QString(60 * 1024, QChar('d'))}};
    int written = 0;
    while (written < 1000 && rpc.setActivity(activity))
        ++written;
    EXPECT_LT(written, 1000) << "every write was taken by a peer that reads nothing";
    EXPECT_FALSE(rpc.connected());
    EXPECT_FALSE(peer.pipe->isOpen());
}

// However much the peer has sent, one read takes at most one frame.
TEST(DiscordRpc, AReadTakesAtMostOneFrame) {
    Peer peer(Answer::flood);
    DiscordRpc rpc("42", peer.pipe, {}, quick());
    ASSERT_TRUE(test::await(rpc.connect()));
    // Read until the peer has nothing left to send and nothing is waiting.
    std::size_t got = 0, largest = 0;
    ASSERT_TRUE(test::spinUntil([&] {
        const std::size_t n = peer.pipe->readAvailable().size();
        got += n;
        largest = std::max(largest, n);
        return n == 0 && peer.server.allWritten();
    }));
    EXPECT_LE(largest, DiscordPipe::maxRead);
    EXPECT_GT(got, 3 * DiscordPipe::maxRead);
}

EngineState connectedState(std::optional<Latency> latency = std::nullopt) {
    EngineState s;
    s.phase = ConnectionPhase::connected;
    s.connectedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    s.latency = latency;
    return s;
}

TEST(RichPresence, Activity) {
    EXPECT_FALSE(richpresence::activity(EngineState{}, true, "quelbor.ir"));
    auto dns = *richpresence::activity(connectedState(std::chrono::microseconds(42'900)), true, "quelbor.ir");
    EXPECT_EQ(dns.value("details").toString(), QStringLiteral("متصل با DNS کلبور"));
    EXPECT_EQ(dns.value("state").toString(), QStringLiteral("پینگ ۴۲ میلی‌ثانیه"));
    EXPECT_EQ(dns.value("timestamps").toObject().value("start").toInteger(), 1'700'000'000);
    EXPECT_EQ(dns.value("assets").toObject().value("small_image").toString(), "dns");
    EXPECT_EQ(dns.value("buttons").toArray().at(0).toObject().value("url").toString(),
              "https://quelbor.ir/apps?utm_source=discord&utm_medium=rich_presence&utm_campaign=download");

    EngineState route = connectedState();
    route.kestrivon = route.kestrivonUp = true;
    route.connectedAt.reset();
    auto r = *richpresence::activity(route, true, "quelbor.ir");
    EXPECT_EQ(r.value("state").toString(),
              QStringLiteral("سرویس‌های تحریم‌شده، باز"));
    EXPECT_FALSE(r.contains("timestamps"));
    EXPECT_EQ(r.value("assets").toObject().value("small_image").toString(), "kestrivon");
    route.kestrivonUp = false;
    EXPECT_EQ(richpresence::activity(route, false, "quelbor.ir")->value("details").toString(),
              QStringLiteral("متصل با DNS کلبور"));
}

struct PresenceRig {
    PresenceRig()
        : server(dir.path(), 0) {
        PresenceConfig config;
        config.tick = 100ms;
        config.attemptEvery = 0ms;
        config.handshakeDeadline = 500ms;
        presence = std::make_unique<PresenceController>(settings, pipeIn(dir), config);
    }
    QTemporaryDir dir;
    IpcServer server;
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::shared_ptr<PresenceSettingsController> settings =
        std::make_shared<PresenceSettingsController>(prefs);
    std::unique_ptr<PresenceController> presence;
};

TEST(Presence, ShownWhileConnectedClearedOnDisconnectAndSwitchOff) {
    PresenceRig r;
    // What the server has received last, once it has received `count` commands.
    auto lastSent = [&r](size_t count) {
        EXPECT_TRUE(test::spinUntil([&] { return r.server.activities().size() == count; })) << count;
        return r.server.activities().empty() ? QJsonValue() : r.server.activities().back();
    };
    r.presence->engineChanged(connectedState());
    ASSERT_TRUE(test::spinUntil([&] { return r.presence->shown(); }));
    ASSERT_TRUE(lastSent(1).isObject());
    EXPECT_TRUE(r.server.activities()[0].isObject());
    // Ticks do not send an unchanged activity again.
    test::spinFor(350ms);
    EXPECT_EQ(r.server.activities().size(), 1u);

    // Switched off: cleared at once, and the stored switch follows.
    r.settings->setEnabled(false);
    EXPECT_EQ(r.prefs->getBool(presencekey::enabled), false);
    ASSERT_TRUE(test::spinUntil([&] { return !r.presence->shown(); }));
    EXPECT_TRUE(lastSent(2).isNull());
    r.settings->setEnabled(true);
    ASSERT_TRUE(test::spinUntil([&] { return r.presence->shown(); }));
    EXPECT_TRUE(lastSent(3).isObject());

    // Disconnected: cleared.
    r.presence->engineChanged(EngineState{});
    ASSERT_TRUE(test::spinUntil([&] { return !r.presence->shown(); }));
    EXPECT_TRUE(lastSent(4).isNull());
    EXPECT_EQ(r.server.connections, 1);

    // Disposal clears a shown activity.
    r.presence->engineChanged(connectedState());
    ASSERT_TRUE(test::spinUntil([&] { return r.presence->shown(); }));
    EXPECT_TRUE(lastSent(5).isObject());
    r.presence.reset();
    EXPECT_TRUE(lastSent(6).isNull());
}

// The activity goes out for the state when the handshake is done, not for the
// one that started it.
TEST(Presence, ADisconnectDuringTheHandshakeIsWhatIsSent) {
    QTemporaryDir dir;
    IpcServer server(dir.path(), 0, Answer::splitReady); // the handshake's answer takes a while
    PresenceConfig config;
    config.tick = 10s;
    config.attemptEvery = 10s;
    config.handshakeDeadline = 2s;
    auto settings = std::make_shared<PresenceSettingsController>(SharedPreferences::inMemory());
    PresenceController presence(settings, pipeIn(dir), config);
    presence.engineChanged(connectedState());
    presence.engineChanged(EngineState{}); // while the handshake runs
    ASSERT_TRUE(test::spinUntil([&] { return server.activities().size() == 1; }, 3s));
    test::spinFor(200ms);
    ASSERT_EQ(server.activities().size(), 1u);
    EXPECT_TRUE(server.activities()[0].isNull()) << "no activity for a connection that has ended";
    EXPECT_FALSE(presence.shown());
}

TEST(Presence, SentAgainAfterDiscordRestarts) {
    PresenceRig r;
    r.presence->engineChanged(connectedState());
    ASSERT_TRUE(test::spinUntil([&] { return r.server.activities().size() == 1; }));
    r.server.stop();
    test::spinFor(250ms); // ticks find Discord gone
    r.server.frames.clear();
    r.server.start();
    ASSERT_TRUE(test::spinUntil([&] { return r.server.activities().size() == 1; }, 3s));
    EXPECT_EQ(r.server.frames.front().opcode, 0u); // a new handshake first
    EXPECT_TRUE(r.server.activities()[0].isObject());
}

TEST(PresenceSettings, AWatcherThatWritesDoesNotLoop) {
    auto prefs = SharedPreferences::inMemory();
    PresenceSettingsController settings(prefs);
    EXPECT_EQ(settings.state(), (PresenceSettings{true, true}));
    int changes = 0, writes = 0;
    QObject::connect(prefs.get(), &SharedPreferences::changed, [&](const QString&) { ++writes; });
    // A watcher of the preferences that writes the switch back.
    QObject::connect(prefs.get(), &SharedPreferences::changed, [&](const QString& key) {
        if (key == presencekey::showPing && writes < 50)
            settings.setShowPing(prefs->getBool(presencekey::showPing).value_or(true));
    });
    QObject::connect(&settings, &PresenceSettingsController::changed, [&] { ++changes; });
    settings.setShowPing(false);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(changes, 1);
    prefs->setBool(presencekey::enabled, false); // another writer
    EXPECT_FALSE(settings.enabled());
    EXPECT_EQ(changes, 2);
}

} // namespace discord_test
} // namespace quelbor
