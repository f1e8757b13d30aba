// The ParseZipinfoListing listing parser on arbitrary program output.
#include "fuzz/listing_parser_fuzz.h"
#include "unarchiver/unzip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  std::vector<diz::unarc::Entry> entries;
  if (diz::unarc::ParseZipinfoListing(diz::fuzz::TextOf(data, size), &entries))
    diz::fuzz::CheckEntries(entries, true, true);
  return 0;
}
