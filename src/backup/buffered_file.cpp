// Buffered file reading and writing: see buffered_file.h.
#include "backup/buffered_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/system_error.h"
#include "library/folder_fd.h"

namespace quill {
namespace {

// Both the input's buffer and the output's flush threshold use this size; the two class comments
// in the header quote it.
constexpr size_t kIoBufferBytes = 8'192;

}  // namespace

Result<BufferedInput> BufferedInput::open(const std::filesystem::path& path) {
  // The person chose this path: a named pipe there must be refused at once,
  // never waited on, and a folder or device is no backup either.
  auto fd = open_regular_file(path);
  if (!fd.ok()) return fd.failure();
  return BufferedInput(std::move(*fd));
}

BufferedInput::BufferedInput(UniqueFd fd) : fd_(std::move(fd)), buffer_(kIoBufferBytes) {}

// Serves what the buffer holds first, then refills it or reads past it. With 100 bytes held and
// 10,000 asked, 100 are copied and the other 9,900 go straight to `out`; if that read brings only
// 9,000, the last 900 come through the buffer. On false, part of `out` may already be overwritten.
bool BufferedInput::read_exact(unsigned char* out, size_t n) {
  while (n > 0) {
    if (begin_ < end_) {
      const size_t take = std::min(n, end_ - begin_);
      std::memcpy(out, buffer_.data() + begin_, take);
      begin_ += take;
      out += take;
      n -= take;
      continue;
    }
    unsigned char* target = n >= buffer_.size() ? out : buffer_.data();
    const size_t want = n >= buffer_.size() ? n : buffer_.size();
    const ssize_t got = ::read(fd_.get(), target, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    // Counts what the kernel handed over, not what the caller took; position() subtracts the
    // unread rest of the buffer.
    file_pos_ += static_cast<uint64_t>(got);
    if (target == out) {
      out += got;
      n -= static_cast<size_t>(got);
    } else {
      begin_ = 0;
      end_ = static_cast<size_t>(got);
    }
  }
  return true;
}

// An offset that off_t cannot hold is refused before the cast could turn it negative.
bool BufferedInput::seek(uint64_t offset) {
  begin_ = end_ = 0;
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  file_pos_ = offset;
  return true;
}

BufferedOutput::BufferedOutput(int fd) : fd_(fd) {
  buffer_.reserve(kIoBufferBytes);
}

namespace {
// One write may take fewer bytes than asked, so the loop goes on from where it stopped.
Status write_all(int fd, const unsigned char* data, size_t n, int& error) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return system_failure(error);
    }
    data += put;
    n -= static_cast<size_t>(put);
  }
  return Status::Ok();
}
}  // namespace

// Order is kept by flushing before anything goes past the buffer. With 8,000 bytes held, 192 more
// still fit; 300 more flush the 8,000 first and are then held themselves.
Status BufferedOutput::write(std::span<const unsigned char> bytes) {
  if (buffer_.size() + bytes.size() <= kIoBufferBytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return Status::Ok();
  }
  if (Status s = flush(); !s.ok()) return s;
  if (bytes.size() >= kIoBufferBytes) return write_all(fd_.get(), bytes.data(), bytes.size(), error_);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return Status::Ok();
}

Status BufferedOutput::flush() {
  if (buffer_.empty()) return Status::Ok();
  Status s = write_all(fd_.get(), buffer_.data(), buffer_.size(), error_);
  // Emptied even after a failure, so a failed flush cannot be repeated and the output must be
  // given up.
  buffer_.clear();
  return s;
}

}  // namespace quill
