// Archives of today's kinds that buy much decoding for few bytes, made
// here without the archivers: tar.xz and tar.gz whose FILE_ID.DIZ is
// gigabytes of zeros (one stream of a MiB of zeros, over and over: xz
// streams and gzip members follow one another), and 7z archives of one
// solid Deflate block (a flushed piece of a MiB of zeros, which refers to
// nothing before it, again and again) around a small FILE_ID.DIZ. The
// tests read them at about 1 MiB; bench/bombs.cpp times them.
#pragma once

#include <lzma.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "readers/testing/le_bytes.h"

namespace diz::unarc::testing {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;
inline constexpr std::string_view kBombDescription = "A small description.\r\n";

// A tar header of a regular file (ustar, its checksum filled in).
inline std::string TarHeader(const std::string& name, std::uint64_t size) {
  std::string h(512, '\0');
  h.replace(0, name.size(), name);
  h.replace(100, 7, "0000644");
  h.replace(108, 7, "0000000");
  h.replace(116, 7, "0000000");
  char octal[16];
  std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(size));
  h.replace(124, 11, octal);
  h.replace(136, 11, "14513563500");
  h.replace(148, 8, "        ");
  h[156] = '0';
  h.replace(257, 6, std::string("ustar\0", 6));
  h.replace(263, 2, "00");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(octal, sizeof octal, "%06o", sum);
  h.replace(148, 7, std::string(octal, 6) + '\0');
  return h;
}

inline std::string XzOf(const std::string& data) {
  std::vector<std::uint8_t> out(lzma_stream_buffer_bound(data.size()));
  std::size_t used = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                              data.size(), out.data(), &used, out.size()) != LZMA_OK)
    return {};
  return std::string(reinterpret_cast<const char*>(out.data()), used);
}

// data deflated whole, in the wrapping window_bits asks zlib for (16 +
// MAX_WBITS: a gzip stream; -15: raw Deflate).
inline std::string DeflatedWhole(std::string_view data, int window_bits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

inline std::string GzipOf(const std::string& data) { return DeflatedWhole(data, 16 + MAX_WBITS); }

// A tar of one FILE_ID.DIZ of zeros, as many MiB as make about size bytes
// of compressed stream with compress (XzOf, GzipOf), one stream a MiB.
inline std::string ZerosTar(std::size_t size, std::string (*compress)(const std::string&)) {
  const std::string piece = compress(std::string(kMiB, '\0'));
  const std::string end = compress(std::string(1024, '\0'));
  // tar's size field holds 11 octal digits: at most 8 GiB less a byte.
  std::size_t mebibytes = (size - 600) / piece.size();
  if (mebibytes > 8191) mebibytes = 8191;
  std::string out = compress(TarHeader("FILE_ID.DIZ", std::uint64_t{mebibytes} << 20));
  for (std::size_t i = 0; i < mebibytes; ++i) out += piece;
  return out + end;
}
inline std::string TarXzZerosBomb(std::size_t size) { return ZerosTar(size, XzOf); }
inline std::string TarGzZerosBomb(std::size_t size) { return ZerosTar(size, GzipOf); }

// Raw Deflate of a MiB of zeros, flushed so that it refers to nothing
// before it: the same bytes may follow one another.
inline std::string DeflatedZerosPiece() {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string zeros(kMiB, '\0'), piece(kMiB, '\0');
  z.next_in = reinterpret_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(piece.data());
  z.avail_out = static_cast<uInt>(piece.size());
  deflate(&z, Z_FULL_FLUSH);
  piece.resize(piece.size() - z.avail_out);
  deflateEnd(&z);
  return piece;
}

// Raw Deflate of data that ends the stream.
inline std::string DeflatedEnd(std::string_view data) { return DeflatedWhole(data, -15); }

// 7z's variable-length number: as many leading 1 bits in the first byte
// as bytes follow, little-endian, the first byte's other bits the highest.
inline void SevenZipNumber(std::string& out, std::uint64_t v) {
  int extra = 0;
  while (extra < 8 && v >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF00 >> extra);
  const std::uint64_t high = extra == 8 ? 0 : v >> (8 * extra);
  out += static_cast<char>(mask | static_cast<std::uint8_t>(high));
  for (int i = 0; i < extra; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct SevenZipMember {
  std::string name;  // ASCII
  std::uint64_t size;
  bool crc_known = false;
  std::uint32_t crc = 0;
};

// 7z's signature header before packed and the header h that follows it.
inline std::string SevenZipWrapped(const std::string& packed, const std::string& h) {
  using readers::testing::Add32;
  std::string start;
  Add32(start, static_cast<std::uint32_t>(packed.size()));
  Add32(start, 0);
  Add32(start, static_cast<std::uint32_t>(h.size()));
  Add32(start, 0);
  Add32(start, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(h.data()), static_cast<uInt>(h.size()))));
  std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  Add32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(start.data()), static_cast<uInt>(start.size()))));
  return out + start + packed + h;
}

// The coder of a 7z folder as its header holds it: Deflate (04 01 08), or
// another by its id and properties.
inline std::string SevenZipCoder(std::string_view id = "\x04\x01\x08", std::string_view properties = {}) {
  std::string c;
  c += static_cast<char>(id.size() | (properties.empty() ? 0 : 0x20));
  c += id;
  if (!properties.empty()) {
    SevenZipNumber(c, properties.size());
    c += properties;
  }
  return c;
}

// A 7z archive of one folder of one coder whose packed stream is packed,
// its members in order; a plain header.
inline std::string SevenZipDeflated(const std::string& packed, const std::vector<SevenZipMember>& members,
                                    const std::string& coder = SevenZipCoder()) {
  using readers::testing::Add32;
  std::string h;
  h += '\x01';  // kHeader
  h += '\x04';  // kMainStreamsInfo
  h += '\x06';  // kPackInfo
  SevenZipNumber(h, 0);
  SevenZipNumber(h, 1);
  h += '\x09';
  SevenZipNumber(h, packed.size());
  h += '\x00';
  h += '\x07';  // kUnPackInfo
  h += '\x0B';  // kFolder
  SevenZipNumber(h, 1);
  h += '\x00';           // not external
  SevenZipNumber(h, 1);  // one coder
  h += coder;
  h += '\x0C';  // kCodersUnPackSize
  std::uint64_t total = 0;
  for (const SevenZipMember& m : members) total += m.size;
  SevenZipNumber(h, total);
  h += '\x00';
  h += '\x08';  // kSubStreamsInfo
  h += '\x0D';
  SevenZipNumber(h, members.size());
  h += '\x09';
  for (std::size_t i = 0; i + 1 < members.size(); ++i) SevenZipNumber(h, members[i].size);
  h += '\x0A';  // kCRC: a bit each, then the CRCs known
  h += '\x00';
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < members.size() && i < 8; ++i)
    if (members[i].crc_known) bits |= static_cast<std::uint8_t>(0x80 >> i);
  h += static_cast<char>(bits);
  for (const SevenZipMember& m : members)
    if (m.crc_known) Add32(h, m.crc);
  h += '\x00';
  h += '\x00';  // the end of the streams
  h += '\x05';  // kFilesInfo
  SevenZipNumber(h, members.size());
  std::string names;
  names += '\x00';  // not external
  for (const SevenZipMember& m : members) {
    for (char c : m.name) names += std::string{c, '\0'};
    names += std::string(2, '\0');
  }
  h += '\x11';
  SevenZipNumber(h, names.size());
  h += names;
  h += '\x00';
  h += '\x00';
  return SevenZipWrapped(packed, h);
}

// The same archive with its header packed by LZMA, as 7-Zip writes it:
// the packed header after the packed streams, and a header that says
// where it is and how it is packed (the LZMA properties given, else the
// encoder's).
inline std::string SevenZipPackedHeader(const std::string& archive, std::string lzma_properties = {}) {
  const std::size_t packed_size = static_cast<std::size_t>(archive[12] & 0xFF) | (archive[13] & 0xFF) << 8 |
                                  (archive[14] & 0xFF) << 16 | static_cast<std::size_t>(archive[15] & 0xFF) << 24;
  const std::string packed = archive.substr(32, packed_size), header = archive.substr(32 + packed_size);
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 1);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::uint8_t properties[5];
  lzma_properties_encode(&filters[0], properties);
  if (lzma_properties.empty()) lzma_properties.assign(reinterpret_cast<const char*>(properties), 5);
  lzma_stream z = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&z, filters) != LZMA_OK) return {};
  std::string out(header.size() + 1024, '\0');
  z.next_in = reinterpret_cast<const std::uint8_t*>(header.data());
  z.avail_in = header.size();
  z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  z.avail_out = out.size();
  while (lzma_code(&z, LZMA_FINISH) == LZMA_OK) {
  }
  out.resize(out.size() - z.avail_out);
  lzma_end(&z);
  std::string h;
  h += '\x17';  // kEncodedHeader
  h += '\x06';  // kPackInfo: after the files' packed streams
  SevenZipNumber(h, packed.size());
  SevenZipNumber(h, 1);
  h += '\x09';
  SevenZipNumber(h, out.size());
  h += '\x00';
  h += '\x07';  // kUnPackInfo: one folder, LZMA
  h += '\x0B';
  SevenZipNumber(h, 1);
  h += '\x00';
  SevenZipNumber(h, 1);
  h += SevenZipCoder("\x03\x01\x01", lzma_properties);
  h += '\x0C';
  SevenZipNumber(h, header.size());
  h += '\x00';
  h += '\x00';
  return SevenZipWrapped(packed + out, h);
}

inline std::uint32_t Crc32Of(std::string_view data) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// How many pieces of zeros make about size bytes of 7z.
inline std::size_t ZeroPieces(std::size_t size, const std::string& piece) { return (size - 400) / piece.size(); }

// One solid block: BIG.DAT, zeros (about size bytes of archive for a GiB
// each 1 MiB), then FILE_ID.DIZ: it is reached only by decoding them.
inline std::string SevenZipSolidBomb(std::size_t size) {
  const std::string piece = DeflatedZerosPiece();
  const std::size_t pieces = ZeroPieces(size, piece);
  std::string packed;
  for (std::size_t i = 0; i < pieces; ++i) packed += piece;
  packed += DeflatedEnd(kBombDescription);
  return SevenZipDeflated(packed, {{"BIG.DAT", std::uint64_t{pieces} << 20},
                                   {"FILE_ID.DIZ", kBombDescription.size(), true, Crc32Of(kBombDescription)}});
}

// The same block the other way round: FILE_ID.DIZ (at name, the root's or
// a top folder's) first, then the zeros, whose stream is cut before its
// end when tail_cut: a reader that stops after the description never
// sees either.
inline std::string SevenZipDescriptionFirst(std::size_t size, const std::string& name, bool tail_cut) {
  const std::string piece = DeflatedZerosPiece();
  const std::size_t pieces = ZeroPieces(size, piece);
  // The description's bytes in a flushed piece of their own, then the
  // zeros, then the end.
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string head(256, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(kBombDescription.data()));
  z.avail_in = static_cast<uInt>(kBombDescription.size());
  z.next_out = reinterpret_cast<Bytef*>(head.data());
  z.avail_out = static_cast<uInt>(head.size());
  deflate(&z, Z_FULL_FLUSH);
  head.resize(head.size() - z.avail_out);
  deflateEnd(&z);
  std::string packed = head;
  for (std::size_t i = 0; i < pieces; ++i) packed += piece;
  packed += tail_cut ? std::string(16, '\xFF') : DeflatedEnd("");
  std::vector<SevenZipMember> members = {{name, kBombDescription.size(), true, Crc32Of(kBombDescription)},
                                         {name.substr(0, name.find('/') + 1) + "BIG.DAT", std::uint64_t{pieces} << 20}};
  return SevenZipDeflated(packed, members);
}

}  // namespace diz::unarc::testing
