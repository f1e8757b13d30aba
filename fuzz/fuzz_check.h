// The check every fuzz target makes: stops the run with a message, so that
// libFuzzer keeps the input that did it; and the clock of each input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace diz::fuzz {

// The time an input may take. The replay of a corpus (fuzz/run.sh) sets
// DIZ_FUZZ_INPUT_MS: an input that takes more CPU time than that fails as
// a crash would (libFuzzer's own -timeout counts whole seconds). Every
// target holds one for the length of its call.
class InputClock {
 public:
  InputClock() : limit_ms_(LimitMs()), start_(std::clock()) {}
  ~InputClock() {
    if (limit_ms_ <= 0) return;
    const double ms = 1000.0 * static_cast<double>(std::clock() - start_) / CLOCKS_PER_SEC;
    if (ms <= limit_ms_) return;
    std::fprintf(stderr, "this input took %.0f ms of CPU time, more than the %ld ms an input may\n", ms, limit_ms_);
    std::abort();
  }
  InputClock(const InputClock&) = delete;
  InputClock& operator=(const InputClock&) = delete;

 private:
  static long LimitMs() {
    static const long limit = [] {
      const char* value = std::getenv("DIZ_FUZZ_INPUT_MS");
      return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
    }();
    return limit;
  }
  long limit_ms_;
  std::clock_t start_;
};

}  // namespace diz::fuzz
