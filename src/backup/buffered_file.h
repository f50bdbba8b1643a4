// Files read and written through a buffer of 8 KiB, for the backup's
// container: the records are small and many, and one system call per record
// would cost more than the cipher. Reads larger than the buffer go straight
// to the caller's memory, and so do writes.
//
// Thread safety: one object, one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace quill {

// A file read through an 8 KiB buffer; reads larger than the buffer go
// straight to the caller's memory.
class BufferedInput {
 public:
  // Failure: the system's error text.
  static Result<BufferedInput> open(const std::filesystem::path& path);
  BufferedInput(BufferedInput&& other) noexcept = default;
  BufferedInput& operator=(BufferedInput&&) = delete;
  BufferedInput(const BufferedInput&) = delete;

  // True when exactly `n` bytes were read.
  bool read_exact(unsigned char* out, size_t n);
  // Moves to `offset` and drops what the buffer holds.
  bool seek(uint64_t offset);
  // The offset of the next byte a read answers.
  uint64_t position() const { return file_pos_ - (end_ - begin_); }
  int fd() const { return fd_.get(); }

 private:
  explicit BufferedInput(UniqueFd fd);
  UniqueFd fd_;
  std::vector<unsigned char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  uint64_t file_pos_ = 0;  // the offset just after what the buffer holds
};

// A file written through an 8 KiB buffer.
class BufferedOutput {
 public:
  // Takes the descriptor over: it is closed when the output goes.
  explicit BufferedOutput(int fd);
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Failure: the system's error text; error() then holds its code.
  Status write(std::span<const unsigned char> bytes);
  Status flush();
  // The error code of the last failed write (0 while none has failed).
  int error() const { return error_; }
  int fd() const { return fd_.get(); }
  // Gives the descriptor back (after a flush).
  UniqueFd release() { return std::move(fd_); }
  // Closes the file (after a flush): 0, or the close's error code.
  int close() { return fd_.close(); }

 private:
  UniqueFd fd_;
  int error_ = 0;
  std::vector<unsigned char> buffer_;
};

}  // namespace quill
