// 7-Zip's library (7z.dll) as a reader in this process, where Windows
// has it: loaded from the folder where 7z.exe is found, once per process,
// with the class ids of its formats looked up by name. It is handed the
// archive as a stream over the one opened file, lists it, lets the
// caller's chooser pick the member, and extracts that one alone to memory:
// within the cap, stopped past the work budget (the bytes the library
// reports decoded, those it throws away on the way included), judged by
// the library's own check of it (the CRC).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "readers/reader.h"
#include "readers/source.h"
#include "unarchiver/names.h"
#include "unarchiver/seven_zip_api.h"

namespace diz::unarc {

// 7-Zip's name of the handler of a stand-in's format: "zip", "lzh", "arj",
// "rar"; for today's kinds by the archive's first bytes (head): "7z",
// "cab" or else "iso" for UN7Z, "tar" or the stream it comes in ("gzip",
// "bzip2", "xz", "zstd") for UNTAR; empty for the formats it does not
// read for the stand-in.
std::string_view SevenZipHandler(Format format, std::string_view head = {});

// The largest window or dictionary that one of 7-Zip's method strings
// (kpidMethod) declares: "LZMA2:24 BCJ" (2^24 bytes), "LZMA:384m",
// "PPMD:o6:mem192m", a zstd frame's "wnd-MAX:512MiB"; 0 where it declares
// none that this program knows.
std::uint64_t DeclaredWindow(std::string_view method);

// Reads the member that request's chooser picks from source with 7-Zip's
// handler of that name (any case: "zip", "lzh", "7z", "tar", "gzip", ...).
// Nothing when the library cannot be used here: no 7z.dll beside 7z.exe,
// one that cannot be loaded, or one without that handler (*why says
// which); the caller then runs 7z.exe.
std::optional<readers::Result> ReadWithSevenZipLibrary(std::string_view handler, readers::Source& source,
                                                       const readers::Request& request, std::string* why);

// The reading itself, through a handler object that the library made (or
// a test): strings tells how the strings of its property values read and
// how they are freed.
struct HandlerStrings {
  std::string (*text)(const sevenzip::PropVariant& value);  // a VT_BSTR's text
  void (*free)(sevenzip::PropVariant* value);               // frees a VT_BSTR's string
};
// The chosen member's method and the archive's are held to the largest
// window (readers::kMaxWindowBytes) before anything is decoded; the work
// the library reports may not pass budget (by default the archive's own).
readers::Result ReadWithHandler(sevenzip::IInArchive& archive, readers::Source& source,
                                const readers::Request& request, const HandlerStrings& strings);
readers::Result ReadWithHandler(sevenzip::IInArchive& archive, readers::Source& source,
                                const readers::Request& request, const HandlerStrings& strings,
                                std::uint64_t budget);

// Today's kinds through 7-Zip's library (SevenZipHandler's handlers), the
// member as ChooseMember picks it with Placement::kTopFolder, DESC.SDI
// included. A tar in a compressed stream: the stream's handler decodes it
// whole into memory (its check made to its end, at most InnerTarCap bytes,
// every byte from the work budget), and the tar handler reads the tar from
// there, within what is left of that budget. Nothing when the library, or
// a handler it needs, cannot be used here (*why says which).
std::optional<readers::Result> ReadTodaysWithSevenZipLibrary(Format format, readers::Source& source,
                                                             std::string_view member, std::string* why);

// The reading of a tar in a compressed stream, over the two handler
// objects: stream reads source, tar the stream's output.
readers::Result ReadTarInStream(sevenzip::IInArchive& stream, sevenzip::IInArchive& tar, readers::Source& source,
                                const readers::Request& request, const HandlerStrings& strings);

}  // namespace diz::unarc
