// The change event "data://changed": tells the page which areas to read again.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

namespace quill {

class App;

// Sent as the texts "files", "documents", "accounts", "reminders", "sharing",
// "lock" and "filed". "filed" is a change of the documents made by the reading
// queue, whose documents://progress event told the rows of the documents list
// it changed: to the page's documents list that is the whole change, to every
// other reader of the documents it is a change of them as "documents" is.
enum class ChangeTopic { Files, Documents, Accounts, Reminders, Sharing, Lock, Filed };

std::string_view change_topic_text(ChangeTopic topic);

// Sends "data://changed" with the topics in the caller's order. Never fails.
void emit_changed(App& app, std::initializer_list<ChangeTopic> topics);
void emit_changed(App& app, const std::vector<ChangeTopic>& topics);

// Locking, unlocking, protecting and applying a restore announce everything, lock first.
void emit_all_changed(App& app);

}  // namespace quill
