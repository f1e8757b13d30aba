// IoStatus: the code of the last failed open, delete, rename or probe read;
// 0 when none. Taking it returns the code and clears it. A later failure
// overwrites it; a success never clears it.
#pragma once

namespace diz {

extern int IoStatus;

inline int TakeIoStatus() {
  int code = IoStatus;
  IoStatus = 0;
  return code;
}

// Records code (when it is a failure) and returns it.
inline int NoteIoStatus(int code) {
  if (code != 0) IoStatus = code;
  return code;
}

}  // namespace diz
