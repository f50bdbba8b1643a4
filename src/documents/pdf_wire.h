// The messages between the window process and the PDF reader program
// (pdf_reader_main.cpp): a request in, on the reader's own socket, naming the
// task and the optional password; the document's answer, the Extraction, on
// a socket made for that document alone; and the ending of the process that
// read it, again on the reader's socket. Each begins with a format byte, so
// that a reader program of another build is refused rather than misread, and
// every length is checked against the bytes that are there.
//
// Wire form, all integers little-endian:
//   request: u8 format | u8 task | u8 has password | u32 length, password bytes
//   answer:  u8 format | u8 outcome | u32 error length, bytes | u32 markdown length, bytes |
//            u32 item count | per item: u32 text length, bytes, f32 x, f32 y, f32 width, u32 page,
//            u32 word count | per word: u32 begin, u32 end (bytes of the text, in order), f32 left, f32 right
//   ending:  u8 format | u32 process id | u32 wait status | u32 CPU milliseconds | u8 timed out
// Each message travels as a frame: u8 format | u32 length | the message. A
// request's frame carries two descriptors (SCM_RIGHTS) with its first byte:
// the PDF, then the document's end of its answer socket. The endings come in
// the order of the requests.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "documents/pdf_extract.h"

namespace quill {

inline constexpr uint8_t kReaderWireFormat = 4;

// What the reader program is asked to do. Only Read is used by the
// application; the others let the tests see what the process that reads a
// document may do. Each runs where a document is read: in the process of its
// own, under its limits and its syscall filter.
enum class ReaderTask : uint8_t {
  Read = 0,
  TEST_Crash = 1,        // aborts
  TEST_Spin = 2,         // burns CPU time until stopped
  TEST_Sleep = 3,        // waits without using CPU time until stopped
  TEST_OpenFile = 4,     // opens a file by its path; answers when it could
  TEST_OpenSocket = 5,   // makes a socket of its own; answers when it could
  TEST_Exec = 6,         // runs another program; answers when it could not
  TEST_AnswerTwice = 7,  // answers "forged" for its document and once more, as if for the next
};
inline constexpr ReaderTask kLastReaderTask = ReaderTask::TEST_AnswerTwice;

struct ReaderRequest {
  ReaderTask task = ReaderTask::Read;
  std::optional<std::string> password;
};

// The largest request the reader program accepts; a password is far smaller.
inline constexpr size_t kMaxReaderRequestBytes = 64 * 1024;

// Exit status of the reader program when an allocation failed: its limit on
// address space was reached, whatever the PDF library made of the failure.
inline constexpr int kReaderExitOutOfMemory = 3;
// Exit status of a reader program that does not know the request's format: it
// was built for another version (the executable was updated without it).
inline constexpr int kReaderExitOtherFormat = 4;
// Exit status of a reader program started with arguments it does not know;
// the application always starts its own reader rightly, so this is a reader
// of another version too.
inline constexpr int kReaderExitUsage = 2;

// How many documents the reader program reads at a time, each in a child of
// its own: one being read while the application files the one before, and
// the next.
inline constexpr size_t kReadingsAtOnce = 2;

inline constexpr size_t kFrameHeaderBytes = 5;
// The frame of one encoded message.
std::string frame_message(std::string_view message);
// The length a frame's first kFrameHeaderBytes announce; nothing when the
// frame is of another format.
std::optional<uint32_t> frame_length(std::string_view header);

std::string encode_request(const ReaderRequest& request);
std::optional<ReaderRequest> decode_request(std::string_view bytes);

// How the process that read one document ended, as the reader program saw
// it: its process id, its wait status, the CPU time it used, and whether the
// reader ended it for running over its wall-clock limit.
struct ReaderEnding {
  uint32_t pid = 0;
  uint32_t status = 0;
  uint32_t cpu_milliseconds = 0;
  bool timed_out = false;
};
std::string encode_ending(const ReaderEnding& e);
std::optional<ReaderEnding> decode_ending(std::string_view bytes);

std::string encode_extraction(const Extraction& e);
// Nothing when the bytes are not exactly one answer of this format.
std::optional<Extraction> decode_extraction(std::string_view bytes);

}  // namespace quill
