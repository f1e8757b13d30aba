/*
 * Turns compressed bytes of the archive into plain ones, a chunk at a time, behind one interface
 * for four libraries. DecodeStream picks the subclass; Next calls its Decode, which fills out_
 * with input fetched by Input, and charges the result to the work budget. The decoders share one
 * duty: in_at_ must move by exactly what the library consumed, because the next Input, and
 * AnotherFollows where it is used, read from there. A Decode that gives 0 bytes means the end, so
 * each decoder loops until it has output, has ended or fails.
 */
#include "unarchiver/decoded_stream.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "readers/budget.h"

namespace diz::unarc {

// A failure is kept: later calls skip the decoder and give the same error_ again. At the end of
// the stream the pointer is still non-null, with *count 0.
const char* DecodedStream::Next(std::size_t* count, std::string* error) {
  *count = 0;
  if (!failed_) {
    std::size_t got = 0;
    if (!Decode(&got, &error_)) {
      failed_ = true;
    } else if (!work_.Spend(got)) {
      // The cost is known only once the chunk is decoded, so a chunk the budget does not cover is
      // withheld, with *count left at 0.
      failed_ = refused_ = true;
      error_ = readers::OverBudget("the compressed stream");
    } else {
      *count = got;
      return out_.get();
    }
  }
  *error = error_;
  return nullptr;
}

const char* DecodedStream::Input(std::size_t* got, std::string* error) {
  // in_at_ is not moved here: the decoder may leave part of the block for later and counts what it
  // has used itself.
  const char* bytes = blocks_.At(in_at_, got);
  if (bytes == nullptr) *error = "read error";
  return bytes;
}

bool DecodedStream::AnotherFollows(std::size_t mark_size, bool (*is_mark)(std::string_view head)) {
  char head[8] = {};
  // Near the file's end is_mark gets a shorter head, and a read error counts as no further stream.
  // At most the 8 bytes of head are compared.
  const std::int64_t got = blocks_.Copy(in_at_, head, mark_size < sizeof head ? mark_size : sizeof head);
  return got > 0 && is_mark(std::string_view(head, static_cast<std::size_t>(got)));
}

// The false is for Decode to return as its own result; Next then sets failed_ and keeps the
// detail.
bool DecodedStream::Refuse(std::string detail, std::string* error) {
  refused_ = true;
  *error = std::move(detail);
  return false;
}

namespace {

// zlib's window for a gzip wrapper, which it then checks.
constexpr int kGzipWindow = 16 + MAX_WBITS;

class GzipStream final : public DecodedStream {
 public:
  GzipStream(ArchiveBlocks& blocks, LibarchiveWork& work) : DecodedStream(blocks, work) {
    // The constructor cannot report a failure, so ready_ carries it to the first Decode and keeps
    // the destructor from ending a stream that was never set up.
    ready_ = inflateInit2(&z_, kGzipWindow) == Z_OK;
  }
  ~GzipStream() override {
    if (ready_) inflateEnd(&z_);
  }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

 private:
  bool Decode(std::size_t* count, std::string* error) override {
    if (!ready_) {
      *error = "out of memory";
      return false;
    }
    z_.next_out = reinterpret_cast<Bytef*>(out_.get());
    z_.avail_out = static_cast<uInt>(kOut);
    // Stops at the first output, so a chunk may be shorter than kOut. A step that gives none, such
    // as one that reads only a header, goes round again, since a count of 0 would pass for the
    // end.
    while (!ended_ && z_.avail_out == kOut) {
      if (z_.avail_in == 0) {
        std::size_t got = 0;
        const char* bytes = Input(&got, error);
        if (bytes == nullptr) return false;
        if (got == 0) {
          *error = "gzip stream cut short";
          return false;
        }
        // zlib reads what it is given and nothing else: the block stays
        // valid, as no other read comes between.
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        z_.avail_in = static_cast<uInt>(got);
      }
      const uInt before = z_.avail_in;
      const int r = inflate(&z_, Z_NO_FLUSH);
      // If inflate is given 1000 bytes and leaves 700, in_at_ moves by 300.
      in_at_ += before - z_.avail_in;
      if (r == Z_STREAM_END) {
        z_.avail_in = 0;  // the next input is read anew, at in_at_
        if (AnotherFollows(2, [](std::string_view head) { return StreamOf(head) == Stream::kGzip; })) {
          // The reset leaves avail_out as it was: if this member gave output, the loop ends here
          // and the next member starts in the next Decode.
          inflateReset(&z_);
          continue;
        }
        ended_ = true;
      } else if (r != Z_OK) {
        *error = r == Z_DATA_ERROR && z_.msg != nullptr ? std::string("gzip: ") + z_.msg : "damaged gzip stream";
        return false;
      }
    }
    *count = kOut - z_.avail_out;
    return true;
  }

  z_stream z_{};
  bool ready_ = false;  // inflateInit2 succeeded
  bool ended_ = false;  // past the last member
};

// bzip2's blocks hold at most 900,000 bytes: no window to check.
class Bzip2Stream final : public DecodedStream {
 public:
  Bzip2Stream(ArchiveBlocks& blocks, LibarchiveWork& work) : DecodedStream(blocks, work) {
    ready_ = BZ2_bzDecompressInit(&z_, 0, 0) == BZ_OK;
  }
  ~Bzip2Stream() override {
    if (ready_) BZ2_bzDecompressEnd(&z_);
  }
  Bzip2Stream(const Bzip2Stream&) = delete;
  Bzip2Stream& operator=(const Bzip2Stream&) = delete;

 private:
  bool Decode(std::size_t* count, std::string* error) override {
    if (!ready_) {
      *error = "out of memory";
      return false;
    }
    z_.next_out = out_.get();
    z_.avail_out = static_cast<unsigned>(kOut);
    while (!ended_ && z_.avail_out == kOut) {
      if (z_.avail_in == 0) {
        std::size_t got = 0;
        const char* bytes = Input(&got, error);
        if (bytes == nullptr) return false;
        if (got == 0) {
          *error = "bzip2 stream cut short";
          return false;
        }
        z_.next_in = const_cast<char*>(bytes);
        z_.avail_in = static_cast<unsigned>(got);
      }
      const unsigned before = z_.avail_in;
      const int r = BZ2_bzDecompress(&z_);
      in_at_ += before - z_.avail_in;
      if (r == BZ_STREAM_END) {
        z_.avail_in = 0;
        if (AnotherFollows(4, [](std::string_view head) { return StreamOf(head) == Stream::kBzip2; })) {
          // The output so far stays where it is: a new stream writes after it.
          char* next_out = z_.next_out;
          const unsigned avail_out = z_.avail_out;
          // libbz2 has no reset, so the stream is ended and set up anew. Ending must come before
          // z_ is cleared, which would lose the pointer to its memory. If the new setup fails,
          // ready_ is false and the destructor does not end it twice.
          BZ2_bzDecompressEnd(&z_);
          z_ = bz_stream{};
          ready_ = BZ2_bzDecompressInit(&z_, 0, 0) == BZ_OK;
          if (!ready_) {
            *error = "out of memory";
            return false;
          }
          z_.next_out = next_out;
          // The loop's condition and *count are both worked out from avail_out: left at the 0 of a
          // cleared z_, it would report 65536 bytes whatever was written.
          z_.avail_out = avail_out;
          continue;
        }
        ended_ = true;
      } else if (r != BZ_OK) {
        *error = r == BZ_MEM_ERROR ? "out of memory" : "bzip2: damaged stream (a CRC or a block does not check)";
        return false;
      }
    }
    *count = kOut - z_.avail_out;
    return true;
  }

  bz_stream z_{};
  bool ready_ = false;
  bool ended_ = false;
};

// xz keeps its dictionary size in each block's header: liblzma's memory
// limit refuses one above 256 MiB (the next size xz can declare is
// 384 MiB; the decoder's own needs are some KiB).
constexpr std::uint64_t kXzMemoryLimit = readers::kMaxWindowBytes + (std::uint64_t{1} << 20);

class XzStream final : public DecodedStream {
 public:
  XzStream(ArchiveBlocks& blocks, LibarchiveWork& work) : DecodedStream(blocks, work) {
    // LZMA_CONCATENATED makes liblzma go from one stream to the next itself, so AnotherFollows is
    // not used here. It then reports LZMA_STREAM_END only once it has been told with LZMA_FINISH
    // that no input is left.
    ready_ = lzma_stream_decoder(&z_, kXzMemoryLimit, LZMA_CONCATENATED) == LZMA_OK;
  }
  // Needs no check of ready_: lzma_end accepts a stream that holds only LZMA_STREAM_INIT.
  ~XzStream() override { lzma_end(&z_); }
  XzStream(const XzStream&) = delete;
  XzStream& operator=(const XzStream&) = delete;

 private:
  bool Decode(std::size_t* count, std::string* error) override {
    if (!ready_) {
      *error = "out of memory";
      return false;
    }
    z_.next_out = reinterpret_cast<std::uint8_t*>(out_.get());
    z_.avail_out = kOut;
    while (!ended_ && z_.avail_out == kOut) {
      if (z_.avail_in == 0 && !finishing_) {
        std::size_t got = 0;
        const char* bytes = Input(&got, error);
        if (bytes == nullptr) return false;
        finishing_ = got == 0;  // the file's end: liblzma tells whether the stream ended there
        z_.next_in = reinterpret_cast<const std::uint8_t*>(bytes);
        z_.avail_in = got;
      }
      const std::size_t before = z_.avail_in;
      // In a stream cut short, liblzma gets LZMA_FINISH with no input and makes no progress. The
      // first such call may still return LZMA_OK; the loop comes round again, and the repeat gives
      // LZMA_BUF_ERROR.
      const lzma_ret r = lzma_code(&z_, finishing_ ? LZMA_FINISH : LZMA_RUN);
      in_at_ += before - z_.avail_in;
      if (r == LZMA_STREAM_END) {
        ended_ = true;
      } else if (r == LZMA_MEMLIMIT_ERROR) {
        // What the block asks for, its dictionary and some KiB.
        return Refuse(readers::WindowAbove(lzma_memusage(&z_)), error);
      } else if (r != LZMA_OK) {
        *error = r == LZMA_BUF_ERROR      ? "xz stream cut short"
                 : r == LZMA_MEM_ERROR    ? "out of memory"
                 : r == LZMA_OPTIONS_ERROR ? "xz: options this decoder does not know"
                                           : "xz: damaged stream (a check or a block does not match)";
        return false;
      }
    }
    *count = kOut - z_.avail_out;
    return true;
  }

  lzma_stream z_ = LZMA_STREAM_INIT;
  bool ready_ = false;
  bool finishing_ = false;
  bool ended_ = false;
};

// zstd declares its window in each frame's header: libzstd refuses one
// above 2^28 bytes (256 MiB), before it allocates it.
constexpr int kZstdWindowLog = 28;
// Ties libzstd's limit, a power of two, to the readers' limit in bytes, so that neither can be
// changed alone.
static_assert((std::uint64_t{1} << kZstdWindowLog) == readers::kMaxWindowBytes);

// The window a zstd frame's header declares (RFC 8878: its descriptor,
// else the content size of a single-segment frame); 0 when head holds no
// such header.
std::uint64_t ZstdWindowOf(std::string_view head) {
  auto byte = [&](std::size_t i) { return i < head.size() ? static_cast<std::uint8_t>(head[i]) : std::uint8_t{0}; };
  if (head.size() < 6) return 0;
  const std::uint8_t descriptor = byte(4);
  if ((descriptor & 0x20) == 0) {
    const std::uint8_t w = byte(5);
    const std::uint64_t base = std::uint64_t{1} << (10 + (w >> 3));
    // The upper five bits are an exponent, the lower three count eighths to add. For 0x91 they are
    // 18 and 1: 2^28 is 256 MiB, an eighth more is 32, so the window is 288 MiB and above the
    // limit.
    return base + base / 8 * (w & 7);
  }
  static const std::size_t kDictIdSizes[] = {0, 1, 2, 4};
  static const std::size_t kContentSizes[] = {1, 2, 4, 8};
  // The content size follows the magic (4 bytes), the descriptor (1) and the dictionary ID. A
  // descriptor of 0xA0 has no ID and a size of four bytes, at 5 to 8.
  const std::size_t at = 5 + kDictIdSizes[descriptor & 3], size = kContentSizes[descriptor >> 6];
  std::uint64_t content = 0;
  for (std::size_t i = 0; i < size; ++i) content |= std::uint64_t{byte(at + i)} << (8 * i);
  // The two-byte form is stored less 256, as smaller sizes fit in one byte: a stored 256 means
  // 512.
  return size == 2 ? content + 256 : content;
}

// Skippable frames count as well, or the stream would end at the first one and leave the frames
// after it unread.
bool IsZstdFrame(std::string_view head) {
  if (head.size() < 4) return false;
  const std::uint32_t magic = static_cast<std::uint8_t>(head[0]) | static_cast<std::uint8_t>(head[1]) << 8 |
                              static_cast<std::uint8_t>(head[2]) << 16 |
                              static_cast<std::uint32_t>(static_cast<std::uint8_t>(head[3])) << 24;
  return magic == ZSTD_MAGICNUMBER || (magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START;
}

class ZstdStream final : public DecodedStream {
 public:
  ZstdStream(ArchiveBlocks& blocks, LibarchiveWork& work) : DecodedStream(blocks, work), z_(ZSTD_createDCtx()) {
    // The null check comes first, so that no parameter is set on a context that could not be
    // created.
    ready_ = z_ != nullptr && !ZSTD_isError(ZSTD_DCtx_setParameter(z_, ZSTD_d_windowLogMax, kZstdWindowLog));
  }
  ~ZstdStream() override { ZSTD_freeDCtx(z_); }
  ZstdStream(const ZstdStream&) = delete;
  ZstdStream& operator=(const ZstdStream&) = delete;

 private:
  bool Decode(std::size_t* count, std::string* error) override {
    if (!ready_) {
      *error = "out of memory";
      return false;
    }
    ZSTD_outBuffer out{out_.get(), kOut, 0};
    while (!ended_ && out.pos == 0) {
      if (in_.pos == in_.size) {
        std::size_t got = 0;
        const char* bytes = Input(&got, error);
        if (bytes == nullptr) return false;
        if (got == 0) {
          *error = "zstd stream cut short";
          return false;
        }
        in_ = {bytes, got, 0};
      }
      const std::size_t before = in_.pos;
      const std::size_t r = ZSTD_decompressStream(z_, &out, &in_);
      in_at_ += in_.pos - before;
      if (ZSTD_isError(r)) {
        if (ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge) {
          // Long enough for whatever ZstdWindowOf looks at: 5 bytes, an ID of up to 4 and a size
          // of up to 8 make 17.
          char head[18] = {};
          const std::int64_t got = blocks_.Copy(frame_at_, head, sizeof head);
          return Refuse(readers::WindowAbove(got > 0 ? ZstdWindowOf(std::string_view(head, got)) : 0), error);
        }
        *error = std::string("zstd: ") + ZSTD_getErrorName(r);
        return false;
      }
      if (r == 0) {
        // A frame ended; another may follow.
        in_ = {};
        // Moves only when a frame has ended, so a window error finds the header of the frame that
        // declared it. libzstd begins the next frame without a reset.
        frame_at_ = in_at_;
        if (!AnotherFollows(4, IsZstdFrame)) ended_ = true;
      }
    }
    *count = out.pos;
    return true;
  }

  ZSTD_DCtx* z_;
  ZSTD_inBuffer in_{nullptr, 0, 0};
  std::uint64_t frame_at_ = 0;  // where the frame being decoded begins
  bool ready_ = false;
  bool ended_ = false;
};

}  // namespace

// The stream keeps references to blocks and work, which must outlive it. For kNone the result is
// nullptr, which ReadTar takes to mean a plain tar, read straight from the blocks.
std::unique_ptr<DecodedStream> DecodeStream(Stream stream, ArchiveBlocks& blocks, LibarchiveWork& work) {
  switch (stream) {
    case Stream::kGzip: return std::make_unique<GzipStream>(blocks, work);
    case Stream::kBzip2: return std::make_unique<Bzip2Stream>(blocks, work);
    case Stream::kXz: return std::make_unique<XzStream>(blocks, work);
    case Stream::kZstd: return std::make_unique<ZstdStream>(blocks, work);
    case Stream::kNone: break;
  }
  return nullptr;
}

}  // namespace diz::unarc
