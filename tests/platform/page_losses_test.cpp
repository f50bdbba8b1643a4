// The window reloads its page after the page's process ends on its own, and
// gives up on the third end within a minute; an end the program asked for is
// left alone.
#include "platform/page_losses.h"

#include <gtest/gtest.h>

#include <vector>

namespace quill {
namespace {

// Feeds a scripted series of page ends to one PageLosses and compares the whole series of
// decisions with the expected one. Each case pairs an end with its own time in milliseconds, so a
// minute's span is tested without a clock or any waiting. A second test pins the words and keys
// given for the reasons.
struct LossCase {
  const char* name;
  std::vector<std::pair<PageEnd, int64_t>> ends;  // each end and when, in ms
  // One decision for each entry of ends, in the same order; a missing or extra one fails the
  // vector comparison.
  std::vector<PageRecovery> expected;
};

class PageLossesTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(PageLossesTest, DecidesEachEnd) {
  const LossCase& c = GetParam();
  // Made anew for each case, because earlier ends and a give-up carry over from one record call to
  // the next.
  PageLosses losses;
  std::vector<PageRecovery> got;
  for (const auto& [end, at] : c.ends) got.push_back(losses.record(end, at));
  EXPECT_EQ(got, c.expected);
}

constexpr auto kCrash = PageEnd::crashed;
constexpr auto kMemory = PageEnd::out_of_memory;
constexpr auto kOurs = PageEnd::ended_by_program;
constexpr auto kReload = PageRecovery::reload;
constexpr auto kGiveUp = PageRecovery::give_up;
constexpr auto kNothing = PageRecovery::nothing;

// The edge is exact: crashes at 0, 20'000 and 59'999 give up, but with the third at 60'000 the
// first is a full minute old and no longer counts. In the last case the end at 105'000 gives up
// because those at 50'000 and 100'000 are still within its minute. After a give-up even a crash
// ten minutes later answers nothing.
INSTANTIATE_TEST_SUITE_P(Ends, PageLossesTest,
                         ::testing::Values(LossCase{"OneCrashReloads", {{kCrash, 0}}, {kReload}},
                                           LossCase{"OutOfMemoryReloads", {{kMemory, 0}}, {kReload}},
                                           LossCase{"EndedByTheProgramIsLeftAlone", {{kOurs, 0}}, {kNothing}},
                                           LossCase{"ThreeWithinAMinuteGiveUp",
                                                    {{kCrash, 0}, {kMemory, 20'000}, {kCrash, 59'999}},
                                                    {kReload, kReload, kGiveUp}},
                                           LossCase{"ThreeSpreadOverMoreThanAMinuteReload",
                                                    {{kCrash, 0}, {kCrash, 30'000}, {kCrash, 60'000}},
                                                    {kReload, kReload, kReload}},
                                           LossCase{"TheProgramsOwnEndsDoNotCount",
                                                    {{kCrash, 0}, {kOurs, 1}, {kOurs, 2}, {kCrash, 3}},
                                                    {kReload, kNothing, kNothing, kReload}},
                                           LossCase{"GivenUpStaysGivenUp",
                                                    {{kCrash, 0}, {kCrash, 1}, {kCrash, 2}, {kCrash, 600'000}},
                                                    {kReload, kReload, kGiveUp, kNothing}},
                                           LossCase{
                                               "OnlyTheLastMinuteCounts",
                                               {{kCrash, 0}, {kCrash, 50'000}, {kCrash, 100'000}, {kCrash, 105'000}},
                                               {kReload, kReload, kReload, kGiveUp}}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST(PageLosses, NamesEachReason) {
  EXPECT_EQ(page_end_phrase(PageEnd::crashed), "it crashed");
  EXPECT_EQ(page_end_phrase(PageEnd::out_of_memory), "it ran over its memory limit");
  EXPECT_EQ(page_end_key(PageEnd::crashed), "crashed");
  EXPECT_EQ(page_end_key(PageEnd::out_of_memory), "memory");
  // An end the program asked for has an empty key.
  EXPECT_EQ(page_end_key(PageEnd::ended_by_program), "");
}

}  // namespace
}  // namespace quill
