#include "app/platform/session_end.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelbor {
namespace session_end_test {

using Steps = SessionEndPolicy::Steps;

struct Message {
    bool query;   // WM_QUERYENDSESSION, else WM_ENDSESSION
    bool flag;    // connected (query) or wParam (end)
    Steps expect; // create, clean up, destroy
};

struct Case {
    const char* name;
    std::vector<Message> messages;
};

const Case cases[] = {
    {"connected shutdown",
     {{true, true, {.createBlockReason = true}},
      {false, true, {.cleanUp = true, .destroyBlockReason = true}}}},
    {"disconnected shutdown: no reason, still the cleanup",
     {{true, false, {}}, {false, true, {.cleanUp = true}}}},
    {"cancelled shutdown: the reason goes, nothing is cleaned up",
     {{true, true, {.createBlockReason = true}}, {false, false, {.destroyBlockReason = true}}}},
    {"cancelled, then a real one",
     {{true, true, {.createBlockReason = true}},
      {false, false, {.destroyBlockReason = true}},
      {true, true, {.createBlockReason = true}},
      {false, true, {.cleanUp = true, .destroyBlockReason = true}}}},
    {"a second query while blocking registers nothing more",
     {{true, true, {.createBlockReason = true}},
      {true, true, {}},
      {false, true, {.cleanUp = true, .destroyBlockReason = true}}}},
    {"the cleanup runs once", {{false, true, {.cleanUp = true}}, {true, true, {}}, {false, true, {}}}},
};

TEST(SessionEndPolicy, AnswersEachMessageInTurn) {
    for (const auto& c : cases) {
        SessionEndPolicy policy;
        int i = 0;
        for (const auto& m : c.messages) {
            const Steps got = m.query ? policy.queryEnd(m.flag) : policy.end(m.flag);
            EXPECT_EQ(got, m.expect) << c.name << ", message " << i;
            ++i;
        }
        EXPECT_FALSE(policy.blocking()) << c.name;
    }
}

} // namespace session_end_test
} // namespace quelbor
