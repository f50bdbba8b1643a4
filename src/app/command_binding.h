// Binding a command's body to the table in one line: the body is an ordinary
// function (or lambda) whose parameters say what it needs, and `command`
// supplies them in order:
//   - `App&`: the application;
//   - any other non-const lvalue reference `S&`: the managed state S
//     (`app.state<S>()`, e.g. `Database&`);
//   - every other parameter (a value or a const reference): the next named
//     argument of the call, read by its camelCase key with Invocation::arg
//     (`std::optional<T>` makes it optional; `SecretText` is wiped after;
//     `std::string_view` looks at the call's own text, which the Invocation
//     wipes when the call is done, so a secret is never copied to be read).
// The first argument that cannot be read rejects the call before the body
// runs; the body's Result or Status becomes the reply through reply_with, a
// CommandReply it shapes itself is sent as it is, any other value is written
// as JSON, and a body answering nothing replies null.
//
//   table.add("documents_confirm", command(documents_confirm, "relative"));
//
// Thread safety: as the table; the body runs where the dispatcher runs it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/dispatcher.h"
#include "base/secret.h"

namespace quill {

template <>
struct ArgRead<SecretText> {
  static std::optional<std::string> read(const nlohmann::json& value, SecretText& out) {
    return ArgRead<std::string>::read(value, out.mutable_str());
  }
};

template <>
struct ArgRead<std::string_view> {
  // REQUIRES: `value` outlives `out` (it is the Invocation's own argument).
  static std::optional<std::string> read(const nlohmann::json& value, std::string_view& out) {
    if (!value.is_string()) {
      std::string unused;
      return ArgRead<std::string>::read(value, unused);  // the same reason text as for a std::string
    }
    out = value.get_ref<const std::string&>();
    return std::nullopt;
  }
};

namespace command_detail {

template <class T>
inline constexpr bool kIsResult = false;
template <class T>
inline constexpr bool kIsResult<Result<T>> = true;

// The reply for whatever the body answered.
template <class R>
CommandReply to_reply(R&& answer) {
  using Answer = std::decay_t<R>;
  if constexpr (std::is_same_v<Answer, CommandReply>) {
    return std::forward<R>(answer);
  } else if constexpr (std::is_same_v<Answer, Status> || kIsResult<Answer>) {
    return reply_with(std::forward<R>(answer));
  } else {
    return CommandReply::ok(ReplyJson(std::forward<R>(answer)));
  }
}

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Params = std::tuple<P...>;
};
template <class R, class... P>
struct Signature<R(P...)> : Signature<R (*)(P...)> {};
template <class C, class R, class... P>
struct Signature<R (C::*)(P...) const> : Signature<R (*)(P...)> {};

// A parameter the binding supplies from the application rather than the call.
template <class P>
inline constexpr bool kInjected = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

struct NoSlot {};
template <class P>
using Slot = std::conditional_t<kInjected<P>, NoSlot, std::decay_t<P>>;

template <class P>
inline constexpr size_t kReadCount = kInjected<P> ? 0 : 1;

template <class P>
decltype(auto) pass(Invocation& in, Slot<P>& slot) {
  if constexpr (!kInjected<P>) {
    return static_cast<std::conditional_t<std::is_reference_v<P>, const std::decay_t<P>&, std::decay_t<P>&&>>(slot);
  } else if constexpr (std::is_same_v<std::remove_reference_t<P>, App>) {
    return static_cast<App&>(in.app());
  } else {
    return static_cast<P>(in.app().state<std::remove_reference_t<P>>());
  }
}

template <class F, class... P, size_t... I, size_t N>
CommandReply call(Invocation& in, F& body, const std::array<const char*, N>& keys, std::tuple<P...>*,
                  std::index_sequence<I...>) {
  std::tuple<Slot<P>...> slots;
  size_t next = 0;
  Status read;
  [[maybe_unused]] auto read_one = [&](auto& slot) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(slot)>, NoSlot>) {
      if (read.ok()) read = in.arg(keys[next++], slot);
    }
  };
  (read_one(std::get<I>(slots)), ...);
  if (!read.ok()) return CommandReply::rejected(read.failure());
  if constexpr (std::is_void_v<decltype(body(pass<P>(in, std::get<I>(slots))...))>) {
    body(pass<P>(in, std::get<I>(slots))...);
    return CommandReply::ok(nullptr);
  } else {
    return to_reply(body(pass<P>(in, std::get<I>(slots))...));
  }
}

}  // namespace command_detail

// REQUIRES: as many keys as the body has parameters that are read from the call.
template <class F, class... Keys>
CommandBody command(F body, Keys... keys) {
  using Params = typename command_detail::Signature<std::remove_pointer_t<F>>::Params;
  constexpr size_t kParams = std::tuple_size_v<Params>;
  return [body = std::move(body), names = std::array<const char*, sizeof...(Keys)>{keys...}](Invocation& in) mutable {
    return [&]<size_t... I>(std::index_sequence<I...> seq) {
      static_assert(((command_detail::kReadCount<std::tuple_element_t<I, Params>>)+... + 0) == sizeof...(Keys),
                    "one key per argument the body reads from the call");
      return command_detail::call(in, body, names, static_cast<Params*>(nullptr), seq);
    }
    (std::make_index_sequence<kParams>{});
  };
}

}  // namespace quill
