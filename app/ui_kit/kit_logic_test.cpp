// The kit's logic without a window: palettes and tokens, the mobile formatter,
// the code field's rules, count-up rounding, async values, the snack host and
// the step clock.
#include "app/net/api_exception.h"
#include "app/ui_kit/app_theme.h"
#include "app/ui_kit/async_value.h"
#include "app/ui_kit/kit_context.h"
#include "app/ui_kit/mobile_input_formatter.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/otp_field_state.h"
#include "app/ui_kit/snack.h"
#include "app/ui_kit/step_clock.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quelbor;
using namespace quelbor::kit;

namespace kit_logic_test {

// Gives gtest a UTF-8 std::string, which it prints as text when a comparison fails.
std::string s(const QString& t) {
    return t.toStdString();
}

// The bare data carries no palette and says it is not dark, yet the dark background is expected:
// the fallback does not look at isDark.
TEST(Theme, PaletteLookupFallsBackToDarkWithoutAPalette) {
    AppThemeData bare;
    bare.isDark = false;
    EXPECT_EQ(bare.colors().background.rgba(), 0xFF0A0B0C);
    EXPECT_EQ(AppTheme::lightTheme().colors().background.rgba(), 0xFFF6F7F5);
}

// Brand and accent are separate slots in the light palette, so changing one must not be done by
// aliasing it to the other. The exact ARGB values are pinned here.
TEST(Theme, LightThemeKeepsTheBrandForFilledButtonsAndADarkerAccent) {
    const AppColors light = AppColors::light();
    EXPECT_EQ(light.brand.rgba(), 0xFF53FC18);
    EXPECT_EQ(light.onBrand.rgba(), 0xFF071000);
    EXPECT_EQ(light.accent.rgba(), 0xFF2C7A0A);
}

TEST(Theme, TheRouteColourFollowsThePaletteAndItsBrightFormStays) {
    const AppColors dark = AppColors::dark(), light = AppColors::light();
    EXPECT_EQ(dark.route.rgba(), 0xFF22D3EEu);
    EXPECT_EQ(light.route.rgba(), 0xFF0E7490u);
    EXPECT_EQ(light.routeBright.rgba(), 0xFF22D3EEu);
    // The alpha byte comes first in rgba(): 0x80 over black is a scrim of about half strength.
    EXPECT_EQ(dark.scrim.rgba(), 0x80000000u);
    // Halfway through a change of palette the shared slots do not move.
    const AppColors mid = AppColors::lerp(dark, light, 0.5);
    // Both palettes hold the same value here, so mixing them must return it exactly, with no drift
    // from rounding. The route colour, which differs between them, has to move.
    EXPECT_EQ(mid.routeBright, dark.routeBright);
    EXPECT_EQ(mid.scrim, dark.scrim);
    EXPECT_NE(mid.route, dark.route);
}

// The pointer to member picks a slot without naming a palette, so one case can be read from the
// dark and the light colours alike.
struct ToneCase {
    const char* name;
    QColor AppColors::*slot;
};

class ToneNames : public ::testing::TestWithParam<ToneCase> {};

// Every tone name a model gives draws its slot, in both palettes.
TEST_P(ToneNames, NameTheirSlot) {
    for (const AppColors& c : {AppColors::dark(), AppColors::light()})
        EXPECT_EQ(c.tone(QString::fromLatin1(GetParam().name)), c.*GetParam().slot) << GetParam().name;
}

// Several names share a slot: "muted" and "textMuted", "secondary" and "textSecondary", "primary"
// and "text". "routeFixed" leads to routeBright and not to route, so it keeps its colour in both
// palettes.
INSTANTIATE_TEST_SUITE_P(
    Theme, ToneNames,
    ::testing::Values(ToneCase{"success", &AppColors::success}, ToneCase{"warning", &AppColors::warning},
                      ToneCase{"danger", &AppColors::danger}, ToneCase{"info", &AppColors::info},
                      ToneCase{"accent", &AppColors::accent}, ToneCase{"brand", &AppColors::brand},
                      ToneCase{"text", &AppColors::text}, ToneCase{"textMuted", &AppColors::textMuted},
                      ToneCase{"textSecondary", &AppColors::textSecondary},
                      ToneCase{"route", &AppColors::route}, ToneCase{"muted", &AppColors::textMuted},
                      ToneCase{"", &AppColors::textMuted}, ToneCase{"secondary", &AppColors::textSecondary},
                      ToneCase{"routeFixed", &AppColors::routeBright}, ToneCase{"primary", &AppColors::text},
                      ToneCase{"at", &AppColors::text}));

// The slot starts with alpha 0x14, which is 20. An opacity of 0.5 must give 127.5 rounded to 128;
// multiplying the old alpha instead would give 10. The colour channels stay as they were.
TEST(Theme, OpacityReplacesTheAlphaOfATranslucentSlot) {
    const QColor border = AppColors::dark().border;
    EXPECT_EQ(border.rgba(), 0x14FFFFFFu);
    EXPECT_EQ(withOpacity(border, 0.5).alpha(), 128);
    EXPECT_EQ(withOpacity(border, 0.5).rgb(), border.rgb());
}

// Small roles differ from the rest in colour, and labelSmall also in line height, 1.4 against 1.5.
// The loop samples five roles that share the main text colour.
TEST(Theme, TextRolesCarryTheirColoursAndLineHeights) {
    const AppColors c = AppColors::dark();
    const TextTheme t = TextTheme::build(c);
    EXPECT_EQ(t.bodySmall.color, c.textSecondary);
    EXPECT_EQ(t.labelSmall.color, c.textMuted);
    EXPECT_DOUBLE_EQ(t.labelSmall.height, 1.4);
    for (const TextStyle* r :
         {&t.displayLarge, &t.headlineMedium, &t.titleMedium, &t.bodyMedium, &t.labelLarge}) {
        EXPECT_EQ(r->color, c.text);
        EXPECT_DOUBLE_EQ(r->height, 1.5);
        // value(0) yields an empty string on an empty list, so a role without families ends in a
        // failed check and not in a bad index.
        EXPECT_EQ(r->families.value(0), "Vazirmatn");
    }
    // The whole list is compared, so the order of the fallbacks counts and the role's own family
    // must not remain in it.
    EXPECT_EQ(Mono::apply(t.bodySmall).families,
              QStringList({"Consolas", "DejaVu Sans Mono", "Courier New", "Roboto Mono", "monospace"}));
}

TEST(Theme, RestingShadowInTheDark) {
    const auto list = Shadows::restingList(true);
    // Fatal on purpose: the checks below index the first entry.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].offsetY, 6);
    EXPECT_EQ(list[0].blurRadius, 20);
    // The tolerance of 0.005 is slightly more than one step of an 8-bit alpha, about 0.0039, so
    // rounding of the stored colour does not matter.
    EXPECT_NEAR(list[0].color.alphaF(), 0.34, 0.005);
    EXPECT_EQ(list[0].color.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(Shadows::floatingList(false)[0].color.alphaF(), 0.10, 0.005);
}

// The old and new text make up one edit, and text and caret are what must come out. The caret
// counts characters of the grouped text, spaces included.
struct FormatCase {
    const char* name;
    QString oldText;
    QString newText;
    int newCaret; // -1: no valid selection
    QString text;
    int caret;
};

class MobileFormatter : public ::testing::TestWithParam<FormatCase> {};

// The caret is passed as both ends of the selection, so it is collapsed going in and must be
// collapsed coming out. The old value carries no selection at all.
TEST_P(MobileFormatter, GroupsAndKeepsTheCaretBehindItsDigit) {
    const FormatCase& c = GetParam();
    const EditValue out =
        MobileInputFormatter::formatEditUpdate({c.oldText, -1, -1}, {c.newText, c.newCaret, c.newCaret});
    EXPECT_EQ(s(out.text), s(c.text));
    EXPECT_EQ(out.selectionStart, c.caret);
    EXPECT_EQ(out.selectionEnd, c.caret);
}

// The caret follows digits, not characters. Behind "+98 9" the country code counts as the trunk
// "0", so two digits lie before it and the result is 2. In the cut case 15 digits become 11, and
// with two spaces the caret ends at 13. After the deletion four digits lie before the caret, which
// puts it at 4, in front of the space.
INSTANTIATE_TEST_SUITE_P(
    Kit, MobileFormatter,
    ::testing::Values(FormatCase{"PersianDigitsTyped", "", u"۰۹۱۲۳۴۵۶۷۸۹"_qs, 11, "0912 345 6789", 13},
                      FormatCase{"ArabicIndicDigits", "", u"٠٩١٢٣٤٥٦٧٨٩"_qs, 11, "0912 345 6789", 13},
                      FormatCase{"PastedCountryCode", "", "+98 912 345 6789", 16, "0912 345 6789", 13},
                      // The caret behind "+98 9" stays behind the "9".
                      FormatCase{"CaretAfterCountryCode", "", "+98 912 345 6789", 5, "0912 345 6789", 2},
                      FormatCase{"CaretInsideCountryCode", "", "00989123456789", 2, "0912 345 6789", 1},
                      FormatCase{"MoreThanElevenCut", "", "091234567890123", 15, "0912 345 6789", 13},
                      FormatCase{"NoSelectionPutsCaretAtEnd", "", "0912345", -1, "0912 345", 8},
                      // Deleting the "3" just after the first space: the caret stays behind "2".
                      FormatCase{"DeleteAfterSpace", "0912 345 6789", "0912 45 6789", 5, "0912 456 789", 4},
                      FormatCase{"TypeInTheMiddle", "0912 345", "09152 345", 4, "0915 234 5", 4},
                      FormatCase{"LettersDropped", "", "09a1b2", 6, "0912", 4},
                      FormatCase{"CaretBeyondTextClamped", "", "0912", 99, "0912", 4},
                      FormatCase{"Empty", "0", "", 0, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A number in international form, typed key by key or pasted at once, in
// Latin, Persian or Arabic-Indic digits, ends as the national "09…".
TEST(MobileFormatterCountryCode, EveryInternationalFormBecomesTheNationalNumber) {
    // Moves each Latin digit to the block that begins at the given zero and leaves the plus sign
    // and spaces alone. With u'0' the text comes back unchanged.
    const auto script = [](const QString& latin, char16_t zero) {
        QString out = latin;
        for (QChar& c : out)
            if (c >= u'0' && c <= u'9')
                c = QChar(char16_t(zero + (c.unicode() - u'0')));
        return out;
    };
    for (const QString& latin : {QStringLiteral("+98 912 345 6789"), QStringLiteral("00989123456789"),
                                 QStringLiteral("989123456789"), QStringLiteral("+989123456789"),
                                 QStringLiteral("0098 912 345 6789")}) {
        // Five forms in three scripts make fifteen numbers, and each is both pasted and typed.
        for (const char16_t zero : {u'0', u'\u06F0', u'\u0660'}) {
            const QString number = script(latin, zero);
            const std::string label = s(number);
            const EditValue pasted =
                MobileInputFormatter::formatEditUpdate({}, {number, int(number.size()), int(number.size())});
            EXPECT_EQ(s(pasted.text), "0912 345 6789") << "pasted " << label;
            EXPECT_EQ(pasted.selectionEnd, 13) << "pasted " << label;
            // Typed: each key goes in at the caret of what the field shows.
            EditValue field;
            // Going by QChar is enough here, since the digits of all three scripts take one UTF-16
            // unit each.
            for (const QChar c : number) {
                // The clamp keeps a negative caret, the mark for no selection, from being used as
                // a position.
                const int caret = std::max(field.selectionEnd, 0);
                const QString next = field.text.left(caret) + c + field.text.mid(caret);
                // The formatted result is the old value of the next key. When the typed prefix is
                // rewritten as "0", later keys must therefore continue from the rewritten text and
                // its caret, as they would in a real field.
                field = MobileInputFormatter::formatEditUpdate(field, {next, caret + 1, caret + 1});
            }
            EXPECT_EQ(s(field.text), "0912 345 6789") << "typed " << label;
            EXPECT_EQ(field.selectionEnd, 13) << "typed " << label;
        }
    }
    // Numbers of the national form, and a "98" that may still become one, are
    // left as they are.
    EXPECT_EQ(s(MobileInputFormatter::formatEditUpdate({}, {"9123456789", 10, 10}).text), "9123 456 789");
    EXPECT_EQ(s(MobileInputFormatter::formatEditUpdate({}, {"98", 2, 2}).text), "98");
    // The country code alone already stands for the trunk "0".
    EXPECT_EQ(s(MobileInputFormatter::formatEditUpdate({}, {"0098", 4, 4}).text), "0");
}

// The space comes with the digit behind it: "0912" has none at its end, and "09123" becomes "0912
// 3". A trailing space would stand in the way of deleting.
TEST(MobileFormatterGroup, PutsSpacesBeforeTheFifthAndEighthDigit) {
    EXPECT_EQ(s(MobileInputFormatter::group("09123456789")), "0912 345 6789");
    EXPECT_EQ(s(MobileInputFormatter::group("09123")), "0912 3");
    EXPECT_EQ(s(MobileInputFormatter::group("0912")), "0912");
}

// Entered is the raw input, code the digits kept from it, and completes tells whether the
// completed and releaseFocus signals are both due.
struct OtpCase {
    const char* name;
    QString entered;
    QString code;
    bool completes;
};

class OtpRules : public ::testing::TestWithParam<OtpCase> {};

TEST_P(OtpRules, KeepDigitsAndCompleteAtSix) {
    const OtpCase& c = GetParam();
    OtpFieldState state;
    // The spies connect before accept() runs, as signals sent earlier would not be recorded.
    QSignalSpy changed(&state, &OtpFieldState::changed), completed(&state, &OtpFieldState::completed),
        release(&state, &OtpFieldState::releaseFocus);
    EXPECT_EQ(s(state.accept(c.entered)), s(c.code));
    EXPECT_EQ(s(state.code()), s(c.code));
    // One change is expected for every case, even for "abc", where the code stays empty. The check
    // is fatal because the next line reads the first entry.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(s(changed[0][0].toString()), s(c.code));
    EXPECT_EQ(completed.size(), c.completes ? 1 : 0);
    EXPECT_EQ(release.size(), c.completes ? 1 : 0);
}

// Separators go before the limit of six is applied. "12-3456" has seven characters; cutting it
// first would leave "12-345" and only five digits.
INSTANTIATE_TEST_SUITE_P(Kit, OtpRules,
                         ::testing::Values(OtpCase{"PersianPaste", u"۱۲۳۴۵۶"_qs, "123456", true},
                                           OtpCase{"EightDigitsKeepSix", "12345678", "123456", true},
                                           OtpCase{"SeparatorInTheMiddle", "12-3456", "123456", true},
                                           OtpCase{"SpacedPaste", "123 456", "123456", true},
                                           OtpCase{"PersianSpacedPaste", u"۱۲ ۳۴ ۵۶"_qs, "123456", true},
                                           OtpCase{"Partial", "12", "12", false},
                                           OtpCase{"LettersOnly", "abc", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first full code completes, dropping to five digits arms it again, and "123457" completes a
// second time. "1234578" is cut back to the code already held, so the count stays at two.
TEST(OtpRulesSequence, RetypingTheLastDigitCompletesAgain) {
    OtpFieldState state;
    QSignalSpy completed(&state, &OtpFieldState::completed);
    state.accept("123456");
    state.accept("12345");
    state.accept("123457");
    // A key past the full code sends nothing again.
    state.accept("1234578");
    ASSERT_EQ(completed.size(), 2);
    EXPECT_EQ(s(completed[1][0].toString()), "123457");
    // The accessible value tells how many digits are in, not which ones, and changes to the word
    // for empty after reset().
    EXPECT_EQ(s(state.accessibleValue()), "6 رقم وارد شده");
    state.reset();
    EXPECT_EQ(s(state.accessibleValue()), "خالی");
    EXPECT_EQ(s(state.accessibleName()), "کد تأیید 6 رقمی");
}

// The second true in a row is no rise and adds nothing. Only after false does the next true shake,
// which takes the count from 1 to 2.
TEST(OtpRulesSequence, OnlyARisingRejectionShakes) {
    OtpFieldState state;
    QSignalSpy shake(&state, &OtpFieldState::shake);
    state.setRejected(true);
    state.setRejected(true);
    EXPECT_EQ(shake.size(), 1);
    state.setRejected(false);
    state.setRejected(true);
    EXPECT_EQ(shake.size(), 2);
}

// Both ends are compared exactly, so that the field rests where it started. Inside the run 1.0 / 6
// and 1.0 / 3 are rounded doubles, hence the 1e-9. The expected top, 20 * 5 / 6, is about 16.67.
TEST(OtpRulesSequence, ShakeStartsAndEndsInPlace) {
    EXPECT_EQ(OtpFieldState::shakeOffset(0), 0);
    EXPECT_EQ(OtpFieldState::shakeOffset(1), 0);
    // The first bump's top (t = 1/6) is the highest.
    EXPECT_NEAR(OtpFieldState::shakeOffset(1.0 / 6), 20.0 * 5 / 6, 1e-9);
    EXPECT_GT(OtpFieldState::shakeOffset(1.0 / 6), OtpFieldState::shakeOffset(0.5));
    EXPECT_NEAR(OtpFieldState::shakeOffset(1.0 / 3), 0, 1e-9);
}

// The system's wish read for the first time inside a binding must not signal
// a change from within that read (QML would report a binding loop).
TEST(KitStillness, TheFirstReadOfTheSystemWishSignalsNoChange) {
    // Has to be set before stillness() is first read below, since that read is what looks up the
    // wish.
    qputenv("QUELBOR_REDUCE_MOTION", "1");
    QQmlEngine engine;
    KitContext* context = KitContext::of(&engine);
    // Connected ahead of the first read, or a signal sent from within it would go unnoticed.
    QSignalSpy changed(context, &KitContext::stillnessChanged);
    EXPECT_TRUE(context->stillness());
    EXPECT_EQ(changed.count(), 0);
    // The environment belongs to the whole process, so it is cleared for the tests that follow.
    qunsetenv("QUELBOR_REDUCE_MOTION");
}

// tomansOf() divides by ten and rounds: 12345678 is 1234567.8 and becomes 1234568. tomanText()
// keeps Latin digits and groups them, while the count-up texts use Persian digits without
// separators when given no formatter.
TEST(CountUpRounding, HalvesGoAwayFromZero) {
    EXPECT_EQ(CountUp::round(2.5), 3);
    EXPECT_EQ(CountUp::round(-2.5), -3);
    EXPECT_EQ(CountUp::round(1349.4999), 1349);
    EXPECT_EQ(s(CountUp::text(1200, nullptr)), "۱۲۰۰");
    KitUtil util;
    EXPECT_EQ(util.tomansOf(12345678), 1234568);
    EXPECT_EQ(s(util.tomanText(1234568)), "1٬234٬568 تومان");
    EXPECT_EQ(s(util.countUpText(1234567.6, QJSValue())), "۱۲۳۴۵۶۸");
}

// Data without an error shows as data, even while loading. An error alone shows as error, and an
// error over kept data as stale, which loading again does not clear; only new data does.
TEST(AsyncValues, ChooseTheirView) {
    const AsyncError failure{true, "x"};
    EXPECT_EQ(AsyncValue::loading().view(), AsyncValue::View::loading);
    EXPECT_EQ(AsyncValue::withData(1).view(), AsyncValue::View::data);
    EXPECT_EQ(AsyncValue::failed(failure).view(), AsyncValue::View::error);
    // Loading again after an error, data kept: the banner above the data.
    EXPECT_EQ(AsyncValue::withData(1).toError(failure).toLoading().view(), AsyncValue::View::stale);
    EXPECT_EQ(AsyncValue::withData(1).toError(failure).view(), AsyncValue::View::stale);
    // Fresh data clears the error.
    EXPECT_EQ(AsyncValue::withData(1).toError(failure).toData(2).view(), AsyncValue::View::data);
    // Loading keeps the previous data.
    EXPECT_EQ(AsyncValue::withData(7).toLoading().data().toInt(), 7);
    EXPECT_EQ(AsyncValue::withData(7).toLoading().view(), AsyncValue::View::data);
}

// Technical wording such as "socket 42 reset" must not reach the user, so anything but an
// ApiException gets the general sentence. A plain string passed from QML is treated the same way.
TEST(AsyncValues, OnlyServiceErrorsShowTheirMessage) {
    const auto api = AsyncError::from(std::make_exception_ptr(ApiException("سرویس در دسترس نیست")));
    EXPECT_EQ(s(api.userText()), "سرویس در دسترس نیست");
    const auto other = AsyncError::from(std::make_exception_ptr(std::runtime_error("socket 42 reset")));
    EXPECT_EQ(s(other.userText()), "مشکلی پیش آمد. لطفاً دوباره تلاش کنید.");
    AsyncFactory factory;
    EXPECT_EQ(s(factory.errorText(QVariant::fromValue(QString("plain")))),
              "مشکلی پیش آمد. لطفاً دوباره تلاش کنید.");
}

// Failures stay for 6000 ms, the other two tones used here for 3000. The serial goes up with each
// message, so it is 2 after the second.
TEST(Snack, ASecondMessageReplacesTheFirstWithItsOwnDuration) {
    SnackHost host;
    QSnack::show(&host, "ذخیره شد", QSnackTone::success);
    EXPECT_EQ(host.durationMs(), 3000);
    QSnack::showFailure(&host, ApiException("پرداخت انجام نشد"));
    EXPECT_TRUE(host.shown());
    EXPECT_EQ(s(host.text()), "پرداخت انجام نشد");
    EXPECT_EQ(host.tone(), QSnackTone::failure);
    EXPECT_EQ(host.durationMs(), 6000);
    // Real time passes between the calls, so the rest is bounded and not compared exactly. More
    // than 5000 also shows that the first message's 3000 was not carried over.
    EXPECT_GT(host.remainingMs(), 5000);
    EXPECT_EQ(host.serial(), 2);
    QSnack::show(&host, "یادداشت", QSnackTone::neutral);
    EXPECT_EQ(host.durationMs(), 3000);
    EXPECT_LE(host.remainingMs(), 3000);
}

// Covers an object with no host above it and a null object. Returning quietly from both calls is
// the point; there is no host whose state could be checked.
TEST(Snack, WithoutAHostNothingHappens) {
    QObject lonely;
    QSnack::show(&lonely, "x", QSnackTone::neutral);
    QSnack::show(nullptr, "x", QSnackTone::failure);
    EXPECT_EQ(SnackHost::nearest(&lonely), nullptr);
}

// Hands of the given strides on one clock, each keeping the ticks it stepped on.
struct RecordingHands {
    // The callbacks hold this, so the struct must stay where it was built: after a move they would
    // still write to the old address. The steps vector gets its full size first, giving each
    // callback a valid slot.
    RecordingHands(StepClock& clock, const std::vector<int>& every)
        : steps(every.size()) {
        for (size_t i = 0; i < every.size(); ++i) {
            hands.push_back(
                std::make_unique<StepClock::Hand>([this, i](qint64 t) { steps[i].push_back(t); }, &clock));
            hands.back()->setEvery(every[i]);
        }
    }
    void setOn(bool on) {
        for (auto& h : hands)
            h->setOn(on);
    }
    // Declared before the hands and so destroyed after them, which keeps the callbacks' target
    // alive as long as any hand exists. The clock in turn has to outlive this struct.
    std::vector<std::vector<qint64>> steps;
    std::vector<std::unique_ptr<StepClock::Hand>> hands;
};

// The step clock, stepped by hand: each hand steps on the ticks that are
// multiples of its stride (so that hands of the same stride step together,
// and a hand of 2 on every other step of a hand of 1), the timer ticks at
// the largest stride they share, and it stops with the last hand.
TEST(StepClockHands, StepOnTheMultiplesOfTheirStrideAndStopWithTheLast) {
    // The expected timer stride is the greatest common divisor: {2, 2, 2} gives 2, {1, 2} gives 1,
    // and {3, 2} also gives 1 although no hand has that stride.
    const struct {
        const char* what;
        std::vector<int> every;
        int timerTicks;
    } cases[] = {
        {"one pulse dot", {2}, 2},
        {"two dots and the route page's bolt", {2, 2, 2}, 2},
        {"the connected orb and a dot", {1, 2}, 1},
        {"the idle orb", {3}, 3},
        {"the idle orb and a dot", {3, 2}, 1},
    };
    for (const auto& c : cases) {
        StepClock clock;
        RecordingHands hands(clock, c.every);
        // Having hands with a stride is not enough to run the clock; one must be switched on.
        EXPECT_FALSE(clock.running()) << c.what;
        hands.setOn(true);
        EXPECT_TRUE(clock.running()) << c.what;
        EXPECT_EQ(clock.interval(), c.timerTicks * StepClock::tickMs) << c.what;
        const qint64 from = clock.tick();
        for (int i = 0; i < 12; ++i)
            clock.advance();
        for (size_t i = 0; i < c.every.size(); ++i) {
            std::vector<qint64> want;
            // The wanted ticks are bounded by the clock's own tick, so the check assumes nothing
            // of how far one advance() moves it. Counting from tick 0 to 12, a hand of 3 would
            // step on 3, 6, 9 and 12.
            for (qint64 t = from + 1; t <= clock.tick(); ++t)
                if (t % c.every[i] == 0)
                    want.push_back(t);
            EXPECT_EQ(hands.steps[i], want) << c.what << ", hand " << i;
        }
        // The clock is checked before each hand goes off, so it must keep running down to the
        // last. The hand objects still exist at the end, which shows that hands() counts only
        // those switched on.
        for (auto& h : hands.hands) {
            EXPECT_TRUE(clock.running()) << c.what;
            h->setOn(false);
        }
        EXPECT_FALSE(clock.running()) << c.what;
        EXPECT_EQ(clock.hands(), 0) << c.what;
    }
}

// At rest the clock steps every restTicks ticks (or the smallest multiple of
// the hands' shared stride past it): each hand steps once on every step that
// reaches or passes one of its multiples, with that step's tick, and input
// wakes the clock back to the stride at once.
TEST(StepClockHands, AtRestStepCoarselyAndWakeOnInput) {
    // The pace rounds up to a multiple of the shared stride: with a minimum of 6, strides 3 and 30
    // share 3 and rest at 6, a stride of 4 rests at 8, and 30 is already past the minimum.
    const struct {
        const char* what;
        std::vector<int> every;
        int restPace; // ticks a step at rest
    } cases[] = {
        {"the connected orb and a dot", {1, 2}, 6},
        {"the idle orb and the uptime", {3, 30}, 6},
        {"a hand of four", {4}, 8},
        {"the uptime alone", {30}, 30},
    };
    for (const auto& c : cases) {
        StepClock clock;
        RecordingHands hands(clock, c.every);
        hands.setOn(true);
        // Taken while the hands are on and the clock is awake, to compare with the interval after
        // wake().
        const int awake = clock.interval();
        QSignalSpy rested(&clock, &StepClock::restingChanged);
        clock.setRestAfter(0);
        // Runs the event loop for up to five seconds until the clock goes to rest. The spy is made
        // before the delay is set to zero, so the change cannot slip past it.
        ASSERT_TRUE(rested.wait(5000)) << c.what;
        EXPECT_TRUE(clock.resting()) << c.what;
        EXPECT_EQ(clock.interval(), c.restPace * StepClock::tickMs) << c.what;
        const qint64 from = clock.tick();
        for (int i = 0; i < 10; ++i)
            clock.advance();
        for (size_t i = 0; i < c.every.size(); ++i) {
            std::vector<qint64> want;
            for (qint64 t = from + c.restPace; t <= clock.tick(); t += c.restPace)
                if (t / c.every[i] != (t - c.restPace) / c.every[i])
                    want.push_back(t);
            EXPECT_EQ(hands.steps[i], want) << c.what << ", hand " << i;
        }
        // The usual delay is put back before waking; with zero still in place the clock could go
        // straight back to rest.
        clock.setRestAfter(StepClock::restAfterMs);
        clock.wake();
        EXPECT_FALSE(clock.resting()) << c.what;
        EXPECT_EQ(clock.interval(), awake) << c.what;
    }
}

TEST(StepClockHands, AStepMayTurnHandsOff) {
    // The first hand's step turns off itself and the second, which would
    // step after it in the same tick.
    StepClock clock;
    int firstSteps = 0, secondSteps = 0;
    StepClock::Hand second([&](qint64) { ++secondSteps; }, &clock);
    // The callback is an argument of the very hand it switches off, so it reaches that hand
    // through a pointer that is filled in before the first advance().
    StepClock::Hand* firstHand = nullptr;
    StepClock::Hand first(
        [&](qint64) {
            ++firstSteps;
            second.setOn(false);
            firstHand->setOn(false);
        },
        &clock);
    firstHand = &first;
    // The hand called first is switched on first although the other was built earlier. It has to
    // step first, or secondSteps would not stay at 0.
    first.setOn(true);
    second.setOn(true);
    clock.advance();
    // With no hand left on, a further step must call nobody, so the counts remain 1 and 0.
    clock.advance();
    EXPECT_EQ(firstSteps, 1);
    EXPECT_EQ(secondSteps, 0);
    EXPECT_FALSE(clock.running());
}

} // namespace kit_logic_test
