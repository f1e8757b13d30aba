/*
 * Turns a Call into one block of bytes and back, and an exit code into its four bytes. Encoding
 * appends each field to a string and fills in the leading size last. Decoding goes through a
 * Reader that checks every length against the bytes left before using it, then demands that
 * nothing remains.
 */
#include "host/worker_protocol.h"

#include <cstring>

namespace diz::worker {

namespace {

void PutNumber(std::string* out, std::uint32_t n) { out->append(reinterpret_cast<const char*>(&n), sizeof n); }

void PutStrings(std::string* out, const std::vector<std::string>& strings) {
  PutNumber(out, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) {
    PutNumber(out, static_cast<std::uint32_t>(s.size()));
    *out += s;
  }
}

// Reads from the front of a call's body.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool Number(std::uint32_t* n) {
    if (!Peek(n)) return false;
    data_.remove_prefix(sizeof *n);
    return true;
  }
  // Copied out with memcpy because a number after a string may lie at an unaligned address.
  bool Peek(std::uint32_t* n) const {
    if (data_.size() < sizeof *n) return false;
    std::memcpy(n, data_.data(), sizeof *n);
    return true;
  }
  // Each string takes at least its size field: a count beyond what is
  // left cannot be right, and nothing is reserved for it.
  bool Strings(std::vector<std::string>* strings) {
    std::uint32_t count = 0;
    if (!Number(&count) || count > data_.size() / kNumberSize) return false;
    strings->clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t size = 0;
      if (!Number(&size) || size > data_.size()) return false;
      strings->emplace_back(data_.substr(0, size));
      data_.remove_prefix(size);
    }
    return true;
  }
  bool AtEnd() const { return data_.empty(); }

 private:
  std::string_view data_;
};

}  // namespace

std::string EncodeCall(const Call& call) {
  // Holds the place of the size, which does not count itself: a body of 31 bytes makes a call of
  // 35.
  std::string out(kNumberSize, '\0');
  PutNumber(&out, call.quiet ? 1 : 0);
  PutStrings(&out, call.argv);
  // An empty environment is sent as count 0, which differs from an absent one.
  if (call.environment) PutStrings(&out, *call.environment);
  else PutNumber(&out, kSameEnvironment);
  const std::uint32_t size = static_cast<std::uint32_t>(out.size() - kNumberSize);
  std::memcpy(out.data(), &size, sizeof size);
  return out;
}

bool CallSize(std::string_view data, std::uint32_t* size) { return Reader(data).Peek(size); }

// On failure *call may already be partly overwritten.
bool DecodeCallBody(std::string_view body, Call* call) {
  Reader reader(body);
  std::uint32_t quiet = 0, count = 0;
  if (!reader.Number(&quiet) || quiet > 1 || !reader.Strings(&call->argv)) return false;
  call->quiet = quiet != 0;
  // Only peeked at, since an ordinary count must still be there for Strings to read.
  if (reader.Peek(&count) && count == kSameEnvironment) {
    reader.Number(&count);
    call->environment.reset();
  } else {
    call->environment.emplace();
    if (!reader.Strings(&*call->environment)) return false;
  }
  return reader.AtEnd();
}

bool DecodeCall(std::string_view data, Call* call, std::size_t* used) {
  std::uint32_t size = 0;
  // CallSize has made sure of four bytes, so the subtraction cannot wrap. Bytes after the call are
  // left alone.
  if (!CallSize(data, &size) || data.size() - kNumberSize < size) return false;
  if (!DecodeCallBody(data.substr(kNumberSize, size), call)) return false;
  *used = kNumberSize + size;
  return true;
}

std::string EncodeReply(std::int32_t code) { return std::string(reinterpret_cast<const char*>(&code), sizeof code); }

std::int32_t DecodeReply(const char (&bytes)[kNumberSize]) {
  std::int32_t code = 0;
  std::memcpy(&code, bytes, sizeof code);
  return code;
}

}  // namespace diz::worker
