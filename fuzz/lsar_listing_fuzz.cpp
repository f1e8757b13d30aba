// The lsar listing parser (JSON) on arbitrary program output, for each
// format that back end reads.
#include "fuzz/listing_parser_fuzz.h"
#include "unarchiver/unar_reader.h"

using diz::unarc::Format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  std::string_view text = diz::fuzz::TextOf(data, size);
  for (Format format : {Format::kZoo, Format::kArc, Format::kPak, Format::kArj, Format::kRar}) {
    std::vector<diz::unarc::Entry> entries;
    if (diz::unarc::ParseLsarListing(text, format, &entries))
      diz::fuzz::CheckEntries(entries, false, false);
  }
  return 0;
}
