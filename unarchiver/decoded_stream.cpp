#include "unarchiver/decoded_stream.h"

namespace diz::unarc {

namespace {

// zlib's window for a gzip wrapper, which it then checks.
constexpr int kGzipWindow = 16 + MAX_WBITS;

}  // namespace

GzipStream::GzipStream(ArchiveBlocks& blocks) : blocks_(blocks) {
  ready_ = inflateInit2(&z_, kGzipWindow) == Z_OK;
}

GzipStream::~GzipStream() {
  if (ready_) inflateEnd(&z_);
}

const char* GzipStream::Next(std::size_t* count, std::string* error) {
  *count = 0;
  if (!ready_) {
    *error = "out of memory";
    return nullptr;
  }
  z_.next_out = reinterpret_cast<Bytef*>(out_.get());
  z_.avail_out = static_cast<uInt>(kOut);
  while (!ended_ && z_.avail_out == kOut) {
    if (z_.avail_in == 0) {
      std::size_t got = 0;
      const char* bytes = blocks_.At(in_at_, &got);
      if (bytes == nullptr) {
        *error = "read error";
        return nullptr;
      }
      if (got == 0) {
        *error = "gzip stream cut short";
        return nullptr;
      }
      // zlib reads what it is given and nothing else: the block stays
      // valid, as no other read comes between.
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
      z_.avail_in = static_cast<uInt>(got);
    }
    const uInt before = z_.avail_in;
    const int r = inflate(&z_, Z_NO_FLUSH);
    in_at_ += before - z_.avail_in;
    if (r == Z_STREAM_END) {
      // Another member follows, or the stream ends; what else follows is
      // left alone, as gzip itself leaves it.
      std::size_t got = 0;
      const char* rest = blocks_.At(in_at_, &got);
      if (rest == nullptr) {
        *error = "read error";
        return nullptr;
      }
      if (got >= 2 && rest[0] == '\x1F' && rest[1] == '\x8B') {
        inflateReset(&z_);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest));
        z_.avail_in = static_cast<uInt>(got);
        continue;
      }
      ended_ = true;
    } else if (r != Z_OK) {
      *error = r == Z_DATA_ERROR && z_.msg != nullptr ? std::string("gzip: ") + z_.msg : "damaged gzip stream";
      return nullptr;
    }
  }
  *count = kOut - z_.avail_out;
  return out_.get();
}

}  // namespace diz::unarc
