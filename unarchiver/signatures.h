// The byte marks of the archives and compressed streams of today's
// uploads: 7z, CAB and ISO 9660 by their signatures, a tar header by its
// checksum, gzip, bzip2, xz and zstd by their magic. Pure and header-only,
// so that the programs' kind detection and the stand-in's own look at an
// archive share them without linking the stand-in's libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace diz::unarc {

// Where ISO 9660 keeps its mark: the identifier of the first volume
// descriptor, after its type byte, at sector 16 of 2048 bytes.
constexpr std::uint64_t kIsoMarkAt = 32769;
constexpr std::size_t kIsoMarkSize = 5;
// A tar header is one block.
constexpr std::size_t kTarBlock = 512;

inline bool HasMark(std::string_view bytes, std::size_t at, std::string_view mark) {
  return bytes.size() >= at + mark.size() && bytes.compare(at, mark.size(), mark) == 0;
}

// 7z's six signature bytes.
inline bool IsSevenZipMark(std::string_view head) {
  return HasMark(head, 0, std::string_view("7z\xBC\xAF\x27\x1C", 6));
}

// CAB: "MSCF" at the start of the cabinet header.
inline bool IsCabMark(std::string_view head) { return HasMark(head, 0, "MSCF"); }

// The five bytes at kIsoMarkAt.
inline bool IsIsoMark(std::string_view at_mark) { return HasMark(at_mark, 0, "CD001"); }

// Whether block (its first 512 bytes; bytes it lacks count as 0) is a tar
// header by the checksum rule of every tar since v7: the octal number in
// the field at 148 (blanks before it, NUL or blanks after it) equals the
// sum of the block's bytes with that field's eight taken as blanks,
// summed as unsigned bytes or, as some old tars did, as signed ones. A
// block of zeros (the end of an archive) holds no header.
inline bool IsTarHeader(std::string_view block) {
  constexpr std::size_t kField = 148, kFieldSize = 8;
  auto byte = [&](std::size_t i) { return i < block.size() ? static_cast<std::uint8_t>(block[i]) : std::uint8_t{0}; };
  std::uint32_t field = 0;
  std::size_t i = kField;
  while (i < kField + kFieldSize && byte(i) == ' ') ++i;
  const std::size_t digits_at = i;
  while (i < kField + kFieldSize && byte(i) >= '0' && byte(i) <= '7') field = field * 8 + (byte(i++) - '0');
  if (i == digits_at) return false;
  for (; i < kField + kFieldSize; ++i)
    if (byte(i) != ' ' && byte(i) != 0) return false;
  std::uint32_t unsigned_sum = 0;
  std::int32_t signed_sum = 0;
  bool all_zero = true;
  for (std::size_t k = 0; k < kTarBlock; ++k) {
    const std::uint8_t b = k >= kField && k < kField + kFieldSize ? std::uint8_t{' '} : byte(k);
    all_zero = all_zero && (byte(k) == 0);
    unsigned_sum += b;
    signed_sum += static_cast<std::int8_t>(b);
  }
  return !all_zero && (field == unsigned_sum || static_cast<std::int32_t>(field) == signed_sum);
}

// The compressed streams a tar comes in.
enum class Stream { kNone, kGzip, kBzip2, kXz, kZstd };

// The stream whose magic head begins with: gzip 1F 8B, bzip2 "BZh" and
// its block-size digit, xz FD "7zXZ" 00, zstd's frame magic 28 B5 2F FD.
inline Stream StreamOf(std::string_view head) {
  if (HasMark(head, 0, "\x1F\x8B")) return Stream::kGzip;
  if (HasMark(head, 0, "BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9') return Stream::kBzip2;
  if (HasMark(head, 0, std::string_view("\xFD" "7zXZ\0", 6))) return Stream::kXz;
  if (HasMark(head, 0, "\x28\xB5\x2F\xFD")) return Stream::kZstd;
  return Stream::kNone;
}

}  // namespace diz::unarc
