// The reader program's request and answer; see pdf_wire.h.
#include "documents/pdf_wire.h"

#include <cstring>

namespace quill {
namespace {

// Turns requests, endings and extractions into byte strings and back. The encoders append to a
// string through the put helpers, low byte first, so 0x01020304 goes out as 04 03 02 01; the
// decoders take the fields back in the same order through a WireReader, so a change on one side
// needs its match on the other. Each message starts with the format byte, and its decoder gives
// nothing when that byte differs, a field is cut short or bytes are left over. Framing is a
// separate layer that puts its own format byte and length before an encoded message.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Sends the float's bit pattern, so f32() gets back the same 32 bits with no rounding through
// text.
void put_f32(std::string& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(out, v);
}
void put_bytes(std::string& out, std::string_view s) {
  put_u32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

// Reads fields from the front of `in` and keeps pos at or below in.size(), so the subtractions in
// the bounds checks cannot wrap. A failed read returns zero or an empty string and clears ok,
// which nothing sets again; a decoder may therefore read several fields and test once at the end.
struct WireReader {
  std::string_view in;
  size_t pos = 0;
  bool ok = true;
  uint8_t u8() {
    if (in.size() - pos < 1) {
      ok = false;
      return 0;
    }
    return static_cast<uint8_t>(in[pos++]);
  }
  uint32_t u32() {
    if (in.size() - pos < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    // The step through unsigned char matters where char is signed: a byte 0xFF would otherwise
    // widen to 0xFFFFFFFF and overwrite the higher bytes.
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 4;
    return v;
  }
  float f32() {
    uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  std::string bytes() {
    uint32_t n = u32();
    // ok is tested too because a length that could not be read comes back as 0, which would pass
    // for an empty string.
    if (!ok || in.size() - pos < n) {
      ok = false;
      return {};
    }
    std::string s(in.substr(pos, n));
    pos += n;
    return s;
  }
  bool done() const { return ok && pos == in.size(); }
};

}  // namespace

std::string frame_message(std::string_view message) {
  std::string out;
  out.reserve(kFrameHeaderBytes + message.size());
  out.push_back(static_cast<char>(kReaderWireFormat));
  put_u32(out, static_cast<uint32_t>(message.size()));
  out.append(message);
  return out;
}

std::optional<uint32_t> frame_length(std::string_view header) {
  WireReader r{header};
  // The size is tested first, so the two reads that follow, 1 + 4 bytes, cannot run short.
  if (header.size() != kFrameHeaderBytes || r.u8() != kReaderWireFormat) return std::nullopt;
  return r.u32();
}

std::string encode_request(const ReaderRequest& request) {
  std::string out;
  out.push_back(static_cast<char>(kReaderWireFormat));
  out.push_back(static_cast<char>(request.task));
  // The flag keeps an empty password apart from none, since both are written with length 0.
  out.push_back(request.password ? 1 : 0);
  put_bytes(out, request.password.value_or(std::string()));
  return out;
}

std::optional<ReaderRequest> decode_request(std::string_view bytes) {
  WireReader r{bytes};
  if (r.u8() != kReaderWireFormat) return std::nullopt;
  uint8_t task = r.u8();
  uint8_t has_password = r.u8();
  std::string password = r.bytes();
  // The range test comes before the cast, so no value beyond kLastReaderTask becomes a ReaderTask.
  if (!r.done() || task > static_cast<uint8_t>(kLastReaderTask) || has_password > 1) return std::nullopt;
  ReaderRequest request;
  request.task = static_cast<ReaderTask>(task);
  if (has_password) request.password = std::move(password);
  return request;
}

std::string encode_ending(const ReaderEnding& e) {
  std::string out;
  out.push_back(static_cast<char>(kReaderWireFormat));
  put_u32(out, e.pid);
  put_u32(out, e.status);
  put_u32(out, e.cpu_milliseconds);
  out.push_back(e.timed_out ? 1 : 0);
  return out;
}

std::optional<ReaderEnding> decode_ending(std::string_view bytes) {
  WireReader r{bytes};
  if (r.u8() != kReaderWireFormat) return std::nullopt;
  ReaderEnding e;
  e.pid = r.u32();
  e.status = r.u32();
  e.cpu_milliseconds = r.u32();
  uint8_t timed_out = r.u8();
  if (!r.done() || timed_out > 1) return std::nullopt;
  e.timed_out = timed_out == 1;
  return e;
}

std::string encode_extraction(const Extraction& e) {
  std::string out;
  out.push_back(static_cast<char>(kReaderWireFormat));
  out.push_back(static_cast<char>(e.outcome));
  put_bytes(out, e.error);
  put_bytes(out, e.markdown);
  put_u32(out, static_cast<uint32_t>(e.items.size()));
  for (const auto& it : e.items) {
    put_bytes(out, it.text);
    put_f32(out, it.x);
    put_f32(out, it.y);
    put_f32(out, it.width);
    put_u32(out, it.page);
    put_u32(out, static_cast<uint32_t>(it.words.size()));
    for (const auto& w : it.words) {
      put_u32(out, w.begin);
      put_u32(out, w.end);
      put_f32(out, w.left);
      put_f32(out, w.right);
    }
  }
  return out;
}

std::optional<Extraction> decode_extraction(std::string_view bytes) {
  WireReader r{bytes};
  if (r.u8() != kReaderWireFormat) return std::nullopt;
  uint8_t outcome = r.u8();
  if (!r.ok || outcome > static_cast<uint8_t>(ExtractOutcome::OutOfMemory)) return std::nullopt;
  Extraction e;
  e.outcome = static_cast<ExtractOutcome>(outcome);
  e.error = r.bytes();
  e.markdown = r.bytes();
  uint32_t count = r.u32();
  // Each item takes at least 24 bytes: refuse counts the buffer cannot hold.
  if (!r.ok || count > (bytes.size() - r.pos) / 24) return std::nullopt;
  // The check above bounds this reservation by the bytes received: with 100 left, a count of 5 is
  // refused and 4 passes.
  e.items.reserve(count);
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    TextItem it;
    it.text = r.bytes();
    it.x = r.f32();
    it.y = r.f32();
    it.width = r.f32();
    it.page = r.u32();
    const uint32_t words = r.u32();
    // Each word takes 16 bytes, and lies inside its run's text.
    if (!r.ok || words > (bytes.size() - r.pos) / 16) return std::nullopt;
    it.words.reserve(words);
    for (uint32_t k = 0; k < words && r.ok; ++k) {
      TextWord w;
      w.begin = r.u32();
      w.end = r.u32();
      w.left = r.f32();
      w.right = r.f32();
      const uint32_t from = it.words.empty() ? 0 : it.words.back().end;
      // Words must be non-empty, in order and without overlap. In a text of 10 bytes, 0-4 followed
      // by 4-10 passes, while 3-10 after 0-4, an empty 4-4 or an end of 11 refuses the whole
      // answer.
      if (w.begin < from || w.end <= w.begin || w.end > it.text.size()) return std::nullopt;
      it.words.push_back(w);
    }
    e.items.push_back(std::move(it));
  }
  if (!r.done()) return std::nullopt;
  return e;
}

}  // namespace quill
