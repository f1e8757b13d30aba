// Standard output as a DOS text file: lines end in CR LF, and a failed
// write stops the program with the runtime error. The one buffer of
// standard output is here: a terminal gets every write at once; a file or
// pipe gets the text in pieces of some kilobytes, as stdio does, and
// nothing is held back from anyone who could see it: it is written out
// before a child starts (which may write to the same file), when the
// program ends, and when Ctrl-C ends it. The messages' own glyphs are DOS
// bytes, shown as their UTF-8 characters on a UTF-8 terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/error_site.h"
#include "host/processes.h"

namespace diz {

// A file name, member name or path as the console shows it: every byte
// below 0x20 and 0x7F becomes '?', so that a name cannot move the cursor,
// recolour the screen or split a message line. Every message that shows a
// name goes through this; files keep every byte.
std::string ConsoleName(std::string_view name);

enum class Glyph : unsigned char {
  kSquare = 0xFE,  // the message prefix
  kRule = 0xC4,    // banner underline
};

class Console {
 public:
  Console() { held_.data = data_; }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Text goes out unchanged: fixed message texts, file names, paths.
  void Write(std::string_view text, ErrorSite site = std::source_location::current());
  void WriteGlyph(Glyph glyph, std::size_t count = 1, ErrorSite site = std::source_location::current());
  void WriteLine(std::string_view text = {}, ErrorSite site = std::source_location::current());
  // "■ " then text and the line end.
  void WritePrefixed(std::string_view text, ErrorSite site = std::source_location::current());
  // A program's banner: an empty line, the title, and an underline of
  // rule_width ─.
  void WriteBanner(std::string_view title, std::size_t rule_width, ErrorSite site = std::source_location::current());
  // Writes out everything written so far.
  void Flush(ErrorSite site = std::source_location::current());
  // Before a child starts: writes out what is held back; a failure is
  // reported by the next write-out, as if it had happened there.
  void Settle();

  // For the runtime-error stop and the program's end: writes out without
  // stopping again.
  void WriteRaw(std::string_view text);

  // Tests: forget what the output was found to be, and drop what is held.
  void Reset();

 private:
  // Pieces of this size reach a file or pipe.
  static constexpr std::size_t kFileBuffer = 8192;

  void Prepare();
  void Append(std::string_view text);
  void AppendGlyphs(Glyph glyph, std::size_t count, std::string* text);
  // Writes out what is held; the code of the failure, or 0.
  int WriteOut();
  void WriteOutOrStop(ErrorSite site);

  bool prepared_ = false;
  bool immediate_ = false;  // a terminal: every write goes out at once
  bool utf8_glyphs_ = false;
  int deferred_error_ = 0;  // a failure of Settle, not yet reported
  char data_[kFileBuffer];
  PendingOutput held_;      // data_[0, held_.size) waits to be written
  std::string line_;        // a prefixed message, put together
};

Console& TheConsole();

// Ends the program with code, standard output written out first (a failure
// then changes nothing: the code is decided).
[[noreturn]] void ExitProgram(int code);

}  // namespace diz
