// The syscall filter of the process that reads one document (see
// pdf_reader_main.cpp). It leaves that process what reading its descriptor,
// using memory, answering on its socket and ending need; any other call, an
// open of a path, a socket of its own, an exec, a fork, ptrace or a signal
// (to any process, itself too: abort() is ended the same way) among them,
// ends the process at once (SCMP_ACT_KILL_PROCESS), which the application
// takes for a crash. It also refuses memory made executable, so code a
// hostile file slips in stays data.
//
// Built once with libseccomp in the reader before it forks; each child only
// installs the finished program, after PR_SET_NO_NEW_PRIVS.
//
// Only the reader program links this (and libseccomp); the core does not.
//
// Thread safety: make_reader_filter before any thread; enter_reader_filter
// in the single thread of a child.
#pragma once

#include <linux/filter.h>

#include <optional>
#include <vector>

namespace quill {

struct ReaderFilter {
  std::vector<sock_filter> program;
};

// The filter's program; nothing when libseccomp could not build it.
std::optional<ReaderFilter> make_reader_filter();

// Takes on no new privileges and the filter, for good. False when the
// kernel refused either; the caller must then not read.
bool enter_reader_filter(const ReaderFilter& filter);

}  // namespace quill
