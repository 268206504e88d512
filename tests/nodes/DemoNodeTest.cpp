/*
 * Checks the demo node without running one: its settings are read from an INI section held in
 * memory, and its messages are examined as plain lists. DemoOpening gives the messages of the
 * start and DemoCall those of one whole call, both shaped by the same DemoSettings.
 */
#include "nodes/DemoNode.h"

#include "common/core/NodeTalkRec.h"

#include <gtest/gtest.h>

namespace {

using hv::DemoMessage;
using hv::DemoSettings;

// The caller has to close the file with RamCloseObject; the first test does so before it opens the
// same name again.
hv::FileObj Section(const std::vector<std::string>& lines) {
    hv::FileObj f = hv::RamOpenFile("TEST.SECTION", 1024, 1, 65536);
    for (const std::string& l : lines) f->RF_WriteLn(l);
    return f;
}

TEST(DemoNode, ReadsItsSectionAndKeepsDefaultsForBadValues) {
    hv::FileObj f = Section({"CallEvery=0.5", "StepEvery = 2", "Seed=99", "Tasks=3", "Calls=4"});
    DemoSettings s = hv::ReadDemoSettings(f, 6);
    hv::RamCloseObject(f);
    EXPECT_DOUBLE_EQ(s.CallEvery, 0.5);
    EXPECT_DOUBLE_EQ(s.StepEvery, 2);
    EXPECT_EQ(s.Seed, 99u);
    EXPECT_EQ(s.Tasks, 3);
    EXPECT_EQ(s.Calls, 4);

    // Not a number, negative, too large, and digits with a letter behind them: each gives the
    // default, as does the missing Seed.
    f = Section({"CallEvery=soon", "StepEvery=-1", "Tasks=70000", "Calls=2x"});
    s = hv::ReadDemoSettings(f, 6);
    hv::RamCloseObject(f);
    EXPECT_DOUBLE_EQ(s.CallEvery, 30);
    EXPECT_DOUBLE_EQ(s.StepEvery, 5);
    EXPECT_EQ(s.Seed, 6u); // the node number
    EXPECT_EQ(s.Tasks, 1);
    EXPECT_EQ(s.Calls, 0);
}

TEST(DemoNode, OpensWithRegistrationAndPlaysWholeCalls) {
    DemoSettings s;
    s.Tasks = 2;
    s.CallEvery = 7;
    std::vector<DemoMessage> open = hv::DemoOpening(0x2F41, s);
    ASSERT_EQ(open.size(), 5u);
    EXPECT_EQ(open[0].id, hv::NT_Register);
    EXPECT_EQ(open[0].text, "2F41");
    EXPECT_EQ(open[1].text, "Waiting for caller");
    EXPECT_EQ(open[2].text, "0002");
    EXPECT_EQ(open[3].id, hv::NT_StartTime);
    EXPECT_EQ(open[4].id, hv::NT_Log); // every node's log has a line from its start

    std::mt19937 rng(1);
    std::vector<DemoMessage> call = hv::DemoCall(rng, s);
    EXPECT_EQ(call.front().id, hv::NT_NewCall);
    EXPECT_DOUBLE_EQ(call.front().delay, 7);
    // Two tasks in the settings and one for the caller; near the end the count is back at "0002".
    EXPECT_EQ(call[2].text, "0003"); // one more task while a caller is on
    size_t n = call.size();
    EXPECT_EQ(call[n - 4].text, "*");
    EXPECT_EQ(call[n - 3].id, hv::NT_StopTime);
    EXPECT_EQ(call[n - 2].text, "0002");
    EXPECT_EQ(call[n - 1].text, "Waiting for caller");
    for (const DemoMessage& m : call) EXPECT_TRUE(hv::NodeTalkTextFits(m.text)) << m.text;

    // The same seed plays the same calls.
    std::mt19937 again(1);
    // A fresh generator is needed, since the first call has moved `rng` on.
    std::vector<DemoMessage> same = hv::DemoCall(again, s);
    ASSERT_EQ(same.size(), call.size());
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(same[i].text, call[i].text);
}

} // namespace
