// The back end that runs 7-Zip's console program (7zz, package 7zip; on
// Windows 7z.exe): ZIP, LHA, ARJ and RAR, and today's kinds, 7z, CAB and
// ISO 9660 and a tar, plain or in a gzip, bzip2, xz or zstd stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "unarchiver/archive_file.h"
#include "unarchiver/member.h"
#include "unarchiver/names.h"
#include "unarchiver/status.h"

namespace diz::unarc {

// Entries of `7zz l -slt -ba` output.
bool ParseSevenZipListing(std::string_view text, std::vector<Entry>* entries);

// The -t switch that names the archive's format to 7-Zip; for UN7Z and
// UNTAR by the archive's first bytes (head): 7z, CAB or else ISO; a tar,
// or the stream it comes in.
std::string TypeSwitch(Format format, std::string_view head);

// The most 7-Zip may give of the tar inside a compressed stream, which
// the stand-in holds to hand it on: what the archive's size allows of
// decoded bytes, and no more than 512 MiB.
std::size_t InnerTarCap(std::uint64_t archive_size);

ReadResult ReadWithSevenZip(Format format, const ArchiveFile& archive, std::string_view member);

}  // namespace diz::unarc
