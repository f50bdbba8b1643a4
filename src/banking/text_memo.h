// TextMemo: what a pure function of a text answered, remembered for the
// length of one scope on one thread.
//
// Reading one statement asks the same questions of the same text many times
// over: every proposed reading, and every section of each, asks for the dates
// of the same lines outside the tables, and the words of a run are tried as a
// date or a figure in every stretch that holds them. While a TextMemo lives,
// `TextMemo<Value, Tag>::answer` computes each distinct text's value once and
// answers again from what it computed; with none alive it computes every
// time. A scope is held for one statement, so nothing read of one is ever
// answered for another, and its memory goes with it. An inner scope answers
// from its own memory alone until it ends.
//
// Thread safety: each thread has its own scopes; a scope is used only on the
// thread that made it.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quill {

// A hash of texts under which a map keyed by std::string is looked up by a
// view (with std::equal_to<>), without a copy of the text made for it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename Value, typename Tag>
class TextMemo {
 public:
  TextMemo() : outer_(current()) { current() = this; }
  ~TextMemo() { current() = outer_; }
  TextMemo(const TextMemo&) = delete;
  TextMemo& operator=(const TextMemo&) = delete;

  // compute(text), or what it gave for the same text in this thread's
  // innermost live scope.
  template <typename Compute>
  static Value answer(std::string_view text, Compute&& compute) {
    TextMemo* scope = current();
    if (!scope) return compute(text);
    // Looked up by the view itself: most questions are asked again, and a
    // copy of the text is made only where it is remembered.
    const size_t hash = TextHash{}(text);
    if (auto it = scope->known_.find(Asked{text, hash}); it != scope->known_.end()) return it->second;
    Value value = compute(text);
    scope->known_.emplace(Known{scope->kept(text), hash}, value);
    return value;
  }

 private:
  static TextMemo*& current() {
    thread_local TextMemo* scope = nullptr;
    return scope;
  }

  // A copy of `text` that lives as long as the scope.
  std::string_view kept(std::string_view text) {
    if (text.empty()) return {};
    char* copy = static_cast<char*>(arena_.allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
  }

  // Each text is hashed once, for its look-up and for its keeping both: a
  // text remembered carries its hash, and one asked of is looked up by it.
  struct Known {
    std::string_view text;
    size_t hash;
  };
  struct Asked {
    std::string_view text;
    size_t hash;
  };
  struct ByHash {
    using is_transparent = void;
    size_t operator()(const Known& k) const { return k.hash; }
    size_t operator()(const Asked& a) const { return a.hash; }
  };
  struct SameText {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return a.hash == b.hash && std::string_view(a.text) == std::string_view(b.text);
    }
  };
  // A statement remembers tens of thousands of texts and lets them all go
  // at once: their copies and the map's nodes are cut from blocks that go
  // with the scope, rather than allocated and freed one by one.
  std::pmr::monotonic_buffer_resource arena_;
  std::pmr::unordered_map<Known, Value, ByHash, SameText> known_{&arena_};
  TextMemo* outer_;
};

}  // namespace quill
