#include "app/features/onboarding/intro_model.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

TEST(IntroModel, ControlSceneRows) {
    const std::vector<std::pair<double, std::vector<bool>>> cases{
        {0.0, {false, false, false, false}},
        {0.05, {true, false, false, false}},
        {0.5, {true, true, true, true}},
        {0.97, {false, false, false, true}},
    };
    for (const auto& [t, rows] : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(IntroModel::controlRowOn(i, t), rows[i]) << t << " row " << i;
}

TEST(IntroModel, ScenesAndDots) {
    EXPECT_DOUBLE_EQ(IntroModel::sceneTime(0.6, true, false), 0.6);
    EXPECT_DOUBLE_EQ(IntroModel::sceneTime(0.6, true, true), 0.18);
    EXPECT_DOUBLE_EQ(IntroModel::sceneTime(0.6, false, false), 0.18);
    EXPECT_DOUBLE_EQ(IntroModel::dotWeight(1.5, 1), 0.5);
    EXPECT_DOUBLE_EQ(IntroModel::dotWeight(1.5, 2), 0.5);
    EXPECT_DOUBLE_EQ(IntroModel::dotWeight(1.5, 3), 0.0);
    EXPECT_EQ(IntroModel::pagerLabel(2), QStringLiteral("صفحهٔ 3 از 4"));
    EXPECT_NEAR(IntroModel::easeOut(0.5), 0.69, 0.02);
    EXPECT_DOUBLE_EQ(IntroModel::easeOut(0), 0);
    EXPECT_DOUBLE_EQ(IntroModel::easeOut(1), 1);
}

TEST(IntroModel, BrandFrameByTheWindow) {
    EXPECT_TRUE(IntroModel::showsBrand(980));
    EXPECT_FALSE(IntroModel::showsBrand(979));
    EXPECT_EQ(IntroModel::orbSize(700), 170);
    EXPECT_EQ(IntroModel::orbSize(701), 220);
}

} // namespace
} // namespace quelbor
