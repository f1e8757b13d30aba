// One listing lookup, as the import pass makes it for every file of the
// area: FILES.BBS read from the start through its 8192-byte buffer, line
// by line, up to a line that names the file.
// Usage: listing_scan AREA_DIR NAME [REPEAT]
// Prints how many of the REPEAT lookups found the name.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "importer/listing.h"
#include "importer/listing_index.h"
#include "text/text.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: listing_scan AREA_DIR NAME [REPEAT]\n");
    return 2;
  }
  diz::LoadCaseTables();
  const std::string listing = diz::EnsureTrailingBackslash(argv[1]) + diz::kListingName;
  const std::string name = diz::UpperName(argv[2]);
  const int repeat = argc > 3 ? std::atoi(argv[3]) : 1;
  int found = 0;
  for (int i = 0; i < repeat; ++i) found += diz::ScanListing(listing, name) ? 1 : 0;
  std::printf("%d\n", found);
  return 0;
}
