#if !defined(_WIN32)

#include "host/stdout_posix.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace diz::posix {

namespace {

constexpr std::size_t kCapacity = 8192;

// Shared with the signal handler: the bytes [0, queued) are whole, and
// `writing` is set while the program itself writes them out.
char queue[kCapacity];
volatile std::size_t queued = 0;
volatile sig_atomic_t writing = 0;
int pending_error = 0;  // a failure no caller could be told of yet

enum class Kind { kUnknown, kTerminal, kOther };
Kind kind = Kind::kUnknown;

bool ToTerminal() {
  if (kind == Kind::kUnknown) kind = ::isatty(1) ? Kind::kTerminal : Kind::kOther;
  return kind == Kind::kTerminal;
}

// errno of the failed write, or 0. ENOSPC when the file takes no more.
int WriteAll(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(1, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteQueue() {
  if (queued == 0) return 0;
  writing = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int error = WriteAll(queue, queued);
  queued = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  writing = 0;
  return error;
}

int TakePendingError() {
  const int error = pending_error;
  pending_error = 0;
  return error;
}

}  // namespace

int QueueStdout(const char* data, std::size_t size) {
  if (int error = TakePendingError(); error != 0) return error;
  if (ToTerminal()) return WriteAll(data, size);
  if (size > kCapacity - queued) {
    if (int error = WriteQueue(); error != 0) return error;
  }
  if (size >= kCapacity) {
    writing = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const int error = WriteAll(data, size);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing = 0;
    return error;
  }
  std::memcpy(queue + queued, data, size);
  // The bytes are in place before the handler can count them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  queued = queued + size;
  return 0;
}

int FlushStdout() {
  if (int error = TakePendingError(); error != 0) {
    queued = 0;
    return error;
  }
  return WriteQueue();
}

void SettleStdout() {
  if (pending_error != 0) return;
  pending_error = WriteQueue();
}

void FlushStdoutFromSignal() {
  // A second key while this write hangs (a pipe nobody reads) ends the
  // program at once.
  static volatile sig_atomic_t ending = 0;
  if (writing || ending) return;
  ending = 1;
  const std::size_t size = queued;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(1, queue + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace diz::posix

#endif
