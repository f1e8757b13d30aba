// The ParseLhaListing listing parser on arbitrary program output.
#include "fuzz/listing_parser_fuzz.h"
#include "unarchiver/lha_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<diz::unarc::Entry> entries;
  if (diz::unarc::ParseLhaListing(diz::fuzz::TextOf(data, size), &entries))
    diz::fuzz::CheckEntries(entries, true, true);
  return 0;
}
