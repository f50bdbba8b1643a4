// The six tools of the --mcp mode; see mcp_tools.h. Each only decides which question it asks the running
// application and how long it waits.
#include "mcp/mcp_tools.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include "app/dispatcher.h"
#include "base/clock.h"
#include "base/thread_annotations.h"
#include "mcp/blocking_pool.h"
#include "mcp/bridge_client.h"
#include "mcp/deadline_timer.h"

namespace quill {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The longest a tool waits for the desktop application. Its own wait for the
// person's consent ends 40 seconds after the request was sent, so 45 seconds
// leaves it time to record the outcome and answer.
constexpr std::chrono::milliseconds kAnswerWait{45'000};
// How long a worker's socket exchange may outlast its call's deadline: well
// above the timer thread's wake-up latency on a busy machine.
constexpr std::chrono::milliseconds kWorkerGrace{1'000};

// One call's way back to its caller, shared by the worker and the deadline;
// the first to finish takes it, the other finds it gone.
class Pending {
 public:
  explicit Pending(std::function<void(std::string)> answer) : answer_(std::move(answer)) {}
  void finish(std::string text) {
    std::function<void(std::string)> answer;
    {
      MutexLock hold(mutex_);
      answer = std::move(answer_);
      answer_ = nullptr;
    }
    if (answer) answer(std::move(text));
  }

 private:
  Mutex mutex_;
  std::function<void(std::string)> answer_ GUARDED_BY(mutex_);
};

}  // namespace

const std::vector<McpTool>& mcp_tool_list() {
  static const std::vector<McpTool> tools{
      {"what_can_you_see",
       "Ask Quillomere what it is currently allowed to share from this person's documents. Call this "
       "before asking for anything else, and again whenever the user asks what you can see: the user "
       "can change it at any moment, so an earlier answer may be out of date.",
       Request::WhatCanYouSee},
      {"monthly_summaries",
       "Money in, money out and the closing balance for each month, per account, from bank statements "
       "Quillomere has read and verified. Says which months it found and which are missing. Requires at "
       "least the 'monthly summaries' permission.",
       Request::MonthlySummaries},
      {"transactions_without_descriptions",
       "Every transaction as a date, amount, direction and running balance, per account, from bank "
       "statements Quillomere has read and verified. Descriptions are not included at this level, so "
       "two transactions cannot be told to be the same merchant. Says which months it found and which "
       "are missing. Requires at least the 'transactions, no descriptions' permission.",
       Request::TransactionsWithoutDescriptions},
      {"transactions_with_aliases",
       "Every transaction with a date, amount, direction and running balance, and a name like 'Contact "
       "3' shared in place of what the statement printed wherever the user has named that line. The "
       "user makes the names and puts lines under them, so repeats under one name are visible as "
       "repeats, unless its statement was deleted and added again. A transaction with no name is one "
       "the user has not named. Two different names, or transactions with no name, may still be the "
       "same person or business. Never conclude that two names are two parties, never guess what a name "
       "is, and never present one to the user as a merchant name. Only the user can look one up, in "
       "Quillomere. Requires at least the 'transactions, names replaced' permission.",
       Request::TransactionsWithAliases},
      {"transactions_with_real_names",
       "Every transaction with a date, amount, direction, running balance and the description exactly "
       "as the bank printed it, unedited. Descriptions are often abbreviated, carry reference numbers, "
       "and name the payment rail rather than the merchant - read them as printed rather than inferring "
       "what a transaction was for. This is the widest permission Quillomere offers and the user must "
       "have chosen it deliberately. Requires the 'transactions, real names' permission.",
       Request::TransactionsWithRealNames},
      {"spending_by_category",
       "Money out in each category the user puts their own transactions in, per account per month, from "
       "bank statements Quillomere has read and verified. A category is the user's own label, not "
       "anything printed on the statement, so never report one as what a merchant is. Some categories "
       "are deliberately never sent and their transactions are counted under 'no category' along with "
       "everything the user has not categorized - that figure is usually mostly uncategorized "
       "transactions, so never describe it as hidden or withheld spending and never try to work out "
       "what is in it. Carries no individual transactions. Requires at least the 'monthly summaries' "
       "permission AND the separate 'share categories' switch, which is off by default.",
       Request::SpendingByCategory},

  };
  return tools;
}

const ordered_json& tool_input_schema() {
  // The schema of a record with no fields under JSON Schema draft 2020-12,
  // without the generator's title: made once and shared by all six tools.
  static const ordered_json schema = [] {
    ordered_json s = ordered_json::object();
    s["type"] = "object";
    s["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    return s;
  }();
  return schema;
}

ordered_json tool_record(const McpTool& tool) {
  ordered_json j = ordered_json::object();
  j["name"] = tool.name;
  j["description"] = tool.description;
  j["inputSchema"] = tool_input_schema();
  return j;
}

const McpTool* find_tool(std::string_view name) {
  for (const McpTool& tool : mcp_tool_list()) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

std::optional<std::string> decode_nothing(const json* arguments) {
  if (arguments == nullptr || arguments->is_null() || arguments->is_object()) return std::nullopt;
  return invalid_type_reason(*arguments, "struct Nothing");
}

std::chrono::milliseconds answer_wait() {
  const char* v = std::getenv("QUILLOMERE_TEST_ANSWER_WAIT_MS");
  if (v == nullptr || *v == '\0') return kAnswerWait;
  char* end = nullptr;
  unsigned long long ms = std::strtoull(v, &end, 10);
  if (end == nullptr || *end != '\0' || ms == 0) return kAnswerWait;
  return std::min(kAnswerWait, std::chrono::milliseconds(ms));
}

std::optional<std::string> client_name_from_meta(const json* meta) {
  if (meta == nullptr || !meta->is_object()) return std::nullopt;
  auto it = meta->find("io.modelcontextprotocol/clientInfo");
  if (it == meta->end() || !it->is_object()) return std::nullopt;
  const json& info = *it;
  auto is_string_at = [&](const char* key, bool required) {
    auto f = info.find(key);
    if (f == info.end() || f->is_null()) return !required;
    return f->is_string();
  };
  if (!is_string_at("name", true) || !is_string_at("version", true)) return std::nullopt;
  if (!is_string_at("title", false) || !is_string_at("description", false) || !is_string_at("websiteUrl", false))
    return std::nullopt;
  if (auto icons = info.find("icons"); icons != info.end() && !icons->is_null() && !icons->is_array())
    return std::nullopt;
  return info["name"].get<std::string>();
}

void ask_app(Request request, std::optional<std::string> program, std::chrono::milliseconds wait,
             std::function<void(std::string)> answer) {
  Ask ask{std::move(program), request, unix_millis_now()};
  auto pending = std::make_shared<Pending>(std::move(answer));
  // The deadline is armed first so that a worker is never started without one;
  // without a timer the call is answered as if its worker had failed.
  const auto deadline = DeadlineTimer::Clock::now() + wait;
  if (!DeadlineTimer::shared().at(deadline, [pending] { pending->finish(kNotInTimeText); })) {
    pending->finish(kNotInTimeText);
    return;
  }
  // The worker's own exchange ends a little after the timer's deadline, so a
  // call whose wait ran out is always answered by the timer with the
  // not-in-time text, never by the worker with the not-open one.
  bool started = BlockingPool::shared().spawn([pending, ask = std::move(ask), deadline] {
    std::optional<std::string> text;
    try {
      text = bridge_send(ask, deadline + kWorkerGrace);
    } catch (...) {
      pending->finish(kNotInTimeText);
      return;
    }
    pending->finish(text ? std::move(*text) : std::string(kNotOpenText));
  });
  if (!started) pending->finish(kNotInTimeText);
}

}  // namespace quill
