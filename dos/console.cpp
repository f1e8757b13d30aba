#include "dos/console.h"

#include "dos/runtime_error.h"
#include "host/host.h"

namespace diz {

namespace {
constexpr std::size_t kConsoleBuffer = 128;
}

std::string ConsoleName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

void Console::Prepare() {
  if (prepared_) return;
  prepared_ = true;
  const StdoutKind kind = TheHost().Stdout();
  utf8_glyphs_ = kind == StdoutKind::kUtf8Terminal;
  immediate_ = kind != StdoutKind::kFile;
}

void Console::Reset() {
  prepared_ = false;
  buffer_.clear();
}

bool Console::TryFlush(int* code) {
  *code = 0;
  if (buffer_.empty()) return true;
  *code = TheHost().WriteStdout(buffer_.data(), buffer_.size());
  buffer_.clear();
  return *code == 0;
}

bool Console::TryFlushAll(int* code) {
  if (!TryFlush(code)) return false;
  *code = TheHost().FlushStdout();
  return *code == 0;
}

void Console::Flush(ErrorSite site) {
  int code = 0;
  if (!TryFlushAll(&code)) RuntimeErrorStop(code, site);
}

void Console::Write(std::string_view text, ErrorSite site) {
  Prepare();
  while (!text.empty()) {
    std::size_t room = kConsoleBuffer - buffer_.size();
    std::size_t take = text.size() < room ? text.size() : room;
    buffer_.append(text.substr(0, take));
    text.remove_prefix(take);
    if (buffer_.size() >= kConsoleBuffer) PassOn(site);
  }
  if (immediate_) PassOn(site);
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

void Console::PassOn(ErrorSite site) {
  int code = 0;
  if (!TryFlush(&code)) RuntimeErrorStop(code, site);
}

void Console::WriteRaw(std::string_view text) {
  buffer_.append(text);
  int code = 0;
  TryFlushAll(&code);
}

Console& TheConsole() {
  static Console console;
  return console;
}

}  // namespace diz
