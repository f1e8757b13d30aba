// Windows host files only: a handle that is closed when it goes.
#pragma once

#if defined(_WIN32)

#include <windows.h>

namespace diz::win32 {

// Owns one Windows handle at a time: a move leaves the source null, and Reset and destruction
// close what is held.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset(other.h_);
      other.h_ = nullptr;
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  // A call filling this slot closes nothing, so the holder must be empty first.
  HANDLE* out() { return &h_; }
  // CreateFileW fails with INVALID_HANDLE_VALUE, CreateJobObjectW with null; Reset closes neither.
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE h = nullptr) {
    if (valid()) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace diz::win32

#endif
