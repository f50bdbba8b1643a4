// The PDF reader program's allocator; see reader_allocator.h. Its own file, since it replaces malloc for the whole
// process and is linked into the reader program alone (and the test program that checks it).
#include "documents/reader_allocator.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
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

// The child's small blocks come from an arena of its own, taken from the C
// library a chunk at a time and never given back. Each page of a chunk holds
// blocks of one class, kBlockStep bytes times the class number, cut from the
// page's start, so a block's class (and that it is the arena's at all) is
// read from the page table by its address alone, with no header before it.
// A freed block goes on its class's list, linked through its first bytes.
//
// 16 bytes: max_align_t; every block of every class starts on a multiple of it.
constexpr size_t kBlockStep = 16;
// Beyond a kilobyte a word's blocks are few, and the C library's own are as cheap.
constexpr size_t kLargestCarved = 1024;
constexpr size_t kClasses = kLargestCarved / kBlockStep;
// 64 KiB: a page holds 64 of the largest blocks, wasting at most one block's
// size at its end, and every class a reading uses (a few dozen) takes one.
constexpr unsigned kPageShift = 16;
constexpr size_t kPageBytes = size_t{1} << kPageShift;
// 2 MiB, the size of the heap's huge pages (the reader asks for them): 32
// pages a chunk, a few chunks a reading.
constexpr size_t kChunkBytes = size_t{2} << 20;
// The addresses the page table covers, half on either side of the first
// chunk: a heap that grows under the child's address-space limit (4 GiB)
// stays within it until it nears that limit. A chunk outside is given back,
// and the C library makes the small blocks from then on.
constexpr uintptr_t kSpanBytes = uintptr_t{4} << 30;
constexpr size_t kPages = kSpanBytes >> kPageShift;

struct SizeClass {
  void* freed = nullptr;  // the last freed block, which links to the one freed before
  uintptr_t next = 0;     // the page's next block never handed out
  uintptr_t end = 0;      // the end of that page
};

bool carving = false;
bool arena_closed = false;  // a chunk lay outside the span
uintptr_t span_base = 0;
uintptr_t chunk_next = 0;  // the next page of the last chunk not given a class
uintptr_t chunk_end = 0;
SizeClass classes[kClasses + 1];
// The class of each page of the span, 0 for a page not the arena's. Never
// written in the reader: a child touches its own copy.
uint8_t page_class[kPages];

// The class of an arena block, 0 for any other address (the C library's
// blocks, and null).
size_t class_of_block(const void* p) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - span_base;
  return offset < kSpanBytes ? page_class[offset >> kPageShift] : 0;
}

bool take_chunk() {
  if (arena_closed) return false;
  void* p = __libc_memalign(kPageBytes, kChunkBytes);
  if (!p) return false;
  const auto at = reinterpret_cast<uintptr_t>(p);
  if (span_base == 0) span_base = at > kSpanBytes / 2 ? at - kSpanBytes / 2 : kPageBytes;
  if (at < span_base || at - span_base > kSpanBytes - kChunkBytes) {
    __libc_free(p);
    arena_closed = true;
    return false;
  }
  chunk_next = at;
  chunk_end = at + kChunkBytes;
  return true;
}

// A block of `cls`; null when the arena has no room (the caller then asks the
// C library).
void* carve(size_t cls) {
  SizeClass& c = classes[cls];
  if (void* p = c.freed) {
    std::memcpy(&c.freed, p, sizeof(void*));
    return p;
  }
  const size_t bytes = cls * kBlockStep;
  if (c.end - c.next < bytes) {
    if (chunk_next == chunk_end && !take_chunk()) return nullptr;
    c.next = chunk_next;
    c.end = chunk_next + kPageBytes;
    chunk_next += kPageBytes;
    page_class[(c.next - span_base) >> kPageShift] = static_cast<uint8_t>(cls);
  }
  void* p = reinterpret_cast<void*>(c.next);
  c.next += bytes;
  return p;
}

void* small_block(size_t size) {
  if (void* p = carve(std::max<size_t>(1, (size + kBlockStep - 1) / kBlockStep))) return p;
  return noted(__libc_malloc(size), true);
}

// The C library's own, for its blocks: it has no other name to call it by.
// Looked up as the program starts, before any child's filter.
using UsableSize = size_t (*)(void*);
UsableSize find_libc_usable_size() {
  return reinterpret_cast<UsableSize>(::dlsym(RTLD_NEXT, "malloc_usable_size"));
}
UsableSize libc_usable_size = find_libc_usable_size();

}  // namespace

namespace quill {

bool reader_allocation_failed() {
  return allocation_failed != 0;
}

void start_child_allocator() {
  carving = true;
}

}  // namespace quill

extern "C" {
void* malloc(size_t size) noexcept {
  if (carving && size <= kLargestCarved) return small_block(size);
  return noted(__libc_malloc(size), size != 0);
}
void free(void* p) noexcept {
  if (carving) {
    if (const size_t cls = class_of_block(p)) {
      std::memcpy(p, &classes[cls].freed, sizeof(void*));
      classes[cls].freed = p;
      return;
    }
  }
  __libc_free(p);
}
void* calloc(size_t count, size_t size) noexcept {
  size_t bytes = 0;
  if (carving && !__builtin_mul_overflow(count, size, &bytes) && bytes <= kLargestCarved) {
    void* p = small_block(bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
  }
  return noted(__libc_calloc(count, size), count != 0 && size != 0);
}
void* realloc(void* p, size_t size) noexcept {
  if (carving) {
    if (!p) return malloc(size);
    if (const size_t cls = class_of_block(p)) {
      // As the C library does: a block resized to nothing is freed.
      if (size == 0) {
        free(p);
        return nullptr;
      }
      const size_t held = cls * kBlockStep;
      if (size <= held) return p;
      void* q = malloc(size);
      if (q) {
        std::memcpy(q, p, held);
        free(p);
      }
      return q;
    }
  }
  return noted(__libc_realloc(p, size), size != 0);
}
size_t malloc_usable_size(void* p) noexcept {
  if (carving) {
    if (const size_t cls = class_of_block(p)) return cls * kBlockStep;
  }
  // A library's initialiser may ask before this file's own has run.
  if (!libc_usable_size) libc_usable_size = find_libc_usable_size();
  return libc_usable_size ? libc_usable_size(p) : 0;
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
