// DOS text files over the host's byte files.
//
// Reading: a line ends at CR (an LF right after it belongs to the line end)
// or at a bare LF, since host tools end lines that way; Ctrl-Z ends the
// text. A line longer than the maximum asked for is cut and its rest
// skipped. A UTF-8 byte-order mark at the very start is skipped: editors
// write one, and it would hide the first word of the first line.
// Writing: each line gets CR LF; text reaches the file when the buffer is
// full and on Close.
//
// Opens leave a failure's code in IoStatus and return false. Line reads,
// end tests, writes and Close stop the program with the runtime error when
// they fail; while IoStatus holds a code they do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_files.h"
#include "dos/runtime_error.h"
#include "host/host.h"

namespace diz {

constexpr std::size_t kTextBuffer = 128;
constexpr std::size_t kListingBuffer = 8192;
constexpr char kCtrlZ = '\x1A';

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // an open file is closed without flushing, as at a DOS exit

  // A name that is a link is treated by the rule given (dos_files.h).
  bool OpenRead(const std::string& path, std::size_t buffer_size = kTextBuffer,
                LinkRule links = LinkRule::kFollow);
  bool Create(const std::string& path, std::size_t buffer_size = kTextBuffer,
              LinkRule links = LinkRule::kFollow);
  // Existing file only. A Ctrl-Z within its last 128 bytes is cut off with
  // all behind it; when what is left does not end in a line end, the new
  // text starts with CR LF. Every write goes to the end of the file as it
  // is then, also when another run has appended since. A failed write
  // takes back what this file wrote and puts back the cut-off end, so the
  // file is as it was; callers hold the directory's lock, so that no other
  // run appends in between.
  bool Append(const std::string& path, std::size_t buffer_size = kTextBuffer,
              LinkRule links = LinkRule::kFollow);

  bool IsOpen() const { return file_ != nullptr; }
  // How much of the file has been read into the buffer so far.
  std::uint64_t bytes_read() const { return read_at_; }

  // After an append: the file's size when it was opened, and where the
  // text written ended (its size after Close, unless someone else wrote
  // to it meanwhile).
  std::uint64_t size_before_append() const { return opened_size_; }
  // Where the text written began: the size the file was left at when the
  // open cut a Ctrl-Z end (the mark's place), else the size before.
  std::uint64_t append_start() const { return append_start_; }
  std::uint64_t append_end() const { return append_start_ + appended_; }

  // True at the physical end and when the next character is Ctrl-Z.
  bool AtEnd(ErrorSite site = std::source_location::current());
  // After AtEnd: whether the text ended at a Ctrl-Z rather than at the
  // physical end (text appended later would stand behind the mark).
  bool StoppedAtMark() const { return pos_ < filled_ && input_[pos_] == kCtrlZ; }
  // Where in the file the next character to read stands (after AtEnd
  // stopped at a mark: the mark's place).
  std::uint64_t position() const { return read_at_ - (filled_ - pos_); }
  std::string ReadLine(std::size_t max = 255, ErrorSite site = std::source_location::current());
  // The same into *line, reusing its storage: for loops over long files.
  void ReadLine(std::string* line, std::size_t max = 255, ErrorSite site = std::source_location::current());
  // Reads on in the current line, at most max (> 0) characters into
  // *piece. True when the line has ended (its line end is taken, or the
  // text ends); false when more of it is left for the next call. For
  // copying a line of any length through a bounded buffer.
  bool ReadLinePiece(std::string* piece, std::size_t max, ErrorSite site = std::source_location::current());

  void Write(std::string_view text, ErrorSite site = std::source_location::current());
  void WriteLine(std::string_view text, ErrorSite site = std::source_location::current());
  // Writes out the buffer and flushes the file to the disk.
  void Sync(ErrorSite site = std::source_location::current());
  void Close(ErrorSite site = std::source_location::current());

 private:
  enum class Mode { kClosed, kRead, kWrite };
  // With size: also the size the file had when it was opened.
  bool OpenWith(const std::string& path, OpenMode open_mode, std::size_t buffer_size, LinkRule links,
                std::uint64_t* size = nullptr);
  bool Fill(ErrorSite site);  // false at the physical end
  void FlushBuffer(ErrorSite site);
  void PutBack();
  void Fail(int code, ErrorSite site);

  std::unique_ptr<File> file_;
  Mode mode_ = Mode::kClosed;
  std::size_t capacity_ = kTextBuffer;
  std::string buffer_;         // text not yet written
  std::vector<char> input_;    // read buffer, capacity_ bytes
  std::size_t pos_ = 0;        // next byte to read in input_
  std::size_t filled_ = 0;     // bytes of input_ that hold file data
  std::uint64_t read_at_ = 0;  // where the next fill reads in the file
  bool eof_ = false;           // the host reported the physical end
  bool at_start_ = false;      // nothing read yet: a byte-order mark may come

  // Appending: the size of the file before this file's first write, and
  // the Ctrl-Z end cut off at the open, to put back on failure.
  bool appending_ = false;
  std::uint64_t opened_size_ = 0;
  std::uint64_t append_start_ = 0;
  std::uint64_t appended_ = 0;  // bytes written since
  std::string cut_tail_;
};

}  // namespace diz
