// The PDF reader's allocator (src/documents/reader_allocator.h), in a process
// of its own: it replaces malloc for whatever links it, so it cannot share a
// test binary. Each check prints what broke and the program ends with 1.
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "documents/reader_allocator.h"

namespace {

int failures = 0;

void check(bool ok, const char* what, size_t detail) {
  if (ok) return;
  std::fprintf(stderr, "reader allocator: %s (%zu)\n", what, detail);
  ++failures;
}

bool aligned(const void* p) {
  return reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t) == 0;
}

void fill(void* p, size_t bytes, unsigned char seed) {
  auto* b = static_cast<unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(seed + i * 7);
}

bool holds(const void* p, size_t bytes, unsigned char seed) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i)
    if (b[i] != static_cast<unsigned char>(seed + i * 7)) return false;
  return true;
}

// Every size around the small blocks' classes and beyond them: aligned, as
// large as asked, and none overlapping another (each keeps its own bytes).
void every_size_is_its_own_block() {
  std::vector<void*> blocks;
  for (size_t size = 0; size <= 1100; ++size) {
    void* p = std::malloc(size);
    check(p != nullptr, "malloc failed", size);
    check(aligned(p), "malloc block not aligned", size);
    check(malloc_usable_size(p) >= size, "usable size below the size asked", size);
    fill(p, size, static_cast<unsigned char>(size));
    blocks.push_back(p);
  }
  for (size_t size = 0; size < blocks.size(); ++size) {
    check(holds(blocks[size], size, static_cast<unsigned char>(size)), "block overwritten", size);
    std::free(blocks[size]);
  }
}

// More blocks of one size than a chunk of the arena holds.
void many_blocks_span_chunks() {
  constexpr size_t kCount = 200000;
  std::vector<void*> blocks(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    blocks[i] = std::malloc(40);
    check(blocks[i] != nullptr && aligned(blocks[i]), "small block", i);
    std::memcpy(blocks[i], &i, sizeof i);
  }
  for (size_t i = 0; i < kCount; ++i) {
    size_t back = 0;
    std::memcpy(&back, blocks[i], sizeof back);
    check(back == i, "block of many overwritten", i);
    std::free(blocks[i]);
  }
}

// A block grown through every class and past the largest, then shrunk,
// keeps the bytes it held.
void realloc_keeps_the_bytes() {
  size_t held = 1;
  void* p = std::malloc(held);
  fill(p, held, 3);
  for (size_t size = 2; size <= 4096; size += 9) {
    p = std::realloc(p, size);
    check(p != nullptr && aligned(p), "realloc up", size);
    check(holds(p, held, 3), "realloc up lost bytes", size);
    fill(p, size, 3);
    held = size;
  }
  for (size_t size = held; size > 0; size = size * 2 / 3) {
    p = std::realloc(p, size);
    check(p != nullptr && holds(p, size, 3), "realloc down lost bytes", size);
  }
  check(std::realloc(p, 0) == nullptr, "realloc to nothing gives a block", 0);
  void* q = std::realloc(nullptr, 100);
  check(q != nullptr && malloc_usable_size(q) >= 100, "realloc of null", 100);
  std::free(q);
}

// A freed block handed out again by calloc is cleared.
void calloc_clears_a_block_used_before() {
  for (size_t size : {size_t{1}, size_t{16}, size_t{24}, size_t{500}, size_t{1024}}) {
    void* p = std::malloc(size);
    std::memset(p, 0xAB, size);
    std::free(p);
    auto* z = static_cast<unsigned char*>(std::calloc(1, size));
    check(z != nullptr && aligned(z), "calloc", size);
    for (size_t i = 0; z && i < size; ++i) check(z[i] == 0, "calloc left bytes", size);
    std::free(z);
  }
}

// The C library's blocks (aligned ones, those made before the arena) are
// freed and resized as its own.
void the_c_librarys_blocks_stay_its_own(void* before) {
  check(holds(before, 300, 9), "a block made before lost bytes", 300);
  before = std::realloc(before, 700);
  check(before != nullptr && holds(before, 300, 9), "realloc of a block made before", 700);
  std::free(before);
  void* a = aligned_alloc(4096, 64);
  check(a != nullptr && reinterpret_cast<uintptr_t>(a) % 4096 == 0, "aligned_alloc", 4096);
  check(malloc_usable_size(a) >= 64, "usable size of an aligned block", 64);
  std::free(a);
  void* b = nullptr;
  check(posix_memalign(&b, 64, 10) == 0 && reinterpret_cast<uintptr_t>(b) % 64 == 0, "posix_memalign", 64);
  std::free(b);
  std::free(nullptr);
}

void a_failed_allocation_is_marked() {
  check(!quill::reader_allocation_failed(), "marked before any failure", 0);
  void* huge = std::malloc(SIZE_MAX / 2);
  check(huge == nullptr, "a huge block was given", 0);
  check(quill::reader_allocation_failed(), "failure not marked", 0);
}

}  // namespace

int main() {
  void* before = std::malloc(300);
  fill(before, 300, 9);
  quill::start_child_allocator();
  every_size_is_its_own_block();
  many_blocks_span_chunks();
  realloc_keeps_the_bytes();
  calloc_clears_a_block_used_before();
  the_c_librarys_blocks_stay_its_own(before);
  a_failed_allocation_is_marked();
  return failures == 0 ? 0 : 1;
}
