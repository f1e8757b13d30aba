// The reading through a 7-Zip handler object, against a handler of the
// test's own that calls back as 7-Zip's handlers do: the member choice,
// the cap, the library's check, the work budget and the strings it hands
// over, whatever the host.
#include "unarchiver/seven_zip_library.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "readers/budget.h"
#include "unarchiver/member.h"
#include "unarchiver/status.h"

namespace diz::unarc {
namespace {

using namespace sevenzip;

// Text counts this up and FreeText counts it down. The read helpers set it to 0 before a run and
// expect 0 after it, so a string the reader forgets leaves it above 0.
int strings_out = 0;  // the handler's strings not yet freed

// Undoes Text, which stores one byte in each wide character, so narrowing loses nothing here. It
// would not do for real wide text. bstr must point to a string that ends in 0.
std::string TextOf(const PropVariant& v) {
  std::string out;
  for (const wchar_t* c = v.bstr; *c != 0; ++c) out += static_cast<char>(*c);
  return out;
}
// delete[] matches the new[] in Text. The pointer is left as it is, so each string may be freed
// once only.
void FreeText(PropVariant* v) {
  delete[] v->bstr;
  --strings_out;
}
const HandlerStrings kStrings{TextOf, FreeText};

// One entry of a FakeArchive. The setters change the item and return it, so that a test can write
// an entry with its peculiarities as one expression inside a list.
struct Item {
  Item(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
  Item& Attributes(std::uint32_t a) { attributes = a; return *this; }
  // Sets the flag and the attributes together, so that kpidIsDir and kpidAttrib tell the same
  // story.
  Item& Folder() { dir = true; attributes = 0x10; return *this; }
  Item& Encrypted() { encrypted = true; return *this; }
  Item& Result(std::int32_t r) { result = r; return *this; }
  // Changes only what kpidSize answers. Extract still writes the whole of data, which is how a
  // test makes the listing and the contents disagree.
  Item& Listed(std::uint64_t n) { listed = n; return *this; }
  // Extract reports these bytes as progress and writes none of them, so a test can claim a huge
  // amount of work without holding the data.
  Item& Decoded(std::uint64_t n) { decoded = n; return *this; }
  Item& Method(std::string m) { method = std::move(m); return *this; }
  Item& HardLink(std::string to) { hard_link = std::move(to); return *this; }

  std::string name;
  std::string data;
  std::uint32_t attributes = 0x20;
  bool dir = false;
  bool encrypted = false;
  std::int32_t result = kResultOk;      // what the library's check says
  std::optional<std::uint64_t> listed;  // the size listed, when not data's
  std::uint64_t decoded = 0;            // bytes it decodes besides its data (a solid block's)
  std::string method;                   // kpidMethod, when not empty
  std::string hard_link;                // kpidHardLink, when not empty
};

// A string property as the handler hands it out.
void Text(PropVariant* v, const std::string& text) {
  v->vt = kVtBstr;
  // One more than the text, for the 0 that ends it.
  v->bstr = new wchar_t[text.size() + 1];
  // The loop runs to i == size and so copies the ending 0 of c_str() too. Going through unsigned
  // char keeps a byte above 0x7F from turning into a negative, sign-extended wide character.
  for (std::size_t i = 0; i <= text.size(); ++i) v->bstr[i] = static_cast<unsigned char>(text.c_str()[i]);
  ++strings_out;
}

// Opens a source that begins with mark ("FAKE"; empty: any); extracts as
// a solid archive: every item up to the one asked for, those before it
// skipped.
class FakeArchive final : public IInArchive {
 public:
  explicit FakeArchive(std::vector<Item> items, std::string mark = "FAKE")
      : items_(std::move(items)), mark_(std::move(mark)) {}
  // Offers no further interface: whatever the reader asks for beyond IInArchive, it has to manage
  // without.
  HResult DIZ_7Z_CALL QueryInterface(const Guid&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  // The count is a constant because the tests keep the archive on the stack: a Release must not
  // delete it.
  std::uint32_t DIZ_7Z_CALL AddRef() override { return 1; }
  std::uint32_t DIZ_7Z_CALL Release() override { return 1; }
  HResult DIZ_7Z_CALL Open(IInStream* stream, const std::uint64_t* limit, IArchiveOpenCallback*) override {
    EXPECT_TRUE(limit != nullptr && *limit == 0) << "the archive is looked for at its start only";
    char head[4];
    std::uint32_t got = 0;
    const HResult hr = stream->Read(head, 4, &got);
    // A failed read goes back as its own result and not as kFalse, which means "not this format".
    // The test with FailingSource relies on the difference to get kUnreadable.
    if (hr != kOk) return hr;
    std::uint64_t at = 0;
    // Moves back from the current position by what was read. The cast comes before the minus
    // because got is unsigned: -got for 4 would be 4294967292 and not -4. Ending at 0 also shows
    // that the stream advanced by just the bytes it reported.
    stream->Seek(-static_cast<std::int64_t>(got), 1, &at);
    EXPECT_EQ(at, 0u);
    // got is checked first, so that head is compared only when all four of its bytes were filled.
    // A source shorter than that is refused unless the mark is empty.
    return mark_.empty() || (got == 4 && std::memcmp(head, mark_.data(), 4) == 0) ? kOk : kFalse;
  }
  HResult DIZ_7Z_CALL Close() override {
    ++closed;
    return kOk;
  }
  HResult DIZ_7Z_CALL GetNumberOfItems(std::uint32_t* count) override {
    *count = static_cast<std::uint32_t>(items_.size());
    return kOk;
  }
  HResult DIZ_7Z_CALL GetProperty(std::uint32_t index, std::uint32_t id, PropVariant* v) override {
    EXPECT_EQ(v->vt, kVtEmpty) << "values come in empty";
    const Item& item = items_[index];
    switch (id) {
      case kpidPath: Text(v, item.name); break;
      case kpidMethod:
        // With no method set, the value stays empty and the call still succeeds, as for an id the
        // switch does not know.
        if (!item.method.empty()) Text(v, item.method);
        break;
      case kpidHardLink:
        if (!item.hard_link.empty()) Text(v, item.hard_link);
        break;
      // True is -1 in a COM variant, not 1.
      case kpidIsDir: v->vt = kVtBool; v->bool_value = item.dir ? -1 : 0; break;
      case kpidAttrib: v->vt = kVtUi4; v->ui4 = item.attributes; break;
      case kpidSize: v->vt = kVtUi8; v->ui8 = item.listed.value_or(item.data.size()); break;
      case kpidEncrypted: v->vt = kVtBool; v->bool_value = item.encrypted ? -1 : 0; break;
      default: break;
    }
    return kOk;
  }
  // Walks from item 0 to the one asked for, giving each the calls GetStream, PrepareOperation,
  // SetCompleted and SetOperationResult in that order. Any GetStream, Write or SetCompleted that
  // does not return kOk ends the walk with that result, which is how the reader stops it early.
  HResult DIZ_7Z_CALL Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t test,
                              IArchiveExtractCallback* callback) override {
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(test, 0);
    callback->SetTotal(0);
    // Runs on over all the items and is not reset between them, so the work on skipped members
    // counts against the budget too.
    std::uint64_t done = 0;
    for (std::uint32_t i = 0; i <= indices[0]; ++i) {
      const std::int32_t mode = i == indices[0] ? kAskExtract : kAskSkip;
      ISequentialOutStream* out = nullptr;
      if (HResult hr = callback->GetStream(i, &out, mode); hr != kOk) return hr;
      // Counted rather than failed on the spot; Read expects 0 at the end.
      if (mode == kAskSkip && out != nullptr) ++streams_for_skipped;
      callback->PrepareOperation(mode);
      for (std::uint64_t left = items_[i].decoded; left > 0;) {
        // Reports at most 1 MiB at a time, so the callback can stop the work partway and not only
        // after the whole amount.
        const std::uint64_t step = left < (1u << 20) ? left : (1u << 20);
        left -= step;
        done += step;
        if (HResult hr = callback->SetCompleted(&done); hr != kOk) return hr;
      }
      const std::string& data = items_[i].data;
      // Writes pieces of 64 KiB: 150000 bytes go out as 65536, 65536 and 18928. Without a stream,
      // or with empty data, nothing is written.
      for (std::size_t at = 0; out != nullptr && at < data.size(); at += 65536) {
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(65536, data.size() - at));
        std::uint32_t put = 0;
        const HResult hr = out->Write(data.data() + at, piece, &put);
        // Counts what the stream took, even when the write then reports a failure.
        done += put;
        if (hr != kOk) {
          // GetStream handed over a reference, so it is given back on this early way out as well.
          out->Release();
          return hr;
        }
        if (HResult p = callback->SetCompleted(&done); p != kOk) {
          out->Release();
          return p;
        }
      }
      if (out != nullptr) out->Release();
      // Comes after the stream is released, and for skipped items too, each with its own result.
      callback->SetOperationResult(items_[i].result);
    }
    return kOk;
  }
  HResult DIZ_7Z_CALL GetArchiveProperty(std::uint32_t id, PropVariant* v) override {
    // Flags of 0 leave the value empty, so the reader has to take a missing value as no error.
    if (id == kpidErrorFlags && error_flags != 0) {
      v->vt = kVtUi4;
      v->ui4 = error_flags;
    }
    if (id == kpidMethod && !method.empty()) Text(v, method);
    return kOk;
  }

  std::uint32_t error_flags = 0;
  std::string method;  // the archive's kpidMethod, when not empty
  int closed = 0;
  int streams_for_skipped = 0;

 private:
  std::vector<Item> items_;
  std::string mark_;
};

// A source whose reads fail from a position on.
class FailingSource final : public readers::Source {
 public:
  std::uint64_t size() const override { return 4096; }
  bool ReadAt(std::uint64_t position, char* buffer, std::size_t size) override {
    // Fills in the right mark and still reports failure, so a reader that ignored the false would
    // take the source for a good archive. The test on position also keeps the unsigned 4 -
    // position from wrapping.
    if (position < 4) std::memcpy(buffer, "FAKE", std::min<std::size_t>(size, 4 - position));
    return false;
  }
};

// Reads FILE_ID.DIZ from a source of archive_size bytes, the size the work budget follows.
// archive_size must be at least 4, or the padding's length wraps. Each call needs a fresh archive,
// since closed is expected to be exactly 1.
readers::Result Read(FakeArchive& archive, std::uint64_t archive_size = 4096) {
  const std::string bytes = "FAKE" + std::string(archive_size - 4, '\0');
  readers::MemorySource source(bytes);
  strings_out = 0;
  readers::Result r = ReadWithHandler(archive, source, {StandInChooser("FILE_ID.DIZ"), kMaxMemberBytes}, kStrings);
  EXPECT_EQ(strings_out, 0) << "every string the handler gave is freed";
  EXPECT_EQ(archive.closed, 1);
  EXPECT_EQ(archive.streams_for_skipped, 0) << "no stream for an item not asked for";
  return r;
}

const std::string kDiz = "Best BBS door ever\r\n";

TEST(ReadWithHandler, TakesTheChosenMemberAlone) {
  // The upper 16 bits carry a Unix mode, here 0120777, a symbolic link; the lower half marks that
  // a mode is there.
  const std::uint32_t kPosixLink = 0x8000 | (0120777u << 16);
  // The four entries before the last each fail for a different reason: another name, a folder, a
  // link, and a place below the root. The last one matches although its case differs.
  FakeArchive archive({Item("README.TXT", "read me"),
                       Item("FILE_ID.DIZ", "").Folder(),                   // a folder of that name
                       Item("FILE_ID.DIZ", "link").Attributes(kPosixLink),  // a link
                       Item("docs\\FILE_ID.DIZ", "in a folder"),
                       Item("file_id.diz", kDiz)});
  readers::Result r = Read(archive);
  ASSERT_EQ(r.status, readers::Status::kOk) << r.detail;
  EXPECT_EQ(r.data, kDiz);
}

TEST(ReadWithHandler, AnArchiveWithoutTheMember) {
  FakeArchive archive({Item("README.TXT", "read me"), Item("FILE_ID.DIZ", "").Folder()});
  EXPECT_EQ(Read(archive).status, readers::Status::kNotFound);
}

TEST(ReadWithHandler, JudgesWhatTheLibraryAndTheListingSay) {
  // 70000 is more than one 65536-byte piece of Extract, so the last piece starts 4464 bytes or
  // more past the cap, and a reader that stops at the cap never gets to the item's result.
  const std::string big(kMaxMemberBytes + 70000, 'x');
  struct Row {
    Item item;
    readers::Status status;
    std::string detail_or_data;
  } rows[] = {
      {Item("FILE_ID.DIZ", kDiz).Result(kCrcError), readers::Status::kFailed, "CRC error in FILE_ID.DIZ"},
      {Item("FILE_ID.DIZ", kDiz).Result(kDataError), readers::Status::kFailed, "data error in FILE_ID.DIZ"},
      {Item("FILE_ID.DIZ", kDiz).Result(kUnsupportedMethod), readers::Status::kFailed, "method of FILE_ID.DIZ"},
      {Item("FILE_ID.DIZ", kDiz).Encrypted(), readers::Status::kFailed, "encrypted member FILE_ID.DIZ"},
      {Item("FILE_ID.DIZ", kDiz).Listed(100), readers::Status::kFailed,
       "size of FILE_ID.DIZ does not match the listing"},
      // Longer than the cap: its first MiB, unchecked (it is never decoded whole).
      {Item("FILE_ID.DIZ", big).Result(kCrcError), readers::Status::kOk, big.substr(0, kMaxMemberBytes)},
      // Listed within the cap, but more comes.
      {Item("FILE_ID.DIZ", big).Listed(1000), readers::Status::kFailed, "FILE_ID.DIZ is longer than listed"},
      {Item("FILE_ID.DIZ", std::string(kMaxMemberBytes, 'y')), readers::Status::kOk,
       std::string(kMaxMemberBytes, 'y')},
  };
  for (const Row& row : rows) {
    FakeArchive archive({row.item});
    readers::Result r = Read(archive);
    EXPECT_EQ(r.status, row.status) << row.detail_or_data;
    if (row.status == readers::Status::kOk) {
      EXPECT_EQ(r.data, row.detail_or_data);
    } else {
      // The expected kind of failure is derived from how the detail begins, so a new row whose
      // detail starts any other way is expected to be kDamaged.
      EXPECT_EQ(r.failure, r.detail.starts_with("encrypted") || r.detail.starts_with("method")
                               ? readers::Failure::kUnsupported
                               : readers::Failure::kDamaged);
      EXPECT_EQ(r.detail, row.detail_or_data);
    }
  }
}

// The members before the chosen one in a solid block are decoded and
// thrown away: that work follows the archive's size.
TEST(ReadWithHandler, StopsPastTheWorkBudget) {
  const std::uint64_t size = 64 * 1024;
  // Taken from WorkBudget itself, so the test follows a change of the formula. The same size must
  // go to Read, or the two limits differ.
  const std::uint64_t budget = readers::WorkBudget(size).limit();
  // The 4096 bytes left over are ample for the 20 bytes of kDiz.
  FakeArchive within({Item("BIG.DAT", "").Decoded(budget - 4096), Item("FILE_ID.DIZ", kDiz)});
  readers::Result r = Read(within, size);
  ASSERT_EQ(r.status, readers::Status::kOk) << r.detail;
  EXPECT_EQ(r.data, kDiz);
  // One byte too many is already reached within BIG.DAT, yet the message names the member that was
  // asked for.
  FakeArchive past({Item("BIG.DAT", "").Decoded(budget + 1), Item("FILE_ID.DIZ", kDiz)});
  r = Read(past, size);
  EXPECT_EQ(r.status, readers::Status::kFailed);
  EXPECT_EQ(r.detail, "more work than an archive of this size may take in FILE_ID.DIZ");
}

TEST(ReadWithHandler, AnArchiveTheHandlerRefusesOrFindsDamaged) {
  FakeArchive not_one({Item("FILE_ID.DIZ", kDiz)});
  // Called without Read, which would put the right mark in front.
  readers::MemorySource other("PK\003\004");
  readers::Result r = ReadWithHandler(not_one, other, {StandInChooser("FILE_ID.DIZ"), kMaxMemberBytes}, kStrings);
  EXPECT_EQ(r.status, readers::Status::kFailed);
  EXPECT_EQ(r.detail, "7-Zip cannot open it as its format");

  FakeArchive damaged({Item("FILE_ID.DIZ", kDiz)});
  // Open succeeds here, so the damage shows only through the archive's error flags.
  damaged.error_flags = 1u << 5;
  EXPECT_EQ(Read(damaged).detail, "unexpected end of the archive");
  FakeArchive tail({Item("FILE_ID.DIZ", kDiz)});
  tail.error_flags = 1u << 6;  // data after its end
  EXPECT_EQ(Read(tail).status, readers::Status::kOk);

  FakeArchive unread({Item("FILE_ID.DIZ", kDiz)});
  FailingSource failing;
  r = ReadWithHandler(unread, failing, {StandInChooser("FILE_ID.DIZ"), kMaxMemberBytes}, kStrings);
  EXPECT_EQ(r.status, readers::Status::kFailed);
  EXPECT_EQ(r.failure, readers::Failure::kUnreadable);
}

TEST(SevenZipHandler, TheStandInsFormats) {
  EXPECT_EQ(SevenZipHandler(Format::kZip), "zip");
  EXPECT_EQ(SevenZipHandler(Format::kLha), "lzh");
  EXPECT_EQ(SevenZipHandler(Format::kArj), "arj");
  EXPECT_EQ(SevenZipHandler(Format::kRar), "rar");
  // An empty name means that there is no handler for the format.
  EXPECT_EQ(SevenZipHandler(Format::kArc), "");
  EXPECT_EQ(SevenZipHandler(Format::kSevenZ, std::string("7z\xBC\xAF\x27\x1C", 6)), "7z");
  EXPECT_EQ(SevenZipHandler(Format::kSevenZ, "MSCF"), "cab");
  // Bytes with neither the 7z nor the CAB mark fall to ISO, whose own mark lies far beyond the
  // head.
  EXPECT_EQ(SevenZipHandler(Format::kSevenZ, std::string(16, '\0')), "iso");
  EXPECT_EQ(SevenZipHandler(Format::kTar, "\x1F\x8B\x08"), "gzip");
  EXPECT_EQ(SevenZipHandler(Format::kTar, "BZh9"), "bzip2");
  // The literal is split because \xFD7 would be read as one longer escape, and the length is given
  // because the last byte is 0.
  EXPECT_EQ(SevenZipHandler(Format::kTar, std::string("\xFD" "7zXZ\0", 6)), "xz");
  EXPECT_EQ(SevenZipHandler(Format::kTar, "\x28\xB5\x2F\xFD"), "zstd");
  EXPECT_EQ(SevenZipHandler(Format::kTar, "game/"), "tar");
}

TEST(DeclaredWindow, The7ZipMethodStrings) {
  // A bare number is a power of two, so 24 means 16 MiB, while k, m and MiB give a size. Where a
  // string names several, the larger is expected: 480 MiB over the 256 MiB of log 28. A method
  // without a number gives 0.
  const struct {
    const char* method;
    std::uint64_t window;
  } rows[] = {
      {"LZMA2:24 BCJ", std::uint64_t{1} << 24},
      {"LZMA:384m", std::uint64_t{384} << 20},
      {"LZMA2:1536k CRC64", std::uint64_t{1536} << 10},
      {"BCJ2 LZMA:26:lc4 LZMA:20", std::uint64_t{1} << 26},
      {"PPMD:o6:mem192m", std::uint64_t{192} << 20},
      {"PPMD:o32:mem30", std::uint64_t{1} << 30},
      {"header-open-only: XXH64 wnd-desc-log-MAX:29 wnd-MAX:512MiB unknown-content-size", std::uint64_t{512} << 20},
      {"wnd-MAX:480MiB wnd-desc-log-MAX:28", std::uint64_t{480} << 20},
      {"Deflate", 0},
      {"Copy", 0},
      {"", 0},
      {"LZMA:", 0},
  };
  for (const auto& row : rows) EXPECT_EQ(DeclaredWindow(row.method), row.window) << row.method;
}

// The member of today's kinds: at the root, else in the root's one folder
// (a folder listed without its files counts); a tar's hard link is no
// member; a window above 256 MiB is refused before anything is decoded.
TEST(ReadWithHandler, TodaysKindsChoiceAndWindows) {
  const readers::Request top{StandInChooser("FILE_ID.DIZ", Placement::kTopFolder), kMaxMemberBytes};
  const std::string bytes = "FAKE" + std::string(4092, '\0');
  auto read = [&](FakeArchive& archive) {
    readers::MemorySource source(bytes);
    strings_out = 0;
    readers::Result r = ReadWithHandler(archive, source, top, kStrings);
    EXPECT_EQ(strings_out, 0);
    return r;
  };
  FakeArchive one_folder({Item("game", "").Folder(), Item("game/FILE_ID.DIZ", kDiz)});
  EXPECT_EQ(read(one_folder).data, kDiz);
  // Folder b holds nothing but still makes a second folder at the root, so a/FILE_ID.DIZ no longer
  // counts.
  FakeArchive two_folders({Item("a", "").Folder(), Item("b", "").Folder(), Item("a/FILE_ID.DIZ", kDiz)});
  EXPECT_EQ(read(two_folders).status, readers::Status::kNotFound);
  // With the hard link passed over, the choice falls to DESC.SDI.
  FakeArchive hard_link({Item("FILE_ID.DIZ", "").HardLink("README"), Item("DESC.SDI", kDiz)});
  EXPECT_EQ(read(hard_link).data, kDiz);
  FakeArchive item_window({Item("FILE_ID.DIZ", kDiz).Method("LZMA2:384m")});
  readers::Result r = read(item_window);
  EXPECT_EQ(r.status, readers::Status::kFailed);
  EXPECT_EQ(r.failure, readers::Failure::kUnsupported);
  EXPECT_EQ(r.detail, readers::WindowAbove(std::uint64_t{384} << 20));
  FakeArchive archive_window({Item("FILE_ID.DIZ", kDiz)});
  archive_window.method = "PPMD:o6:mem257m";
  EXPECT_EQ(read(archive_window).failure, readers::Failure::kUnsupported);
  // 2 to the 28th is exactly 256 MiB, the largest window still let through; the 257m above is just
  // over it.
  FakeArchive at_most({Item("FILE_ID.DIZ", kDiz).Method("LZMA2:28")});
  EXPECT_EQ(read(at_most).data, kDiz);
}

// A tar in a compressed stream: the stream's handler gives the tar whole,
// the tar handler reads it, within one budget.
TEST(ReadTarInStream, TheStreamsTarReadByTheTarHandler) {
  std::string tar(512, '\0');
  tar.replace(0, 16, "game/FILE_ID.DIZ");
  // The checksum is taken with its own field as eight blanks, so they must be in place before the
  // sum.
  tar.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : tar) sum += c;
  char field[8];
  // Six octal digits: this block sums to 1514, written as 002752.
  std::snprintf(field, sizeof field, "%06o", sum);
  // Replaces seven of the eight blanks with the digits and a 0; the last blank stays.
  tar.replace(148, 7, std::string(field, 6) + '\0');
  const readers::Request top{StandInChooser("FILE_ID.DIZ", Placement::kTopFolder), kMaxMemberBytes};
  const std::string compressed = "FAKE" + std::string(4092, '\0');
  auto read = [&](FakeArchive& stream) {
    // The empty mark lets it open the tar, which starts with a file name. It answers from its own
    // items, so of the tar's bytes only the header has to be right.
    FakeArchive inner({Item("game/FILE_ID.DIZ", kDiz)}, "");
    readers::MemorySource source(compressed);
    strings_out = 0;
    readers::Result r = ReadTarInStream(stream, inner, source, top, kStrings);
    EXPECT_EQ(strings_out, 0);
    return r;
  };
  FakeArchive sound({Item("archive.tar", tar)});
  readers::Result r = read(sound);
  ASSERT_EQ(r.status, readers::Status::kOk) << r.detail;
  EXPECT_EQ(r.data, kDiz);
  // A sound stream whose contents are no tar counts as holding no member, not as damaged.
  FakeArchive no_tar({Item("notes.txt", "plain text, no tar")});
  EXPECT_EQ(read(no_tar).status, readers::Status::kNotFound);
  FakeArchive bad_crc({Item("archive.tar", tar).Result(kCrcError)});
  EXPECT_EQ(read(bad_crc).detail, "CRC error in the compressed stream");
  // More decoded than the budget of 4 KiB of archive allows.
  FakeArchive bomb({Item("archive.tar", tar + std::string(readers::WorkBudget(compressed.size()).limit(), '\0'))});
  r = read(bomb);
  EXPECT_EQ(r.failure, readers::Failure::kDamaged);
  EXPECT_EQ(r.detail, readers::OverBudget("the compressed stream"));
  FakeArchive window({Item("archive.tar", tar)});
  // Set on the archive and not on the item, as a window named for the stream as a whole.
  window.method = "LZMA2:384m CRC64";
  EXPECT_EQ(read(window).failure, readers::Failure::kUnsupported);
}

}  // namespace
}  // namespace diz::unarc
