// The commands of the Shared-as names screen that list contacts and change
// which statement descriptions are shared under which neutral numbered name:
// contacts_list, contacts_share, contacts_follow, contacts_remove,
// contacts_unname and contacts_nickname. A name is given only by the person,
// by hand here or through a rule they wrote; a number is never handed out
// twice ("contacts.highest").
//
// Every command that changes more than one row (share, follow, remove,
// unname) runs in one transaction together with its action-log row, so a
// failure leaves nothing half-done.
//
// Thread safety: each command takes the Database lock for its whole run.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

struct ContactLine {
  std::string description;  // the first wording seen
  uint64_t uses = 0;        // live transaction rows with this line's key
};

struct ContactRuleEntry {
  std::string id;
  std::string phrase;
};

struct Contact {
  std::string id;
  std::string name;
  std::optional<std::string> nickname;
  std::vector<ContactLine> lines;
  uint64_t uses = 0;
  std::vector<ContactRuleEntry> rules;
  // Descriptions one of this contact's rules would name that the person put
  // elsewhere or kept unnamed, while a live transaction carries them.
  std::vector<std::string> exceptions;
};

void to_json(nlohmann::ordered_json& j, const ContactLine& line);
void to_json(nlohmann::ordered_json& j, const ContactRuleEntry& rule);
void to_json(nlohmann::ordered_json& j, const Contact& contact);

// The longest nickname, in Unicode scalar values.
inline constexpr size_t kMaxNicknameChars = 60;

// Every contact in number order, with its lines, uses, rules and exceptions.
Result<std::vector<Contact>> contacts_list(Database& db);

// Puts `descriptions` under `contact`, or under a new contact when none is
// given; with `phrase` also saves a rule for it; `following` descriptions are
// first handed back to the rules. Returns the contact's name.
Result<std::string> contacts_share(App& app, Database& db, const std::vector<std::string>& descriptions,
                                   const std::optional<std::string>& contact, const std::optional<std::string>& phrase,
                                   const std::vector<std::string>& following);

// Hands `descriptions` back to the rules; returns the keys whose line changed.
Result<int64_t> contacts_follow(App& app, Database& db, const std::vector<std::string>& descriptions);

// Removes a contact, its rules and its lines; returns the lines deleted.
Result<int64_t> contacts_remove(App& app, Database& db, const std::string& id);

// Takes `descriptions` off their names (kept unnamed where a rule would name
// them); returns the lines changed.
Result<int64_t> contacts_unname(App& app, Database& db, const std::vector<std::string>& descriptions);

// Sets or (blank or absent) clears a contact's nickname.
Status contacts_nickname(App& app, Database& db, const std::string& contact,
                         const std::optional<std::string>& nickname);

}  // namespace quill
