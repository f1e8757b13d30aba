#include "dos/text_file.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/dos_files.h"
#include "dos/io_status.h"
#include "host/file_system.h"

namespace diz {

int IoStatus = 0;

namespace {
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr std::size_t kAppendLookBack = 128;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The first CR, LF or Ctrl-Z in [p, end), or end. Looks at sixteen bytes
// at a time where the processor has SSE2, else at eight: a byte equal to c
// makes a zero byte in x ^ (c * 0x01..01).
const char* FindLineStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCR), lf = _mm_set1_epi8(kLF), z = _mm_set1_epi8(kCtrlZ);
  while (end - p >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                               _mm_cmpeq_epi8(x, z));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  auto holds = [](std::uint64_t x, unsigned char c) {
    std::uint64_t v = x ^ (kOnes * c);
    return (v - kOnes) & ~v & kHighs;
  };
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if (holds(x, '\r') | holds(x, '\n') | holds(x, kCtrlZ)) break;
    p += 8;
  }
#endif
  while (p < end && *p != kCR && *p != kLF && *p != kCtrlZ) ++p;
  return p;
}

}  // namespace

TextFile::~TextFile() = default;

bool TextFile::OpenWith(const std::string& path, OpenMode open_mode, std::size_t buffer_size,
                        LinkRule links, std::uint64_t* size) {
  file_.reset();
  mode_ = Mode::kClosed;
  buffer_.clear();
  pos_ = filled_ = 0;
  read_at_ = 0;
  eof_ = false;
  at_start_ = open_mode == OpenMode::kRead;
  appending_ = false;
  capacity_ = std::max<std::size_t>(buffer_size, 1);
  if (open_mode == OpenMode::kRead && input_.size() != capacity_) input_.assign(capacity_, '\0');
  int code = size != nullptr ? OpenByName(path, open_mode, links, &file_, size)
                             : OpenByName(path, open_mode, links, &file_);
  if (code != kOk) {
    file_.reset();
    NoteIoStatus(code);
    return false;
  }
  mode_ = open_mode == OpenMode::kRead ? Mode::kRead : Mode::kWrite;
  return true;
}

bool TextFile::OpenRead(const std::string& path, std::size_t buffer_size, LinkRule links) {
  return OpenWith(path, OpenMode::kRead, buffer_size, links);
}

bool TextFile::Create(const std::string& path, std::size_t buffer_size, LinkRule links) {
  return OpenWith(path, OpenMode::kCreate, buffer_size, links);
}

bool TextFile::Append(const std::string& path, std::size_t buffer_size, LinkRule links) {
  std::uint64_t size = 0;
  if (!OpenWith(path, OpenMode::kAppend, buffer_size, links, &size)) return false;
  int code = kOk;
  // The look-back window, and the byte before it, which tells whether a
  // Ctrl-Z at the window's start follows a line end.
  const std::uint64_t window = size > kAppendLookBack ? size - kAppendLookBack : 0;
  const std::uint64_t start = window > 0 ? window - 1 : 0;
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  std::size_t got = 0;
  if (code == kOk) code = file_->Read(start, tail.data(), tail.size(), &got);
  tail.resize(got);
  const std::size_t z = tail.find(kCtrlZ, static_cast<std::size_t>(window - start));
  const std::size_t kept = z == std::string::npos ? tail.size() : z;
  if (code == kOk && z != std::string::npos) code = file_->Truncate(start + z);
  if (code != kOk) {
    file_.reset();
    mode_ = Mode::kClosed;
    NoteIoStatus(code);
    return false;
  }
  opened_size_ = size;
  append_start_ = start + kept;
  appended_ = 0;
  cut_tail_ = z == std::string::npos ? std::string() : tail.substr(z);
  appending_ = true;
  if (kept > 0 && tail[kept - 1] != kCR && tail[kept - 1] != kLF) buffer_ = "\r\n";
  return true;
}

void TextFile::Fail(int code, ErrorSite site) { RuntimeErrorStop(code, site); }

// Called when every byte of the buffer has been read.
bool TextFile::Fill(ErrorSite site) {
  pos_ = filled_ = 0;
  if (eof_) return false;
  int code = file_->Read(read_at_, input_.data(), capacity_, &filled_);
  if (code != kOk) Fail(code, site);
  read_at_ += filled_;
  if (filled_ == 0) eof_ = true;
  if (at_start_) {
    at_start_ = false;
    if (std::string_view(input_.data(), filled_).starts_with(kByteOrderMark)) {
      pos_ = kByteOrderMark.size();
      if (pos_ == filled_) return Fill(site);
    }
  }
  return filled_ > 0;
}

bool TextFile::AtEnd(ErrorSite site) {
  if (IoStatus != 0 || mode_ != Mode::kRead) return true;
  if (pos_ >= filled_ && !Fill(site)) return true;
  return input_[pos_] == kCtrlZ;
}

std::string TextFile::ReadLine(std::size_t max, ErrorSite site) {
  std::string line;
  ReadLine(&line, max, site);
  return line;
}

// WARNING: the listing lookup reads every line through here once per file
// of the area; benchmark any change (bench/listing_scan.sh).
void TextFile::ReadLine(std::string* line, std::size_t max, ErrorSite site) {
  line->clear();
  if (IoStatus != 0 || mode_ != Mode::kRead) return;
  for (;;) {
    if (pos_ >= filled_ && !Fill(site)) return;
    const char* begin = input_.data() + pos_;
    const char* end = input_.data() + filled_;
    const char* stop = FindLineStop(begin, end);
    std::size_t run = static_cast<std::size_t>(stop - begin);
    if (line->size() < max) line->append(begin, std::min(run, max - line->size()));
    pos_ += run;
    if (stop == end) continue;  // the line goes on in the next buffer
    if (*stop == kCtrlZ) return;  // never read past the end mark
    ++pos_;
    if (*stop == kCR) {
      if (pos_ >= filled_) Fill(site);
      if (pos_ < filled_ && input_[pos_] == kLF) ++pos_;
    }
    return;
  }
}

bool TextFile::ReadLinePiece(std::string* piece, std::size_t max, ErrorSite site) {
  piece->clear();
  if (IoStatus != 0 || mode_ != Mode::kRead) return true;
  for (;;) {
    if (pos_ >= filled_ && !Fill(site)) return true;
    const char* begin = input_.data() + pos_;
    const char* end = input_.data() + filled_;
    const char* stop = FindLineStop(begin, end);
    const std::size_t run = static_cast<std::size_t>(stop - begin);
    const std::size_t room = max - piece->size();
    if (run > room || (run == room && stop == end)) {
      piece->append(begin, room);
      pos_ += room;
      return false;
    }
    piece->append(begin, run);
    pos_ += run;
    if (stop == end) continue;
    if (*stop == kCtrlZ) return true;
    ++pos_;
    if (*stop == kCR) {
      if (pos_ >= filled_) Fill(site);
      if (pos_ < filled_ && input_[pos_] == kLF) ++pos_;
    }
    return true;
  }
}

// After a failed append: the file as it was, the cut tail included, so that
// nothing half-written (nor the text behind the end mark) stays visible.
// Only what this file wrote is taken back: the caller holds the lock that
// keeps other runs from appending meanwhile.
void TextFile::PutBack() {
  file_->Truncate(append_start_);
  if (!cut_tail_.empty()) file_->Write(cut_tail_.data(), cut_tail_.size());
}

void TextFile::FlushBuffer(ErrorSite site) {
  if (buffer_.empty() || file_ == nullptr) return;
  int code = file_->Write(buffer_.data(), buffer_.size());
  if (appending_ && code == kOk) appended_ += buffer_.size();
  buffer_.clear();
  if (code != kOk) {
    if (appending_) PutBack();
    Fail(code, site);
  }
}

void TextFile::Write(std::string_view text, ErrorSite site) {
  if (IoStatus != 0 || mode_ != Mode::kWrite) return;
  while (!text.empty()) {
    std::size_t room = capacity_ > buffer_.size() ? capacity_ - buffer_.size() : 0;
    if (room == 0) {
      FlushBuffer(site);
      continue;
    }
    std::size_t take = std::min(room, text.size());
    buffer_.append(text.substr(0, take));
    text.remove_prefix(take);
  }
  // Appending keeps a whole entry in the buffer for the one write at Close.
  if (!appending_ && buffer_.size() >= capacity_) FlushBuffer(site);
}

void TextFile::WriteLine(std::string_view text, ErrorSite site) {
  Write(text, site);
  Write("\r\n", site);
}

void TextFile::Sync(ErrorSite site) {
  if (mode_ != Mode::kWrite) return;
  FlushBuffer(site);
  int code = file_->Sync();
  if (code != kOk) Fail(code, site);
}

void TextFile::Close(ErrorSite site) {
  if (file_ == nullptr) return;
  if (mode_ == Mode::kWrite) FlushBuffer(site);
  const std::unique_ptr<File> file = std::move(file_);
  mode_ = Mode::kClosed;
  buffer_.clear();
  int code = file->Close();
  if (code != kOk) Fail(code, site);
}

}  // namespace diz
