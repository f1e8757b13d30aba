// What gleano and kesto need to run the stand-in's extraction in a child
// of their own without linking it: the shared module beside the stand-ins
// that holds it, its entry, and the time limit of a call.
#pragma once

namespace diz::unarc {

// The module's file in the stand-ins' directory, and the name of its
// entry: StandInMain in the form of main (host/host.h ModuleEntry).
inline constexpr char kExtractModule[] = "diz-extract.so";
inline constexpr char kExtractEntry[] = "diz_extract_main";

// Longer than any call of the stand-in whose back ends keep their limits;
// a child running StandInMain is killed then.
constexpr int kStandInSeconds = 120;

}  // namespace diz::unarc
