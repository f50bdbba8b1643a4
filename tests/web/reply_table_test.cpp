// The table form of a long list of records: only a list of objects with the
// same keys in the same order takes it, and the records it stands for are the
// list's own, values as written.
#include "web/reply_table.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace quill {
namespace {

// The records a table stands for, as the page rebuilds them.
nlohmann::ordered_json records_of(const std::string& table) {
  const auto parsed = nlohmann::ordered_json::parse(table);
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const auto& values : parsed["rows"]) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    for (size_t k = 0; k < parsed["keys"].size(); ++k) record[parsed["keys"][k].get<std::string>()] = values[k];
    records.push_back(record);
  }
  return records;
}

TEST(ReplyTable, RecordsComeBackAsTheyWereWritten) {
  const std::string list =
      R"([{"id":"a","n":9007199254740991,"text":"quote \" brace } bracket ] comma , caf\u00e9 é 😀","nested":{"x":[1,{"y":null}],"z":"]}"},"tags":[],"f":-0.125,"ok":true},)"
      R"({"id":"b","n":-1,"text":"","nested":{},"tags":["a","b"],"f":1e300,"ok":false},)"
      R"({"id":"c","n":0,"text":"\\","nested":[],"tags":[[]],"f":0,"ok":null}])";
  auto table = reply_table(list);
  ASSERT_TRUE(table.has_value());
  EXPECT_LT(table->size(), list.size());
  EXPECT_EQ(table->rfind(R"({"keys":["id","n","text","nested","tags","f","ok"],"rows":[["a",9007199254740991,)", 0),
            0u);
  EXPECT_EQ(records_of(*table).dump(), nlohmann::ordered_json::parse(list).dump());
  EXPECT_EQ(records_of(*table), nlohmann::ordered_json::parse(list));

  auto empty_records = reply_table("[{},{}]");
  ASSERT_TRUE(empty_records.has_value());
  EXPECT_EQ(*empty_records, R"({"keys":[],"rows":[[],[]]})");
}

TEST(ReplyTable, AnythingButRecordsOfOneShapeGoesAsItIs) {
  for (const char* json : {
           "",
           "{}",
           R"({"a":1})",
           "[]",
           "[1,2]",
           R"([{"a":1},2])",
           R"([{"a":1,"b":2},{"b":2,"a":1}])",  // the same keys in another order
           R"([{"a":1,"b":2},{"a":1}])",
           R"([{"a":1},{"a":1,"b":2}])",
           R"([{"a":1},{"c":1}])",
           R"([{"a":1}, {"a":2}])",  // a space
           R"([{"a":1},{"a":2}]x)",
           R"([{"a":1},{"a":2})",
           R"([{"a":"unfinished)",
           R"([{"a":[1,2})",
           R"([{"\u0061":1},{"\u0061":2}])",  // keys with escapes
           R"([{"__proto__":1},{"__proto__":2}])",
       }) {
    EXPECT_FALSE(reply_table(json).has_value()) << json;
  }
}

}  // namespace
}  // namespace quill
