// The in-process half of reading a PDF: loads a document from its bytes with
// poppler, reports an encrypted document apart from every other failure, and
// in one pass over the pages gives the Markdown text of the whole document
// and the positioned text items of every page.
//
// Poppler gives words; a person sees printed runs. Words of one line whose gap
// is small against the font size are merged into one item, so "15 Jan 2024"
// and "1,234.56 DR" reach the statement reader as the tokens a person sees.
// The Markdown has one line per printed line, runs that stand apart joined by
// at least two spaces, and a blank line between pages.
//
// Untrusted input: this code runs inside the PDF reader program
// (pdf_reader_main.cpp), a small process of its own started by pdf_sandbox.h;
// only tests, fuzzing and benchmarks call it directly.
//
// Thread safety: calls are serialised by an internal mutex, because poppler
// keeps global state (its error callback among it).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banking/text_item.h"

namespace quill {

// Words closer than this many font sizes belong to one printed run. A space in
// ordinary fonts is about a quarter to a third of the font size; the columns of
// a statement stand at least a whole font size apart.
inline constexpr float kWordGapInFontSizes = 0.6f;
// Boxes whose vertical positions differ by at most this many font sizes stand
// on one printed line.
inline constexpr float kSameLineInFontSizes = 0.3f;

// OutOfMemory: an allocation failed on the way; what was read is incomplete
// and must never pass for a document without text.
enum class ExtractOutcome { Ok = 0, Encrypted = 1, Failed = 2, OutOfMemory = 3 };

struct Extraction {
  ExtractOutcome outcome = ExtractOutcome::Failed;
  std::string error;     // when Failed: the extractor's error text
  std::string markdown;  // when Ok
  std::vector<TextItem> items;
};

Extraction extract_pdf(std::string_view bytes, const std::optional<std::string>& password);

// Loads once what poppler loads from files the first time it reads text (its
// global parameters, kept for the rest of the process, and the character
// conversions), by reading a small document of its own. The PDF reader calls
// it before it forks the children that read documents and may open no file.
void prepare_reader_library();

// At most this many first bytes decide whether a file is a PDF.
inline constexpr size_t kSniffBytes = 1024;

// Nothing when the first bytes are those of a PDF; otherwise the reason for
// "Not a PDF: {}".
std::optional<std::string> not_a_pdf_reason(std::span<const unsigned char> head);

// A message of the PDF library without the "error: " or "error (offset): "
// that the library puts before each one, so that "PDF parsing error: {}" does
// not say it twice.
std::string parser_message(std::string_view message);

// One word box as poppler places it, already in the bottom-up frame.
struct WordBox {
  std::string text;
  float x = 0, y = 0, width = 0;
  float font_size = 0;
  bool space_after = false;
  // Filled in white: unseen on the paper a statement is printed on.
  bool white = false;
};

// Merges the words of one page into printed runs and appends the page's
// Markdown lines to `markdown`. Exposed for the tests.
std::vector<TextItem> merge_words(std::vector<WordBox> words, uint32_t page, std::string& markdown);

}  // namespace quill
