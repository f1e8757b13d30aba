#include "readers/zoo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "readers/crc.h"
#include "readers/source.h"
#include "readers/testing/le_bytes.h"
#include "readers/testing/results.h"
#include "readers/testing/test_text.h"
#include "tests/support/samples.h"

namespace diz::readers {
namespace {

using diz::readers::testing::Described;
using diz::readers::testing::TestText;
using diz::readers::testing::ExpectAPickPastTheEntriesFindsNothing;

using diz::readers::testing::Add16;
using diz::readers::testing::Add32;
using diz::readers::testing::Put16;
using diz::readers::testing::Put32;

// The default cap, larger than the members used here, so a plain Read takes the whole member and
// the reader compares its CRC.
constexpr std::size_t kMiB = 1 << 20;

// A file that cannot be opened gives an empty string, not an error, so callers have to notice that
// themselves.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  // Equal lengths are what make b[i] below valid for each i.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // toupper is undefined for negative values other than EOF, hence the casts: a plain char may
    // be signed.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The caller's choice: the entry of that name, without regard to case.
Chooser ByName(std::string name, std::vector<Entry>* seen = nullptr) {
  // Captures the name by value but seen as a pointer, so the vector must outlive the chooser.
  return [name, seen](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    // Copied before the search, so the caller gets the listing even when no name matches.
    if (seen) *seen = entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The first match wins, and the whole name is compared: FILE_ID.DIZ does not match
      // DOCS/FILE_ID.DIZ.
      if (SameIgnoringCase(entries[i].name, name)) return i;
    }
    return std::nullopt;
  };
}

// A small ZOO writer: members stored as given, each entry with its CRC.
struct Item {
  std::string short_name;
  std::string data;    // the member's bytes
  int method = 0;
  std::string packed;  // the bytes as stored when method is not 0
  // Only type 2 entries have room for these; EntryBytes ignores them for type 1.
  std::string long_name, folder;  // written with a NUL after them
  bool deleted = false;
  // 2 has the variable part and an entry CRC, 1 is the 51-byte form without either.
  int type = 2;
  std::optional<std::uint16_t> crc;  // of data unless given
};

// An archive and the offsets needed to damage it. Since the ending entry is last in entries, the
// last real member is at entries.size() - 2.
struct Built {
  std::string bytes;
  std::vector<std::size_t> entries;  // where each entry starts; the ending one last
};


// Writes the entry's own CRC again (after a test changed the entry).
void Recheck(std::string& b, std::size_t at) {
  // Type 1 entries hold no CRC of their own, so there is nothing to renew.
  if (b[at + 4] != 2) return;
  // The fixed 56 bytes plus the variable part, whose length is the 16-bit value at 51; with no
  // long name or folder that is 56 + 10 = 66.
  std::size_t length = 56 + (static_cast<std::uint8_t>(b[at + 51]) | static_cast<std::uint8_t>(b[at + 52]) << 8);
  // The CRC is taken with its own two bytes as zeros, as the reader does, so the old value must go
  // first.
  Put16(b, at + 54, 0);
  Put16(b, at + 54, Crc16Arc(std::string_view(b).substr(at, length)));
}

// Builds one directory entry. Its size depends on the item alone, not on next or data_at, which
// lets Zoo measure an entry before it knows its links.
std::string EntryBytes(const Item& item, std::uint32_t next, std::uint32_t data_at) {
  std::string e;
  Add32(e, 0xFDC4A7DC);
  e += static_cast<char>(item.type);
  e += static_cast<char>(item.method);
  Add32(e, next);
  Add32(e, data_at);
  Add16(e, 0x58B0);  // date
  Add16(e, 0xB90D);  // time
  // A given crc, even 0, is written as it is; that is how tests state a wrong one.
  Add16(e, item.crc ? *item.crc : Crc16Arc(item.data));
  Add32(e, static_cast<std::uint32_t>(item.data.size()));
  // The stored size. It differs from the size above only for compressed members, where it counts
  // the bytes of packed.
  Add32(e, static_cast<std::uint32_t>(item.method == 0 ? item.data.size() : item.packed.size()));
  e += '\x02';  // versions
  e += '\x01';
  e += item.deleted ? '\x01' : '\0';
  e += '\0';  // structure
  Add32(e, 0);  // comment
  Add16(e, 0);
  std::string short_name = item.short_name;
  // Pads with NULs to the fixed 13 bytes, and cuts a longer name.
  short_name.resize(13, '\0');
  e += short_name;
  if (item.type == 2) {
    std::string variable;
    // The length bytes below count the NUL too, so "DOCS" is stored with length 5. Each length is
    // a single byte, so a name and its NUL must fit in 255.
    std::string long_name = item.long_name.empty() ? "" : item.long_name + '\0';
    std::string folder = item.folder.empty() ? "" : item.folder + '\0';
    variable += static_cast<char>(long_name.size());
    variable += static_cast<char>(folder.size());
    variable += long_name + folder;
    // With the two length bytes these make 10, the shortest variable part written here.
    variable.append(8, '\0');  // system, attributes, version flag, version
    Add16(e, static_cast<std::uint32_t>(variable.size()));
    e += '\x7F';  // time zone unknown
    // Holds the place of the entry's CRC at 54 until the rest of the entry is there.
    Add16(e, 0);
    e += variable;
    // Must come last: it covers the whole entry, variable part included, while its own bytes are
    // still zeros.
    Put16(e, 54, Crc16Arc(e));
  }
  return e;
}

// Puts each item down as entry, five filler bytes and data, the next entry following directly. The
// first entry starts at 42; with no names in its variable part and 10 bytes of data, its data is
// at 42 + 66 + 5 = 113 and the next entry at 123.
Built Zoo(const std::vector<Item>& items) {
  Built z;
  z.bytes = "ZOO 2.10 Archive.\x1A";
  // The text is 18 bytes; the archive tag has to start at 20.
  z.bytes.resize(20, '\0');
  Add32(z.bytes, 0xFDC4A7DC);
  Add32(z.bytes, 42);
  // The reader does not compare this negated copy, so a test may change the position at 24 alone.
  Add32(z.bytes, static_cast<std::uint32_t>(-42));
  // Ten more bytes take the header from 32 to the 42 stated above. The explicit count is needed
  // because the literal contains NULs.
  z.bytes += std::string("\x02\x00\x01\x00\x00\x00\x00\x00\x00\x03", 10);
  for (const Item& item : items) {
    std::size_t at = z.bytes.size();
    const std::string& stored = item.method == 0 ? item.data : item.packed;
    // A trial build with zero links, only for its length.
    std::size_t header = EntryBytes(item, 0, 0).size();
    // The 5 is the length of the filler written below; the two must change together.
    std::uint32_t data_at = static_cast<std::uint32_t>(at + header + 5);
    z.entries.push_back(at);
    z.bytes += EntryBytes(item, static_cast<std::uint32_t>(data_at + stored.size()), data_at);
    // The reader goes by the entry's data position and does not look at these bytes. The count
    // keeps the final NUL.
    z.bytes += std::string("@)#(\0", 5);
    z.bytes += stored;
  }
  z.entries.push_back(z.bytes.size());
  // A next link of 0 ends the list, so the reader ignores the other fields of this entry.
  z.bytes += EntryBytes(Item{}, 0, 0);
  return z;
}

Result Read(const std::string& bytes, const Chooser& choose, std::size_t cap = kMiB) {
  MemorySource source(bytes);
  return ReadZoo(source, {choose, cap});
}

// Real archives, when they are there beside the project: LICENSE is the
// Apache-2.0 text, stored and LZW-compressed; one copy has a wrong CRC.
TEST(ZooSamples, Table) {
  const std::filesystem::path dir = DIZ_FORMAT_SAMPLES;
  DIZ_NEED_SAMPLE("unarc-rs__zoo_store.zoo");
  const std::string license = [&] {
    // The source reads the bytes in place: they must outlive it.
    const std::string bytes = Slurp((dir / "unarc-rs__zoo_store.zoo").string());
    MemorySource source(bytes);
    return ReadZoo(source, {ByName("../license"), kMiB}).data;
  }();
  struct Case {
    const char* file;
    const char* member;
    Status status;
    const char* reason;
  } cases[] = {
      {"unarc-rs__zoo_default.zoo", "license", Status::kOk, "ok"},
      {"unarc-rs__zoo_store.zoo", "../license", Status::kOk, "ok"},
      {"unarc-rs__zoo_wrongcrc16.zoo", "../license", Status::kFailed,
       "damaged: checksum mismatch in ../license"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<Entry> seen;
    Result r = Read(Slurp((dir / c.file).string()), ByName(c.member, &seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, c.member);
    EXPECT_TRUE(seen[0].regular);
    EXPECT_EQ(seen[0].size, 11357u);
    EXPECT_EQ(r.status, c.status) << r.detail;
    EXPECT_EQ(Described(r), c.reason);
    if (c.status == Status::kOk) {
      EXPECT_TRUE(r.data == license);
    } else {
      EXPECT_TRUE(r.data.empty());
    }
  }
  ASSERT_EQ(license.size(), 11357u);
  EXPECT_EQ(license.substr(0, 48), std::string(33, ' ') + "Apache License\n");
  const std::string end = "permissions and\n   limitations under the License.\n";
  EXPECT_EQ(license.substr(license.size() - end.size()), end);

  // A member longer than the cap: its first bytes, unchecked.
  Result first = Read(Slurp((dir / "unarc-rs__zoo_default.zoo").string()), ByName("license"), 100);
  EXPECT_EQ(first.status, Status::kOk);
  EXPECT_TRUE(first.data == license.substr(0, 100));
  Result bad = Read(Slurp((dir / "unarc-rs__zoo_wrongcrc16.zoo").string()), ByName("../license"), 11356);
  EXPECT_EQ(bad.status, Status::kOk);
  EXPECT_EQ(bad.data.size(), 11356u);
}

// Several members: one deleted, FILE_ID.DIZ not first, one in a folder,
// a long name, an old-type entry and a folder's own entry.
Built Several() {
  // The order matters to the tests below, which find entries by index: 1 is the deleted one, 2 the
  // one in DOCS.
  std::vector<Item> items(6);
  items[0].short_name = "README.TXT";
  items[0].data = "Read me.\r\n";
  items[1].short_name = "FILE_ID.DIZ";
  items[1].data = "The old description, deleted.\r\n";
  items[1].deleted = true;
  items[2].short_name = "FILE_ID.DIZ";
  // No slash at the end, so the reader has to add one; the folder of the next item has its own and
  // must not get a second.
  items[2].folder = "DOCS";
  items[2].data = "The one in DOCS.\r\n";
  // With no short or long name the entry's name is the folder alone. It ends in a slash, which
  // makes it not regular.
  items[3].folder = "DOCS/SUB/";
  items[4].short_name = "LONGNA~1.TXT";
  items[4].long_name = "Long name.text";
  items[4].data = "long";
  items[5].short_name = "FILE_ID.DIZ";
  // Being type 1, this last member can be altered without Recheck.
  items[5].type = 1;
  items[5].data = "Our great upload\r\nsecond line\r\n";
  return Zoo(items);
}

TEST(ZooFixture, ListingAndChoice) {
  Built z = Several();
  std::vector<Entry> seen;
  Result r = Read(z.bytes, ByName("FILE_ID.DIZ", &seen));
  EXPECT_EQ(r.status, Status::kOk) << r.detail;
  EXPECT_EQ(r.data, "Our great upload\r\nsecond line\r\n");
  struct Want {
    const char* name;
    bool regular;
    std::uint64_t size;
  } want[] = {
      {"README.TXT", true, 10},      {"DOCS/FILE_ID.DIZ", true, 18}, {"DOCS/SUB/", false, 0},
      {"Long name.text", true, 4},   {"FILE_ID.DIZ", true, 31},
  };
  ASSERT_EQ(seen.size(), std::size(want));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].name, want[i].name);
    EXPECT_EQ(seen[i].regular, want[i].regular) << want[i].name;
    EXPECT_EQ(seen[i].size, want[i].size) << want[i].name;
  }
  EXPECT_EQ(Read(z.bytes, ByName("DOCS/FILE_ID.DIZ")).data, "The one in DOCS.\r\n");
  EXPECT_EQ(Read(z.bytes, ByName("long name.TEXT")).data, "long");

  EXPECT_EQ(Read(z.bytes, ByName("NONE.TXT")).status, Status::kNotFound);
  ExpectAPickPastTheEntriesFindsNothing(ReadZoo, z.bytes);
  std::vector<Entry> none;
  EXPECT_EQ(Read(Zoo({}).bytes, ByName("FILE_ID.DIZ", &none)).status, Status::kNotFound);
  EXPECT_TRUE(none.empty());
  // Garbage after the entry that ends the list is no concern.
  EXPECT_EQ(Read(z.bytes + "trailing junk", ByName("FILE_ID.DIZ")).status, Status::kOk);
}

TEST(ZooFixture, CapAndChecksum) {
  Item item;
  item.short_name = "FILE_ID.DIZ";
  item.data = "0123456789";
  item.crc = static_cast<std::uint16_t>(Crc16Arc(item.data) ^ 1);
  Built z = Zoo({item});
  // Longer than the cap: the first bytes, the CRC not checked.
  Result r = Read(z.bytes, ByName("FILE_ID.DIZ"), 4);
  EXPECT_EQ(r.status, Status::kOk);
  EXPECT_EQ(r.data, "0123");
  // Whole: the wrong CRC is a failure and no data.
  r = Read(z.bytes, ByName("FILE_ID.DIZ"), 10);
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_EQ(Described(r), "damaged: checksum mismatch in FILE_ID.DIZ");
  EXPECT_TRUE(r.data.empty());
  item.crc.reset();
  EXPECT_EQ(Read(Zoo({item}).bytes, ByName("FILE_ID.DIZ"), 10).data, "0123456789");
}

// A reason is one line whatever the stored name holds.
TEST(ZooFixture, ReasonsAreOneLine) {
  Item item;
  item.short_name = "A\nB\rC";
  item.data = "x";
  item.crc = 0;
  Result r = Read(Zoo({item}).bytes, [](const std::vector<Entry>&) { return std::optional<std::size_t>(0); });
  EXPECT_EQ(r.status, Status::kFailed);
  EXPECT_EQ(Described(r), "damaged: checksum mismatch in A?B?C");
}

// Each damage, made so that only the check it names can catch it.
TEST(ZooFixture, DamageTable) {
  struct Case {
    const char* what;
    void (*spoil)(Built& z);
    const char* reason;
  } cases[] = {
      {"the last link back to the first entry",
       [](Built& z) {
         std::size_t last = z.entries[z.entries.size() - 2];
         Put32(z.bytes, last + 6, static_cast<std::uint32_t>(z.entries[0]));
         Recheck(z.bytes, last);
       },
       "damaged: directory link does not move forward at offset "},
      {"a link to its own entry",
       [](Built& z) {
         Put32(z.bytes, z.entries[1] + 6, static_cast<std::uint32_t>(z.entries[1]));
         Recheck(z.bytes, z.entries[1]);
       },
       "damaged: directory link does not move forward at offset "},
      {"a link into its own entry",
       [](Built& z) {
         Put32(z.bytes, z.entries[1] + 6, static_cast<std::uint32_t>(z.entries[1] + 40));
         Recheck(z.bytes, z.entries[1]);
       },
       "damaged: directory link does not move forward at offset "},
      {"a link past the end",
       [](Built& z) {
         Put32(z.bytes, z.entries[0] + 6, static_cast<std::uint32_t>(z.bytes.size()));
         Recheck(z.bytes, z.entries[0]);
       },
       "damaged: directory link past the end of the archive at offset 42"},
      {"a link to no entry",
       [](Built& z) {
         Put32(z.bytes, z.entries[0] + 6, static_cast<std::uint32_t>(z.entries[1] + 3));
         Recheck(z.bytes, z.entries[0]);
       },
       "damaged: no directory entry tag at offset "},
      {"an entry's CRC", [](Built& z) { z.bytes[z.entries[0] + 40] ^= 1; },
       "damaged: directory entry checksum mismatch at offset 42"},
      {"an unknown entry type",
       [](Built& z) {
         z.bytes[z.entries[0] + 4] = 3;
       },
       "damaged: directory entry of unknown type 3 at offset 42"},
      {"names longer than their entry",
       [](Built& z) {
         z.bytes[z.entries[2] + 56] = 100;  // DOCS/FILE_ID.DIZ's long-name length
         Recheck(z.bytes, z.entries[2]);
       },
       "damaged: names run past their directory entry at offset "},
      {"the first entry's position", [](Built& z) { Put32(z.bytes, 24, 41); },
       "damaged: no directory entry tag at offset 41"},
      {"a first entry inside the header", [](Built& z) { Put32(z.bytes, 24, 20); },
       "damaged: first directory entry inside the archive header"},
      {"no archive tag", [](Built& z) { z.bytes[21] = 'x'; }, "damaged: no ZOO archive tag"},
      {"the member's data past the end",
       [](Built& z) {
         std::size_t last = z.entries[z.entries.size() - 2];
         Put32(z.bytes, last + 10, static_cast<std::uint32_t>(z.bytes.size() - 20));
       },
       "damaged: data of FILE_ID.DIZ cut short"},
      {"stored data shorter than the member",
       [](Built& z) {
         std::size_t last = z.entries[z.entries.size() - 2];
         Put32(z.bytes, last + 24, 30);
       },
       "damaged: stored FILE_ID.DIZ shorter than its size"},
      {"a method of no kind we read",
       [](Built& z) {
         std::size_t last = z.entries[z.entries.size() - 2];
         z.bytes[last + 5] = 7;
       },
       "unsupported: method 7 in FILE_ID.DIZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built z = Several();
    c.spoil(z);
    Result r = Read(z.bytes, ByName("FILE_ID.DIZ"));
    EXPECT_EQ(r.status, Status::kFailed);
    EXPECT_EQ(Described(r).substr(0, std::string(c.reason).size()), c.reason) << r.detail;
    EXPECT_TRUE(r.data.empty());
  }
}

// A cut anywhere before the entry that ends the list fails; a cut inside
// that entry, after its link, leaves the listing whole.
TEST(ZooFixture, EveryCutFails) {
  Built z = Several();
  const std::size_t end_link = z.entries.back() + 10;
  for (std::size_t n = 0; n < z.bytes.size(); ++n) {
    Result r = Read(z.bytes.substr(0, n), ByName("FILE_ID.DIZ"));
    if (n < end_link) {
      EXPECT_EQ(r.status, Status::kFailed) << n;
      EXPECT_EQ(r.failure, Failure::kDamaged) << n << ": " << r.detail;
      EXPECT_TRUE(r.data.empty());
    } else {
      EXPECT_EQ(r.status, Status::kOk) << n << ": " << r.detail;
    }
  }
}

// Compressed members, streams of our test text: -lh5- made by an LHA
// archiver, and LZW that fills the string table (one clear code) made by
// a writer of our own and checked by another ZOO reader. Whole, or the
// first cap bytes; cut short or with a flipped bit, failures without data.
TEST(ZooMethods, CompressedMembersAndDamage) {
  const struct {
    const char* file;
    int method;
    std::size_t size, cap;
    std::size_t short_cut, last_cut;  // bytes a short cut keeps, and a late one drops
  } cases[] = {
      {"gen24000.lh5", 2, 24000, 9000, 7, 1},
      {"gen50000.zlzw", 1, 50000, 30000, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string packed = Slurp(std::string(DIZ_READERS_TESTDATA) + "/" + c.file);
    ASSERT_FALSE(packed.empty());
    const std::string text = TestText(c.size);
    Item item;
    item.short_name = "FILE_ID.DIZ";
    item.data = text;
    item.method = c.method;
    item.packed = packed;
    Result r = Read(Zoo({item}).bytes, ByName("FILE_ID.DIZ"));
    EXPECT_EQ(r.status, Status::kOk) << r.detail;
    EXPECT_TRUE(r.data == text);
    r = Read(Zoo({item}).bytes, ByName("FILE_ID.DIZ"), c.cap);
    EXPECT_EQ(r.status, Status::kOk) << r.detail;
    EXPECT_TRUE(r.data == text.substr(0, c.cap));

    std::vector<std::string> spoilt;
    for (std::size_t keep : {std::size_t{0}, c.short_cut, packed.size() / 2, packed.size() - c.last_cut}) {
      spoilt.push_back(packed.substr(0, keep));
    }
    spoilt.push_back(packed);
    spoilt.back()[packed.size() / 3] ^= 0x10;
    for (const std::string& bad : spoilt) {
      SCOPED_TRACE(bad.size());
      item.packed = bad;
      Result failed = Read(Zoo({item}).bytes, ByName("FILE_ID.DIZ"));
      EXPECT_EQ(failed.status, Status::kFailed);
      EXPECT_EQ(failed.failure, Failure::kDamaged) << failed.detail;
      EXPECT_TRUE(failed.data.empty());
    }
  }
}

// What the LZW stream itself says is wrong: its end code (257) before the
// member's size, a code no string has yet (9 bits of 300 as the first).
TEST(ZooMethods, LzwStreamsThatEndEarlyOrHoldABadCode) {
  Item item;
  item.short_name = "FILE_ID.DIZ";
  item.method = 1;
  item.packed = Slurp(std::string(DIZ_READERS_TESTDATA) + "/gen50000.zlzw");
  item.data = TestText(50000) + "more";
  EXPECT_EQ(Described(Read(Zoo({item}).bytes, ByName("FILE_ID.DIZ"))),
            "damaged: compressed data ends early in FILE_ID.DIZ");
  item.data = "x";
  item.packed = std::string("\x2C\x01", 2);
  EXPECT_EQ(Described(Read(Zoo({item}).bytes, ByName("FILE_ID.DIZ"))),
            "damaged: bad code in compressed data in FILE_ID.DIZ");
}

}  // namespace
}  // namespace diz::readers
