// Reading a PDF; see pdf_reading.h.
#include "documents/pdf_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "banking/unicode_text.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "library/listing.h"

namespace quill {
namespace {

#ifdef QUILLOMERE_AUTOMATION
// Test builds: the window test names a file here to learn which process read
// each document, as "<reader pid> <child pid> <path>" lines.
constexpr const char* kReaderLogVariable = "QUILLOMERE_TEST_READER_LOG";

void note_reading_process(const std::string& path, const PdfReaderProcess& reader) {
  const char* log = std::getenv(kReaderLogVariable);
  if (!log || *log != '/') return;
  const UniqueFd fd(::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) return;
  std::string line =
      std::to_string(reader.TEST_pid()) + " " + std::to_string(reader.last_child_pid()) + " " + path + "\n";
  (void)!::write(fd.get(), line.data(), line.size());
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
  for (int tries = 1;; ++tries) {
    BegunPdfReading begun = begin_pdf_reading(path, password, reader);
    auto reading = finish_pdf_reading(begun, reader);
    if (!begun.changed || tries == kReadTries) return reading;
  }
}

BegunPdfReading begin_pdf_reading(const std::string& path, const std::optional<std::string>& password,
                                  PdfReaderProcess& reader, const std::function<void()>& after_open) {
  const SandboxLimits& limits = reader.limits();
  BegunPdfReading begun;
  begun.path = path;
  auto could_not = [&](const Failure& why) { begun.settled = wrapped("could not read " + path, why); };
  auto io_error = [&](int err) { could_not(fail(std::string("IO error: ") + errno_text(err), errno_code(err))); };
  // O_NONBLOCK: opening a FIFO or a device must not wait for a writer; the
  // file-type check below refuses them before anything is read.
  begun.file = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  const int fd = begun.file.get();
  if (fd < 0) {
    io_error(errno);
    return begun;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    io_error(errno);
  } else if (S_ISDIR(st.st_mode)) {
    io_error(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    could_not(fail("IO error: not a regular file"));
  } else if (static_cast<uint64_t>(st.st_size) > limits.max_file_bytes) {
    could_not(fail("PDF parsing error: the file is too large"));
  } else if (auto hash = fd_content_hash_from_start(fd); !hash.ok()) {
    could_not(fail("IO error: " + hash.error(), hash.code()));
  } else {
    begun.source = ReadSource{std::move(*hash), identity_of(st)};
    if (after_open) after_open();
    // The reader keeps its own copy of the descriptor until it is done.
    begun.ticket = reader.begin(fd, password);
  }
  if (begun.settled) begun.file.reset();
  return begun;
}

bool path_names_source(const std::string& path, const ReadSource& source) {
  auto identity = path_identity(path);
  if (!identity.ok()) return false;
  if (*identity == source.identity) return true;
  // Another identity may still hold the same bytes (a sync client that
  // writes a file anew, a change of its mode): the bytes decide.
  auto hash = file_content_hash(path);
  return hash.ok() && *hash == source.content_hash;
}

bool pdf_reading_answered(const BegunPdfReading& begun, const PdfReaderProcess& reader) {
  return begun.settled || reader.answered(begun.ticket);
}

void drop_pdf_reading(BegunPdfReading& begun, PdfReaderProcess& reader) {
  if (!begun.settled) reader.drop(begun.ticket);
  begun.settled = fail("dropped");
  begun.file.reset();
}

namespace {

// Whether the bytes behind the descriptor are still those hashed at the
// begin, through the same descriptor the reader was lent (one written in
// place or truncated changes under it), and the path still holds them (one
// renamed over it leaves the descriptor as it was). Only the bytes count: a
// change of the file's mode or times alone is no change of its reading.
bool same_bytes_as_begun(const BegunPdfReading& begun) {
  auto hash = fd_content_hash_from_start(begun.file.get());
  if (!hash.ok() || *hash != begun.source->content_hash) return false;
  return path_names_source(begun.path, *begun.source);
}

}  // namespace

Result<PdfReading> finish_pdf_reading(BegunPdfReading& begun, PdfReaderProcess& reader) {
  if (begun.settled) return std::move(*begun.settled);
  const std::string& path = begun.path;
  auto could_not = [&](const Failure& why) { return wrapped("could not read " + path, why); };
  auto extraction = reader.finish(begun.ticket);
  begun.settled = fail("finished");
  note_reading_process(path, reader);
  if (!same_bytes_as_begun(begun)) {
    begun.changed = true;
    begun.file.reset();
    return could_not(fail(kChangedWhileRead));
  }
  begun.file.reset();
  if (!extraction) return could_not(extraction.failure());
  PdfReading reading;
  reading.source = begun.source;
  switch (extraction->outcome) {
    case ExtractOutcome::Encrypted:
      reading.is_locked = true;
      return reading;
    case ExtractOutcome::Failed:
      return could_not(fail(extraction->error));
    case ExtractOutcome::OutOfMemory:  // answered as a sentence by the sandbox
      return could_not(fail(extraction->error, ErrorCode::out_of_memory));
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
