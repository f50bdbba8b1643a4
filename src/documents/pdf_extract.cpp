// The in-process half of reading a PDF; see pdf_extract.h.
#include "documents/pdf_extract.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <poppler/ErrorCodes.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>
#include <poppler/goo/GooString.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "base/utf8.h"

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

// A fill whose every component is at least this is white: poppler gives the
// components from 0 to 1, and a colour written as 1 1 1 (or 255s scaled)
// may come back a rounding below 1.
constexpr double kWhiteFill = 0.99;

float size_of(const WordBox& w) {
  return w.font_size > 0 ? w.font_size : 10.0f;
}

// Whether `right` follows `left` on its line with neither a space nor a gap
// between them: one word as printed.
bool glued(const WordBox& left, const WordBox& right) {
  return !left.space_after && right.x - (left.x + left.width) <= 0.1f * std::max(size_of(left), size_of(right));
}

// Drops from the line words[i, j), in order of x, every white word glued to
// a word of another colour, and returns the line's new end. On one
// background only one of the two can be seen, and a statement prints dark
// on light paper: the white one is a mark of the text layer's own, unseen on
// the page (a digit put before each figure, "0" or "3" before "1,000.00",
// that would make it another figure).
size_t drop_unseen_marks(std::vector<WordBox>& words, size_t i, size_t j) {
  std::vector<bool> unseen(j - i, false);
  for (size_t k = i; k < j; ++k) {
    if (!words[k].white) continue;
    const bool before = k > i && !words[k - 1].white && glued(words[k - 1], words[k]);
    const bool after = k + 1 < j && !words[k + 1].white && glued(words[k], words[k + 1]);
    unseen[k - i] = before || after;
  }
  size_t kept = i;
  for (size_t k = i; k < j; ++k)
    if (!unseen[k - i]) {
      if (kept != k) words[kept] = std::move(words[k]);
      ++kept;
    }
  words.erase(words.begin() + static_cast<std::ptrdiff_t>(kept), words.begin() + static_cast<std::ptrdiff_t>(j));
  return kept;
}

bool starts_with(std::span<const unsigned char> s, std::initializer_list<unsigned char> sig) {
  if (s.size() < sig.size()) return false;
  size_t i = 0;
  for (unsigned char c : sig)
    if (s[i++] != c) return false;
  return true;
}

bool starts_with_text(std::span<const unsigned char> s, std::string_view prefix, bool ignore_case) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    unsigned char a = s[i], b = static_cast<unsigned char>(prefix[i]);
    if (ignore_case && a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool is_sniff_space(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A word's UTF-16 as UTF-8 into `out`, without the character converter
// poppler opens and closes for every string it converts. False, with `out`
// as it may be, on anything the converter could treat otherwise (a
// surrogate without its pair, the non-characters U+FFFE and U+FFFF): that
// word is then converted by poppler itself.
bool utf16_to_utf8(const poppler::ustring& text, std::string& out) {
  out.clear();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c > 0xDBFF || i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (c >= 0xFFFE) {
      return false;
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return true;
}

// Whether `text` is UTF-8 that goes to UTF-16 and back unchanged: valid
// (is_valid_utf8: every sequence whole and shortest, no surrogate, nothing
// past U+10FFFF) and holding neither U+FFFE nor U+FFFF.
bool plain_utf8(std::string_view text) {
  return is_valid_utf8(text) && text.find("\xEF\xBF\xBE") == std::string_view::npos &&
         text.find("\xEF\xBF\xBF") == std::string_view::npos;
}

// A word's text as UTF-8 into `out`: poppler's own UTF-8 when it is valid
// and holds nothing that the road through UTF-16 would change (a code point
// of a surrogate, U+FFFE or U+FFFF, a NUL, which ends the text there); any
// other word takes that road, as poppler's C++ interface sends every word.
void word_text(const ::TextWord& word, std::string& out) {
  std::unique_ptr<GooString> text(word.getText());
  const std::string& utf8 = text->toStr();
  const std::string_view upto_nul(utf8.c_str());
  if (plain_utf8(upto_nul)) {
    out.assign(upto_nul);
    return;
  }
  const poppler::ustring wide = poppler::ustring::from_utf8(utf8.c_str());
  if (!utf16_to_utf8(wide, out)) {
    poppler::byte_array bytes = wide.to_utf8();
    out.assign(bytes.data(), bytes.size());
  }
}

// The page's words as poppler's text device finds them, laid out as its C++
// interface lays them out (rotation fixed to none, the crop box, each page on
// a copy of the cross-reference table), with what of each word is read: its
// text, box, size and whether a space follows. Nothing of its fonts is looked
// up beyond what the words carry: that search, for every page, cost more
// than the rest of the page's text.
std::vector<WordBox> page_words(PDFDoc& doc, Page& page, int number) {
  const float height = static_cast<float>(page.getCropHeight());
  TextOutputDev device(nullptr, false, 0, false, false);
  doc.displayPageSlice(&device, number, 72, 72, 0, false, false, false, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                       nullptr, true);
  std::vector<WordBox> words;
  std::unique_ptr<TextWordList> list = device.makeWordList();
  if (!list) return words;
  words.reserve(static_cast<size_t>(list->getLength()));
  for (int i = 0; i < list->getLength(); ++i) {
    const ::TextWord* word = list->get(i);
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    word->getBBox(&x_min, &y_min, &x_max, &y_max);
    WordBox w;
    word_text(*word, w.text);
    w.x = static_cast<float>(x_min);
    w.y = height - static_cast<float>(y_min + (y_max - y_min));
    w.width = static_cast<float>(x_max - x_min);
    w.font_size = static_cast<float>(word->getFontSize());
    w.space_after = word->hasSpaceAfter();
    double r = 0, g = 0, b = 0;
    word->getColor(&r, &g, &b);
    w.white = r >= kWhiteFill && g >= kWhiteFill && b >= kWhiteFill;
    if (!w.text.empty()) words.push_back(std::move(w));
  }
  return words;
}

// One page of text in a standard font, written with its cross-reference
// table so that nothing is repaired.
std::string one_page_pdf() {
  const std::string content = "BT /F1 10 Tf 20 20 Td (Quillomere 1,234.56) Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Poppler's global parameters live as long as one document of its C++
// interface does; one is kept for the life of the process, so no later
// document builds them again (which would look for its data files by path),
// and poppler's messages keep going to that interface's callback.
void keep_poppler_globals() {
  static const std::string kept_bytes = one_page_pdf();
  static std::unique_ptr<poppler::document> kept(
      poppler::document::load_from_raw_data(kept_bytes.data(), static_cast<int>(kept_bytes.size())));
}

// The document, or nothing when poppler could not open it; a document that
// is not isOk() is one locked by a password (poppler's C++ interface opens
// files the same way, with both passwords the one given).
std::unique_ptr<PDFDoc> open_document(std::string_view bytes, const std::string& password) {
  if (bytes.size() < 10) return nullptr;
  auto* stream = new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
  auto doc = std::make_unique<PDFDoc>(stream, GooString(password.c_str()), GooString(password.c_str()));
  if (doc->isOk() || doc->getErrorCode() == errEncrypted) return doc;
  return nullptr;
}

}  // namespace

std::optional<std::string> not_a_pdf_reason(std::span<const unsigned char> head) {
  if (head.size() > kSniffBytes) head = head.first(kSniffBytes);
  std::span<const unsigned char> t = head;
  if (starts_with(t, {0xEF, 0xBB, 0xBF})) t = t.subspan(3);
  while (!t.empty() && is_sniff_space(t[0])) t = t.subspan(1);
  if (starts_with_text(t, "%PDF-", false)) return std::nullopt;

  if (head.empty()) return "file is empty";
  if (starts_with(head, {0x89, 0x50, 0x4E, 0x47})) return "file appears to be a PNG image";
  if (starts_with(head, {0xFF, 0xD8, 0xFF})) return "file appears to be a JPEG image";
  if (starts_with(head, {0x50, 0x4B, 0x03, 0x04}))
    return "file appears to be a ZIP archive (possibly an Office document)";
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body"})
    if (starts_with_text(t, tag, true)) return "file appears to be HTML";
  if (!t.empty() && t[0] == '<' && !(t.size() >= 2 && t[1] == '%')) return "file appears to be XML";
  if (!t.empty() && (t[0] == '{' || t[0] == '[')) return "file appears to be JSON";
  std::span<const unsigned char> sample = head.first(std::min<size_t>(head.size(), 512));
  size_t printable = 0;
  for (unsigned char c : sample)
    if ((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') ++printable;
  if (printable * 4 > sample.size() * 3) return "file appears to be plain text";
  return "file is not a PDF";
}

std::string parser_message(std::string_view message) {
  if (message.starts_with("error: ")) {
    message.remove_prefix(7);
  } else if (message.starts_with("error (")) {
    size_t close = message.find("): ");
    if (close != std::string_view::npos) message.remove_prefix(close + 3);
  }
  return std::string(message);
}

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
    j = drop_unseen_marks(words, i, j);
    std::string line;
    float line_right = 0;
    for (size_t k = i; k < j;) {
      const WordBox& first = words[k];
      TextItem item{first.text, first.x, first.y, first.width, page};
      float right = first.x + first.width;
      std::vector<TextWord> run_words{{0, static_cast<uint32_t>(first.text.size()), first.x, first.x + first.width}};
      bool space = first.space_after;
      float size = size_of(first);
      size_t m = k + 1;
      for (; m < j; ++m) {
        const WordBox& w = words[m];
        float gap = w.x - right;
        size = std::max(size, size_of(w));
        if (gap > kWordGapInFontSizes * size) break;
        const bool apart = space || gap > 0.1f * size;
        if (apart) item.text.push_back(' ');
        const auto begin = static_cast<uint32_t>(item.text.size());
        item.text += w.text;
        const auto end = static_cast<uint32_t>(item.text.size());
        // A word glued to the one before it (no space, no gap) goes on it.
        if (apart)
          run_words.push_back({begin, end, w.x, w.x + w.width});
        else
          run_words.back() = {run_words.back().begin, end, run_words.back().left,
                              std::max(run_words.back().right, w.x + w.width)};
        right = std::max(right, w.x + w.width);
        space = w.space_after;
      }
      item.width = right - item.x;
      if (run_words.size() > 1) item.words = std::move(run_words);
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
  keep_poppler_globals();
  std::vector<std::string> messages;
  DebugCapture capture(&messages);
  Extraction out;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    out.error = "PDF parsing error: the file is too large";
    return out;
  }
  try {
    auto doc = open_document(bytes, password.value_or(std::string()));
    if (!doc) {
      out.error = messages.empty() ? "Invalid PDF structure" : "PDF parsing error: " + parser_message(messages.front());
      return out;
    }
    // A locked document must not be asked for its pages or its encryption:
    // this poppler version crashes on both.
    if (!doc->isOk()) {
      out.outcome = ExtractOutcome::Encrypted;
      out.error = "PDF is encrypted";
      return out;
    }
    int pages = doc->getNumPages();
    if (pages <= 0) {
      out.error = "PDF parsing error: document has no readable pages";
      return out;
    }
    int readable = 0;
    for (int p = 0; p < pages; ++p) {
      Page* page = doc->getCatalog()->getPage(p + 1);
      if (!page) continue;
      ++readable;
      auto words = page_words(*doc, *page, p + 1);
      if (p > 0) out.markdown += '\n';
      auto items = merge_words(std::move(words), static_cast<uint32_t>(p + 1), out.markdown);
      out.items.insert(out.items.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    // Pages the document counts but none of which could be found give no
    // text; that is a broken file, not a scan.
    if (readable == 0) {
      out = Extraction{};
      out.error = "PDF parsing error: document has no readable pages";
      return out;
    }
    out.outcome = ExtractOutcome::Ok;
  } catch (const std::bad_alloc&) {
    out = Extraction{};
    out.outcome = ExtractOutcome::OutOfMemory;
  } catch (const std::exception& e) {
    out = Extraction{};
    out.error = std::string("PDF parsing error: ") + e.what();
  }
  return out;
}

void prepare_reader_library() {
  // Before any document: poppler's globals, and whatever its first page of
  // text loads.
  (void)extract_pdf(one_page_pdf(), std::nullopt);
}

}  // namespace quill
