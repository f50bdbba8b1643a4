// The in-process half of reading a PDF; see pdf_extract.h.
#include "documents/pdf_extract.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace quill {
namespace {

std::mutex& poppler_mutex() {
  static std::mutex m;
  return m;
}

// Poppler reports parser trouble through one global callback; it is pointed
// at the current call's collector for the length of that call and nothing is
// ever printed.
void collect_message(const std::string& message, void* closure) {
  auto* messages = static_cast<std::vector<std::string>*>(closure);
  if (messages && messages->size() < 16) messages->push_back(message);
}
void drop_message(const std::string&, void*) {}

struct DebugCapture {
  explicit DebugCapture(std::vector<std::string>* sink) { poppler::set_debug_error_function(collect_message, sink); }
  ~DebugCapture() { poppler::set_debug_error_function(drop_message, nullptr); }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
};

float size_of(const WordBox& w) {
  return w.font_size > 0 ? w.font_size : 10.0f;
}

}  // namespace

std::vector<TextItem> merge_words(std::vector<WordBox> words, uint32_t page, std::string& markdown) {
  std::vector<TextItem> items;
  std::stable_sort(words.begin(), words.end(), [](const WordBox& a, const WordBox& b) { return a.y > b.y; });
  size_t i = 0;
  while (i < words.size()) {
    // One printed line: words within a fraction of the font size of its first.
    size_t j = i + 1;
    while (j < words.size() && std::abs(words[j].y - words[i].y) <= kSameLineInFontSizes * size_of(words[i])) ++j;
    std::stable_sort(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(j),
                     [](const WordBox& a, const WordBox& b) { return a.x < b.x; });
    std::string line;
    float line_right = 0;
    for (size_t k = i; k < j;) {
      const WordBox& first = words[k];
      TextItem item{first.text, first.x, first.y, first.width, page};
      float right = first.x + first.width;
      bool space = first.space_after;
      float size = size_of(first);
      size_t m = k + 1;
      for (; m < j; ++m) {
        const WordBox& w = words[m];
        float gap = w.x - right;
        size = std::max(size, size_of(w));
        if (gap > kWordGapInFontSizes * size) break;
        if (space || gap > 0.1f * size) item.text.push_back(' ');
        item.text += w.text;
        right = std::max(right, w.x + w.width);
        space = w.space_after;
      }
      item.width = right - item.x;
      if (!line.empty()) {
        // Runs that stand apart are joined by at least two spaces, so that a
        // figure followed by a date column never reads as one token.
        float char_width = 0.5f * size;
        float gap = item.x - line_right;
        long spaces = std::lround(gap / char_width);
        spaces = std::clamp(spaces, 2L, 40L);
        line.append(static_cast<size_t>(spaces), ' ');
      }
      line += item.text;
      line_right = right;
      items.push_back(std::move(item));
      k = m;
    }
    markdown += line;
    markdown += '\n';
    i = j;
  }
  return items;
}

Extraction extract_pdf(std::string_view bytes, const std::optional<std::string>& password) {
  std::lock_guard<std::mutex> lock(poppler_mutex());
  std::vector<std::string> messages;
  DebugCapture capture(&messages);
  Extraction out;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    out.error = "PDF parsing error: the file is too large";
    return out;
  }
  try {
    std::string pw = password.value_or(std::string());
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size()), pw, pw));
    if (!doc) {
      out.error = messages.empty() ? "Invalid PDF structure" : "PDF parsing error: " + messages.front();
      return out;
    }
    // A locked document must not be asked for its pages or its encryption:
    // this poppler version crashes on both.
    if (doc->is_locked()) {
      out.outcome = ExtractOutcome::Encrypted;
      out.error = "PDF is encrypted";
      return out;
    }
    int pages = doc->pages();
    if (pages <= 0) {
      out.error = "PDF parsing error: document has no readable pages";
      return out;
    }
    for (int p = 0; p < pages; ++p) {
      std::unique_ptr<poppler::page> page(doc->create_page(p));
      if (!page) continue;
      float height = static_cast<float>(page->page_rect(poppler::crop_box).height());
      std::vector<WordBox> words;
      for (const auto& box : page->text_list(poppler::page::text_list_include_font)) {
        poppler::byte_array utf8 = box.text().to_utf8();
        poppler::rectf r = box.bbox();
        WordBox w;
        w.text.assign(utf8.data(), utf8.size());
        w.x = static_cast<float>(r.x());
        w.y = height - static_cast<float>(r.y() + r.height());
        w.width = static_cast<float>(r.width());
        w.font_size = static_cast<float>(box.get_font_size());
        w.space_after = box.has_space_after();
        if (!w.text.empty()) words.push_back(std::move(w));
      }
      if (p > 0) out.markdown += '\n';
      auto items = merge_words(std::move(words), static_cast<uint32_t>(p + 1), out.markdown);
      out.items.insert(out.items.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    out.outcome = ExtractOutcome::Ok;
  } catch (const std::exception& e) {
    out = Extraction{};
    out.error = std::string("PDF parsing error: ") + e.what();
  }
  return out;
}

}  // namespace quill
