#include "app/platform/app_identity.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

TEST(AppIdentity, TheProcessCarriesTheApplicationsId) {
    EXPECT_EQ(appUserModelId, "QuelborDNS.Client");
    ASSERT_TRUE(setProcessAppUserModelId(appUserModelId));
    EXPECT_EQ(processAppUserModelId(), appUserModelId);
}

} // namespace
} // namespace quelbor
