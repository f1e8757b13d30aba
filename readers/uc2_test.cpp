/*
 * Checks the UC2 reader on real sample archives and on archives a test writer builds from records,
 * some with one field set wrong. File, MasterRecord and ArchiveOf make the records, Bytes() turns
 * them into an archive, and Read passes that to ReadUc2 with a chooser, a cap and a dictionary.
 * The result is compared with the expected bytes or goes to ExpectCleanFailure. Writer and reader
 * share one super master, loaded from disk on first use, so tests that depend on it fail when that
 * file cannot be read.
 */
#include "readers/uc2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readers/crc.h"
#include "readers/le.h"
#include "readers/testing/results.h"
#include "readers/testing/uc2_writer.h"
#include "readers/testing/written_fixture.h"
#include "tests/support/samples.h"

namespace diz::readers {
namespace {

using diz::readers::testing::Described;
using diz::readers::testing::ExpectAPickPastTheEntriesFindsNothing;
using diz::readers::testing::WrittenFixture;
using diz::readers::testing::WrittenFixtureTest;

namespace w = uc2_writer;

// A file that cannot be opened gives an empty string and no error, so callers have to check the
// size or the content themselves.
std::string Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Read from disk once, on the first call. The string lives until the program ends, so the view
// that Read takes as its default dictionary stays valid.
const std::string& SuperMaster() {
  static const std::string bytes = Load(DIZ_UC2_SUPER_MASTER);
  return bytes;
}

// The first regular entry, or the one named name.
Chooser Pick(std::string name = "", std::vector<Entry>* seen = nullptr) {
  // The name is captured by copy, but seen is a bare pointer: the vector must outlive the read. It
  // is filled before the search, so a test gets the list of entries even when nothing matches.
  return [name, seen](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    if (seen) *seen = entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].regular && (name.empty() || entries[i].name == name)) return i;
    }
    return std::nullopt;
  };
}

// The source is a local and the Result is returned by value, so bytes need only last for the call:
// a temporary such as Read(archive.Bytes()) will do. The default cap of 1 MiB is above the size of
// every member read here, so these are read whole and their checksums count.
Result Read(std::string_view bytes, std::size_t cap = 1 << 20, Chooser choose = Pick(),
            std::string_view super_master = SuperMaster()) {
  MemorySource source(bytes);
  return ReadUc2(source, {choose, cap, super_master});
}

// A failure as the interface wants it: no data, one line of reason.
void ExpectCleanFailure(const Result& r, std::string_view part = "") {
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_TRUE(r.data.empty());
  EXPECT_FALSE(r.detail.empty());
  EXPECT_EQ(r.detail.find('\n'), std::string::npos) << r.detail;
  if (!part.empty()) {
    // Looked for in the described text, not in the bare detail, so that a case can ask for the
    // kind of failure along with its reason, as in "unsupported: method 80".
    EXPECT_NE(Described(r).find(part), std::string::npos) << Described(r);
  }
}

TEST(Uc2SuperMaster, TheProjectsFileIsIt) {
  const std::string& bytes = SuperMaster();
  // The size is asserted first: a file that was not found loads as an empty string, and the
  // message then names the file where a checksum mismatch would not.
  ASSERT_EQ(bytes.size(), kUc2SuperMasterSize) << "data/uc2/super.dat not read";
  EXPECT_EQ(Uc2Checksum(bytes), 0x1E55);
  EXPECT_TRUE(IsSuperMaster(bytes));
}

TEST(Uc2SuperMaster, WrongBytesAreNotIt) {
  const std::string& good = SuperMaster();
  std::string changed = good;
  // The size stays right, so only the checksum can tell. Byte 12345 is the high byte of its word,
  // so the sum changes by 0x0100, from 0x1E55 to 0x1F55.
  changed[12345] ^= 0x01;
  const std::string longer = good + std::string(2, '\0');  // a zero word keeps the checksum
  EXPECT_FALSE(IsSuperMaster(changed));
  EXPECT_FALSE(IsSuperMaster(good.substr(0, good.size() - 1)));
  EXPECT_FALSE(IsSuperMaster(good.substr(0, good.size() - 2)));
  EXPECT_FALSE(IsSuperMaster(longer));
  EXPECT_FALSE(IsSuperMaster(""));
}

TEST(Uc2Checksum, WordsXoredIntoTheStart) {
  EXPECT_EQ(Uc2Checksum(""), 0xA55A);
  // The bytes 01 02 form the little-endian word 0x0201, which gives 0xA75B. In the next check the
  // odd byte 03 counts as 0x0003 and gives 0xA758.
  EXPECT_EQ(Uc2Checksum(std::string("\x01\x02", 2)), 0xA55A ^ 0x0201);
  EXPECT_EQ(Uc2Checksum(std::string("\x01\x02\x03", 3)), 0xA55A ^ 0x0201 ^ 0x0003);
}

// Real archives beside the project, read when they are there.
class Uc2Samples : public ::testing::Test {
 protected:
  void SetUp() override {
    DIZ_NEED_SAMPLE("uc2_normal.uc2");
  }
  static std::string Sample(const std::string& name) { return Load(std::string(DIZ_FORMAT_SAMPLES) + "/" + name); }
};

// The size of the unpacked text, which both readable samples hold as their single entry.
constexpr std::size_t kLicenseSize = 11357;
const std::string kLicenseFirstLine = std::string(33, ' ') + "Apache License";

struct SampleCase {
  const char* file;
  bool readable;  // else refused
  const char* reason;
};

TEST_F(Uc2Samples, EachGivesLicenseOrIsRefused) {
  const SampleCase cases[] = {
      {"uc2_normal.uc2", true, ""},  // method 3, master 2 against the super master
      {"uc2_tight.uc2", true, ""},   // method 4
      {"ue2_license.ue2", false, "encrypted"},
  };
  std::string first;
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Sample(c.file);
    ASSERT_FALSE(bytes.empty());
    std::vector<Entry> entries;
    Result r = Read(bytes, 1 << 20, Pick("LICENSE", &entries));
    // A refused sample ends its turn here, so it never becomes the text the others are compared
    // with.
    if (!c.readable) {
      ExpectCleanFailure(r, c.reason);
      continue;
    }
    ASSERT_EQ(r.status, Status::kOk) << r.detail;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "LICENSE");
    EXPECT_EQ(entries[0].size, kLicenseSize);
    ASSERT_EQ(r.data.size(), kLicenseSize);
    EXPECT_EQ(r.data.substr(0, r.data.find('\n')), kLicenseFirstLine);
    // The first sample that reads sets the text; each later one must match it byte for byte.
    if (first.empty()) first = r.data;
    EXPECT_EQ(r.data, first);  // both methods give the same text
  }
}

TEST_F(Uc2Samples, CapGivesTheFirstBytes) {
  const std::string bytes = Sample("uc2_normal.uc2");
  Result whole = Read(bytes);
  ASSERT_EQ(whole.status, Status::kOk) << whole.detail;
  // A cap of 0 is still a success, with empty data. The last cap, 11356, is one byte short of the
  // whole member.
  for (std::size_t cap : {std::size_t{0}, std::size_t{1}, std::size_t{100}, kLicenseSize - 1}) {
    Result r = Read(bytes, cap);
    ASSERT_EQ(r.status, Status::kOk) << cap << ": " << r.detail;
    EXPECT_EQ(r.data, whole.data.substr(0, cap));
  }
}

TEST_F(Uc2Samples, NoSuperMasterNoMember) {
  const std::string bytes = Sample("uc2_normal.uc2");
  std::string wrong = SuperMaster();
  // One changed bit keeps the size right, so this dictionary is refused for its checksum, while
  // the empty one already has the wrong size. Both must end in the same reason.
  wrong[0] ^= 1;
  ExpectCleanFailure(Read(bytes, 1 << 20, Pick(), ""), "super master");
  ExpectCleanFailure(Read(bytes, 1 << 20, Pick(), wrong), "super master");
}

TEST_F(Uc2Samples, ChooserPicksNothing) {
  Result r = Read(Sample("uc2_normal.uc2"), 1 << 20, Pick("FILE_ID.DIZ"));
  // Choosing nothing is a status of its own, not a failure, so ExpectCleanFailure does not fit
  // here.
  EXPECT_EQ(r.status, Status::kNotFound);
  EXPECT_TRUE(r.data.empty());
}

// Every cut of a sample either keeps all of its data (the cut falls in the
// bytes past it) or fails cleanly. So does nearly every byte changed: the
// format's 16-bit checksum (words XORed) misses a change that reaches the
// member an even number of times at the same place in a word, as a
// damaged master copied twice does, and a master has no checksum of its
// own; the changes in fields that do not matter read as before.
TEST_F(Uc2Samples, CutAndFlippedFailCleanly) {
  for (const char* file : {"uc2_normal.uc2", "uc2_tight.uc2"}) {
    SCOPED_TRACE(file);
    const std::string bytes = Sample(file);
    const std::string good = Read(bytes).data;
    ASSERT_EQ(good.size(), kLicenseSize);
    // The length stored at byte 4 counts from the end of the 13-byte header. A cut at exactly this
    // position still keeps every byte that the reader needs.
    const std::size_t component_end = 13 + Le32(bytes, 4);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      Result r = Read(bytes.substr(0, n));
      if (n >= component_end) {
        EXPECT_EQ(r.status, Status::kOk) << n;
      } else {
        SCOPED_TRACE(n);
        ExpectCleanFailure(r);
      }
    }
    std::size_t failed = 0, missed = 0;
    for (std::size_t i = 0; i < component_end; ++i) {
      std::string spoilt = bytes;
      // XOR with 0x5A always changes the byte, whatever its value, because the mask is not zero.
      spoilt[i] = static_cast<char>(spoilt[i] ^ 0x5A);
      Result r = Read(spoilt);
      if (r.status == Status::kOk) {
        // Even when a change slips past the checksum, the data must have the stated size; only its
        // content may differ.
        EXPECT_EQ(r.data.size(), good.size()) << "byte " << i;
        if (r.data != good) ++missed;
      } else {
        SCOPED_TRACE(i);
        ExpectCleanFailure(r);
        ++failed;
      }
    }
    // More than nine in ten changes must fail, and fewer than one in fifty may give wrong text.
    // The remainder are changes that read as before. These are bounds and not exact counts, since
    // the outcome depends on where each change falls.
    EXPECT_GT(failed, component_end * 9 / 10);
    EXPECT_LT(missed, component_end / 50);
  }
}

// Archives of the writer for tests.
std::string Text(std::size_t n) {
  // The same n gives the same bytes on every run, which the stored fixture relies on. The line
  // numbers wrap after 37 lines, so long texts repeat and compress well, and a shorter text is
  // always the start of a longer one. The last line may be cut anywhere.
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) {
    s += "Line " + std::to_string(i % 37) + ": the quick brown fox jumps over the lazy dog.\r\n";
  }
  s.resize(n);
  return s;
}

// Master 1, the default, stands for no master at all; 0 is the super master, and the custom
// masters here are numbered from 2.
w::Record File(std::string name, std::string data, std::uint16_t method = 2, std::uint32_t master = 1) {
  w::Record r;
  r.kind = w::Record::kFile;
  r.name = std::move(name);
  r.data = std::move(data);
  r.method = method;
  r.master = master;
  return r;
}

// A master is written like a member without a name. Its index is the number by which members and
// other masters refer to it, and the master argument is the one that it is itself compressed
// against.
w::Record MasterRecord(std::uint32_t index, std::string data, std::uint32_t master, std::uint16_t method = 2) {
  w::Record r = File("", std::move(data), method, master);
  r.kind = w::Record::kMaster;
  r.index = index;
  return r;
}

w::Archive ArchiveOf(std::vector<w::Record> records) {
  w::Archive a;
  a.records = std::move(records);
  // The writer needs these bytes as well: records with master 0 are compressed against them.
  a.super_master = SuperMaster();
  return a;
}

// An empty reason marks a case that must read. The expected bytes cannot serve as the mark,
// because the empty member rightly expects none.
struct FixtureCase {
  const char* what;
  w::Archive archive;
  std::string expect;  // the member's bytes, when it reads
  const char* reason;  // a part of the reason, when it does not
};

TEST(Uc2Fixtures, MembersMastersAndMethods) {
  const std::string text = Text(3000);
  const std::string& super = SuperMaster();
  const std::string master2 = Text(5000) + "MASTER TWO";
  const std::string master3 = "third " + master2.substr(1000, 2000);
  // Bytes that only the super master makes short: slices of it.
  const std::string from_super = super.substr(100, 900) + super.substr(40000, 2000);
  std::vector<FixtureCase> cases;
  cases.push_back({"no master", ArchiveOf({File("FILE_ID.DIZ", text)}), text, ""});
  cases.push_back({"empty member", ArchiveOf({File("FILE_ID.DIZ", "")}), "", ""});
  cases.push_back({"super master", ArchiveOf({File("FILE_ID.DIZ", from_super, 5, 0)}), from_super, ""});
  cases.push_back({"super master by its other number",
                   ArchiveOf({File("FILE_ID.DIZ", from_super, 9, 0xDEDEDEDE)}), from_super, ""});
  // The member needs master 3, which needs master 2, which needs the super master. The records
  // stand in the reverse of the order in which they must be unpacked, so masters have to be found
  // by index and unpacked from the far end.
  cases.push_back({"chain of masters",
                   ArchiveOf({File("FILE_ID.DIZ", master3 + text, 4, 3), MasterRecord(3, master3, 2),
                              MasterRecord(2, master2, 0)}),
                   master3 + text, ""});
  // The master is packed with method 24, which none of these members use, so each record's own
  // method must be applied to it.
  for (std::uint16_t method : {21, 30, 33, 45, 49}) {
    cases.push_back({"delta method",
                     ArchiveOf({File("FILE_ID.DIZ", master2.substr(7, 4000), method, 2),
                                MasterRecord(2, master2, 0, 24)}),
                     master2.substr(7, 4000), ""});
  }
  {
    w::Record sent = File("FILE_ID.DIZ", text, 3, 1);
    // Two sent trees, of two kinds, then the defaults; each from the last.
    sent.trees = {w::SentTree(0, 8, 5), w::SentTree(3, 9, 5), w::Tree{}, w::SentTree(1, 8, 5)};
    // Blocks of 700 bytes divide the 3,000 bytes into several, so the trees change in the middle
    // of the member.
    sent.block_bytes = 700;
    w::Archive a = ArchiveOf({sent});
    cases.push_back({"sent trees", a, text, ""});
  }
  cases.push_back({"missing master", ArchiveOf({File("FILE_ID.DIZ", text, 2, 5), MasterRecord(2, master2, 0)}), "",
                   "master 5 is missing"});
  // Master 2 needs 3 and 3 needs 2 again, so following the chain without a check would never end.
  // The next case is the shortest such loop, a master that names itself.
  cases.push_back({"cycle of masters",
                   ArchiveOf({File("FILE_ID.DIZ", text, 2, 2), MasterRecord(2, master2, 3),
                              MasterRecord(3, master3, 2)}),
                   "", "cycle"});
  cases.push_back({"master of itself", ArchiveOf({File("FILE_ID.DIZ", text, 2, 2), MasterRecord(2, master2, 2)}), "",
                   "cycle"});
  {
    std::vector<w::Record> records = {File("FILE_ID.DIZ", text, 2, 2)};
    // Masters 2 to 81 each name the next one, and 82 ends at the super master. The chain of 81 is
    // whole and has no cycle, so its length is the only ground for refusing it.
    for (std::uint32_t i = 2; i < 2 + 80; ++i) records.push_back(MasterRecord(i, "m" + std::to_string(i), i + 1));
    records.push_back(MasterRecord(82, "last", 0));
    cases.push_back({"chain too long", ArchiveOf(records), "", "too long"});
  }
  {
    w::Record bad = File("FILE_ID.DIZ", text);
    // The stated checksum is one bit away from that of the unpacked text. The packed data is
    // sound, so the member unpacks fully before the mismatch is found.
    bad.checksum = static_cast<std::uint16_t>(Uc2Checksum(text) ^ 0x0100);
    cases.push_back({"checksum", ArchiveOf({bad}), "", "checksum mismatch in FILE_ID.DIZ"});
    bad.name = "A\nB.DIZ";  // the reason stays one line
    cases.push_back({"control byte in the name", ArchiveOf({bad}), "", "checksum mismatch in A?B.DIZ"});
  }
  {
    w::Record longer = File("FILE_ID.DIZ", text);
    // Only the stated length is changed here, by one byte each way, to test that the decoder must
    // end exactly where the directory says.
    longer.length = static_cast<std::uint32_t>(text.size() - 1);
    cases.push_back({"longer than stated", ArchiveOf({longer}), "", "longer than stated"});
    w::Record shorter = File("FILE_ID.DIZ", text);
    shorter.length = static_cast<std::uint32_t>(text.size() + 1);
    cases.push_back({"shorter than stated", ArchiveOf({shorter}), "", "shorter than stated"});
  }
  {
    w::Record short_master = MasterRecord(2, master2, 0);
    // The member itself is sound: the reason has to name the master that failed on its behalf.
    short_master.length = static_cast<std::uint16_t>(master2.size() + 5);
    cases.push_back({"master shorter than stated",
                     ArchiveOf({File("FILE_ID.DIZ", text, 2, 2), short_master}), "", "master 2"});
  }
  // Methods 10, 20 and 50 stand right beside 9, 21 and 49, which the cases above read, so these
  // values test the edges of the accepted ranges.
  for (std::uint16_t method : {0, 10, 20, 50, 80}) {
    w::Record odd = File("FILE_ID.DIZ", text, 2);
    w::Archive a = ArchiveOf({odd});
    a.records[0].method = method;
    cases.push_back({"method", a, "", "unsupported: method"});
  }
  {
    w::Record other = File("FILE_ID.DIZ", text);
    other.volume = 2;
    cases.push_back({"member on another volume", ArchiveOf({other}), "", "volumes"});
  }
  {
    // Each push_back stores a copy of the archive, so one object can serve all the cases below. A
    // field set wrong for one case must be put back before the next, or that case would fail for
    // the earlier reason.
    w::Archive a = ArchiveOf({File("FILE_ID.DIZ", text)});
    a.version_needed = 203;
    cases.push_back({"version 2.03", a, "", "2.03"});
    a.version_needed = 204;
    cases.push_back({"a later version", a, "", "2.04"});
    a.version_needed = 202;
    // The newest version that is still read, next to 2.03 and 2.04, which are refused.
    cases.push_back({"version 2.02", a, text, ""});
    a.version_needed = 200;
    a.length_check = 0;
    cases.push_back({"header check", a, "", "header check"});
    // Clearing an override lets the writer fill in the right value again.
    a.length_check.reset();
    a.directory_checksum = 0x1234;
    cases.push_back({"directory checksum", a, "", "central directory"});
    a.directory_checksum.reset();
    a.directory_volume = 2;
    cases.push_back({"directory on another volume", a, "", "volumes"});
    a.directory_volume = 1;
    a.directory_method = 80;
    cases.push_back({"directory method", a, "", "unsupported: method 80"});
    a.directory_method = 2;
    a.trailer = false;
    // The archive must read without its trailer, which agrees with the cuts of the samples past
    // the end of their data.
    cases.push_back({"no trailer", a, text, ""});
  }
  for (FixtureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = c.archive.Bytes();
    Result r = Read(bytes);
    if (c.reason[0] == '\0') {
      // A failed ASSERT ends the whole test, so the cases after it do not run; a failed EXPECT
      // lets the loop go on.
      ASSERT_EQ(r.status, Status::kOk) << r.detail;
      EXPECT_EQ(r.data, c.expect);
    } else {
      ExpectCleanFailure(r, c.reason);
    }
  }
}

TEST(Uc2Fixtures, TheSuperMasterMatters) {
  const std::string& super = SuperMaster();
  const std::string data = super.substr(1000, 3000);
  const std::string bytes = ArchiveOf({File("FILE_ID.DIZ", data, 2, 0)}).Bytes();
  ASSERT_EQ(Read(bytes).data, data);
  // The member has 3,000 bytes, so an archive of under 200 bytes in all shows that the writer did
  // use the dictionary and the read above depended on it.
  EXPECT_LT(bytes.size(), 200u);  // the member is a copy out of the super master
  ExpectCleanFailure(Read(bytes, 1 << 20, Pick(), ""), "super master");
}

TEST(Uc2Fixtures, CapStopsUnchecked) {
  const std::string text = Text(5000);
  w::Record bad = File("FILE_ID.DIZ", text, 2);
  bad.checksum = 0;  // wrong, but never looked at
  const std::string bytes = ArchiveOf({bad}).Bytes();
  // The checksum covers the whole member, so it cannot be tested on the first 1,000 of 5,000
  // bytes. A cap equal to the size, as in the last check, gives the whole member and brings the
  // mismatch out.
  Result r = Read(bytes, 1000);
  ASSERT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, text.substr(0, 1000));
  ExpectCleanFailure(Read(bytes, text.size()), "checksum");
}

TEST(Uc2Fixtures, FoldersRevisionsAndLongNames) {
  w::Record docs;
  docs.kind = w::Record::kFolder;
  docs.name = "DOCS";
  docs.index = 1;
  w::Record sub;
  sub.kind = w::Record::kFolder;
  sub.name = "SUB";
  sub.parent = 1;
  sub.index = 2;
  w::Record nested = File("FILE_ID.DIZ", "nested");
  nested.parent = 2;
  w::Record long_dos = File("FILEID~1.DIZ", "long name");
  // A tag of another kind comes first and has to be passed over. The explicit length of 12 keeps
  // the closing NUL after the 11 letters of the name; the 18 below does the same for 17.
  long_dos.tags = {{"OTHER:Tag", "x"}, {"AIP:Win95 LongN", std::string("file_id.diz\0", 12)}};
  w::Record long_other = File("READ~1.TXT", "readme");
  long_other.tags = {{"AIP:Win95 LongN", std::string("Read me first.txt\0", 18)}};
  // Two entries of the same name: the one that comes first in the directory is the current
  // revision.
  w::Record newest = File("NOTES.TXT", "new");
  w::Record older = File("NOTES.TXT", "old");
  const std::string bytes =
      ArchiveOf({docs, sub, nested, long_dos, long_other, newest, older}).Bytes();
  std::vector<Entry> entries;
  Result nested_r = Read(bytes, 1 << 20, Pick("DOCS\\SUB\\FILE_ID.DIZ", &entries));
  ASSERT_EQ(nested_r.status, Status::kOk) << nested_r.detail;
  EXPECT_EQ(nested_r.data, "nested");
  // Files alone, with their folders' path; the older revision kept from the chooser.
  const std::vector<std::pair<std::string, bool>> expect = {{"DOCS\\SUB\\FILE_ID.DIZ", true},
                                                            {"file_id.diz", true},
                                                            {"READ~1.TXT", true},
                                                            {"NOTES.TXT", true},
                                                            {"NOTES.TXT", false}};
  ASSERT_EQ(entries.size(), expect.size());
  for (std::size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(entries[i].name, expect[i].first) << i;
    EXPECT_EQ(entries[i].regular, expect[i].second) << i;
  }
  EXPECT_EQ(Read(bytes, 1 << 20, Pick("file_id.diz")).data, "long name");
  EXPECT_EQ(Read(bytes, 1 << 20, Pick("NOTES.TXT")).data, "new");

  w::Record lost = File("FILE_ID.DIZ", "x");
  // No folder has index 9, so the path of the entry cannot be built.
  lost.parent = 9;
  ExpectCleanFailure(Read(ArchiveOf({lost}).Bytes()), "folder");

  // A path of folders in folders: 32 levels read, 33 do not.
  for (std::uint32_t depth : {32u, 33u}) {
    std::vector<w::Record> records;
    for (std::uint32_t i = 1; i <= depth; ++i) {
      w::Record folder;
      folder.kind = w::Record::kFolder;
      folder.name = "D";
      // Folder 1 lies in 0, the root, and each later one in the folder before it, so the file in
      // the last folder is exactly depth levels down.
      folder.parent = i - 1;
      folder.index = i;
      records.push_back(folder);
    }
    w::Record deep = File("FILE_ID.DIZ", "deep");
    deep.parent = depth;
    records.push_back(deep);
    Result r = Read(ArchiveOf(records).Bytes());
    if (depth == 32) {
      EXPECT_EQ(r.data, "deep") << r.detail;
    } else {
      ExpectCleanFailure(r, "too deep");
    }
  }
}

// A directory stream that a few bytes expand past 4 MiB (one literal, then
// copies of it of the longest length) fails as such; with fewer copies it
// is decoded, and then its checksum does not hold.
TEST(Uc2Fixtures, DirectoryPastItsBound) {
  const w::Lengths lengths = w::Defaults();
  // One table of code lengths serves two codes: the symbols below kMain are literals and
  // distances, those from kMain on are copy lengths. Both are indexed by the full symbol number,
  // hence kMain + 27 below.
  const auto main = w::Codes(lengths, 0, w::kMain), lens = w::Codes(lengths, w::kMain, w::kSymbols);
  auto stream = [&](int copies) {
    w::BitWriter bits;
    bits.Put(1, 1);  // a block
    bits.Put(0, 1);  // of the default tables
    bits.Put(main[4], lengths[4]);
    for (int i = 0; i < copies; ++i) {
      bits.Put(main[256], lengths[256]);  // distance 1
      bits.Put(lens[w::kMain + 27], lengths[w::kMain + 27]);
      // Each copy adds 35,482 bytes. With the first literal, 120 copies make 4,257,841 bytes, past
      // the bound of 4,194,304, and 100 make 3,548,201, which stay within it.
      bits.Put(0x7FFF, 15);  // 2715 + 32767 bytes
    }
    bits.Put(main[315], lengths[315]);  // the end of the block: distance 64001
    bits.Put(2561, 12);
    // The end mark is written as a copy, so a length code has to follow its distance. The single 0
    // bit after it says that no further block comes.
    bits.Put(lens[w::kMain], lengths[w::kMain]);
    bits.Put(0, 1);
    return bits.Finish();
  };
  w::Archive a = ArchiveOf({});
  a.directory_stream = stream(120);  // 4.26 MB
  ExpectCleanFailure(Read(a.Assemble("", "")), "central directory larger than");
  a.directory_stream = stream(100);  // 3.55 MB
  ExpectCleanFailure(Read(a.Assemble("", "")), "checksum mismatch in central directory");
}

TEST(Uc2Fixtures, NotUc2) {
  ExpectCleanFailure(Read(""), "damaged");
  ExpectCleanFailure(Read("UC2"), "damaged");
  // The tag is right, but the zeros after it do not pass the header check, which must stop the
  // read before any other field is used.
  ExpectCleanFailure(Read(std::string("UC2\x1A", 4) + std::string(40, '\0')), "header check");
  ExpectCleanFailure(Read("PK\x03\x04 not this kind at all"), "damaged");
  ExpectCleanFailure(Read(std::string("UE2S") + std::string(100, 'x')), "encrypted");
}

// readers/testdata/diz_super.uc2 is this writer's archive, for the tests
// of the built programs. Its FILE_ID.DIZ is compressed against the super
// master, so that it reads only where the dictionary is found.
const std::string kSuperDiz = "UC2 archive, compressed against its dictionary\r\n";

INSTANTIATE_TEST_SUITE_P(Uc2, WrittenFixtureTest,
                         ::testing::Values(WrittenFixture{
                             "diz_super.uc2",
                             [] {
                               // The first member uses no master, so only FILE_ID.DIZ depends on
                               // the dictionary.
                               return ArchiveOf({File("README.TXT", Text(2000)), File("FILE_ID.DIZ", kSuperDiz, 2, 0)})
                                   .Bytes();
                             },
                             ReadUc2, SuperMaster, kSuperDiz, "", nullptr}));

TEST(Uc2Fixtures, FixtureNeedsTheSuperMaster) {
  // Reads the stored file, not a fresh archive, because that file is the one the tests of the
  // built programs use.
  const std::string bytes = Load(DIZ_READERS_TESTDATA "/diz_super.uc2");
  ExpectCleanFailure(Read(bytes, 1 << 20, Pick("FILE_ID.DIZ"), ""), "super master");
  ExpectAPickPastTheEntriesFindsNothing(ReadUc2, bytes, SuperMaster());
}

}  // namespace
}  // namespace diz::readers
