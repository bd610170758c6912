// The start line's private key left in freed memory. This binary's operator
// new and delete go straight to malloc and free, and while a test watches
// they look for the key in every block freed.

#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kestrivon/protocol.h"

namespace {

std::atomic<bool> gWatching{false};
const char* gNeedle = nullptr;
std::size_t gNeedleLen = 0;
std::atomic<int> gFreedWithNeedle{0};

void* take(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void give(void* p) noexcept {
    if (p && gWatching.load(std::memory_order_relaxed)) {
        std::size_t n = malloc_usable_size(p);
        if (n >= gNeedleLen && memmem(p, n, gNeedle, gNeedleLen))
            ++gFreedWithNeedle;
    }
    std::free(p);
}

} // namespace

void* operator new(std::size_t n) {
    return take(n);
}
void* operator new[](std::size_t n) {
    return take(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    give(p);
}
void operator delete[](void* p) noexcept {
    give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    give(p);
}

namespace kestrivon {
namespace {

// Decodes the line while watching frees for needle; how many freed blocks
// held it.
int freedHolding(const std::string& line, const char* needle, bool* ok) {
    gNeedle = needle;
    gNeedleLen = std::strlen(needle);
    gFreedWithNeedle = 0;
    gWatching = true;
    {
        auto s = decodeStart(line);
        *ok = s.ok();
        if (s.ok())
            EXPECT_NE(s->PrivateKey.view().find(needle), std::string_view::npos);
        else
            EXPECT_EQ(s.error().text().find(needle), std::string::npos) << s.error().text();
    }
    gWatching = false;
    return gFreedWithNeedle.load();
}

TEST(StartLineHeap, TheKeyIsNotLeftInFreedMemory) {
    const std::string key = "KEYzV1Q2bXlNeVNlY3JldEtleUZvclRlc3Rpbmc=";
    struct Row {
        std::string line;
        bool ok;
    };
    const Row rows[] = {
        {R"({"private_key":")" + key + R"(","config":{"mtu":1420},"apps":["a.exe"]})", true},
        // A later string token longer than the key makes the reader's buffer grow.
        {R"({"private_key":")" + key + R"(","apps":[")" + std::string(300, 'a') + R"("]})", true},
        {R"({"config":{},"private_key":")" + key + R"("   )", false},             // unterminated object
        {R"({"private_key":")" + key + "\x01" + R"("})", false},                  // a control character
        {R"({"private_key":")" + key + R"(\q"})", false},                         // a bad escape
        {R"({"private_key":")" + key + R"(","kill_switch":)" + key + "}", false}, // not a value
    };
    for (const Row& r : rows) {
        bool ok = false;
        EXPECT_EQ(freedHolding(r.line, key.c_str(), &ok), 0) << r.line;
        EXPECT_EQ(ok, r.ok) << r.line;
    }
}

} // namespace
} // namespace kestrivon
