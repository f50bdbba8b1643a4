#include "documents/reader_allocator.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

volatile sig_atomic_t allocation_failed = 0;

void* noted(void* p, bool asked) {
  if (!p && asked) allocation_failed = 1;
  return p;
}

// The child's lists of freed small blocks, one per multiple of kBlockStep
// bytes up to kLargestKept; a kept block links to the next through its first
// bytes. Single-threaded, as the whole program is.
constexpr size_t kBlockStep = 16;
constexpr size_t kLargestKept = 1024;
bool keeping_blocks = false;
void* kept_blocks[kLargestKept / kBlockStep + 1] = {};

void* take_block(size_t size) {
  const size_t step = std::max<size_t>(1, (size + kBlockStep - 1) / kBlockStep);
  if (void* p = kept_blocks[step]) {
    std::memcpy(&kept_blocks[step], p, sizeof(void*));
    return p;
  }
  // Asked for at the list's whole size, so that it goes back to its list.
  return noted(__libc_malloc(step * kBlockStep), true);
}

}  // namespace

namespace quill {

bool reader_allocation_failed() {
  return allocation_failed != 0;
}

void start_child_allocator() {
  keeping_blocks = true;
}

}  // namespace quill

extern "C" {
void* malloc(size_t size) noexcept {
  if (keeping_blocks && size <= kLargestKept) return take_block(size);
  return noted(__libc_malloc(size), size != 0);
}
void free(void* p) noexcept {
  if (keeping_blocks && p) {
    // The block holds at least a list's size: it goes back to the largest
    // list it holds, wherever it came from.
    const size_t step = malloc_usable_size(p) / kBlockStep;
    if (step >= 1 && step <= kLargestKept / kBlockStep) {
      std::memcpy(p, &kept_blocks[step], sizeof(void*));
      kept_blocks[step] = p;
      return;
    }
  }
  __libc_free(p);
}
void* calloc(size_t count, size_t size) noexcept {
  size_t bytes = 0;
  if (keeping_blocks && !__builtin_mul_overflow(count, size, &bytes) && bytes <= kLargestKept) {
    void* p = take_block(bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
  }
  return noted(__libc_calloc(count, size), count != 0 && size != 0);
}
void* realloc(void* p, size_t size) noexcept {
  return noted(__libc_realloc(p, size), size != 0);
}
void* memalign(size_t alignment, size_t size) noexcept {
  return noted(__libc_memalign(alignment, size), size != 0);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (!p && size != 0) return ENOMEM;
  *out = p;
  return 0;
}
}
