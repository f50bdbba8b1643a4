// A hook is a value: an installed one forwards its arguments and its answer,
// and a call through one that was never given a function is a fault naming
// the hook, never a silent "nothing to do".
#include "base/hook.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

TEST(Hook, AnInstalledHookForwardsItsArgumentsAndItsAnswer) {
  const Hook<int(int&, const std::string&)> hook{"the counter", [](int& seen, const std::string& word) {
                                                   seen += static_cast<int>(word.size());
                                                   return seen * 2;
                                                 }};
  int seen = 1;
  EXPECT_TRUE(hook.installed());
  EXPECT_EQ(hook(seen, "four"), 10);
  EXPECT_EQ(seen, 5);  // the reference reached the function, not a copy
}

TEST(Hook, ACallThroughAnEmptyHookIsAFaultNamingIt) {
  const Hook<Status(int)> never{"the restore's carry"};
  const Hook<Status(int)> emptied{"the tidy", nullptr};
  for (const Hook<Status(int)>* hook : {&never, &emptied}) {
    EXPECT_FALSE(hook->installed());
    try {
      (void)(*hook)(1);
      ADD_FAILURE() << "an empty hook answered";
    } catch (const FatalFault& fault) {
      EXPECT_NE(std::string(fault.what()).find("was called before it was installed"), std::string::npos);
    }
  }
  try {
    (void)never(1);
  } catch (const FatalFault& fault) {
    EXPECT_EQ(std::string(fault.what()), "the restore's carry was called before it was installed");
  }
}

}  // namespace
}  // namespace quill
