// The tables a page was answered with: a later list of the same command names
// the rows the page holds by their places in the answer it says it holds, and
// the records the page rebuilds are the list's own.
#include "web/page_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quill {
namespace {

using Json = nlohmann::ordered_json;

// The page's side: the records of each answer it was given, by id.
class Page {
 public:
  // The records `table` stands for, rebuilt as the page does; null when it
  // names rows of an answer the page does not hold.
  Json read(const std::string& text) {
    const Json table = Json::parse(text);
    const Json* base = nullptr;
    if (table.contains("held")) {
      auto found = held_.find(table["held"].get<uint64_t>());
      if (found == held_.end()) return nullptr;
      base = &found->second;
    }
    Json records = Json::array();
    for (const Json& row : table["rows"]) {
      if (row.is_number()) {
        records.push_back(base->at(row.get<size_t>()));
        ++reused;
        continue;
      }
      Json record = Json::object();
      for (size_t k = 0; k < table["keys"].size(); ++k) {
        const bool shared = table.contains("shared") && !table["shared"][k].is_null();
        record[table["keys"][k].get<std::string>()] = shared ? table["shared"][k][row[k].get<size_t>()] : row[k];
      }
      records.push_back(record);
    }
    if (table.contains("id")) held_[newest = table["id"].get<uint64_t>()] = records;
    return records;
  }

  uint64_t newest = 0;
  size_t reused = 0;

 private:
  std::map<uint64_t, Json> held_;
};

std::string rows_list(const std::vector<std::string>& ids) {
  Json list = Json::array();
  for (const std::string& id : ids)
    list.push_back({{"id", id}, {"relative", "2024/" + id.substr(0, 1) + ".pdf"}, {"amount", id.size() * 7919}});
  return list.dump();
}

TEST(PageTables, ALaterListNamesTheRowsThePageHolds) {
  PageTables tables;
  Page page;
  const std::string first = rows_list({"a1", "a2", "b1"});
  auto answer = tables.answer(1, "ledger_list", 0, std::string(first));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(page.read(*answer), Json::parse(first));
  EXPECT_EQ(page.reused, 0u);

  // A row gone, one new, one changed, the rest in another order.
  const std::string second = R"([{"id":"b1","relative":"2024/b.pdf","amount":15838},)"
                             R"({"id":"c1","relative":"2024/c.pdf","amount":15838},)"
                             R"({"id":"a1","relative":"2024/a.pdf","amount":1}])";
  answer = tables.answer(1, "ledger_list", page.newest, std::string(second));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(page.read(*answer), Json::parse(second));
  EXPECT_EQ(page.reused, 1u);
  EXPECT_NE(answer->find(R"("rows":[2,["c1")"), std::string::npos) << *answer;

  // The same list again: every row is named, none written.
  answer = tables.answer(1, "ledger_list", page.newest, std::string(second));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(page.read(*answer), Json::parse(second));
  EXPECT_EQ(page.reused, 4u);
  EXPECT_NE(answer->find(R"("rows":[0,1,2])"), std::string::npos) << *answer;
}

TEST(PageTables, ARecordWrittenTwiceComesBackTwice) {
  const std::string list = R"([{"id":"a"},{"id":"a"},{"id":"b"}])";
  PageTables tables;
  Page page;
  EXPECT_EQ(page.read(*tables.answer(1, "x_list", 0, std::string(list))), Json::parse(list));
  for (const std::string& again : {list, std::string(R"([{"id":"b"},{"id":"a"},{"id":"a"}])")}) {
    auto answer = tables.answer(1, "x_list", page.newest, std::string(again));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(page.read(*answer), Json::parse(again)) << *answer;
  }
}

TEST(PageTables, AListIsWrittenWholeWhereThePageHoldsNothingOfIt) {
  const std::string list = rows_list({"a1", "a2"});
  struct Case {
    const char* what;
    uint64_t page;
    const char* command;
    uint64_t held;  // 0: what the page was answered with; else this id
  };
  for (const Case& c : {
           Case{"another command's answer", 1, "documents_list", 0},
           Case{"an answer never given", 1, "ledger_list", 99},
           Case{"a page loaded since", 2, "ledger_list", 0},
           Case{"the answer before the two kept", 1, "ledger_list", 1},
       }) {
    PageTables tables;
    Page page;
    ASSERT_TRUE(page.read(*tables.answer(1, "ledger_list", 0, std::string(list))).is_array());
    const uint64_t first = page.newest;
    ASSERT_EQ(first, 1u);
    if (std::string(c.what) == "the answer before the two kept") {
      for (int i = 0; i < 2; ++i) page.read(*tables.answer(1, "ledger_list", page.newest, std::string(list)));
    }
    auto answer = tables.answer(c.page, c.command, c.held != 0 ? c.held : first, std::string(list));
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_EQ(answer->find("\"held\""), std::string::npos) << c.what << ": " << *answer;
    EXPECT_EQ(Page().read(*answer), Json::parse(list)) << c.what;
  }

  // An answer for a page that has gone is written whole and kept for nobody.
  PageTables tables;
  ASSERT_TRUE(tables.answer(3, "ledger_list", 0, std::string(list)).has_value());
  auto late = tables.answer(2, "ledger_list", 0, std::string(list));
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(late->find(R"(,"id":)"), std::string::npos) << *late;
}

}  // namespace
}  // namespace quill
