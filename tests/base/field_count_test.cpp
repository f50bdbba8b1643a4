// How many fields an aggregate has, as the compiler counts them: the count a
// list kept beside a struct is held to. Checked where it is computed, at
// compile time; the test only brings them among the build's tests.
#include "base/field_count.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quill {
namespace {

struct None {};
struct One {
  int a;
};
struct Mixed {
  std::function<void(int)> call;
  std::string text;
  std::optional<int> maybe;
  std::vector<std::string> list;
  bool flag = false;
};

static_assert(field_count<None>() == 0);
static_assert(field_count<One>() == 1);
static_assert(field_count<Mixed>() == 5, "fields of class types with converting constructors count once each");

TEST(FieldCount, CountsEachFieldOnceWhateverItsType) {
  EXPECT_EQ(field_count<Mixed>(), 5u);
}

}  // namespace
}  // namespace quill
