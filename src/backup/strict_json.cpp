// The strict JSON reader of the backup's records: see strict_json.h.
#include "backup/strict_json.h"

#include <limits>
#include <set>
#include <vector>

#include "backup/format.h"

namespace quill::strict_json {
namespace {

// Only the three record objects have a list. Strict gets the empty set because key() checks every
// key there, Lenient because it checks none.
const std::set<std::string, std::less<>>& listed_keys(Role role) {
  static const std::set<std::string, std::less<>> header = {"format",  "app_version", "schema_version",
                                                            "made_at", "backup_id",   "vault"};
  static const std::set<std::string, std::less<>> manifest = {"device", "library", "entries"};
  static const std::set<std::string, std::less<>> entry = {"kind",   "path",     "piece", "size",
                                                           "sha256", "modified", "mode"};
  static const std::set<std::string, std::less<>> none;
  switch (role) {
    case Role::HeaderRoot:
      return header;
    case Role::ManifestRoot:
      return manifest;
    case Role::Entry:
      return entry;
    default:
      return none;
  }
}

// Every event answers whether to go on, and one false ends the parse. frames_ holds the objects
// and arrays still open, outermost first: key() picks the role of the value that follows, open()
// gives it to a new frame, and close() goes back to the parent.
class StrictSax : public nlohmann::json_sax<Json> {
 public:
  explicit StrictSax(Role root_role) : next_role_(root_role) {}

  Json& result() { return root_; }

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool v) override { return value(Json(v)); }
  bool number_integer(number_integer_t v) override { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
  // A number with a fraction or an exponent, or an integer too large for 64 bits, arrives here, so
  // read_unsigned and read_i32 refuse it: 1.0 is not taken for 1.
  bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
  bool string(string_t& v) override { return value(Json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Frame& frame = frames_.back();
    const auto& listed = listed_keys(frame.role);
    const bool is_listed = listed.count(k) != 0;
    const bool strict = is_listed || frame.role == Role::Strict;
    if (strict && !frame.seen.insert(k).second) return false;  // a key given twice
    // Lenient passes down to whatever is nested: {"a":1,"a":2} is let by under an unlisted key of
    // the manifest, the later value replacing the earlier, but ends the parse under "device".
    if (frame.role == Role::Lenient || (!is_listed && frame.role != Role::Strict)) {
      next_role_ = Role::Lenient;
    } else if (frame.role == Role::ManifestRoot && k == "entries") {
      next_role_ = Role::Entries;
    } else {
      next_role_ = Role::Strict;
    }
    pending_key_ = k;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    Json* node;
    Role role;
    // Kept per object, so two entries may each have a "path", but one entry may not have two.
    std::set<std::string, std::less<>> seen;
  };

  // Where the next value goes: the root, the end of an array, or the pending key.
  Json* place(Json v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    // Growing the parent can move its earlier children, but those are closed already. frames_
    // points only at open containers, of which the innermost is the one that grows, so its
    // pointers stay valid.
    Json& parent = *frames_.back().node;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[pending_key_];
    slot = std::move(v);
    return &slot;
  }

  Role element_role() const {
    if (frames_.empty()) return next_role_;
    const Frame& frame = frames_.back();
    // No key() runs between the elements of an array, and next_role_ may be left over from a key
    // inside the previous element, so the array's own frame decides.
    if (frame.node->is_array()) {
      if (frame.role == Role::Entries) return Role::Entry;
      return frame.role == Role::Lenient ? Role::Lenient : Role::Strict;
    }
    return next_role_;
  }

  bool value(Json v) {
    (void)place(std::move(v));
    return true;
  }

  bool open(Json empty) {
    // Tested before the new container is added: kMaxJsonDepth of them may be open at once, and one
    // more ends the parse.
    if (frames_.size() >= kMaxJsonDepth) return false;
    const Role role = element_role();
    Json* node = place(std::move(empty));
    frames_.push_back(Frame{node, role, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Frame> frames_;
  std::string pending_key_;
  Role next_role_;
};

}  // namespace

// The role does not test the root's type: the bytes "5" parse under HeaderRoot too, so a result is
// not yet known to be an object.
std::optional<Json> parse_strict(std::string_view bytes, Role role) {
  StrictSax sax(role);
  bool ok = false;
  try {
    ok = Json::sax_parse(bytes.begin(), bytes.end(), &sax, nlohmann::json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) return std::nullopt;
  return std::move(sax.result());
}

std::optional<uint64_t> read_unsigned(const Json& v, uint64_t max) {
  uint64_t n = 0;
  // Asked first because is_number_integer is true for unsigned values as well, and one above the
  // int64_t range would turn negative there.
  if (v.is_number_unsigned()) {
    n = v.get<uint64_t>();
  } else if (v.is_number_integer()) {
    const int64_t s = v.get<int64_t>();
    if (s < 0) return std::nullopt;
    n = static_cast<uint64_t>(s);
  } else {
    return std::nullopt;
  }
  if (n > max) return std::nullopt;
  return n;
}

std::optional<int32_t> read_i32(const Json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    // Compared while still unsigned: 18446744073709551615 cast to int64_t would be -1 and pass for
    // a valid number.
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(n);
  }
  if (!v.is_number_integer()) return std::nullopt;
  const int64_t n = v.get<int64_t>();
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(n);
}

// On a value of the wrong type `out` keeps what it held, so it means something only after true.
bool read_optional_text(const Json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return true;
  }
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_optional_unsigned(const Json& object, const char* key, uint64_t max, std::optional<uint64_t>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return true;
  }
  auto n = read_unsigned(*it, max);
  // A number above `max` fails the read instead of being clamped: with a `max` of 10, 11 answers
  // false and leaves `out` as it was.
  if (!n) return false;
  out = *n;
  return true;
}

}  // namespace quill::strict_json
