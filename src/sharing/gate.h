// The permission gate and the recorders. Every fact producer returns a
// FactAnswer, sharing or refusing, and starts with `gate`: the grant must be in
// effect and its tier must reach the rung the answer needs. The recorders write
// the disclosure row first and let the text out only when the row was written;
// a refusal is recorded like a share.
//
// Thread safety: gate and the answer builders are pure; record_disclosure runs
// under the database lock its caller holds; record_refusal takes the lock.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"
#include "sharing/grants.h"

namespace quill {

struct FactAnswer {
  std::string text;
  std::string summary;
  nlohmann::ordered_json scope = nlohmann::ordered_json::object();
  std::string outcome;  // "shared", "refused" or "allowed_once"
};

// The reason and follow-up of a status that is not in effect.
std::string_view status_reason(GrantStatus status);
std::string_view status_follow_up(GrantStatus status);

// What an AI is told when its grant is at the tier "nothing" and so has
// nothing that could have expired or ended.
inline constexpr const char* kNothingAtAll =
    "Nothing. Permission is set to share nothing at all: I can say bank statements exist, and nothing inside them. "
    "The user changes this on Quillomere's Sharing screen.";

// Nothing when the grant lets `tool` through, else its refusal. The status
// comes before the tier, except that a grant at the tier "nothing" that is
// not in effect is refused with kNothingAtAll.
std::optional<FactAnswer> gate(GrantStatus status, Tier tier, std::string_view tool, Tier required);

FactAnswer refused_answer(std::string_view tool, std::string_view reason, std::string text);
FactAnswer refused_answer_str(std::string_view tool, std::string_view reason, std::string_view text);

inline constexpr const char* kHistoryFailureReply =
    "Nothing was shared. Quillomere could not write this request to its own history, and it will not hand over "
    "figures it cannot record. The user can see the error in the app.";

// REQUIRES: the caller holds the database lock of `conn`.
// The answer's text once its disclosure row is written; the history-failure
// sentence (and a line on standard error) when it cannot be.
std::string record_disclosure(Connection& conn, const std::string& client_id, const std::optional<std::string>& program,
                              Tier tier, const FactAnswer& answer);

// Takes the lock for the write only; busy and locked answer their sentences
// and record nothing.
std::string record_refusal(Database& db, const std::string& client_id, const std::optional<std::string>& program,
                           Tier tier, const FactAnswer& answer);

}  // namespace quill
