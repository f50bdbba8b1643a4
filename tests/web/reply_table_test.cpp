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
    for (size_t k = 0; k < parsed["keys"].size(); ++k) {
      const bool shared = parsed.contains("shared") && !parsed["shared"][k].is_null();
      record[parsed["keys"][k].get<std::string>()] = shared ? parsed["shared"][k][values[k].get<size_t>()] : values[k];
    }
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

// A long list as a statement's rows make it: the statement's path and account
// in every row, an id and an amount of each row's own, and a list per row.
std::string rows_of_statements(size_t count) {
  std::string list = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) list += ',';
    const std::string statement = std::to_string(i % 3);
    list += R"({"id":"row-)" + std::to_string(i) + R"(","relative":"2024/statement \"é\" )" + statement +
            R"(.pdf","account":)" + (i % 3 == 2 ? std::string("null") : "\"acct-" + statement + "\"") +
            R"(,"amount":)" + std::to_string(i * 7919) + R"(,"verified":)" + (i % 2 ? "true" : "false") +
            R"(,"attachments":)" + (i % 5 ? "[]" : R"(["a.pdf"])") + "}";
  }
  return list + "]";
}

TEST(ReplyTable, ValuesRepeatedDownAColumnAreWrittenOnceEach) {
  const std::string list = rows_of_statements(2000);
  auto table = reply_table(list);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(records_of(*table), nlohmann::ordered_json::parse(list));
  const auto parsed = nlohmann::ordered_json::parse(*table);
  ASSERT_TRUE(parsed.contains("shared"));
  // The paths, accounts and flags repeat: each is written once. The ids and
  // amounts are each a row's own, and a list in many records is never one
  // value the page would change in all of them: those go as written.
  EXPECT_TRUE(parsed["shared"][0].is_null());
  EXPECT_EQ(parsed["shared"][1],
            nlohmann::ordered_json::parse(
                R"(["2024/statement \"é\" 0.pdf","2024/statement \"é\" 1.pdf","2024/statement \"é\" 2.pdf"])"));
  EXPECT_EQ(parsed["shared"][2], nlohmann::ordered_json::parse(R"(["acct-0","acct-1",null])"));
  EXPECT_TRUE(parsed["shared"][3].is_null());
  EXPECT_EQ(parsed["shared"][4], nlohmann::ordered_json::parse("[false,true]"));
  EXPECT_TRUE(parsed["shared"][5].is_null());
  EXPECT_LT(table->size(), list.size() / 2);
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

// The rows the page will name are kept in the very text the command wrote,
// not a second copy of a list that may be tens of megabytes; a list that takes
// no table form stays with the caller whole, to go to the page as it is.
TEST(ReplyTable, TheRowsKeptAreTheListsOwnTextAndAListLeftAsItIsStaysWhole) {
  std::string list = rows_of_statements(200);
  const std::string written = list;
  const char* const text = list.data();
  auto kept = reply_table(std::move(list), HeldTable{}, 7);
  ASSERT_TRUE(kept.has_value());
  ASSERT_NE(kept->rows, nullptr);
  EXPECT_EQ(kept->rows->list(), written);
  EXPECT_EQ(kept->rows->list().data(), text) << "the list was copied";
  std::string plain = *reply_table(written);
  plain.insert(plain.size() - 1, R"(,"id":7)");
  EXPECT_EQ(kept->text, plain) << "the same table, under its id";

  struct Case {
    std::string json;
    uint64_t id;
    bool table;
  };
  for (Case c : {Case{R"([{"a":1},2])", 8, false}, Case{written, 0, true}}) {
    const std::string before = c.json;
    EXPECT_EQ(reply_table(std::move(c.json), HeldTable{}, c.id).has_value(), c.table);
    EXPECT_EQ(c.json, before) << "a list not kept is not taken from its caller";
  }
}

}  // namespace
}  // namespace quill
