// Reading a PDF: sniffing reasons, scans, locked files with and without the
// right password, printed runs and Markdown, a multi-page statement read end
// to end to a proven verdict, and the reader program as the application starts
// it: every document read by a child of its own, whose descriptors,
// environment, limits and syscall filter are seen from /proc; a batch read as
// each document is read alone, whatever came before; calls outside the filter,
// crashes, CPU time, wall clock and exhausted memory each ending as its own
// sentence.
#include "documents/pdf_reading.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "banking/account.h"
#include "banking/check.h"
#include "pdf_builder.h"
#include "statement_pdf.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::PdfBuilder;
namespace fs = std::filesystem;

class PdfReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quill-pdf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  // A one-page PDF that reads "Hello"; its path.
  std::string hello_pdf(const std::string& name) const {
    PdfBuilder b;
    b.page().text(50, 700, "Hello");
    b.write(path(name));
    return path(name);
  }
  fs::path dir_;
};

std::optional<std::string> sniff(const std::string& bytes) {
  return not_a_pdf_reason(
      std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

TEST(NotAPdfReason, FirstRowThatFitsWins) {
  struct Case {
    std::string bytes;
    const char* reason;  // nullptr: a PDF
  } cases[] = {
      {"%PDF-1.7", nullptr},
      {"\xEF\xBB\xBF\r\n\t \f%PDF-1.4", nullptr},
      {"", "file is empty"},
      {"\x89PNG\r\n", "file appears to be a PNG image"},
      {"\xFF\xD8\xFF\xE0", "file appears to be a JPEG image"},
      {std::string("PK\x03\x04", 4) + "word/", "file appears to be a ZIP archive (possibly an Office document)"},
      {"  <!DOCTYPE HTML><html>", "file appears to be HTML"},
      {"<Body>", "file appears to be HTML"},
      {"<?xml version", "file appears to be XML"},
      {"<% page %>", "file appears to be plain text"},
      {"\xEF\xBB\xBF{\"a\": 1}", "file appears to be JSON"},
      {"[1, 2]", "file appears to be JSON"},
      {"Dear customer, here is your statement.", "file appears to be plain text"},
      {std::string(100, '\x01'), "file is not a PDF"},
      {" %PDF", "file appears to be plain text"},
  };
  for (const auto& c : cases) {
    auto got = sniff(c.bytes);
    if (c.reason)
      EXPECT_EQ(got, std::optional<std::string>(c.reason)) << c.bytes;
    else
      EXPECT_FALSE(got) << c.bytes << " gave " << *got;
  }
}

TEST_F(PdfReadingTest, RefusalsCarryThePathAndTheReason) {
  std::string empty = write("empty.pdf", "");
  auto r = read_pdf(empty, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "could not read " + empty + ": Not a PDF: file is empty");

  std::string png = write("photo.pdf", "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(read_pdf(png, std::nullopt).error(),
            "could not read " + png + ": Not a PDF: file appears to be a PNG image");

  std::string missing = path("missing.pdf");
  EXPECT_EQ(read_pdf(missing, std::nullopt).error(),
            "could not read " + missing + ": IO error: No such file or directory");
}

TEST_F(PdfReadingTest, BrokenPdfIsAParsingError) {
  std::string broken = write("broken.pdf", "%PDF-1.4\nthis is not a document\n");
  auto r = read_pdf(broken, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("could not read " + broken + ": ", 0), 0u) << r.error();
  bool known = r.error().find("PDF parsing error: ") != std::string::npos ||
               r.error().find("Invalid PDF structure") != std::string::npos;
  EXPECT_TRUE(known) << r.error();
}

TEST_F(PdfReadingTest, ByteOrderMarkAndBlankLinesBeforeHeader) {
  PdfBuilder b;
  b.page().text(50, 700, "Hello statement");
  std::string p = write("bom.pdf", "\xEF\xBB\xBF\n\n" + b.bytes());
  auto r = read_pdf(p, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->text.find("Hello statement"), std::string::npos);
}

TEST_F(PdfReadingTest, ImageOnlyPagesAreAScan) {
  PdfBuilder b;
  b.page().image().page().image().text(100, 100, "   ");
  std::string p = path("scan.pdf");
  b.write(p);
  auto r = read_pdf(p, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_scan);
  EXPECT_FALSE(r->is_locked);
  EXPECT_TRUE(r->text.empty());
  EXPECT_TRUE(r->items.empty());
}

TEST_F(PdfReadingTest, WordsMergeIntoPrintedRunsAndMarkdownKeepsColumnsApart) {
  PdfBuilder b;
  b.page().text(50, 740, "15 Jan 2024").text(110, 740, "Coffee Shop").right_text(380, 740, "1,234.56 DR");
  b.right_text(440, 740, "7.00").text(450, 740, "16/01/2024");
  b.page().text(50, 740, "Second page");
  std::string p = path("runs.pdf");
  b.write(p);
  auto r = read_pdf(p, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> texts;
  for (const auto& it : r->items) texts.push_back(it.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"15 Jan 2024", "Coffee Shop", "1,234.56 DR", "7.00", "16/01/2024",
                                             "Second page"}));
  const TextItem& amount = r->items[2];
  EXPECT_NEAR(amount.x + amount.width, 380, 1.0);
  EXPECT_EQ(r->items[5].page, 2u);
  EXPECT_GT(r->items[0].y, 730);  // bottom-up: near the top of an 842-point page
  EXPECT_NE(r->text.find("7.00  16/01/2024"), std::string::npos) << r->text;
  EXPECT_EQ(r->text.find("7.00 16/01/2024"), std::string::npos) << r->text;
  EXPECT_NE(r->text.find("\n\nSecond page"), std::string::npos) << r->text;
}

TEST_F(PdfReadingTest, LockedWithAndWithoutTheRightPassword) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  PdfBuilder b;
  b.page().text(50, 700, "Secret statement");
  std::string plain = path("plain.pdf");
  b.write(plain);
  std::string locked = path("locked.pdf");
  ASSERT_TRUE(testing::encrypt_with_qpdf(plain, locked, "s3cret"));

  for (std::optional<std::string> pw : {std::optional<std::string>(), std::optional<std::string>("wrong")}) {
    auto r = read_pdf(locked, pw);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_locked);
    EXPECT_FALSE(r->is_scan);
    EXPECT_TRUE(r->text.empty());
    EXPECT_TRUE(r->items.empty());
  }
  auto r = read_pdf(locked, std::string("s3cret"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->is_locked);
  EXPECT_NE(r->text.find("Secret statement"), std::string::npos);
  EXPECT_FALSE(r->items.empty());
}

TEST_F(PdfReadingTest, MultiPageStatementEndToEnd) {
  PdfBuilder b;
  const float date_x = 50, desc_x = 110, debit_r = 380, credit_r = 450, balance_r = 530;
  auto heading = [&](float y) {
    b.text(date_x, y, "Date").text(desc_x, y, "Description").text(340, y, "Debit").text(415, y, "Credit");
    b.text(490, y, "Balance");
  };
  b.page().text(date_x, 800, "Statement period 01/03/2024 to 31/03/2024");
  b.text(date_x, 786, "Account number: 1234 5678 9012");
  heading(760);
  int64_t balance = 100000;
  auto money = [](int64_t cents) {
    std::string units = std::to_string(cents / 100);
    std::string grouped;
    for (size_t i = 0; i < units.size(); ++i) {
      if (i && (units.size() - i) % 3 == 0) grouped.push_back(',');
      grouped.push_back(units[i]);
    }
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%02lld", static_cast<long long>(cents % 100));
    return grouped + frac;
  };
  b.text(date_x, 744, "01/03").text(desc_x, 744, "Balance brought forward").right_text(balance_r, 744, money(balance));
  int day = 2;
  for (int page = 0; page < 3; ++page) {
    if (page > 0) {
      b.page();
      heading(800);
    }
    float y = page == 0 ? 730 : 784;
    for (int i = 0; i < 8; ++i, ++day, y -= 14) {
      std::string date = (day < 10 ? "0" : "") + std::to_string(day) + "/03";
      bool in = i % 3 == 0;
      int64_t amount = 1000 + 137 * day;
      balance += in ? amount : -amount;
      b.text(date_x, y, date).text(desc_x, y, in ? "Transfer in" : "Card payment");
      b.right_text(in ? credit_r : debit_r, y, money(amount)).right_text(balance_r, y, money(balance));
    }
  }
  std::string p = path("statement.pdf");
  b.write(p);
  auto r = read_pdf(p, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  StatementVerdict v = read_statement(r->items);
  ASSERT_TRUE(std::holds_alternative<Proven>(v)) << v.index();
  const StatementReading& reading = std::get<Proven>(v).reading;
  EXPECT_EQ(reading.rows.size(), 24u);
  EXPECT_EQ(reading.opening_balance, 100000);
  EXPECT_EQ(reading.closing_balance, balance);
  EXPECT_EQ(reading.doc_date, "2024-03-31");
  EXPECT_EQ(reading.rows.front().occurred_on, "2024-03-02");
  EXPECT_EQ(read_account_number(r->text, reading.doc_date).account_number.value, "1234 5678 9012");
}

const auto pdf_of_objects = &PdfBuilder::pdf_of_objects;

// One page showing a single string of `length` letters. The content stream is
// run-length encoded (two bytes per 128 letters), so a file of a few megabytes
// makes poppler hold a string of hundreds.
std::string pdf_with_long_string(size_t length) {
  std::string content;
  auto literal = [&](std::string_view s) {
    for (size_t i = 0; i < s.size(); i += 128) {
      std::string_view part = s.substr(i, 128);
      content.push_back(static_cast<char>(part.size() - 1));
      content.append(part);
    }
  };
  literal("BT /F1 10 Tf 10 800 Td (");
  for (size_t i = 0; i < length / 128; ++i)
    content +=
        "\x81"
        "a";  // 257 - 0x81 = 128 copies
  literal(") Tj ET");
  content.push_back('\x80');
  return pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> "
                         ">> /Contents 4 0 R >>",
                         "<< /Length " + std::to_string(content.size()) + " /Filter /RunLengthDecode >>\nstream\n" +
                             content + "\nendstream",
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// The reader program's task on a file, through the real spawned process.
Result<Extraction> run_task(const std::string& path, ReaderTask task, const SandboxLimits& limits) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("could not open " + path);
  auto r = TEST_run_reader(fd, task, limits);
  ::close(fd);
  return r;
}

// The live children of process `parent`, from /proc.
std::vector<int> children_of(int parent) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
    std::string stat = testing::read_file(entry.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != "Z") out.push_back(std::stoi(name));
  }
  return out;
}

// A line of /proc/PID/status, "Seccomp:\t2" read as "2".
std::string status_field(int pid, const std::string& field) {
  std::istringstream lines(testing::read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(field + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
  return "";
}

// The descriptors of a process, by number, as /proc shows their targets.
std::map<int, std::string> descriptors_of(int pid) {
  std::map<int, std::string> fds;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    auto target = fs::read_symlink(entry.path(), ec);
    if (!ec) fds[std::stoi(entry.path().filename().string())] = target.string();
  }
  return fds;
}

// "soft hard" of a row of /proc/PID/limits, such as "Max cpu time".
std::string limit_of(int pid, const std::string& row) {
  std::istringstream lines(testing::read_file("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(row, 0) != 0) continue;
    std::istringstream values(line.substr(row.size()));
    std::string soft, hard;
    values >> soft >> hard;
    return soft + " " + hard;
  }
  return "";
}

TEST_F(PdfReadingTest, TheChildThatReadsHoldsItsDocumentAloneUnderItsLimitsAndTheFilter) {
  // Descriptors left open without close-on-exec, as the window's libraries may leave them.
  int leaked = ::open("/dev/null", O_RDONLY);
  int pipe_ends[2];
  ASSERT_GE(leaked, 0);
  ASSERT_EQ(::pipe(pipe_ends), 0);
  PdfBuilder b;
  b.page().text(50, 700, "Hello");
  std::string p = path("fds.pdf");
  b.write(p);
  PdfReaderProcess reader;
  ASSERT_TRUE(read_pdf(p, std::nullopt, reader));
  const int program = reader.TEST_pid();
  ASSERT_GT(program, 0);

  // A child that waits for ever is looked at from outside, then ended; the
  // reader tries it once more in a fresh child, which is ended the same way.
  std::atomic<bool> done{false};
  Result<Extraction> result = fail("not run");
  std::thread reading([&] {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    result = reader.TEST_run(fd, ReaderTask::TEST_Sleep);
    ::close(fd);
    done = true;
  });
  struct Seen {
    std::string seccomp, no_new_privs, environment, cpu, address_space, file_size, core;
    std::map<int, std::string> fds;
  };
  std::map<int, Seen> seen;
  while (!done) {
    for (int child : children_of(program)) {
      if (seen.count(child) || status_field(child, "Seccomp") != "2") continue;
      Seen s;
      s.seccomp = status_field(child, "Seccomp");
      s.no_new_privs = status_field(child, "NoNewPrivs");
      s.environment = testing::read_file("/proc/" + std::to_string(child) + "/environ");
      s.cpu = limit_of(child, "Max cpu time");
      s.address_space = limit_of(child, "Max address space");
      s.file_size = limit_of(child, "Max file size");
      s.core = limit_of(child, "Max core file size");
      s.fds = descriptors_of(child);
      seen[child] = s;
      ::kill(child, SIGKILL);
    }
    std::this_thread::yield();
  }
  reading.join();
  ::close(leaked);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the PDF reader stopped unexpectedly");
  EXPECT_EQ(reader.TEST_pid(), program);
  ASSERT_EQ(seen.size(), 2u);

  auto program_fds = descriptors_of(program);
  ASSERT_EQ(program_fds.size(), 4u);
  EXPECT_EQ(program_fds[0], "/dev/null");
  EXPECT_EQ(program_fds[1], "/dev/null");
  EXPECT_EQ(program_fds[2], "/dev/null");
  EXPECT_EQ(program_fds[3].rfind("socket:", 0), 0u) << program_fds[3];
  EXPECT_EQ(testing::read_file("/proc/" + std::to_string(program) + "/environ"), "");
  const std::string as = std::to_string(kExtractAddressSpaceBytes);
  for (const auto& [child, s] : seen) {
    EXPECT_EQ(s.seccomp, "2");
    EXPECT_EQ(s.no_new_privs, "1");
    EXPECT_EQ(s.environment, "");
    ASSERT_EQ(s.fds.size(), 4u) << child;
    EXPECT_EQ(s.fds.at(0), fs::canonical(p).string());
    EXPECT_EQ(s.fds.at(1), "/dev/null");
    EXPECT_EQ(s.fds.at(2), "/dev/null");
    // Its own answer socket, not the reader's.
    EXPECT_EQ(s.fds.at(3).rfind("socket:", 0), 0u) << s.fds.at(3);
    EXPECT_NE(s.fds.at(3), program_fds[3]);
    EXPECT_EQ(s.cpu, "30 31");
    EXPECT_EQ(s.address_space, as + " " + as);
    EXPECT_EQ(s.file_size, "0 0");
    EXPECT_EQ(s.core, "0 0");
  }
}

TEST_F(PdfReadingTest, OneReaderProgramReadsEveryDocumentInAChildOfItsOwn) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    PdfBuilder b;
    b.page().text(50, 700, "Document " + std::to_string(i));
    files.push_back(path("doc" + std::to_string(i) + ".pdf"));
    b.write(files.back());
  }
  PdfReaderProcess reader;
  std::set<int> children;
  int program = -1;
  for (size_t i = 0; i < files.size(); ++i) {
    auto r = read_pdf(files[i], std::nullopt, reader);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(r->text.find("Document " + std::to_string(i)), std::string::npos) << r->text;
    if (i == 0) program = reader.TEST_pid();
    EXPECT_EQ(reader.TEST_pid(), program);
    int child = reader.last_child_pid();
    EXPECT_GT(child, 0);
    EXPECT_NE(child, program);
    children.insert(child);
    // The child has ended by the time its document is answered.
    EXPECT_EQ(children_of(program), std::vector<int>{});
  }
  EXPECT_EQ(children.size(), files.size());
}

// One document's reading, compared whole: the outcome, the text, every
// item with its place, or the sentence.
std::string reading_text(const Result<PdfReading>& r) {
  if (!r) return "error: " + r.error();
  std::ostringstream out;
  out << "scan " << r->is_scan << " locked " << r->is_locked << "\n" << r->text;
  for (const auto& it : r->items)
    out << it.page << " " << it.x << " " << it.y << " " << it.width << " " << it.text << "\n";
  return out.str();
}

TEST_F(PdfReadingTest, ABatchReadsEachDocumentAsItIsReadAloneWhateverCameBefore) {
  const bool have_qpdf = std::system("command -v qpdf >/dev/null 2>&1") == 0;
  std::string march = path("march.pdf");
  testing::statement_pdf(100000, {{"02/03", "Coffee Shop", -450}, {"03/03", "Salary March", 250000}}).write(march);
  // A full page of rows: poppler sorts its many words with qsort, which asks
  // the kernel for the machine's memory first.
  std::vector<testing::PdfRow> many;
  for (int i = 0; i < 48; ++i)
    many.push_back(
        {(i < 9 ? "0" : "") + std::to_string(1 + i % 28) + "/03", "Card payment " + std::to_string(i), -(100 + i)});
  std::string full = path("full.pdf");
  testing::statement_pdf(900000, many).write(full);
  std::string april = path("april.pdf");
  testing::statement_pdf(349550, {{"05/04", "Rent", -120000}}, "9999 0000 1111", "04").write(april);
  PdfBuilder scan_pages;
  scan_pages.page().image();
  std::string scan = path("scan.pdf");
  scan_pages.write(scan);
  std::string locked = path("locked.pdf");
  if (have_qpdf) ASSERT_TRUE(testing::encrypt_with_qpdf(march, locked, "s3cret"));
  const std::string limit = std::to_string(kExtractAddressSpaceBytes >> 20);
  // Whatever a hostile document could try in the process that reads it, and
  // broken files of every kind, stand between the good ones.
  struct Case {
    std::string file;
    std::optional<ReaderTask> task;  // a task in place of a reading
  };
  std::vector<Case> cases = {
      {march, {}},
      {full, {}},
      {write("broken.pdf", "%PDF-1.4\nthis is not a document\n"), {}},
      {march, ReaderTask::TEST_OpenFile},
      {april, {}},
      {write("words.pdf", "just words\n"), {}},
      {march, ReaderTask::TEST_OpenSocket},
      {scan, {}},
      {write("nopages.pdf",
             pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 1 >>"})),
       {}},
      {march, ReaderTask::TEST_Exec},
      {write("truncated.pdf", testing::read_file(april).substr(0, testing::read_file(april).size() / 2)), {}},
      {march, ReaderTask::TEST_Crash},
      {march, {}},
      // An answer written ahead for the next document goes nowhere.
      {march, ReaderTask::TEST_AnswerTwice},
      {april, {}},
      {write("empty.pdf", ""), {}},
  };
  if (have_qpdf) cases.push_back({locked, {}});
  cases.push_back({april, {}});

  std::map<std::string, std::string> alone;
  for (const auto& c : cases)
    if (!c.task && !alone.count(c.file)) alone[c.file] = reading_text(read_pdf(c.file, std::nullopt));
  EXPECT_NE(alone[march].find("Salary March"), std::string::npos) << alone[march];
  EXPECT_NE(alone[april].find("Rent"), std::string::npos) << alone[april];
  EXPECT_NE(alone[full].find("Card payment 47"), std::string::npos) << alone[full];

  PdfReaderProcess reader;
  std::set<int> children;
  for (const auto& c : cases) {
    if (!c.task) {
      EXPECT_EQ(reading_text(read_pdf(c.file, std::nullopt, reader)), alone[c.file]) << c.file;
    } else if (*c.task == ReaderTask::TEST_AnswerTwice) {
      int fd = ::open(c.file.c_str(), O_RDONLY | O_CLOEXEC);
      auto r = reader.TEST_run(fd, *c.task);
      ::close(fd);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->markdown, "forged");
    } else {
      int fd = ::open(c.file.c_str(), O_RDONLY | O_CLOEXEC);
      auto r = reader.TEST_run(fd, *c.task);
      ::close(fd);
      ASSERT_FALSE(r) << static_cast<int>(*c.task) << " was let through: " << r->markdown << r->error;
      EXPECT_EQ(r.error(), "the PDF reader stopped unexpectedly");
      // The filter ended it; abort() is ended the same way, as no signal may
      // be sent, not even to itself.
      EXPECT_EQ(reader.TEST_last_signal(), SIGSYS) << static_cast<int>(*c.task);
    }
    EXPECT_TRUE(children.insert(reader.last_child_pid()).second) << c.file;
  }
}

TEST_F(PdfReadingTest, ReadingsBegunAheadAreAnsweredAsAloneWhicheverIsFinishedFirst) {
  std::string march = path("march.pdf");
  testing::statement_pdf(100000, {{"02/03", "Coffee Shop", -450}, {"03/03", "Salary March", 250000}}).write(march);
  std::string april = path("april.pdf");
  testing::statement_pdf(349550, {{"05/04", "Rent", -120000}}, "9999 0000 1111", "04").write(april);
  std::string words = write("words.pdf", "just words\n");
  const std::string alone_march = reading_text(read_pdf(march, std::nullopt));
  const std::string alone_april = reading_text(read_pdf(april, std::nullopt));
  ASSERT_NE(alone_march.find("Salary March"), std::string::npos) << alone_march;

  PdfReaderProcess reader;
  auto begin_task = [&](const std::string& file, ReaderTask task) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto ticket = reader.TEST_begin(fd, task);
    ::close(fd);
    return ticket;
  };
  // More begun than are read at a time, a crash among them (tried again
  // behind the others), a refusal, a missing file; finished out of order.
  auto first = begin_pdf_reading(march, std::nullopt, reader);
  auto crash = begin_task(march, ReaderTask::TEST_Crash);
  auto second = begin_pdf_reading(april, std::nullopt, reader);
  auto refused = begin_pdf_reading(words, std::nullopt, reader);
  auto missing = begin_pdf_reading(path("missing.pdf"), std::nullopt, reader);
  auto third = begin_pdf_reading(march, std::nullopt, reader);
  EXPECT_EQ(reading_text(finish_pdf_reading(second, reader)), alone_april);
  std::set<int> children{reader.last_child_pid()};
  const int program = reader.TEST_pid();
  EXPECT_EQ(reading_text(finish_pdf_reading(third, reader)), alone_march);
  EXPECT_TRUE(children.insert(reader.last_child_pid()).second);
  auto crashed = reader.finish(crash);
  ASSERT_FALSE(crashed);
  EXPECT_EQ(crashed.error(), "the PDF reader stopped unexpectedly");
  EXPECT_TRUE(children.insert(reader.last_child_pid()).second);
  EXPECT_EQ(reading_text(finish_pdf_reading(first, reader)), alone_march);
  EXPECT_TRUE(children.insert(reader.last_child_pid()).second);
  EXPECT_EQ(reading_text(finish_pdf_reading(refused, reader)),
            "error: could not read " + words + ": Not a PDF: file appears to be plain text");
  EXPECT_EQ(reading_text(finish_pdf_reading(missing, reader)),
            "error: could not read " + path("missing.pdf") + ": IO error: No such file or directory");
  EXPECT_EQ(reader.TEST_pid(), program);

  // A reading given up is not answered for the one begun after it.
  auto given_up = begin_pdf_reading(march, std::nullopt, reader);
  auto wanted = begin_pdf_reading(april, std::nullopt, reader);
  drop_pdf_reading(given_up, reader);
  EXPECT_EQ(reading_text(finish_pdf_reading(wanted, reader)), alone_april);
  EXPECT_EQ(reading_text(read_pdf(march, std::nullopt, reader)), alone_march);
  EXPECT_EQ(reader.TEST_pid(), program);
  EXPECT_EQ(children_of(program), std::vector<int>{});
}

// A finish or a drop called again is answered here, never by the reader,
// which goes on reading the next file.
TEST_F(PdfReadingTest, ASecondFinishOrDropIsAnsweredWithoutTheReader) {
  const std::string file = path("once.pdf");
  PdfBuilder builder;
  builder.page().text(50, 700, "Hello");
  builder.write(file);
  PdfReaderProcess reader;

  auto read = begin_pdf_reading(file, std::nullopt, reader);
  ASSERT_TRUE(finish_pdf_reading(read, reader));
  EXPECT_EQ(reading_text(finish_pdf_reading(read, reader)), "error: finished");
  auto given_up = begin_pdf_reading(file, std::nullopt, reader);
  drop_pdf_reading(given_up, reader);
  drop_pdf_reading(given_up, reader);
  EXPECT_EQ(reading_text(finish_pdf_reading(given_up, reader)), "error: dropped");

  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const PdfReaderProcess::Ticket ticket = reader.begin(fd, std::nullopt);
  ::close(fd);
  ASSERT_TRUE(reader.finish(ticket));
  auto again = reader.finish(ticket);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "the PDF reader stopped unexpectedly");
  reader.drop(ticket);
  EXPECT_FALSE(reading_text(read_pdf(file, std::nullopt, reader)).starts_with("error:"));
}

TEST_F(PdfReadingTest, TwoDocumentsReadAtOnceEachHoldOnlyTheirOwn) {
  std::string a = path("a.pdf");
  std::string b = path("b.pdf");
  for (const auto& file : {a, b}) {
    PdfBuilder builder;
    builder.page().text(50, 700, "Hello");
    builder.write(file);
  }
  SandboxLimits limits;
  // Long enough that on a loaded machine the second child is started and
  // looked at while the first still lives.
  limits.wall = std::chrono::milliseconds(10000);
  PdfReaderProcess reader(limits);
  ASSERT_TRUE(read_pdf(a, std::nullopt, reader));
  const int program = reader.TEST_pid();
  auto begin_sleep = [&](const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto ticket = reader.TEST_begin(fd, ReaderTask::TEST_Sleep);
    ::close(fd);
    return ticket;
  };
  auto first = begin_sleep(a);
  auto second = begin_sleep(b);
  // Both children wait under the filter until their wall-clock limit; each
  // is looked at from outside while the other lives beside it.
  std::map<int, std::map<int, std::string>> seen;
  bool any_lived = false;
  while (seen.size() < 2) {
    auto live = children_of(program);
    if (live.empty() && any_lived) break;
    any_lived = any_lived || !live.empty();
    for (int child : live)
      if (!seen.count(child) && status_field(child, "Seccomp") == "2" && status_field(child, "NoNewPrivs") == "1")
        seen[child] = descriptors_of(child);
    std::this_thread::yield();
  }
  EXPECT_EQ(reader.finish(first).error(), "the PDF reader took longer than 10 seconds");
  EXPECT_EQ(reader.finish(second).error(), "the PDF reader took longer than 10 seconds");
  ASSERT_EQ(seen.size(), 2u);
  std::set<std::string> documents, sockets;
  for (const auto& [child, fds] : seen) {
    ASSERT_EQ(fds.size(), 4u) << child;
    documents.insert(fds.at(0));
    EXPECT_EQ(fds.at(1), "/dev/null");
    EXPECT_EQ(fds.at(2), "/dev/null");
    EXPECT_EQ(fds.at(3).rfind("socket:", 0), 0u) << fds.at(3);
    sockets.insert(fds.at(3));
  }
  EXPECT_EQ(documents, (std::set<std::string>{fs::canonical(a).string(), fs::canonical(b).string()}));
  EXPECT_EQ(sockets.size(), 2u);
  EXPECT_EQ(children_of(program), std::vector<int>{});
}

TEST_F(PdfReadingTest, AReadingIsAnsweredOnlyOnceItsChildHasReadItAndItIsTheNextToBeTold) {
  // A second of wall-clock limit ends the sleeping child soon.
  PdfReaderProcess reader(SandboxLimits{.wall = std::chrono::milliseconds(1000)});
  const int fd = ::open(hello_pdf("good.pdf").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A child that sleeps to its limit has not answered, whatever the time;
  // nor has the reading sent behind it, which is told of only after it.
  const auto sleeping = reader.TEST_begin(fd, ReaderTask::TEST_Sleep);
  const auto behind = reader.begin(fd, std::nullopt);
  EXPECT_FALSE(reader.answered(sleeping));
  EXPECT_FALSE(reader.answered(behind));
  reader.drop(sleeping);
  EXPECT_FALSE(reader.answered(behind)) << "the dropped reading is still told of first";
  ASSERT_TRUE(reader.finish(behind));
  EXPECT_TRUE(reader.answered(behind)) << "a finished ticket is answered at once by its next finish";

  // Alone, a reading is answered once its child has read the file; its
  // finish then gives the reading.
  const auto alone = reader.begin(fd, std::nullopt);
  ::close(fd);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reader.answered(alone) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(reader.answered(alone));
  auto read = reader.finish(alone);
  ASSERT_TRUE(read) << read.error();
  EXPECT_NE(read->markdown.find("Hello"), std::string::npos);

  // A reading settled at its begin (no such file) needs no reader.
  BegunPdfReading missing = begin_pdf_reading(path("missing.pdf"), std::nullopt, reader);
  EXPECT_TRUE(pdf_reading_answered(missing, reader));
  EXPECT_TRUE(finish_pdf_reading(missing, reader).error().starts_with("could not read "));
}

TEST_F(PdfReadingTest, ADocumentThatEndsItsReaderLosesNoOtherDocument) {
  PdfBuilder b;
  b.page().text(50, 700, "Hello");
  std::string good = path("good.pdf");
  b.write(good);
  std::string any = write("any.pdf", "%PDF-1.4\n");
  SandboxLimits limits;
  limits.wall = std::chrono::milliseconds(1000);
  PdfReaderProcess reader(limits);
  auto task = [&](const std::string& file, ReaderTask t) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    auto r = reader.TEST_run(fd, t);
    ::close(fd);
    return r;
  };
  ASSERT_TRUE(read_pdf(good, std::nullopt, reader));
  int first = reader.TEST_pid();

  // A child that crashes, or runs over, ends alone: the reader program goes on.
  auto crash = task(any, ReaderTask::TEST_Crash);
  ASSERT_FALSE(crash);
  EXPECT_EQ(crash.error(), "the PDF reader stopped unexpectedly");
  EXPECT_EQ(reader.TEST_pid(), first);
  auto after_crash = read_pdf(good, std::nullopt, reader);
  ASSERT_TRUE(after_crash) << after_crash.error();
  EXPECT_EQ(after_crash->text.find("Hello") != std::string::npos, true);
  EXPECT_EQ(reader.TEST_pid(), first);

  auto sleep = task(any, ReaderTask::TEST_Sleep);
  ASSERT_FALSE(sleep);
  EXPECT_EQ(sleep.error(), "the PDF reader took longer than 1 second");
  auto after_sleep = read_pdf(good, std::nullopt, reader);
  ASSERT_TRUE(after_sleep) << after_sleep.error();
  EXPECT_EQ(reader.TEST_pid(), first);

  // A refusal is an answer like any other: the reader goes on.
  int before = reader.TEST_pid();
  std::string words = write("words.pdf", "just words\n");
  EXPECT_EQ(read_pdf(words, std::nullopt, reader).error(),
            "could not read " + words + ": Not a PDF: file appears to be plain text");
  ASSERT_TRUE(read_pdf(good, std::nullopt, reader));
  EXPECT_EQ(reader.TEST_pid(), before);
}

TEST_F(PdfReadingTest, PdfNeedingMoreMemoryThanTheLimitIsASentenceNotAScan) {
  // A 160-million-letter string: the lexer's buffer alone outgrows 128 MB.
  std::string p = write("hungry.pdf", pdf_with_long_string(160u << 20));
  SandboxLimits limits;
  limits.address_space_bytes = 128ULL << 20;
  auto r = read_pdf(p, std::nullopt, limits);
  ASSERT_FALSE(r) << "is_scan " << r->is_scan << ", text " << r->text.size() << " bytes";
  EXPECT_EQ(r.error(), "could not read " + p + ": the PDF reader needed more than 128 MB of memory");
  // The kind survives the wording: the caller tells it from a document it
  // could not read.
  EXPECT_EQ(r.code(), ErrorCode::out_of_memory);
}

TEST_F(PdfReadingTest, CrashCpuTimeAndWallClockBecomeTheirSentences) {
  std::string p = write("any.pdf", "%PDF-1.4\n");
  SandboxLimits limits;
  auto crash = run_task(p, ReaderTask::TEST_Crash, limits);
  ASSERT_FALSE(crash);
  EXPECT_EQ(crash.error(), "the PDF reader stopped unexpectedly");

  // Only the CPU limit can end a spinning reader this early.
  limits.cpu_seconds = 2;
  auto spin = run_task(p, ReaderTask::TEST_Spin, limits);
  ASSERT_FALSE(spin);
  EXPECT_EQ(spin.error(), "the PDF reader took longer than 2 seconds");

  // A reader that uses no CPU time runs into the wall clock.
  limits.cpu_seconds = kExtractCpuSeconds;
  limits.wall = std::chrono::milliseconds(1000);
  auto sleep = run_task(p, ReaderTask::TEST_Sleep, limits);
  ASSERT_FALSE(sleep);
  EXPECT_EQ(sleep.error(), "the PDF reader took longer than 1 second");
}

TEST_F(PdfReadingTest, OnlyARegularFileWithinTheSizeLimitIsHandedOver) {
  EXPECT_EQ(read_pdf(dir_.string(), std::nullopt).error(),
            "could not read " + dir_.string() + ": IO error: Is a directory");
  // A FIFO would block a reader for ever; it is refused before anything is read.
  std::string fifo = path("fifo.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_pdf(fifo, std::nullopt).error(), "could not read " + fifo + ": IO error: not a regular file");

  PdfBuilder b;
  b.page().text(50, 700, "Hello");
  std::string p = path("big.pdf");
  b.write(p);
  SandboxLimits limits;
  limits.max_file_bytes = 100;
  EXPECT_EQ(read_pdf(p, std::nullopt, limits).error(),
            "could not read " + p + ": PDF parsing error: the file is too large");
}

TEST_F(PdfReadingTest, AMissingOrForeignReaderProgramIsASentence) {
  const char* was = std::getenv(kPdfReaderVariable);
  std::string saved = was ? was : "";
  std::string p = write("any.pdf", "%PDF-1.4\n");
  // A reader of another build answers in a format this one does not know.
  std::string foreign = write("foreign-reader", "#!/bin/sh\nprintf '\\011' >&3\n");
  ASSERT_EQ(::chmod(foreign.c_str(), 0700), 0);
  auto read_with = [&](const std::string& program) {
    ::setenv(kPdfReaderVariable, program.c_str(), 1);
    return read_pdf(p, std::nullopt);
  };
  auto missing = read_with("/nonexistent/quillomere-pdf-reader");
  auto relative = read_with("quillomere-pdf-reader");
  auto other = read_with(foreign);
  // A request larger than the socket holds cannot be sent whole to a reader
  // that has answered and ended without reading it.
  auto other_unread = read_pdf(p, std::string(4 << 20, 'x'));
  // A reader of the version before reads one document per start and refuses
  // these arguments.
  std::string earlier = write("earlier-reader", "#!/bin/sh\nexit 2\n");
  ASSERT_EQ(::chmod(earlier.c_str(), 0700), 0);
  auto earlier_version = read_with(earlier);
  if (was)
    ::setenv(kPdfReaderVariable, saved.c_str(), 1);
  else
    ::unsetenv(kPdfReaderVariable);
  const std::string lead = "could not read " + p + ": ";
  EXPECT_EQ(missing.error(), lead + "could not start the PDF reader: No such file or directory");
  EXPECT_EQ(relative.error(), lead + "could not start the PDF reader: QUILLOMERE_PDF_READER must be an absolute path");
  EXPECT_EQ(other.error(), lead + "the PDF reader belongs to another version of Quillomere");
  EXPECT_EQ(other_unread.error(), lead + "the PDF reader belongs to another version of Quillomere");
  EXPECT_EQ(earlier_version.error(), lead + "the PDF reader belongs to another version of Quillomere");
}

TEST_F(PdfReadingTest, ParserMessagesCarryOnePrefix) {
  std::string broken = write("broken.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\n");
  auto r = read_pdf(broken, std::nullopt);
  ASSERT_FALSE(r);
  const std::string lead = "could not read " + broken + ": ";
  ASSERT_EQ(r.error().rfind(lead, 0), 0u) << r.error();
  std::string reason = r.error().substr(lead.size());
  // The parser explains this file, so its message is what the person reads.
  ASSERT_EQ(reason.rfind("PDF parsing error: ", 0), 0u) << r.error();
  reason = reason.substr(19);
  EXPECT_NE(reason.rfind("error", 0), 0u) << r.error();
  EXPECT_NE(reason.rfind("Error", 0), 0u) << r.error();

  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"error: Couldn't find trailer dictionary", "Couldn't find trailer dictionary"},
      {"error (1234): Illegal character '>'", "Illegal character '>'"},
      {"Syntax Error: kept as it is", "Syntax Error: kept as it is"},
      {"error (no closing bracket", "error (no closing bracket"},
  };
  for (const auto& c : cases) EXPECT_EQ(parser_message(c.message), c.shown);
}

TEST_F(PdfReadingTest, PagesThatCannotBeFoundAreNoScan) {
  // The page tree counts one page but holds none.
  std::string p = write("nopages.pdf",
                        pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 1 >>"}));
  auto r = read_pdf(p, std::nullopt);
  ASSERT_FALSE(r) << "is_scan " << r->is_scan;
  EXPECT_EQ(r.error(), "could not read " + p + ": PDF parsing error: document has no readable pages");
}

TEST(PdfWire, AnswerAndRequestRoundTripAndTruncationIsRefused) {
  Extraction e;
  e.outcome = ExtractOutcome::Ok;
  e.markdown = "line\n";
  e.items = {{"1,234.56", 10.5f, 700.25f, 40.0f, 3}, {"", 0, 0, 0, 1}};
  std::string wire = encode_extraction(e);
  auto back = decode_extraction(wire);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->markdown, "line\n");
  ASSERT_EQ(back->items.size(), 2u);
  EXPECT_EQ(back->items[0].text, "1,234.56");
  EXPECT_FLOAT_EQ(back->items[0].y, 700.25f);
  EXPECT_EQ(back->items[0].page, 3u);
  for (size_t n = 0; n < wire.size(); ++n) EXPECT_FALSE(decode_extraction(wire.substr(0, n))) << n;
  EXPECT_FALSE(decode_extraction(wire + "x"));
  std::string other_format = wire;
  other_format[0] = static_cast<char>(kReaderWireFormat + 1);
  EXPECT_FALSE(decode_extraction(other_format));

  ReaderRequest request{ReaderTask::Read, std::string("s3cret")};
  std::string asked = encode_request(request);
  auto got = decode_request(asked);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->task, ReaderTask::Read);
  EXPECT_EQ(got->password, std::optional<std::string>("s3cret"));
  auto none = decode_request(encode_request(ReaderRequest{}));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->password);
  for (size_t n = 0; n < asked.size(); ++n) EXPECT_FALSE(decode_request(asked.substr(0, n))) << n;

  ReaderEnding ending{4242, 0x1f, 1234, true};
  std::string told = encode_ending(ending);
  auto ended = decode_ending(told);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->pid, 4242u);
  EXPECT_EQ(ended->status, 0x1fu);
  EXPECT_EQ(ended->cpu_milliseconds, 1234u);
  EXPECT_TRUE(ended->timed_out);
  for (size_t n = 0; n < told.size(); ++n) EXPECT_FALSE(decode_ending(told.substr(0, n))) << n;
  EXPECT_FALSE(decode_ending(told + "x"));
}

TEST(MergeWords, GapAgainstFontSize) {
  std::vector<WordBox> words = {{"15", 50, 700, 10, 10, true},
                                {"Jan", 62.5f, 700, 15, 10, true},
                                {"2024", 80, 700.2f, 20, 10, false},
                                {"Shop", 110, 700, 20, 10, false},
                                {"Next", 50, 680, 20, 10, false}};
  std::string md;
  auto items = merge_words(words, 1, md);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "15 Jan 2024");
  EXPECT_FLOAT_EQ(items[0].width, 50);
  EXPECT_EQ(items[1].text, "Shop");
  EXPECT_EQ(md, "15 Jan 2024  Shop\nNext\n");  // a gap of two character widths
}

}  // namespace
}  // namespace quill
