// The render check's reading of texts: which count as a Persian text with a
// number in Western digits.
#include "tests/support/layout_check.h"

#include <gtest/gtest.h>

namespace {

struct DigitsCase {
    const char* text;
    bool fault;
};

TEST(LayoutCheck, WesternDigitsInPersianText) {
    const DigitsCase cases[] = {
        {"3 اپ انتخاب شده", true},
        {"انتخاب‌شده (3)", true},
        {"سقف سرعت 20 مگابیت", true},
        {"۳ اپ انتخاب شده", false},
        {"به‌روزرسانی (F5)", false},               // a key's name
        {"Counter-Strike 2 پشتیبانی‌شده", false}, // a name
        {"نسخهٔ 2.4.0 منتشر شده", false},                       // a version
        {"به 127.0.0.1 اشاره می‌کند", false},    // an address
        {"0912 345 6789", false},                              // no Persian letter
        {"Counter-Strike 2", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quelbor::test::layout_detail::westernDigitsInPersian(QString::fromUtf8(c.text)), c.fault)
            << c.text;
}

} // namespace
