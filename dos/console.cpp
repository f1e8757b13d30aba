#include "dos/console.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "dos/runtime_error.h"

namespace diz {

std::string ConsoleName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

void Console::Prepare() {
  if (prepared_) return;
  prepared_ = true;
  const StdoutKind kind = TheProcesses().Stdout();
  // A log file or a cron mail is read on a UTF-8 screen too.
  utf8_glyphs_ = kind == StdoutKind::kUtf8Terminal || kind == StdoutKind::kUtf8File;
  immediate_ = kind == StdoutKind::kTerminal || kind == StdoutKind::kUtf8Terminal;
  SetPendingOutput(&held_);
}

void Console::Reset() {
  prepared_ = false;
  deferred_error_ = 0;
  held_.size = 0;
  SetPendingOutput(nullptr);
}

void Console::Append(std::string_view text) {
  std::memcpy(data_ + held_.size, text.data(), text.size());
  // The bytes are in place before the interrupt handler can count them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  held_.size = held_.size + text.size();
}

int Console::WriteOut() {
  if (deferred_error_ != 0) {
    const int code = deferred_error_;
    deferred_error_ = 0;
    held_.size = 0;
    return code;
  }
  if (held_.size == 0) return 0;
  held_.busy = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int code = TheProcesses().WriteStdout(data_, held_.size);
  // The bytes of a failed write are dropped, so that the next write-out
  // does not fail the same way.
  held_.size = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  held_.busy = 0;
  return code;
}

void Console::WriteOutOrStop(ErrorSite site) {
  if (int code = WriteOut(); code != 0) RuntimeErrorStop(code, site);
}

void Console::Flush(ErrorSite site) { WriteOutOrStop(site); }

void Console::Settle() {
  if (deferred_error_ == 0) deferred_error_ = WriteOut();
}

void Console::Write(std::string_view text, ErrorSite site) {
  Prepare();
  while (!text.empty()) {
    const std::size_t room = kFileBuffer - held_.size;
    const std::size_t take = text.size() < room ? text.size() : room;
    Append(text.substr(0, take));
    text.remove_prefix(take);
    if (held_.size == kFileBuffer) WriteOutOrStop(site);
  }
  if (immediate_) WriteOutOrStop(site);
}

void Console::AppendGlyphs(Glyph glyph, std::size_t count, std::string* text) {
  Prepare();
  for (std::size_t i = 0; i < count; ++i) {
    if (!utf8_glyphs_) {
      text->push_back(static_cast<char>(glyph));
    } else {
      text->append(glyph == Glyph::kSquare ? "\xE2\x96\xA0" : "\xE2\x94\x80");
    }
  }
}

void Console::WriteGlyph(Glyph glyph, std::size_t count, ErrorSite site) {
  std::string text;
  AppendGlyphs(glyph, count, &text);
  Write(text, site);
}

void Console::WriteLine(std::string_view text, ErrorSite site) {
  Write(text, site);
  Write("\r\n", site);
}

void Console::WritePrefixed(std::string_view text, ErrorSite site) {
  // One piece: the same bytes as written one by one, with less work for
  // the many lines of a long run.
  line_.clear();
  AppendGlyphs(Glyph::kSquare, 1, &line_);
  line_.append(" ").append(text).append("\r\n");
  Write(line_, site);
}

void Console::WriteBanner(std::string_view title, std::size_t rule_width, ErrorSite site) {
  WriteLine({}, site);
  WriteLine(title, site);
  WriteGlyph(Glyph::kRule, rule_width, site);
  WriteLine({}, site);
}

void Console::WriteRaw(std::string_view text) {
  while (!text.empty()) {
    const std::size_t room = kFileBuffer - held_.size;
    const std::size_t take = text.size() < room ? text.size() : room;
    Append(text.substr(0, take));
    text.remove_prefix(take);
    if (held_.size == kFileBuffer && WriteOut() != 0) return;
  }
  WriteOut();
}

Console& TheConsole() {
  static Console console;
  return console;
}

void ExitProgram(int code) {
  TheConsole().WriteRaw({});
  TheProcesses().Exit(code);
  std::abort();  // not reached: Exit ends the program
}

}  // namespace diz
