// The words of a grant by the names the page and the database use; see grant_terms.h. Apart from the grants'
// storage, so reading a command's arguments needs no database.
#include "sharing/grant_terms.h"

#include <array>
#include <utility>

namespace quill {
namespace {

// These names are stored in the tier column and read back by read_grant, which answers "unknown
// tier" for a name not listed here. Renaming one therefore makes the rows already stored under it
// unreadable. The array size has to match the entries: a larger one would add a pair with an empty
// name.
constexpr std::array<std::pair<Tier, std::string_view>, 5> kTiers{{
    {Tier::nothing, "nothing"},
    {Tier::summaries, "summaries"},
    {Tier::amounts, "amounts"},
    {Tier::alias, "alias"},
    {Tier::real, "real"},
}};
// Stored in the duration column of a grant and bound by the same rule as the tier names.
constexpr std::array<std::pair<Duration, std::string_view>, 4> kDurations{{
    {Duration::ask, "ask"},
    {Duration::session, "session"},
    {Duration::days_7, "days_7"},
    {Duration::until_off, "until_off"},
}};
constexpr std::array<std::pair<WindowUnit, std::string_view>, 3> kUnits{{
    {WindowUnit::day, "day"},
    {WindowUnit::week, "week"},
    {WindowUnit::month, "month"},
}};

// The views point at string literals, so they stay valid after the call. A value missing from the
// table gives an empty view, not an error.
template <class E, size_t N>
std::string_view name_of(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
  for (const auto& [e, text] : names)
    if (e == value) return text;
  return {};
}
// The match is exact, case included: "week" is found, while "Week" gives nothing.
template <class E, size_t N>
std::optional<E> from_name(const std::array<std::pair<E, std::string_view>, N>& names, std::string_view text) {
  for (const auto& [e, name] : names)
    if (name == text) return e;
  return std::nullopt;
}

// An enumeration argument: its name as a text, or the one-member object form
// {"name": null} of the JSON reader.
template <class E, size_t N>
std::optional<std::string> read_enum(const nlohmann::json& value, E& out,
                                     const std::array<std::pair<E, std::string_view>, N>& names) {
  // The list of allowed names is built from the table, so the error texts follow it: for the units
  // it reads `day`, `week`, `month`.
  std::string expected;
  for (const auto& [e, text] : names) expected += (expected.empty() ? "`" : ", `") + std::string(text) + "`";
  const nlohmann::json* name = &value;
  nlohmann::json key;
  // The size is checked before begin() is read, so an empty object does not get that far. {"week":
  // null} is unwrapped to "week", while {"week": 1} stays an object and is turned down below.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    key = value.begin().key();
    name = &key;
  }
  // The reason describes the value as it came in. An unwrapped key is a string by nature, so only
  // values that were not unwrapped can fail here.
  if (!name->is_string()) return invalid_type_reason(value, "one of " + expected);
  const auto& text = name->get_ref<const std::string&>();
  // The output is written only on a match; after an unknown name it keeps what it held.
  if (auto e = from_name(names, text)) {
    out = *e;
    return std::nullopt;
  }
  return "unknown variant `" + text + "`, expected one of " + expected;
}

}  // namespace

std::string_view tier_name(Tier tier) {
  return name_of(kTiers, tier);
}

std::string_view tier_label(Tier tier) {
  switch (tier) {
    case Tier::nothing:
      return "nothing";
    case Tier::summaries:
      return "monthly summaries";
    case Tier::amounts:
      return "transactions, no descriptions";
    case Tier::alias:
      return "transactions, names replaced";
    case Tier::real:
      break;
  }
  return "transactions, real names";
}

// Examples: amounts with categories gives "transactions, with your categories", and alias without
// them gives "transactions, names replaced, without your categories". The lower rungs mention
// categories when they are shared, the two upper ones when they are not.
std::string grant_level_label(Tier tier, bool share_categories) {
  const std::string label(tier_label(tier));
  switch (tier) {
    case Tier::nothing:
      // Nothing is sent, categories included.
      return label;
    case Tier::summaries:
      // The spending under each category is answered from this rung on, but only with the categories.
      return share_categories ? label + ", with your categories" : label;
    case Tier::amounts:
      return share_categories ? "transactions, with your categories" : label;
    case Tier::alias:
    case Tier::real:
      break;
  }
  // The ladder's rungs above include the categories; a grant without them says so.
  return share_categories ? label : label + ", without your categories";
}

std::optional<Tier> tier_from_name(std::string_view name) {
  return from_name(kTiers, name);
}
std::optional<Duration> duration_from_name(std::string_view name) {
  return from_name(kDurations, name);
}
std::string_view duration_name(Duration duration) {
  return name_of(kDurations, duration);
}

// set_grant puts these words in brackets at the end of its action-log line. They are for reading
// only; what is stored is duration_name.
std::string_view duration_words(Duration duration) {
  switch (duration) {
    case Duration::ask:
      return "ask me each time";
    case Duration::session:
      return "this session";
    case Duration::days_7:
      return "7 days";
    case Duration::until_off:
      break;
  }
  return "until I turn it off";
}

std::string_view window_unit_name(WindowUnit unit) {
  return name_of(kUnits, unit);
}
std::optional<WindowUnit> window_unit_from_name(std::string_view name) {
  return from_name(kUnits, name);
}

// There is no reader for these names because a status is not stored: read_grant works it out from
// the duration each time.
std::string_view grant_status_name(GrantStatus status) {
  switch (status) {
    case GrantStatus::in_effect:
      return "in_effect";
    case GrantStatus::asks_each_time:
      return "asks_each_time";
    case GrantStatus::expired:
      return "expired";
    case GrantStatus::ended_on_close:
      break;
  }
  return "ended_on_close";
}

std::optional<std::string> ArgRead<Tier>::read(const nlohmann::json& value, Tier& out) {
  return read_enum(value, out, kTiers);
}

std::optional<std::string> ArgRead<Duration>::read(const nlohmann::json& value, Duration& out) {
  return read_enum(value, out, kDurations);
}

// Takes {"count": 3, "unit": "month"} or the pair [3, "month"]. In an object other members are
// ignored, and a missing count is reported before a missing unit.
std::optional<std::string> ArgRead<Window>::read(const nlohmann::json& value, Window& out) {
  const nlohmann::json* count = nullptr;
  const nlohmann::json* unit = nullptr;
  if (value.is_object()) {
    auto c = value.find("count");
    auto u = value.find("unit");
    if (c == value.end()) return "missing field `count`";
    if (u == value.end()) return "missing field `unit`";
    count = &*c;
    unit = &*u;
  } else if (value.is_array()) {
    if (value.size() != 2) return "invalid length " + std::to_string(value.size()) + ", expected struct Window";
    count = &value[0];
    unit = &value[1];
  } else {
    return invalid_type_reason(value, "struct Window");
  }
  // The count is read straight into the output before the unit is looked at, so the output is to
  // be used only when no reason comes back. The range is not checked here; set_grant turns down a
  // count below one.
  if (auto reason = ArgRead<int64_t>::read(*count, out.count)) return reason;
  return read_enum(*unit, out.unit, kUnits);
}

}  // namespace quill
