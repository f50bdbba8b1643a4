// The command dispatcher: the one road from the page to the core. A call names a
// command and carries its arguments as one JSON object with camelCase keys; the
// dispatcher finds the command in the table, the command's entry reads each
// argument in order (the first that fails rejects the call before the body runs),
// runs the body, and answers exactly once: a JSON text, raw bytes, or one sentence.
//
// Each area registers its own commands (register_<area>_commands in its
// <area>_commands.h) into the table built by build_command_table().
//
// Thread safety: a CommandTable is read-only after it is built. A Serial
// command runs on the thread that dispatches it, an Async one on
// Platform::run_async (see Runs).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/json_text.h"
#include "base/result.h"

namespace quill {

using ReplyJson = nlohmann::ordered_json;

// What a body answers. A JSON answer is either a tree of values, written out
// by the dispatcher, or text the body already wrote (json_text) for answers too
// large to hold as a tree; the page receives the same bytes either way.
struct CommandReply {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  ReplyJson json;                                       // Kind::Json, unless json_text is set
  std::vector<unsigned char> bytes;                     // Kind::Bytes
  std::string error;                                    // Kind::Error
  ErrorCode code = ErrorCode::failed;                   // Kind::Error
  std::optional<std::string> json_text = std::nullopt;  // Kind::Json: the answer as written JSON, sent as it is

  static CommandReply ok(ReplyJson value) { return {Kind::Json, std::move(value), {}, {}}; }
  static CommandReply written(JsonText text) {
    CommandReply reply;
    reply.json_text = std::move(text.text);
    return reply;
  }
  static CommandReply raw(std::vector<unsigned char> data) { return {Kind::Bytes, nullptr, std::move(data), {}}; }
  static CommandReply rejected(std::string sentence, ErrorCode code = ErrorCode::failed) {
    return {Kind::Error, nullptr, {}, std::move(sentence), code};
  }
  static CommandReply rejected(const Failure& failure) { return rejected(failure.message, failure.code); }
};

// What the page receives: serialized JSON text, bytes, or the rejection sentence.
struct Answer {
  CommandReply::Kind kind = CommandReply::Kind::Json;
  std::string text;  // the JSON text (Json) or the sentence (Error)
  std::vector<unsigned char> bytes;
  ErrorCode code = ErrorCode::failed;  // Error
};

// Reading one argument of a given type from its JSON value. Specialise
// ArgRead<T> for an argument type of your area (an enumeration sent as a text,
// an object): read() answers nothing when `value` fits, else the reason.
template <class T, class Enable = void>
struct ArgRead;

template <>
struct ArgRead<std::string> {
  static std::optional<std::string> read(const nlohmann::json& value, std::string& out);
};
template <>
struct ArgRead<int64_t> {
  static std::optional<std::string> read(const nlohmann::json& value, int64_t& out);
};
template <>
struct ArgRead<uint64_t> {
  static std::optional<std::string> read(const nlohmann::json& value, uint64_t& out);
};
template <>
struct ArgRead<bool> {
  static std::optional<std::string> read(const nlohmann::json& value, bool& out);
};
template <>
struct ArgRead<std::vector<std::string>> {
  static std::optional<std::string> read(const nlohmann::json& value, std::vector<std::string>& out);
};

// The reason text for a value of the wrong JSON kind, e.g.
// "invalid type: floating point `2.5`, expected i64".
std::string invalid_type_reason(const nlohmann::json& value, std::string_view expected);

// Reads an enumeration sent as one of a fixed list of texts.
template <class E>
std::optional<std::string> read_variant(const nlohmann::json& value, E& out,
                                        std::initializer_list<std::pair<const char*, E>> variants) {
  std::string expected;
  for (const auto& [text, e] : variants) expected += std::string(expected.empty() ? "" : ", ") + "`" + text + "`";
  if (!value.is_string()) return invalid_type_reason(value, "one of " + expected);
  const auto& s = value.get_ref<const std::string&>();
  for (const auto& [text, e] : variants) {
    if (s == text) {
      out = e;
      return std::nullopt;
    }
  }
  return "unknown variant `" + s + "`, expected one of " + expected;
}

// One call being answered.
class Invocation {
 public:
  // `args` empty means the page sent a bytes payload instead of a JSON object.
  Invocation(App& app, std::string name, std::optional<nlohmann::json> args)
      : app_(app), name_(std::move(name)), args_(std::move(args)) {}
  // Arguments can carry secrets (passphrases, recovery keys, PDF passwords):
  // every text in them is overwritten with zeros when the call is done.
  ~Invocation();
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;

  App& app() { return app_; }
  const std::string& name() const { return name_; }

  // Reads the required argument `key` (camelCase) into `out`; an
  // std::optional<T> target makes it optional (absent or null gives nothing).
  template <class T>
  Status arg(std::string_view key, T& out) {
    const nlohmann::json* value = nullptr;
    if (Status s = find(key, value); !s.ok()) return s;
    if constexpr (is_optional<T>::value) {
      if (value == nullptr || value->is_null()) {
        out.reset();
        return Status::Ok();
      }
      typename T::value_type inner{};
      if (auto reason = ArgRead<typename T::value_type>::read(*value, inner)) return invalid(key, *reason);
      out = std::move(inner);
      return Status::Ok();
    } else {
      if (value == nullptr) return invalid(key, "command " + name_ + " missing required key " + std::string(key));
      if (auto reason = ArgRead<T>::read(*value, out)) return invalid(key, *reason);
      return Status::Ok();
    }
  }

  // Reads several arguments in order, stopping at the first that fails:
  // in.args("relative", relative, "position", position).
  Status args() { return Status::Ok(); }
  template <class T, class... Rest>
  Status args(std::string_view key, T& out, Rest&&... rest) {
    if (Status s = arg(key, out); !s.ok()) return s;
    return args(std::forward<Rest>(rest)...);
  }

 private:
  template <class T>
  struct is_optional : std::false_type {};
  template <class T>
  struct is_optional<std::optional<T>> : std::true_type {};

  Status find(std::string_view key, const nlohmann::json*& value);
  Failure invalid(std::string_view key, const std::string& reason) const;

  App& app_;
  std::string name_;
  std::optional<nlohmann::json> args_;
};

// Turns a body's result into a reply: the value written as JSON (a Status as
// null), or the failure sentence unchanged.
template <class T>
CommandReply reply_with(Result<T> result) {
  if (!result.ok()) return CommandReply::rejected(result.failure());
  if constexpr (std::is_void_v<T>) {
    return CommandReply::ok(nullptr);
  } else {
    return CommandReply::ok(ReplyJson(std::move(result).value()));
  }
}
inline CommandReply reply_with(Result<JsonText> result) {
  if (!result.ok()) return CommandReply::rejected(result.failure());
  return CommandReply::written(std::move(result).value());
}
inline CommandReply reply_with(Status status) {
  if (!status.ok()) return CommandReply::rejected(status.failure());
  return CommandReply::ok(nullptr);
}

// Where a command's body runs.
//
// Serial: on the thread that calls dispatch_command, before it returns. The
// window calls it from one worker of its own, "quill-commands", which takes
// the page's calls one after another in the order they came: Serial bodies
// never run side by side, and never on the GTK thread, so they may wait on
// the Database lock. What a header calls "the commands worker" is that one.
// Async: on a worker of Platform::run_async ("quill-async" in the window),
// side by side with each other and with the Serial ones; for the long work
// (a backup, a check, a restore, an update) that must not hold up the calls
// behind it.
enum class Runs { Serial, Async };
using CommandBody = std::function<CommandReply(Invocation&)>;

struct Command {
  Runs runs;
  CommandBody body;
};

class CommandTable {
 public:
  // A name registered twice is a fatal fault.
  void add(std::string name, Runs runs, CommandBody body);
  void add(std::string name, CommandBody body) { add(std::move(name), Runs::Serial, std::move(body)); }
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// The table of every command the core serves.
CommandTable build_command_table();

// The framework's sentence for a name that matches no command.
std::string command_not_found(std::string_view name);

// Finds `name` and answers the call through `done` (now for a synchronous
// command, later from a worker for an asynchronous one). Answers false, without
// calling `done`, for a name that is not a command.
bool dispatch_command(App& app, const CommandTable& table, std::string_view name, std::optional<nlohmann::json> args,
                      std::function<void(Answer)> done);

}  // namespace quill
