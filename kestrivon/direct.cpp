#include "kestrivon/direct.h"

#include <mutex>

namespace kestrivon {

namespace {
std::mutex gDefaultsMu;
DirectTimeouts gTimeouts;
EchoFunc gEcho;
} // namespace

DirectTimeouts defaultDirectTimeouts() {
    std::lock_guard lock(gDefaultsMu);
    return gTimeouts;
}

void setDirectTimeouts(const DirectTimeouts& t) {
    std::lock_guard lock(gDefaultsMu);
    gTimeouts = t;
}

EchoFunc defaultEchoFunc() {
    std::lock_guard lock(gDefaultsMu);
    return gEcho;
}

void setEchoFunc(EchoFunc echo) {
    std::lock_guard lock(gDefaultsMu);
    gEcho = std::move(echo);
}

} // namespace kestrivon
