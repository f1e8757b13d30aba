// What gleano and kesto need to run the stand-in's extraction in a child
// of their own without linking it: where the child finds it, its entry,
// and the time limit of a call.
#pragma once

namespace diz::unarc {

#if defined(_WIN32)
// Windows cannot fork: the child is the stand-in program itself in its
// serving mode, one of its copies in the stand-ins' directory whatever
// the call's name (each call names its own). The entry is the program's.
inline constexpr char kExtractModule[] = "PKUNZIP.EXE";
inline constexpr char kExtractEntry[] = "StandInMain";
// A back end's limit, which holds for each archive in the child: a child
// past it is ended and started anew, and that file gets no description.
constexpr int kStandInSeconds = 10;
#else
// The module's file in the stand-ins' directory, and the name of its
// entry: StandInMain in the form of main (host/host.h ModuleEntry).
inline constexpr char kExtractModule[] = "diz-extract.so";
inline constexpr char kExtractEntry[] = "diz_extract_main";
// Longer than any call of the stand-in whose back ends keep their limits;
// a child running StandInMain is killed then.
constexpr int kStandInSeconds = 120;
#endif

}  // namespace diz::unarc
