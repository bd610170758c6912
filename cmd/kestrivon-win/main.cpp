// kestrivon-win: the route helper. `keygen` prints a key pair; otherwise one
// route run driven by JSON lines on standard input.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "kestrivon/direct.h"
#include "kestrivon/keys.h"
#include "kestrivon/link.h"
#include "kestrivon/os/adapter.h"
#include "kestrivon/os/dial.h"
#include "kestrivon/os/file_limit.h"
#include "kestrivon/os/host_route.h"
#include "kestrivon/os/owners.h"
#include "kestrivon/os/pipes.h"
#include "kestrivon/os/stdio.h"
#include "kestrivon/protocol.h"
#include "kestrivon/route_run.h"

#ifdef _WIN32
#include "cmd/kestrivon-win/clean_start_win.h"
#endif

using namespace kestrivon;

namespace {

LineWriter& out() {
    static LineWriter w([](std::string_view bytes) { writeStdout(bytes); });
    return w;
}

// A failure leaves standard output empty (the application reads a pair only
// after exit code 0); its reason goes to standard error.
int keygen() {
    auto pair = GenerateKey();
    if (!pair) {
        std::fprintf(stderr, "%s\n", pair.error().text().c_str());
        return 1;
    }
    out().write(keyPairLine(*pair).view());
    return 0;
}

int run() {
    // Every direct flow holds a descriptor: their caps are sized by this limit.
    raiseFileLimit();
    LineReader in(readStdin);
    auto owners = std::make_shared<Owners>(systemSocketOwners());
    RouteRunOptions o;
    o.in = &in;
    o.writeLine = [](std::string_view line) { out().write(line); };
    o.createAdapter = CreateAdapter;
    o.dialFor = defaultInterfaceDial;
    o.appOf = [owners](const Packet& p) { return owners->of(p); };
    o.pinEdge = pinToDefaultRoute;
    o.protectFor = defaultInterfaceProtector;
    o.makeLink = Dial;
    o.makeDirect = NewDirect;
    int code = runRoute(o);
    if (code != 0) {
        // A failed run ends at once, without running static destructors.
        std::_Exit(code);
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "keygen")
        return keygen();
#ifdef _WIN32
    // The application's elevated scripts, started with the machine's environment.
    if (argc >= 2 && std::string_view(argv[1]) == "clean-start")
        return cleanStart();
#endif
    // Started elevated on Windows: the application's pipe pair replaces the inherited handles.
    if (const auto piped = attachPipes(argc, argv); !piped) {
        // Nothing goes to a pipe that another process serves.
        if (piped.error().code() == ErrorCode::pipesRefused)
            std::_Exit(pipesRefusedExit);
        Status s;
        s.State = "failed";
        s.Error = piped.error().text();
        out().write(statusLine(s));
        std::_Exit(1);
    }
    return run();
}
