// The route helper across processes and on a real adapter. Runs inside a
// network namespace of its own (see kestrivon_helper.cmake): the adapter,
// its address and routes exist only there.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrivon/engine.h"
#include "kestrivon/keys.h"
#include "kestrivon/link_test_support.h"
#include "kestrivon/os/adapter.h"
#include "kestrivon/os/netlink_linux.h"
#include "kestrivon/os/owners.h"

extern char** environ;

namespace kestrivon {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

std::string helperPath() {
    const char* p = std::getenv("KESTRIVON_WIN");
    return p ? p : "";
}

// The program that runs the helper, when it is not this system's own (the
// Windows build runs under Wine): its absolute path, or empty.
std::string runnerPath() {
    const char* p = std::getenv("KESTRIVON_WIN_RUNNER");
    return p ? p : "";
}
bool underRunner() {
    return !runnerPath().empty();
}

// One run of the helper with pipes on its standard input and output. The
// command is `prefix` (default: the runner, if any), the helper, then args.
class Helper {
public:
    explicit Helper(std::vector<std::string> args = {}, std::vector<std::string> prefix = defaultPrefix(),
                    const std::string& errors = "/dev/null") {
        // A helper that died early must fail the test, not end it by SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        prefix.push_back(helperPath());
        prefix.insert(prefix.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : prefix)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&_pid, argv[0], &fa, nullptr, argv.data(), environ), 0) << argv[0];
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        _in = in[1];
        _out = out[0];
    }
    ~Helper() {
        closeInput();
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        ::close(_out);
    }

    void write(const std::string& s) { ASSERT_EQ(::write(_in, s.data(), s.size()), ssize_t(s.size())); }
    void closeInput() {
        if (_in >= 0)
            ::close(_in);
        _in = -1;
    }

    // The next line of output, or empty at the end or after the time-out.
    std::string line(std::chrono::milliseconds within = 5s) {
        auto until = std::chrono::steady_clock::now() + within * slowdown();
        for (;;) {
            if (auto nl = _buf.find('\n'); nl != std::string::npos) {
                std::string l = _buf.substr(0, nl);
                _buf.erase(0, nl + 1);
                _all.push_back(l);
                return l;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd p{_out, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                return {};
            char b[4096];
            ssize_t n = ::read(_out, b, sizeof b);
            if (n <= 0)
                return {};
            _buf.append(b, std::size_t(n));
        }
    }
    json status(std::chrono::milliseconds within = 5s) {
        for (;;) {
            auto l = line(within);
            if (l.empty())
                return json();
            auto j = json::parse(l, nullptr, false);
            if (j.is_object())
                return j; // log lines are skipped, as every reader does
        }
    }
    // Exit code, waiting at most the time given; -1 when it did not exit.
    int wait(std::chrono::milliseconds within = 10s) {
        auto until = std::chrono::steady_clock::now() + within * slowdown();
        while (std::chrono::steady_clock::now() < until) {
            int st = 0;
            if (::waitpid(_pid, &st, WNOHANG) == _pid) {
                _pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    std::string rest() {
        while (!line(2s).empty()) {
        }
        std::string all;
        for (auto& l : _all)
            all += l + "\n";
        return all;
    }

    // A runner such as Wine starts programs more slowly.
    static int slowdown() { return underRunner() ? 4 : 1; }
    static std::vector<std::string> defaultPrefix() {
        if (underRunner())
            return {runnerPath()};
        return {};
    }

private:
    pid_t _pid = -1;
    int _in = -1, _out = -1;
    std::string _buf;
    std::vector<std::string> _all;
};

// Plain texts: the tests build lines from them.
struct TestKeys {
    std::string Private, Public;
};
TestKeys keys() {
    auto k = *GenerateKey();
    return {std::string(k.Private.view()), k.Public};
}

json config(const std::string& edgeKey) {
    json profile = {{"key", "g"},
                    {"domains", {"example.com"}},
                    {"ranges", {"10.0.0.0/8", "2001:db8::/32", "nonsense", "192.0.2.0/24", "198.18.2.3/16"}},
                    {"udp_ports", json::array({json::array({27000, 27100})})}};
    json c;
    c["device_id"] = 1;
    c["address"] = "10.77.0.2/32";
    c["mtu"] = 1400;
    c["edge"] = {{"endpoint", "192.0.2.1:51820"}, {"public_key", edgeKey}};
    c["ready"] = true;
    c["observe"] = false;
    c["profiles"] = {{"version", 1}, {"profiles", json::array({profile})}};
    return c;
}

std::string startLine(const json& cfg, const std::string& priv) {
    return json{{"config", cfg}, {"private_key", priv}, {"kill_switch", false}, {"apps", json::array()}}
               .dump() +
           "\n";
}

int adapterIndex() {
    return int(if_nametoindex("kestrivon"));
}

std::vector<std::string> routes() {
    std::vector<std::string> out;
    int idx = adapterIndex();
    if (!idx)
        return out;
    if (auto r = netlink::routesVia(idx))
        for (auto& p : *r)
            out.push_back(p.text());
    std::sort(out.begin(), out.end());
    return out;
}

std::string b64(const std::vector<std::uint8_t>& m) {
    std::string s(sodium_base64_encoded_len(m.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), m.data(), m.size(), sodium_base64_VARIANT_ORIGINAL);
    s.pop_back();
    return s;
}

// A DNS answer for name with one A record.
std::vector<std::uint8_t> answer(const std::string& name, std::array<std::uint8_t, 4> a) {
    std::vector<std::uint8_t> m = {0x12, 0x34, 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0};
    std::size_t at = 0;
    while (at < name.size()) {
        auto dot = name.find('.', at);
        if (dot == std::string::npos)
            dot = name.size();
        m.push_back(std::uint8_t(dot - at));
        m.insert(m.end(), name.begin() + long(at), name.begin() + long(dot));
        at = dot + 1;
    }
    m.insert(m.end(), {0, 0, 1, 0, 1, 0xc0, 12, 0, 1, 0, 1, 0, 0, 1, 0x2c, 0, 4});
    m.insert(m.end(), a.begin(), a.end());
    return m;
}

// A DNS answer for name with many A records.
std::vector<std::uint8_t> answers(const std::string& name,
                                  const std::vector<std::array<std::uint8_t, 4>>& as) {
    auto m = answer(name, as.at(0));
    m[6] = std::uint8_t(as.size() >> 8);
    m[7] = std::uint8_t(as.size());
    for (std::size_t i = 1; i < as.size(); ++i) {
        m.insert(m.end(), {0xc0, 12, 0, 1, 0, 1, 0, 0, 1, 0x2c, 0, 4});
        m.insert(m.end(), as[i].begin(), as[i].end());
    }
    return m;
}

TEST(Helper, KeygenPrintsOneFreshPair) {
    std::string first;
    for (auto args : {std::vector<std::string>{"keygen"}, std::vector<std::string>{"keygen", "extra"}}) {
        Helper h(args);
        auto l = h.line();
        auto j = json::parse(l);
        ASSERT_EQ(j.size(), 2u);
        EXPECT_EQ(j.begin().key(), "private");
        EXPECT_EQ(std::next(j.begin()).key(), "public");
        EXPECT_EQ(j["private"].get<std::string>().size(), 44u);
        EXPECT_EQ(j["public"].get<std::string>().size(), 44u);
        EXPECT_TRUE(ValidKey(j["private"].get<std::string>()));
        EXPECT_EQ(h.wait(), 0);
        EXPECT_EQ(h.rest(), l + "\n"); // exactly one line
        EXPECT_NE(l, first);
        first = l;
    }
}

#if defined(__x86_64__)
constexpr std::uint32_t auditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t auditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t auditArch = 0;
#endif

std::string readAll(int fd) {
    std::string s;
    char b[4096];
    for (ssize_t n; (n = ::read(fd, b, sizeof b)) > 0;)
        s.append(b, std::size_t(n));
    return s;
}

// `keygen` on a system without randomness: getrandom fails (seccomp) and no
// /dev/urandom exists (an empty /dev in a mount namespace of its own).
TEST(Helper, KeygenWithoutRandomnessFailsWithExitOne) {
    if (auditArch == 0 || ::geteuid() != 0 || underRunner())
        GTEST_SKIP() << "needs root on x86-64 or arm64, and the helper built for this system";
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(std::size(filter)), filter};
    std::string path = helperPath();
    std::string arg = "keygen";
    char* argv[] = {path.data(), arg.data(), nullptr};
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (::unshare(CLONE_NEWNS) != 0)
            ::_exit(90);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(91);
        if (::mount("none", "/dev", "tmpfs", 0, "size=64k") != 0)
            ::_exit(92);
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            ::_exit(93);
        if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
            ::_exit(94);
        ::execv(path.c_str(), argv);
        ::_exit(95);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string printed = readAll(out[0]);
    std::string logged = readAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "killed by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(logged, "kestrivon: no random source\n");
}

struct StartFailure {
    const char* name;
    std::string input;
    std::string error;
};

TEST(Helper, StartFailuresWriteOneFailedLine) {
    auto k = keys();
    json notReady = config(k.Public);
    notReady["ready"] = false;
    std::string line = startLine(config(k.Public), k.Private);
    StartFailure cases[] = {
        {"empty", "", "no start line: EOF"},
        {"unterminated", line.substr(0, line.size() - 1), "no start line: EOF"},
        {"badJson", R"({"private_key":")" + k.Private + "\"\n", "start line: json: unexpected end of input"},
        {"badJsonMiddle", R"({"private_key":")" + k.Private + "\" x}\n",
         "start line: json: syntax error at byte 63"},
        {"notReady", startLine(notReady, k.Private), "kestrivon: the route is not open yet"},
        {"noConfig", json{{"private_key", k.Private}}.dump() + "\n", "json: unexpected end of input"},
    };
    for (auto& c : cases) {
        Helper h;
        h.write(c.input);
        h.closeInput();
        auto j = h.status();
        EXPECT_EQ(j["state"], "failed") << c.name;
        EXPECT_EQ(j["error"], c.error) << c.name;
        EXPECT_EQ(j["up"], false);
        EXPECT_EQ(h.wait(), 1) << c.name;
        std::string all = h.rest();
        EXPECT_EQ(all.find("starting"), std::string::npos) << c.name;
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << c.name << all;
        EXPECT_EQ(all.find(k.Private), std::string::npos) << c.name;
    }
}

TEST(Helper, InputClosedAfterStartGivesStartingThenStopped) {
    auto k = keys();
    Helper h;
    h.write(startLine(config(k.Public), k.Private));
    h.closeInput();
    EXPECT_EQ(h.status()["state"], "starting");
    auto stopped = h.status();
    EXPECT_EQ(stopped["state"], "stopped");
    EXPECT_EQ(stopped["rate_up"], 0);
    EXPECT_EQ(h.wait(), 0);
    EXPECT_EQ(h.rest().find(k.Private), std::string::npos);
    EXPECT_EQ(adapterIndex(), 0); // the adapter went with the run
}

TEST(Helper, AdapterAddressRoutesAndControlLines) {
    auto k = keys();
    Helper h;
    h.write(startLine(config(k.Public), k.Private));
    ASSERT_EQ(h.status()["state"], "starting");
    auto running = h.status(3s);
    ASSERT_EQ(running["state"], "running") << running.dump();
    EXPECT_FALSE(running.contains("apps"));
    EXPECT_FALSE(running.contains("observations"));

    int idx = adapterIndex();
    ASSERT_NE(idx, 0);
    auto addrs = netlink::addresses(idx);
    ASSERT_TRUE(addrs.ok());
    ASSERT_EQ(addrs->size(), 1u);
    EXPECT_EQ((*addrs)[0].text(), "10.77.0.2/32");
    // IPv6 ranges and words are not routed; the range holding the edge is.
    EXPECT_EQ(routes(), (std::vector<std::string>{"10.0.0.0/8", "192.0.2.0/24", "198.18.0.0/16"}));

    // Lines that change nothing, then a line whose bad base64 drops its apps too.
    h.write("null\n\n{}\n{\"apps\":null}\n");
    h.write("{\"dns\":\"" + b64(answer("play.example.com", {203, 0, 113, 5})) + "!\"}\n");
    // Learned from a good answer: routed as /32. The edge and loopback never are.
    h.write("{\"dns\":\"" + b64(answer("edge.example.com", {192, 0, 2, 1})) + "\"}\n");
    h.write("{\"dns\":\"" + b64(answer("lo.example.com", {127, 0, 0, 9})) + "\"}\n");
    h.write("{\"dns\":\"" + b64(answer("play.example.com", {203, 0, 113, 7})) + "\"}\n");
    h.write("{\"dns\":\"" + b64(answer("play.example.com", {203, 0, 113, 7})) + "\"}\n");
    std::vector<std::string> want{"10.0.0.0/8", "192.0.2.0/24", "198.18.0.0/16", "203.0.113.7/32"};
    for (int i = 0; i < 100 && routes() != want; ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(routes(), want);

    h.closeInput();
    json last;
    for (json j = h.status(); !j.is_null(); j = h.status())
        last = j;
    EXPECT_EQ(last["state"], "stopped");
    EXPECT_EQ(h.wait(), 0);
}

TEST(Helper, LearnedRoutesAreCappedOldestFirst) {
    auto k = keys();
    Helper h;
    h.write(startLine(config(k.Public), k.Private));
    ASSERT_EQ(h.status()["state"], "starting");
    std::vector<std::array<std::uint8_t, 4>> first, second;
    for (int i = 0; i < 4000; ++i)
        first.push_back({100, 64, std::uint8_t(i >> 8), std::uint8_t(i)});
    for (int i = 0; i < 100; ++i)
        second.push_back({100, 65, 0, std::uint8_t(i)});
    h.write("{\"dns\":\"" + b64(answers("play.example.com", first)) + "\"}\n");
    h.write("{\"dns\":\"" + b64(answers("play.example.com", second)) + "\"}\n");
    std::vector<std::string> r;
    for (int i = 0; i < 300; ++i) {
        r = routes();
        if (std::find(r.begin(), r.end(), "100.65.0.99/32") != r.end())
            break;
        std::this_thread::sleep_for(20ms);
    }
    // The last address is routed last. A dump taken while the helper was still
    // changing the table mixes moments (low addresses before their removal,
    // high ones after their addition); one taken after it is whole.
    r = routes();
    EXPECT_EQ(r.size(), 4096u + 3); // the three ranges and 4096 learned addresses
    EXPECT_EQ(std::find(r.begin(), r.end(), "100.64.0.3/32"), r.end()); // among the oldest four, gone
    EXPECT_NE(std::find(r.begin(), r.end(), "100.64.0.4/32"), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), "100.65.0.99/32"), r.end());
    h.closeInput();
    EXPECT_EQ(h.wait(), 0);
}

// The edge inside a routed range: the range goes into the adapter, and a host
// route for the edge through the default route keeps the tunnel's datagrams
// off it, for the run only.
TEST(Helper, EdgeInsideARangeIsPinnedToTheDefaultRoute) {
    ASSERT_EQ(::system("ip link add kvd0 type veth peer name kvd1 && ip addr add 198.51.100.2/24 dev kvd0 && "
                       "ip link set kvd1 up && ip link set kvd0 up && "
                       "ip route add default via 198.51.100.1 dev kvd0 metric 50"),
              0);
    struct Gone {
        ~Gone() { (void)::system("ip link del kvd0 2>/dev/null"); }
    } gone;
    int dummy = int(if_nametoindex("kvd0"));
    auto pinned = [&] {
        auto r = netlink::routesVia(dummy);
        return r.ok() && std::find_if(r->begin(), r->end(),
                                      [](const Prefix& p) { return p.text() == "192.0.2.1/32"; }) != r->end();
    };
    auto k = keys();
    Helper h;
    h.write(startLine(config(k.Public), k.Private));
    ASSERT_EQ(h.status()["state"], "starting");
    ASSERT_EQ(h.status(3s)["state"], "running");
    auto r = routes();
    EXPECT_NE(std::find(r.begin(), r.end(), "192.0.2.0/24"), r.end());
    EXPECT_TRUE(pinned());
    h.closeInput();
    json last;
    for (json j = h.status(); !j.is_null(); j = h.status())
        last = j;
    EXPECT_EQ(last["state"], "stopped");
    EXPECT_EQ(h.wait(), 0);
    EXPECT_FALSE(pinned()) << "the host route went with the run";
}

// A valid start line on a system without the adapter's driver (Windows: no
// wintun.dll beside the program; Linux: no /dev/net/tun) fails with the
// adapter's text after "starting", exit code 1, and no key on any output.
TEST(Helper, ValidStartWithoutTheAdapterDriverFails) {
    std::vector<std::string> prefix = Helper::defaultPrefix();
    if (!underRunner()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to hide the TUN device";
        prefix = {"/usr/bin/unshare",
                  "-m",
                  "/bin/sh",
                  "-c",
                  "mount --make-rprivate / && mount -t tmpfs none /dev/net && exec \"$@\"",
                  "sh"};
    }
    auto k = keys();
    std::string errors = testing::TempDir() + "kestrivon-errors";
    Helper h({}, prefix, errors);
    h.write(startLine(config(k.Public), k.Private));
    h.closeInput();
    EXPECT_EQ(h.status()["state"], "starting");
    auto f = h.status();
    EXPECT_EQ(f["state"], "failed");
    std::string error = f.value("error", "");
    EXPECT_TRUE(error.starts_with("adapter: ")) << error;
    if (underRunner()) {
        EXPECT_NE(error.find("wintun.dll"), std::string::npos) << error;
    }
    EXPECT_EQ(h.wait(), 1);
    std::string all = h.rest();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2) << all;
    EXPECT_EQ(all.find(k.Private), std::string::npos);
    int fd = ::open(errors.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string logged = readAll(fd);
    ::close(fd);
    EXPECT_EQ(logged.find(k.Private), std::string::npos) << "standard error";
}

TEST(Helper, RouteFailureNamesTheRangeAsWritten) {
    auto k = keys();
    json cfg = config(k.Public);
    cfg["profiles"]["profiles"][0]["ranges"] = {"10.1.0.0/16", "10.1.2.3/16"};
    Helper h;
    h.write(startLine(cfg, k.Private));
    EXPECT_EQ(h.status()["state"], "starting");
    auto f = h.status();
    EXPECT_EQ(f["state"], "failed");
    EXPECT_EQ(f["error"], "route 10.1.2.3/16: File exists");
    EXPECT_EQ(h.wait(), 1);
    EXPECT_EQ(adapterIndex(), 0);
}

// The engine on a real adapter: a packet that a process of this namespace
// sends to a routed address is read from the adapter, its owner found in
// /proc, and decided; a tunnel decision shows as a packet the link sent.
TEST(Adapter, PacketsToRoutedAddressesAreDecided) {
    auto created = CreateAdapter("Quelbor Kestrivon", 1400);
    ASSERT_TRUE(created.ok()) << created.error().text();
    auto adapter = std::move(*created);
    ASSERT_FALSE(adapter->SetAddress(*ParsePrefix("10.77.0.2/32")));
    ASSERT_FALSE(adapter->AddRoute(*ParsePrefix("198.18.0.0/16")));

    Config c;
    c.Address = "10.77.0.2/32";
    c.MTU = 1400;
    c.Edge.Endpoint = "192.0.2.1:51820";
    c.Edge.PublicKey = keys().Public;
    c.Ready = true;
    Profile p;
    p.Key = "g";
    p.Ranges = {"198.18.0.0/16"};
    p.UDPPorts = {{27000, 27100}};
    c.Profiles.List = {p};

    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string me(self, std::size_t(n));
    me = me.substr(me.rfind('/') + 1);

    auto owners = std::make_shared<Owners>(systemSocketOwners());
    test::FakeLink* link = nullptr;
    test::FakeDirect* direct = nullptr;
    StartOptions o;
    o.Config = c;
    o.PrivateKey = keys().Private;
    Adapter* dev = adapter.get();
    o.Write = [dev](std::span<const std::uint8_t> b) { (void)dev->Write(b); };
    o.Apps = {me};
    o.AppOf = [owners](const Packet& pk) { return owners->of(pk); };
    o.makeLink = [&](const LinkOptions& lo) -> Result<std::unique_ptr<Link>> {
        auto l = std::make_unique<test::FakeLink>(*lo.tun);
        l->handshake = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
        link = l.get();
        return std::unique_ptr<Link>(std::move(l));
    };
    o.makeDirect = [&](DirectOptions) -> Result<std::unique_ptr<DirectPath>> {
        auto d = std::make_unique<test::FakeDirect>();
        direct = d.get();
        return std::unique_ptr<DirectPath>(std::move(d));
    };
    auto started = Engine::Start(std::move(o));
    ASSERT_TRUE(started.ok()) << started.error().text();
    auto engine = std::move(*started);
    for (int i = 0; i < 100 && !engine->Up(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(engine->Up());

    std::thread reader([&] {
        std::vector<std::vector<std::uint8_t>> bufs(1, std::vector<std::uint8_t>(65535));
        std::vector<std::size_t> sizes(1);
        while (auto got = dev->Read(bufs, sizes))
            for (std::size_t i = 0; i < *got; ++i)
                engine->FromDevice({bufs[i].data(), sizes[i]});
    });
    // However the test ends (a failed ASSERT returns early), the reader stops
    // before the engine and the adapter go.
    struct Stop {
        std::function<void()> fn;
        ~Stop() { fn(); }
    } stop{[&] {
        engine->Close();
        adapter->Close();
        if (reader.joinable())
            reader.join();
    }};

    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(27015);
    to.sin_addr.s_addr = htonl(0xC6120307); // 198.18.3.7
    const char msg[] = "hello tunnel";
    ASSERT_GT(::sendto(s, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(link->waitSent(1));
    auto sent = link->sent()[0];
    auto parsed = Parse(sent);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->Dst.text(), "198.18.3.7");
    EXPECT_EQ(parsed->DstPort, 27015);
    // Counted once the tunnel's queue took it, which may be after the link read it.
    std::vector<Usage> usage;
    for (int i = 0; i < 200 && (usage = engine->count().Snapshot()).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].App, me); // the owner came from /proc
    EXPECT_EQ(usage[0].Profile, "g");

    // A port no profile carries goes to the direct path.
    to.sin_port = htons(9);
    ASSERT_GT(::sendto(s, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    EXPECT_TRUE(direct->waitInjected(1));
    ::close(s);
}

// Dialling out of the default interface: followed as the routes change,
// never the helper's own adapter, the socket bound to it.
TEST(Dial, ThroughTheDefaultInterface) {
    ::system("ip link set lo up");
    auto created = CreateAdapter("Quelbor Kestrivon", 1400);
    ASSERT_TRUE(created.ok()) << created.error().text();
    auto adapter = std::move(*created);
    auto dial = defaultInterfaceDial(adapter->luid());
    DialContext ctx;
    ctx.deadline = std::chrono::steady_clock::now() + 2s;
    EXPECT_EQ(dial(ctx, "tcp", "127.0.0.1:9").error().text(), "no default route");

    int lo = int(if_nametoindex("lo"));
    ASSERT_FALSE(netlink::addRoute(lo, *ParsePrefix("0.0.0.0/0"), 100));
    ASSERT_FALSE(adapter->AddRoute(*ParsePrefix("0.0.0.0/0"))); // cheaper, but the helper's own
    EXPECT_EQ(*defaultIndex(adapter->luid()), std::uint32_t(lo));

    int l = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(l, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    // The dial keeps the interface and reads it again on the route change notice.
    auto conn = dial(ctx, "tcp", "127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    for (int i = 0; i < 200 && !conn.ok(); ++i) {
        std::this_thread::sleep_for(10ms);
        conn = dial(ctx, "tcp", "127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    }
    ASSERT_TRUE(conn.ok()) << conn.error().text();
    char dev[IF_NAMESIZE] = {};
    socklen_t dl = sizeof dev;
    ASSERT_EQ(::getsockopt(conn->handle(), SOL_SOCKET, SO_BINDTODEVICE, dev, &dl), 0);
    EXPECT_STREQ(dev, "lo");
    auto udp = dial(ctx, "udp", "127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    EXPECT_TRUE(udp.ok());
    EXPECT_FALSE(dial(ctx, "tcp", "127.0.0.1:1").ok()); // refused
    ::close(l);
    ASSERT_FALSE(netlink::delRoute(lo, *ParsePrefix("0.0.0.0/0")));
    adapter->Close();
}

} // namespace
} // namespace kestrivon
