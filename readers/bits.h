// Sequential reads of a stretch of the archive: bytes, and bits in either
// order. Reading past the stretch yields zeros and sets overrun(), so a
// decoder loops without a test per byte and checks once where it matters
// (a damaged or cut member is then a failure, never a read out of bounds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "readers/source.h"

namespace diz::readers {

// Bytes from [start, start + length) of source, through a buffer.
class ByteStream {
 public:
  ByteStream(Source& source, std::uint64_t start, std::uint64_t length);

  // The next byte, or 0 past the end (then overrun() is true).
  std::uint8_t Byte() {
    if (pos_ == end_ && !Fill()) {
      overrun_ = true;
      return 0;
    }
    return static_cast<std::uint8_t>(buffer_[pos_++]);
  }
  std::uint16_t Le16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::uint32_t Le32() { return Le16() | static_cast<std::uint32_t>(Le16()) << 16; }

  bool at_end() { return pos_ == end_ && !Fill(); }
  // Past the stretch, or a read error of the source.
  bool overrun() const { return overrun_; }
  bool read_error() const { return read_error_; }
  // Bytes taken so far.
  std::uint64_t consumed() const { return taken_ - (end_ - pos_); }

 private:
  bool Fill();

  static constexpr std::size_t kBufferBytes = 65536;
  Source& source_;
  std::uint64_t next_;  // where the next fill reads
  std::uint64_t left_;  // bytes of the stretch not yet buffered
  std::uint64_t taken_ = 0;
  std::string buffer_;
  std::size_t pos_ = 0, end_ = 0;
  bool overrun_ = false, read_error_ = false;
};

// Bits taken from the least significant bit of each byte first; a value
// of n bits has its first bit as its lowest (ARC squeeze, PAK crush and
// distill, ZOO LZW).
class LsbBits {
 public:
  explicit LsbBits(ByteStream& bytes) : bytes_(bytes) {}
  // n from 0 to 24.
  std::uint32_t Read(int n) {
    Need(n);
    std::uint32_t v = bits_ & ((1u << n) - 1);
    bits_ >>= n;
    count_ -= n;
    return v;
  }
  // Drops the bits left of the current byte.
  void AlignToByte() { Read(count_ % 8); }
  bool overrun() const { return bytes_.overrun(); }

 private:
  void Need(int n) {
    while (count_ < n) {
      bits_ |= static_cast<std::uint32_t>(bytes_.Byte()) << count_;
      count_ += 8;
    }
  }
  ByteStream& bytes_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// Bits taken from the most significant bit first, from units of one byte
// (LZH, ARC crunch) or of a little-endian 16- or 32-bit word (UC2, ACE); a
// value of n bits has its first bit as its highest.
class MsbBits {
 public:
  explicit MsbBits(ByteStream& bytes, int unit_bytes = 1) : bytes_(bytes), unit_bits_(8 * unit_bytes) {}
  // n from 0 to 24.
  std::uint32_t Read(int n) {
    std::uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // The next n bits (0 to 24) without taking them.
  std::uint32_t Peek(int n) {
    Need(n);
    return n == 0 ? 0 : static_cast<std::uint32_t>(bits_ >> (count_ - n)) & ((1u << n) - 1);
  }
  void Skip(int n) {
    Need(n);
    count_ -= n;
  }
  // Drops the bits left of the current unit.
  void AlignToUnit() { Skip(count_ % unit_bits_); }
  bool overrun() const { return bytes_.overrun(); }

 private:
  void Need(int n) {
    while (count_ < n) {
      std::uint32_t unit = bytes_.Byte();
      for (int b = 8; b < unit_bits_; b += 8) unit |= static_cast<std::uint32_t>(bytes_.Byte()) << b;
      bits_ = bits_ << unit_bits_ | unit;
      count_ += unit_bits_;
    }
  }
  ByteStream& bytes_;
  int unit_bits_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

}  // namespace diz::readers
