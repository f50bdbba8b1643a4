// The permission gate and the recorders; see gate.h. One gate that every producer starts with, so no answer
// leaves without its grant checked and its row written.
#include "sharing/gate.h"

#include <iostream>

#include "sharing/history.h"

namespace quill {

// Each text is a clause without a capital or a full stop, because gate sets it after "Refused: "
// in the summary and after "because " in the reply. gate calls this only for a status other than
// in_effect, so the empty view does not reach a sentence.
std::string_view status_reason(GrantStatus status) {
  switch (status) {
    case GrantStatus::asks_each_time:
      return "the user asks to be consulted each time, and has not said yes to this request";
    case GrantStatus::expired:
      return "the permission has expired";
    case GrantStatus::ended_on_close:
      return "the user allowed this for an earlier session of Quillomere, and has not said yes to this request in "
             "this one";
    case GrantStatus::in_effect:
      break;
  }
  return {};
}

// These are whole sentences, unlike the clauses of status_reason, since gate puts them after its
// own full stop.
std::string_view status_follow_up(GrantStatus status) {
  switch (status) {
    case GrantStatus::asks_each_time:
      return "Quillomere asks them on screen when a request arrives, and they can choose a different duration on its "
             "Sharing screen.";
    case GrantStatus::expired:
      return "They can renew it on Quillomere's Sharing screen.";
    case GrantStatus::ended_on_close:
      return "Quillomere asks them on screen when a request arrives, and they can choose a longer duration on its "
             "Sharing screen.";
    case GrantStatus::in_effect:
      break;
  }
  return {};
}

// An empty result lets the producer go on; a filled one is the answer to return. For example, a
// grant at amounts that is in effect, asked for alias, is refused with "They currently allow
// transactions, no descriptions, and this needs at least transactions, names replaced".
std::optional<FactAnswer> gate(GrantStatus status, Tier tier, std::string_view tool, Tier required) {
  // A grant at "nothing" has nothing that could have expired: a new AI, or one
  // that was cut off and came back, starts there, and is told so rather than
  // to renew what it never had.
  if (tier == Tier::nothing && status != GrantStatus::in_effect)
    return refused_answer(tool, "the permission does not reach this level", kNothingAtAll);
  if (status != GrantStatus::in_effect) {
    return refused_answer(tool, status_reason(status),
                          "Nothing was shared, because " + std::string(status_reason(status)) + ". " +
                              std::string(status_follow_up(status)));
  }
  // The comparison follows the order in which Tier declares its rungs, so moving or inserting a
  // rung there changes what passes here.
  if (tier >= required) return std::nullopt;
  return refused_answer(tool, "the permission does not reach this level",
                        "Nothing was shared. The user has not allowed this. They currently allow " +
                            std::string(tier_label(tier)) + ", and this needs at least " +
                            std::string(tier_label(required)) + ". They can change it on Quillomere's Sharing screen.");
}

// The keys "tool" and "reason" are the ones sharing_history reads back out of the stored scope, so
// a rename has to be made in both places.
FactAnswer refused_answer(std::string_view tool, std::string_view reason, std::string text) {
  FactAnswer answer;
  answer.summary = "Refused: " + std::string(reason);
  answer.scope["tool"] = tool;
  answer.scope["reason"] = reason;
  answer.text = std::move(text);
  answer.outcome = "refused";
  return answer;
}

// A string_view does not turn into a std::string by itself, so this copies the text for callers
// that hold only a view.
FactAnswer refused_answer_str(std::string_view tool, std::string_view reason, std::string_view text) {
  return refused_answer(tool, reason, std::string(text));
}

// The detail of a failed write goes to standard error only; the AI gets a fixed sentence. The same
// holds when the answer was itself a refusal, so its text is withheld too.
std::string record_disclosure(Connection& conn, const std::string& client_id, const std::optional<std::string>& program,
                              Tier tier, const FactAnswer& answer) {
  Status written = insert_disclosure(conn, client_id, program, answer.outcome, tier, answer.summary, answer.scope);
  if (written.ok()) return answer.text;
  std::cerr << "refusing to share: the disclosure could not be written: " << written.error() << '\n';
  return kHistoryFailureReply;
}

std::string record_refusal(Database& db, const std::string& client_id, const std::optional<std::string>& program,
                           Tier tier, const FactAnswer& answer) {
  // The guard lives until the function returns, so the lock still covers the insert in
  // record_disclosure.
  auto guard = with_database(db);
  if (!guard.ok()) {
    if (guard.code() == ErrorCode::busy) return "Quillomere is busy. Try again shortly.";
    return guard.error();
  }
  return record_disclosure(guard->connection(), client_id, program, tier, answer);
}

}  // namespace quill
