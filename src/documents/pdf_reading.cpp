// Reading a PDF; see pdf_reading.h.
#include "documents/pdf_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "banking/unicode_text.h"

namespace quill {
namespace {

#ifdef QUILLOMERE_AUTOMATION
// Test builds: the window test names a file here to learn which process read
// each document, as "<reader pid> <child pid> <path>" lines.
constexpr const char* kReaderLogVariable = "QUILLOMERE_TEST_READER_LOG";

void note_reading_process(const std::string& path, const PdfReaderProcess& reader) {
  const char* log = std::getenv(kReaderLogVariable);
  if (!log || *log != '/') return;
  int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line =
      std::to_string(reader.TEST_pid()) + " " + std::to_string(reader.last_child_pid()) + " " + path + "\n";
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}
#else
void note_reading_process(const std::string&, const PdfReaderProcess&) {}
#endif

}  // namespace

Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password,
                            const SandboxLimits& limits) {
  PdfReaderProcess reader(limits);
  return read_pdf(path, password, reader);
}

Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password,
                            PdfReaderProcess& reader) {
  const SandboxLimits& limits = reader.limits();
  auto could_not = [&](const std::string& why) { return fail("could not read " + path + ": " + why); };
  auto io_error = [&](int err) { return could_not(std::string("IO error: ") + std::strerror(err)); };
  // O_NONBLOCK: opening a FIFO or a device must not wait for a writer; the
  // file-type check below refuses them before anything is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return io_error(errno);
  struct stat st {};
  int stat_rc = ::fstat(fd, &st);
  int stat_errno = errno;
  auto extraction = [&]() -> Result<Extraction> {
    if (stat_rc != 0) return could_not(std::string("IO error: ") + std::strerror(stat_errno));
    if (S_ISDIR(st.st_mode)) return could_not(std::string("IO error: ") + std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return could_not("IO error: not a regular file");
    if (static_cast<uint64_t>(st.st_size) > limits.max_file_bytes)
      return could_not("PDF parsing error: the file is too large");
    auto e = reader.extract(fd, password);
    note_reading_process(path, reader);
    if (!e) return could_not(e.error());
    return e;
  }();
  ::close(fd);
  if (!extraction) return extraction.failure();
  PdfReading reading;
  switch (extraction->outcome) {
    case ExtractOutcome::Encrypted:
      reading.is_locked = true;
      return reading;
    case ExtractOutcome::Failed:
    case ExtractOutcome::OutOfMemory:  // answered as a sentence by the sandbox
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
