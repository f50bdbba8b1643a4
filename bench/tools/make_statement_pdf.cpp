// Developer tool: writes the made statements of the benchmarks as PDFs.
//   make_statement_pdf PAGES OUT.pdf   the synthetic statement of PAGES pages
//   make_statement_pdf --set DIR       the set of statements laid out as banks
//                                      print them (statement_set.h); prints one
//                                      line per file: its name, pages and the
//                                      verdict it must be read with
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../statement_set.h"
#include "../synthetic_statement.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--set") == 0) {
    const std::filesystem::path dir = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto& s : quill::bench::statement_set()) {
      std::ofstream out(dir / s.name, std::ios::binary);
      out << s.pdf;
      if (!out) {
        std::fprintf(stderr, "could not write %s\n", (dir / s.name).c_str());
        return 1;
      }
      std::printf("%s %d %s\n", s.name.c_str(), s.pages, quill::bench::expected_verdict(s.layout));
    }
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_statement_pdf PAGES OUT.pdf | make_statement_pdf --set DIR\n");
    return 2;
  }
  std::ofstream(argv[2], std::ios::binary) << quill::bench::statement_pdf(std::atoi(argv[1]));
  return 0;
}
