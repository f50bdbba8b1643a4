// The allocator of the PDF reader program (pdf_reader_main.cpp), and of that
// program only: this file defines malloc, free, calloc, realloc, memalign,
// aligned_alloc, posix_memalign and malloc_usable_size for the whole process,
// so it is linked into the reader and into no other program of the system.
//
// Poppler answers some failed allocations by leaving content out instead of
// failing, and under an address-space limit that turned every statement into
// blank text. So the first allocation that fails marks the process
// (`reader_allocation_failed`), and the reader never answers a reading so
// marked as a document without text.
//
// A reading makes and frees several small blocks for every word of every
// page, more than the C library's per-size caches hold, and its allocator
// then sorts, merges and splits free blocks for each. A child lives for one
// document: after `start_child_allocator` it cuts its small blocks (up to
// 1 KiB, in steps of 16 bytes, each aligned for any type) from pages of its
// own, each page holding blocks of one size, keeps every small block it frees
// on a list of its size, hands it out again, and never gives one back (the
// child's end frees them all). Which blocks are its own, and their sizes, it
// tells from their addresses; every other block is the C library's and goes
// back to it. The reader, which lives for the batch, allocates as the C
// library does, and so each child starts with no pages of its own.
//
// Single-threaded, as the reader program is: nothing here takes a lock.
#pragma once

namespace quill {

// Returns true iff an allocation asked for at least one byte has failed in
// this process. Async-signal-safe: the reader's fatal-signal handler asks it.
bool reader_allocation_failed();

// Makes this process keep the small blocks it frees for its own next
// allocations.
// REQUIRES: called once, in a child of the reader, before it reads a document.
void start_child_allocator();

}  // namespace quill
