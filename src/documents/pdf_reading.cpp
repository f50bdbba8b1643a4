// Reading a PDF; see pdf_reading.h.
#include "documents/pdf_reading.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "banking/unicode_text.h"

namespace quill {
namespace {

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

// Reads up to `limit` more bytes of `in` onto `data`; false with errno set on
// a read error.
bool read_more(std::ifstream& in, std::string& data, size_t limit) {
  char buf[65536];
  while (limit > 0) {
    in.read(buf, static_cast<std::streamsize>(std::min(limit, sizeof buf)));
    std::streamsize n = in.gcount();
    data.append(buf, static_cast<size_t>(n));
    limit -= static_cast<size_t>(n);
    if (in.bad()) return false;
    if (in.eof() || n == 0) return true;
  }
  return true;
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

Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password,
                            const SandboxLimits& limits) {
  auto could_not = [&](const std::string& why) { return fail("could not read " + path + ": " + why); };
  auto io_error = [&] { return could_not(std::string("IO error: ") + std::strerror(errno ? errno : EIO)); };
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return io_error();
  // The first bytes decide whether the file is a PDF before the rest is read.
  std::string data;
  if (!read_more(in, data, kSniffBytes)) return io_error();
  auto head = std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  if (auto reason = not_a_pdf_reason(head)) return could_not("Not a PDF: " + *reason);
  if (!read_more(in, data, SIZE_MAX)) return io_error();

  auto extraction = extract_pdf_sandboxed(data, password, limits);
  if (!extraction) return could_not(extraction.error());
  PdfReading reading;
  switch (extraction->outcome) {
    case ExtractOutcome::Encrypted:
      reading.is_locked = true;
      return reading;
    case ExtractOutcome::Failed:
      return could_not(extraction->error);
    case ExtractOutcome::Ok:
      break;
  }
  if (trim_white(extraction->markdown).empty()) {
    reading.is_scan = true;
    return reading;
  }
  reading.text = std::move(extraction->markdown);
  reading.items = std::move(extraction->items);
  return reading;
}

}  // namespace quill
