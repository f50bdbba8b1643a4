// The dispatcher's argument reading and reply writing. The reasons for values of
// the wrong kind follow one pattern ("invalid type: …, expected …") so the page
// shows a sentence a developer can act on; the other sentences are fixed.
#include "app/dispatcher.h"

#include <sodium.h>

#include <cstdio>
#include <exception>
#include <limits>
#include <new>

#include "base/nul_name.h"

namespace quill {
namespace {

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      return "nothing";
  }
  return "value";
}

Answer finish(const std::string& name, CommandReply reply) {
  Answer answer;
  answer.kind = reply.kind;
  switch (reply.kind) {
    case CommandReply::Kind::Json:
      if (reply.json_text) {
        answer.text = std::move(*reply.json_text);
        break;
      }
      try {
        answer.text = reply.json.dump();
      } catch (const nlohmann::json::type_error&) {
        // Only text that is not valid UTF-8 (a path) can fail to serialise.
        answer.kind = CommandReply::Kind::Error;
        answer.text = kInvalidUtf8Reply;
        answer.code = ErrorCode::invalid;
      }
      break;
    case CommandReply::Kind::Bytes:
      answer.bytes = std::move(reply.bytes);
      break;
    case CommandReply::Kind::Error:
      answer.text = std::move(reply.error);
      answer.code = reply.code;
      break;
  }
  (void)name;
  return answer;
}

// The rejection of a call whose body ended with an exception.
Answer unfinished(const std::string& name, std::string_view why) {
  Answer answer;
  answer.kind = CommandReply::Kind::Error;
  answer.text = "Could not finish " + name + ": " + std::string(why);
  if (!why.empty() && why.back() != '.') answer.text += '.';
  return answer;
}

Answer run(App& app, const Command& command, const std::string& name, std::optional<nlohmann::json> args) {
  Invocation in(app, name, std::move(args));
  try {
    return finish(name, command.body(in));
  } catch (const FatalFault& e) {
    // A fatal fault inside a body: any guard it held is now broken; the call is
    // rejected and the application goes on.
    std::fprintf(stderr, "fault in command %s: %s\n", name.c_str(), e.what());
    return unfinished(name, e.what());
  } catch (const std::bad_alloc&) {
    // A failed allocation is this call's failure only: the guards it held were
    // released unbroken, so the next command is served.
    std::fprintf(stderr, "command %s ran out of memory\n", name.c_str());
    return unfinished(name, "there was not enough memory");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "command %s failed: %s\n", name.c_str(), e.what());
    return unfinished(name, e.what());
  } catch (...) {
    std::fprintf(stderr, "command %s failed\n", name.c_str());
    return unfinished(name, "an unexpected failure");
  }
}

}  // namespace

std::string invalid_type_reason(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::optional<std::string> ArgRead<std::string>::read(const nlohmann::json& value, std::string& out) {
  if (!value.is_string()) return invalid_type_reason(value, "a string");
  out = value.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> ArgRead<int64_t>::read(const nlohmann::json& value, int64_t& out) {
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<int64_t>();
    return std::nullopt;
  }
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return "invalid value: integer `" + value.dump() + "`, expected i64";
    out = static_cast<int64_t>(u);
    return std::nullopt;
  }
  return invalid_type_reason(value, "i64");
}

std::optional<std::string> ArgRead<uint64_t>::read(const nlohmann::json& value, uint64_t& out) {
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0)) {
    out = value.get<uint64_t>();
    return std::nullopt;
  }
  if (value.is_number_integer()) return "invalid value: integer `" + value.dump() + "`, expected u64";
  return invalid_type_reason(value, "u64");
}

std::optional<std::string> ArgRead<bool>::read(const nlohmann::json& value, bool& out) {
  if (!value.is_boolean()) return invalid_type_reason(value, "a boolean");
  out = value.get<bool>();
  return std::nullopt;
}

std::optional<std::string> ArgRead<std::vector<std::string>>::read(const nlohmann::json& value,
                                                                   std::vector<std::string>& out) {
  if (!value.is_array()) return invalid_type_reason(value, "a sequence");
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return invalid_type_reason(item, "a string");
    items.push_back(item.get<std::string>());
  }
  out = std::move(items);
  return std::nullopt;
}

namespace {
void scrub(nlohmann::json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    sodium_memzero(text.data(), text.size());
  } else if (value.is_structured()) {
    for (auto& item : value) scrub(item);
  }
}
}  // namespace

Invocation::~Invocation() {
  if (args_) scrub(*args_);
}

namespace {

// The keys under which every command takes a file or folder name or path (a
// library-relative path, a new name, a trash id, a folder or file chosen
// outside the library), alone or as a list. Such an argument holding a NUL
// is refused with kNulInNameSentence whatever the command, before its body
// runs; other texts (a note's contents, a passphrase) may hold one.
bool names_a_file(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"destination", "folder",    "newRoot", "newStem", "path",   "paths",
                                               "relative",    "relatives", "source",  "sources", "trashId"};
  for (std::string_view k : kKeys)
    if (k == key) return true;
  return false;
}

bool any_text_holds_nul(const nlohmann::json& value) {
  if (value.is_string()) return holds_nul(value.get_ref<const std::string&>());
  if (value.is_array())
    for (const auto& item : value)
      if (any_text_holds_nul(item)) return true;
  return false;
}

}  // namespace

Status Invocation::find(std::string_view key, const nlohmann::json*& value) {
  value = nullptr;
  if (!args_.has_value())
    return invalid(key, "command " + name_ + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  if (!args_->is_object()) return invalid(key, invalid_type_reason(*args_, "a map"));
  auto it = args_->find(std::string(key));
  if (it == args_->end()) return Status::Ok();
  // Refused while the arguments are read, so no body runs with such a name.
  if (names_a_file(key) && any_text_holds_nul(*it)) return fail(kNulInNameSentence, ErrorCode::invalid);
  value = &*it;
  return Status::Ok();
}

Failure Invocation::invalid(std::string_view key, const std::string& reason) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + name_ + "`: " + reason, ErrorCode::invalid);
}

void CommandTable::add(std::string name, Runs runs, CommandBody body) {
  auto [it, inserted] = commands_.emplace(std::move(name), Command{runs, std::move(body)});
  if (!inserted) throw FatalFault("command registered twice: " + it->first);
}

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool dispatch_command(App& app, const CommandTable& table, std::string_view name, std::optional<nlohmann::json> args,
                      std::function<void(Answer)> done) {
  const Command* command = table.find(name);
  if (command == nullptr) return false;
  std::string owned(name);
  if (command->runs == Runs::Serial) {
    done(run(app, *command, owned, std::move(args)));
    return true;
  }
  app.platform().run_async([&app, command, owned = std::move(owned), args = std::move(args),
                            done = std::move(done)]() mutable { done(run(app, *command, owned, std::move(args))); });
  return true;
}

}  // namespace quill
