// Standard output as a DOS text file: lines end in CR LF, text is buffered
// (128 bytes) unless the output is a terminal, and a failed write stops the
// program with the runtime error. The messages' own glyphs are DOS bytes,
// shown as their UTF-8 characters on a UTF-8 terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dos/error_site.h"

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

  // For the runtime-error stop: writes and flushes without stopping again.
  void WriteRaw(std::string_view text);

  // Tests: forget what the host was found to be.
  void Reset();

 private:
  void Prepare();
  // Hands the buffer to the host, which may hold it back a little longer.
  void PassOn(ErrorSite site);
  void AppendGlyphs(Glyph glyph, std::size_t count, std::string* text);
  bool TryFlush(int* code);
  bool TryFlushAll(int* code);

  bool prepared_ = false;
  bool immediate_ = false;  // a terminal: every write is passed on at once
  bool utf8_glyphs_ = false;
  std::string buffer_;
  std::string line_;  // a prefixed message, put together
};

Console& TheConsole();

}  // namespace diz
