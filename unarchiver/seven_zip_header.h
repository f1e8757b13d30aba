// What a 7z archive's header declares of the memory its coders take:
// libarchive allocates each folder's dictionary (LZMA, LZMA2) or model
// (PPMd) as declared, up to 4 GiB, and tells nothing of it, so the
// stand-in reads the coders itself before libarchive opens the archive.
// The header is read where its signature header says; a header packed by
// LZMA or LZMA2 (as 7-Zip packs it) is decoded here first, its own coder
// counted too, every byte of it from the read's work budget. So are the
// folders, packed streams, substreams and files it declares, for which
// libarchive allocates room before it reads them: a count far beyond
// what the archive could hold spends the budget here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "readers/budget.h"
#include "readers/source.h"

namespace diz::unarc {

// The largest dictionary or model one coder declares: LZMA (03 01 01,
// five bytes of properties), LZMA2 (21, one), PPMd (03 04 01, five); 0
// for the others, whose memory is small whatever they declare.
std::uint64_t CoderWindow(std::uint64_t method, std::string_view properties);

// The largest that any coder of the archive declares, the header's own
// among them. Nothing when the header cannot be read so (damaged, packed
// by another coder, encrypted): libarchive then finds what it finds.
std::optional<std::uint64_t> SevenZipWindow(readers::Source& source, readers::WorkBudget& budget);

// The same over a header already read, from its first byte (kHeader or
// kEncodedHeader); a packed one is read on from source (whose start the
// signature header is at).
std::optional<std::uint64_t> SevenZipHeaderWindow(std::string_view header, readers::Source& source,
                                                  readers::WorkBudget& budget);

}  // namespace diz::unarc
