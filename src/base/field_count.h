// field_count<T>(): how many fields the aggregate T has, found by the compiler
// as the most values it accepts in T's brace initialisation. A list kept beside
// a struct (the names of its fields, with pointers to them) compares its length
// with this count in a static_assert, so a field added to the struct and left
// out of the list is a compile error, not a field nothing ever looks at.
//
// REQUIRES: T is an aggregate without bases, arrays or fields that are
// aggregates themselves (each of those would be counted by its own fields).
//
// Thread safety: compile time only.
#pragma once

#include <cstddef>

namespace quill {

namespace field_count_detail {

// Stands for any field's value in the brace initialisation.
struct AnyField {
  template <typename T>
  operator T() const;  // never defined: only asked whether it converts
};

}  // namespace field_count_detail

template <typename T, typename... Fields>
consteval std::size_t field_count() {
  if constexpr (requires { T{Fields{}..., field_count_detail::AnyField{}}; }) {
    return field_count<T, Fields..., field_count_detail::AnyField>();
  } else {
    return sizeof...(Fields);
  }
}

}  // namespace quill
