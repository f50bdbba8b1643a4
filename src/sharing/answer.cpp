// Answering one fact request of an AI client; see answer.h. One path, so the grant is read again under the lock
// and the history row is written before any text leaves.
#include "sharing/answer.h"

#include "base/result.h"
#include "sharing/facts_spending.h"
#include "sharing/facts_summaries.h"
#include "sharing/facts_transactions.h"

namespace quill {

// Answers nullptr for Hello and WhatCanYouSee, which have no facts to produce; answer_fact_request
// treats that as a fatal fault, so its callers must keep those two away from it.
FactProducer fact_producer(Request request) {
  switch (request) {
    case Request::MonthlySummaries:
      return facts_monthly_summaries;
    case Request::TransactionsWithoutDescriptions:
      return facts_transactions_without_descriptions;
    case Request::TransactionsWithAliases:
      return facts_transactions_with_aliases;
    case Request::TransactionsWithRealNames:
      return facts_transactions_with_real_names;
    case Request::SpendingByCategory:
      return facts_spending_by_category;
    case Request::Hello:
    case Request::WhatCanYouSee:
      break;
  }
  return nullptr;
}

// Requests with no case of their own need only summaries. The result is compared with the grant's
// tier using <, so the order in which Tier declares its values matters.
Tier required_tier(Request request) {
  switch (request) {
    case Request::TransactionsWithoutDescriptions:
      return Tier::amounts;
    case Request::TransactionsWithAliases:
      return Tier::alias;
    case Request::TransactionsWithRealNames:
      return Tier::real;
    case Request::MonthlySummaries:
    case Request::SpendingByCategory:
    case Request::Hello:
    case Request::WhatCanYouSee:
      break;
  }
  return Tier::summaries;
}

std::string answer_fact_request(Connection& conn, const std::string& client_id, const std::string& session_id,
                                const std::optional<std::string>& program, Request request, std::string_view asked) {
  const FactProducer producer = fact_producer(request);
  if (producer == nullptr) throw FatalFault("answer_fact_request for a request without a producer");
  const std::string tool(request_text(request));
  auto grant = read_grant(conn, client_id, session_id);
  if (!grant.ok()) {
    // The refusal goes through record_disclosure like any other answer; with no grant to take a
    // tier from, it is recorded under Tier::nothing.
    return record_disclosure(conn, client_id, program, Tier::nothing,
                             refused_answer(tool, "the permission could not be read",
                                            "Nothing was shared. Quillomere could not read what the user allows this "
                                            "AI to see: " +
                                                grant.error()));
  }
  // A copy, because the status may be changed below for the producer alone.
  Grant effective = *grant;
  const bool asks = effective.status == GrantStatus::asks_each_time || effective.status == GrantStatus::ended_on_close;
  // Two cases skip the asking: the user has already answered, or the tier is too low for the
  // request, so asking could not help. With a grant of amounts and a request for real names, the
  // producer sees a grant in effect and judges it by its tier.
  if (asks && (!asked.empty() || effective.tier < required_tier(request))) effective.status = GrantStatus::in_effect;
  FactAnswer answer = producer(conn, effective);
  if (!asked.empty()) {
    // Only a shared answer is renamed, so a refusal keeps its own outcome even after the user
    // allowed it once.
    if (asked == "once" && answer.outcome == "shared") answer.outcome = "allowed_once";
    // Indexing a null scope by key would turn it into an object, and an array would throw, so only
    // an object gets the key.
    if (answer.scope.is_object()) answer.scope["asked"] = std::string(asked);
  }
  return record_disclosure(conn, client_id, program, grant->tier, answer);
}

}  // namespace quill
