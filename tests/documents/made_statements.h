// A test that reads the statements it makes the way the reading queue does:
// each PDF written to a folder of the test's own and read through the reader
// program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "banking/check.h"
#include "documents/pdf_reading.h"
#include "pdf_builder.h"
#include "support/verdicts.h"

namespace quill::testing {

class MadeStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quill-statements-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The verdict on the statement `b` prints.
  StatementVerdict verdict(const PdfBuilder& b) {
    const std::string p = (dir_ / ("statement" + std::to_string(++made_) + ".pdf")).string();
    b.write(p);
    auto r = read_pdf(p, std::nullopt);
    EXPECT_TRUE(r) << r.error();
    return read_statement(r ? r->items : std::vector<TextItem>{});
  }

  // The reading kept of the statement `b` prints, or nothing when it is not
  // kept; `said` tells what the verdict was.
  std::optional<StatementReading> kept_of(const PdfBuilder& b, std::string* said) {
    const StatementVerdict v = verdict(b);
    *said = verdict_said(v);
    if (const StatementReading* r = kept_reading(v)) return *r;
    return std::nullopt;
  }

  std::filesystem::path dir_;
  int made_ = 0;
};

}  // namespace quill::testing
