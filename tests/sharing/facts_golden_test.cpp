// The fact answers byte for byte: one fixed ledger (tests/fixtures/sharing/
// ledger.sql plus one shared-as name), each producer at each tier and window,
// compared with the checked-in texts in tests/fixtures/sharing/answers/. Each
// expected file holds the history's summary line, the scope, an empty line and
// then the text the AI receives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sharing/answer.h"
#include "sharing/facts_spending.h"
#include "sharing/facts_summaries.h"
#include "sharing/facts_transactions.h"
#include "sharing_fixture.h"

namespace quill::testing {
namespace {

// The default path is relative, so without the variable the tests have to be started from the
// directory that holds tests/. The sharing folder is added in both cases.
std::filesystem::path fixtures() {
  const char* data = std::getenv("QUILLOMERE_TEST_DATA");
  return std::filesystem::path(data ? data : "tests/fixtures") / "sharing";
}

// A file that cannot be opened gives an empty string, not an error, so callers have to notice that
// themselves. Binary mode keeps line endings as they are on disk, which a byte for byte comparison
// needs.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name serves both as the file to compare with and as the test's name, so it has to be unique
// and made of letters, digits and underscores.
struct GoldenCase {
  const char* name;  // the expected file, without ".txt"
  Request request;
  Grant grant;
};

// All grants built here are in effect and have no end, so the cases differ just in tier,
// categories, window and accounts.
Grant grant_of(Tier tier, bool share_categories = false, std::optional<Window> window = std::nullopt,
               std::optional<std::vector<std::string>> picked = std::nullopt) {
  Grant g;
  g.tier = tier;
  g.status = GrantStatus::in_effect;
  g.duration = Duration::until_off;
  g.share_categories = share_categories;
  g.window = window;
  // An empty list still counts as a choice: it turns all_accounts off and grants no account, while
  // nullopt leaves the defaults of Grant alone.
  if (picked) {
    g.all_accounts = false;
    g.account_ids = *picked;
  }
  return g;
}

const GoldenCase kCases[] = {
    {"summaries_everything", Request::MonthlySummaries, grant_of(Tier::summaries)},
    {"summaries_three_months", Request::MonthlySummaries, grant_of(Tier::amounts, false, Window{3, WindowUnit::month})},
    {"summaries_current_only", Request::MonthlySummaries, grant_of(Tier::real, false, std::nullopt, {{"acc-cur"}})},
    {"summaries_five_weeks", Request::MonthlySummaries, grant_of(Tier::summaries, false, Window{5, WindowUnit::week})},
    {"summaries_no_account", Request::MonthlySummaries, grant_of(Tier::real, false, std::nullopt, {{}})},
    {"summaries_tier_nothing", Request::MonthlySummaries, grant_of(Tier::nothing)},
    {"amounts_everything", Request::TransactionsWithoutDescriptions, grant_of(Tier::amounts)},
    {"amounts_with_categories", Request::TransactionsWithoutDescriptions, grant_of(Tier::amounts, true)},
    {"amounts_tier_summaries", Request::TransactionsWithoutDescriptions, grant_of(Tier::summaries)},
    {"aliases_with_categories", Request::TransactionsWithAliases, grant_of(Tier::alias, true)},
    {"real_names_everything", Request::TransactionsWithRealNames, grant_of(Tier::real)},
    {"real_names_five_weeks", Request::TransactionsWithRealNames,
     grant_of(Tier::real, true, Window{5, WindowUnit::week})},
    {"real_names_ten_days", Request::TransactionsWithRealNames,
     grant_of(Tier::real, true, Window{10, WindowUnit::day})},
    {"real_names_tier_alias", Request::TransactionsWithRealNames, grant_of(Tier::alias)},
    {"spending_everything", Request::SpendingByCategory, grant_of(Tier::summaries, true)},
    {"spending_travel_only", Request::SpendingByCategory,
     grant_of(Tier::real, true, Window{2, WindowUnit::month}, {{"acc-usd"}})},
    {"spending_categories_off", Request::SpendingByCategory, grant_of(Tier::real)},
};

// GoogleTest finds this by argument lookup. Without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* out) {
  *out << c.name;
}

class FactsGoldenTest : public SharingTest, public ::testing::WithParamInterface<GoldenCase> {
 protected:
  // The base class goes first because loading the ledger needs its open database.
  void SetUp() override {
    SharingTest::SetUp();
    const std::string sql = read_file(fixtures() / "ledger.sql");
    // Stops here when the ledger is missing, as the cases would otherwise fail later with
    // misleading text differences.
    ASSERT_FALSE(sql.empty()) << "missing " << (fixtures() / "ledger.sql");
    auto guard = with_database(*db);
    Status loaded = guard->connection().exec(sql);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
  }
};

TEST_P(FactsGoldenTest, AnswerMatchesTheCheckedInText) {
  const GoldenCase& c = GetParam();
  // The shared name goes in through the real command, before the block below takes the database
  // for the producer.
  run_ok("contacts_share", {{"descriptions", {"TESCO STORES"}},
                            {"following", nlohmann::json::array()},
                            {"phrase", nullptr},
                            {"contact", nullptr}});
  FactAnswer answer;
  {
    auto guard = with_database(*db);
    answer = fact_producer(c.request)(guard->connection(), c.grant);
  }
  // The two line breaks after the scope make the empty line. Nothing is added after the text, so
  // an expected file must not gain a final line break.
  const std::string actual = answer.summary + "\n" + answer.scope.dump() + "\n\n" + answer.text;
  const auto path = fixtures() / "answers" / (std::string(c.name) + ".txt");
  // With the variable set, the file is rewritten and then compared with itself, so the comparison
  // passes. The stream is a temporary that closes at the end of its statement, so the text is on
  // disk before it is read back.
  if (std::getenv("QUILLOMERE_WRITE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
  }
  // EXPECT rather than ASSERT, so the searches for leaked text below run even when the comparison
  // fails.
  EXPECT_EQ(actual, read_file(path)) << "expected text: " << path;
  // Whatever the grant, nothing of the statement that does not add up leaves.
  EXPECT_EQ(answer.text.find("SECRET"), std::string::npos);
  EXPECT_EQ(answer.text.find("999.99"), std::string::npos);
  // A private category never shows, not even by name.
  EXPECT_EQ(answer.text.find("Pharmacy"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ledger, FactsGoldenTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quill::testing
