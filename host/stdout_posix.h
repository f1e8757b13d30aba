// Standard output when it is no terminal: what the program writes is
// gathered and written in pieces of some kilobytes, as stdio does, instead
// of one system call for every 128 bytes. Nothing is held back from anyone
// who could see it: the host writes it all out before it starts a child
// (which may write to the same file), when the program ends, and when
// Ctrl-C ends it. A terminal gets every write at once.
#pragma once

#include <cstddef>

namespace diz::posix {

// Queues data for descriptor 1, or writes it at once to a terminal. 0, or
// the errno of a failed write: of this call's, or of an earlier write that
// could not be reported then (see SettleStdout).
int QueueStdout(const char* data, std::size_t size);

// Writes out what is queued. 0 or the errno of the failed write; the bytes
// of a failed write are dropped, so that a second call does not fail the
// same way.
int FlushStdout();

// Before a child starts: writes out what is queued, and keeps a failure
// for the next QueueStdout or FlushStdout to report.
void SettleStdout();

// For a handler of a signal that ends the program: writes out what is
// queued, unless the program was itself writing it at that moment (its
// write may have gone out in part). Async-signal-safe.
void FlushStdoutFromSignal();

}  // namespace diz::posix
