// A database with the command table, plus writers of statements and rows and
// readers of contact lines, for the shared-as names and the ledger list.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "documents/documents_fixture.h"

namespace quill::testing {

class AliasesTest : public DocumentsTest {
 protected:
  // One live bank statement "s.pdf" with one row per description.
  void statement_with(const std::vector<std::string>& descriptions, const std::string& doc = "s") {
    add_document({.id = doc, .path = doc + ".pdf", .doc_date = "2026-03-31"});
    int64_t position = 0;
    for (const std::string& d : descriptions) {
      add_row(doc, position, 100, "out", 0, "2026-03-0" + std::to_string(position % 9 + 1), d);
      ++position;
    }
  }

  // A new contact for `descriptions`; answers its name.
  std::string share(const std::vector<std::string>& descriptions, std::optional<std::string> phrase = std::nullopt,
                    std::optional<std::string> contact = std::nullopt) {
    nlohmann::json args = {{"descriptions", descriptions}, {"following", nlohmann::json::array()}};
    args["phrase"] = phrase ? nlohmann::json(*phrase) : nlohmann::json(nullptr);
    args["contact"] = contact ? nlohmann::json(*contact) : nlohmann::json(nullptr);
    auto name = run_ok("contacts_share", args);
    return name.is_string() ? name.get<std::string>() : "";
  }

  std::string contact_id(const std::string& name) {
    return text("SELECT id FROM contacts WHERE name = ?1", {name}).value_or("");
  }

  // "Contact 3" or "rule:Contact 3" for a line named by a rule, "unnamed" for
  // a line kept unnamed, "" for no line.
  std::string line_state(const std::string& key) {
    auto name = text(
        "SELECT CASE WHEN l.contact IS NULL THEN 'unnamed' "
        "WHEN l.by_rule = 1 THEN 'rule:' || c.name ELSE c.name END "
        "FROM contact_lines l LEFT JOIN contacts c ON c.id = l.contact WHERE l.key = ?1",
        {key});
    return name.value_or("");
  }

  int64_t log_rows(const std::string& detail) {
    return number("SELECT COUNT(*) FROM action_log WHERE detail = ?1", {detail});
  }
};

}  // namespace quill::testing
