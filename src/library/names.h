// File-name rules of the library: the free numbered variant of a taken name,
// the slug of a note title, Unicode white-space trimming and the split of a
// name into stem and extension.
//
// Thread safety: stateless; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The text after the last "." of `name`, or nothing when the name has no "."
// or its only "." is its first character (".profile"), or it is "..".
std::optional<std::string> file_extension(std::string_view name);
// `name` without its extension and the "." before it.
std::string file_stem(std::string_view name);

// The first of "stem (2).ext" … "stem (999).ext" (or "stem (n)" without an
// extension) for which nothing exists in `folder`; past 999, the stem, a
// space and a fresh UUID, then the extension.
std::string free_file_name(const std::filesystem::path& folder, std::string_view name);

// `text` without Unicode white space at either end.
std::string trim_white_space(std::string_view text);

// ASCII lower-case letters, digits and single "-" between them; "untitled"
// when the title yields nothing.
std::string slug_of_title(std::string_view title);

}  // namespace quill
