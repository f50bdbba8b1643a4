// Developer tool: writes the synthetic statement of the benchmarks as a PDF.
//   make_statement_pdf PAGES OUT.pdf
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "../synthetic_statement.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_statement_pdf PAGES OUT.pdf\n");
    return 2;
  }
  std::ofstream(argv[2], std::ios::binary) << quill::bench::statement_pdf(std::atoi(argv[1]));
  return 0;
}
