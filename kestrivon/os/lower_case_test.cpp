/*
 * Checks lowerName against a table of Latin, Cyrillic, Greek and Arabic-script names, plus an
 * empty and an invalid one.
 */
#include "kestrivon/os/lower_case.h"

#include <gtest/gtest.h>

namespace kestrivon {
namespace {

TEST(LowerName, UnicodeCapitalsAndBadBytes) {
    struct Row {
        const char* in;
        const char* want;
    };
    // The last row's literals are split because the hex escape would otherwise swallow the A and
    // B.
    const Row rows[] = {
        {"", ""},
        {"Game.EXE", "game.exe"},
        {"GRÖSSE.exe", "grösse.exe"},
        {"ÜBER.EXE", "über.exe"},
        {"Игра.exe", "игра.exe"},
        {"ΠΑΙΧΝΙΔΙ.exe", "παιχνιδι.exe"},
        {"بازی.exe", "بازی.exe"},
        {"already lower.exe", "already lower.exe"},
        {"\xff"
         "AB\xc3",
         "\xff"
         "ab\xc3"}, // not UTF-8: the bytes stay, ASCII letters lowered
    };
    for (const Row& r : rows)
        EXPECT_EQ(lowerName(r.in), r.want) << r.in;
}

} // namespace
} // namespace kestrivon
