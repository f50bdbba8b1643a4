// A small PDF writer for the tests: pages of Helvetica text placed exactly
// where a bank would print it, image-only pages for scans, and encryption
// through the qpdf command. Written by hand (the format needed here is tiny),
// so the fixtures are made by the tests themselves and need no library.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quill::testing {

class PdfBuilder {
 public:
  static constexpr float kPageWidth = 595;
  static constexpr float kPageHeight = 842;

  PdfBuilder& page() {
    pages_.push_back(Page{});
    return *this;
  }
  // Text whose left edge is at x and baseline at y (bottom-up), in points.
  PdfBuilder& text(float x, float y, const std::string& s, float size = 9) {
    pages_.back().content << "BT /F1 " << size << " Tf 1 0 0 1 " << x << ' ' << y << " Tm (" << escape(s)
                          << ") Tj ET\n";
    return *this;
  }
  // Text filled in white: on the page's white paper it is not seen, while
  // the text layer holds it as any other word.
  PdfBuilder& white_text(float x, float y, const std::string& s, float size = 9) {
    pages_.back().content << "q 1 1 1 rg BT /F1 " << size << " Tf 1 0 0 1 " << x << ' ' << y << " Tm (" << escape(s)
                          << ") Tj ET Q\n";
    return *this;
  }
  // Text whose right edge is at `right`.
  PdfBuilder& right_text(float right, float y, const std::string& s, float size = 9) {
    return text(right - text_width(s, size), y, s, size);
  }
  // A grey square image covering most of the page, and no text.
  PdfBuilder& image() {
    pages_.back().image = true;
    pages_.back().content << "q 400 0 0 400 100 300 cm /Im1 Do Q\n";
    return *this;
  }

  std::string bytes() const {
    // Objects: 1 catalog, 2 pages, 3 font, 4 image, then per page: page, content.
    std::vector<std::string> objects;
    std::string kids;
    for (size_t i = 0; i < pages_.size(); ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string pixels(64, '\x80');
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 64 >>\nstream\n" +
        pixels + "\nendstream");
    for (size_t i = 0; i < pages_.size(); ++i) {
      std::string content = pages_[i].content.str();
      objects.push_back(
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
          "/XObject << /Im1 4 0 R >> >> /Contents " +
          std::to_string(6 + 2 * i) + " 0 R >>");
      objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return pdf_of_objects(objects);
  }

  // A PDF of the given object bodies, numbered from 1 (the first is the
  // catalog), with a correct cross-reference table.
  static std::string pdf_of_objects(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
      char line[24];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

  void write(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes(); }

  // Helvetica advance widths (per 1000 units of the font size) of digits,
  // letters and the marks figures are made of; other characters take an
  // average width.
  static float text_width(const std::string& s, float size) {
    // a to z, then A to Z.
    static constexpr short kLower[] = {556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                                       556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500};
    static constexpr short kUpper[] = {667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
                                       722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
    float units = 0;
    for (char c : s) {
      if (c >= '0' && c <= '9')
        units += 556;
      else if (c >= 'a' && c <= 'z')
        units += kLower[c - 'a'];
      else if (c >= 'A' && c <= 'Z')
        units += kUpper[c - 'A'];
      else if (c == '.' || c == ',' || c == ' ')
        units += 278;
      else if (c == '-')
        units += 333;
      else
        units += 556;
    }
    return units * size / 1000;
  }

 private:
  struct Page {
    std::ostringstream content;
    bool image = false;
    Page() = default;
    Page(Page&& o) noexcept : content(std::move(o.content)), image(o.image) {}
  };
  static std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out;
  }
  std::vector<Page> pages_;
};

// Encrypts `in` into `out` with AES-256 through qpdf; true on success.
inline bool encrypt_with_qpdf(const std::string& in, const std::string& out, const std::string& user_password) {
  std::string cmd = "qpdf --encrypt '" + user_password + "' 'owner-" + user_password + "' 256 -- '" + in + "' '" + out +
                    "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace quill::testing
