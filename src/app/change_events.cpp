// The change event that tells the page what to read again; see change_events.h. One sender, so every area names
// its topics the same way.
#include "app/change_events.h"

#include <nlohmann/json.hpp>

#include "app/app.h"

namespace quill {

std::string_view change_topic_text(ChangeTopic topic) {
  switch (topic) {
    case ChangeTopic::Files:
      return "files";
    case ChangeTopic::Documents:
      return "documents";
    case ChangeTopic::Accounts:
      return "accounts";
    case ChangeTopic::Reminders:
      return "reminders";
    case ChangeTopic::Sharing:
      return "sharing";
    case ChangeTopic::Lock:
      return "lock";
    case ChangeTopic::Filed:
      return "filed";
  }
  return "files";
}

void emit_changed(App& app, const std::vector<ChangeTopic>& topics) {
  nlohmann::json payload = nlohmann::json::array();
  for (ChangeTopic t : topics) payload.push_back(change_topic_text(t));
  app.platform().emit("data://changed", payload);
}

void emit_changed(App& app, std::initializer_list<ChangeTopic> topics) {
  emit_changed(app, std::vector<ChangeTopic>(topics));
}

void emit_all_changed(App& app) {
  emit_changed(app, {ChangeTopic::Lock, ChangeTopic::Files, ChangeTopic::Documents, ChangeTopic::Accounts,
                     ChangeTopic::Reminders, ChangeTopic::Sharing});
}

}  // namespace quill
