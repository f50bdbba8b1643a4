// The words of a grant: the rungs of the sharing ladder, how long a grant
// holds, the units of its window and its status, each by the name the page and
// the database use for it, and the readers of them as command arguments.
//
// Thread safety: pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"

namespace quill {

// The sharing ladder; each rung includes every rung below it.
enum class Tier { nothing, summaries, amounts, alias, real };
enum class Duration { ask, session, days_7, until_off };
enum class WindowUnit { day, week, month };
enum class GrantStatus { in_effect, asks_each_time, expired, ended_on_close };

std::string_view tier_name(Tier tier);
// "monthly summaries", "transactions, real names", …
std::string_view tier_label(Tier tier);
// The whole level a grant allows, in the words of the ladder's rung the person
// chose ("transactions, with your categories"), with whether the person's
// categories go along wherever the rung's own words do not tell it; a record
// of the grant says this, never the tier alone, which would understate it.
std::string grant_level_label(Tier tier, bool share_categories);
std::optional<Tier> tier_from_name(std::string_view name);
std::optional<Duration> duration_from_name(std::string_view name);
std::string_view duration_name(Duration duration);
// The words of the action log: "ask me each time", "7 days", …
std::string_view duration_words(Duration duration);
std::string_view window_unit_name(WindowUnit unit);
std::optional<WindowUnit> window_unit_from_name(std::string_view name);
std::string_view grant_status_name(GrantStatus status);

struct Window {
  int64_t count = 0;
  WindowUnit unit = WindowUnit::month;
};

template <>
struct ArgRead<Tier> {
  static std::optional<std::string> read(const nlohmann::json& value, Tier& out);
};
template <>
struct ArgRead<Duration> {
  static std::optional<std::string> read(const nlohmann::json& value, Duration& out);
};
template <>
struct ArgRead<Window> {
  static std::optional<std::string> read(const nlohmann::json& value, Window& out);
};

}  // namespace quill
