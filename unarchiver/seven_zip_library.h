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
// "rar"; empty for the formats it does not read for the stand-in.
std::string_view SevenZipHandler(Format format);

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
readers::Result ReadWithHandler(sevenzip::IInArchive& archive, readers::Source& source,
                                const readers::Request& request, const HandlerStrings& strings);

}  // namespace diz::unarc
