// Our ARC/PAK and ZOO readers against the programs the stand-in used for
// those kinds before, run as black boxes: nomarch for ARC and PAK, lsar
// and unar for ZOO. Archives made with arc (and, for ZOO, written here)
// are cut, flipped and given wrong sizes; wherever the old program gives
// a member whose checksum it accepts, ours must give the same bytes, and
// ours must never give a member the old one refuses for a bad CRC.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "readers/arc.h"
#include "readers/crc.h"
#include "readers/le.h"
#include "readers/source.h"
#include "readers/testing/le_bytes.h"
#include "readers/testing/test_text.h"
#include "readers/zoo.h"
#include "tests/support/samples.h"
#include "tests/support/support.h"
#include "tests/support/test_archives.h"

namespace diz {
namespace {

using diz::readers::Le16;
using diz::readers::Le32;
using diz::readers::testing::Add16;
using diz::readers::testing::Add32;
using diz::readers::testing::Put16;
using diz::readers::testing::Put32;

using readers::Entry;
using readers::Result;
using readers::Status;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr std::size_t kCap = 1 << 20;
constexpr unsigned kSeed = 19881224;

enum class Format { kArc, kZoo };

// Where a member's bytes sit in the unmutated archive.
struct Region {
  std::string name;  // as both programs list it
  std::size_t header = 0, header_end = 0, data = 0, data_end = 0;
  int method = 0;
  bool entry_crc = false;  // a ZOO entry of type 2, covered by its own CRC
};

struct Base {
  std::string label;  // how it was made
  std::string bytes;
  std::vector<Region> members;
};

// One mutated copy of a base archive.
struct Variant {
  std::size_t base = 0;
  std::string what;
  std::string bytes;
  std::size_t first_changed = 0;  // the lowest offset the mutation touches
  bool flip = false;              // a single byte changed in place
  std::string path;
};


// The members of an ARC archive as arc wrote it: 29-byte headers (25 for
// method 1), each marked 0x1A, until the 1A 00 that ends the chain.
std::vector<Region> ArcRegions(const std::string& b) {
  std::vector<Region> out;
  std::size_t pos = 0;
  while (pos + 2 <= b.size() && b[pos] == 0x1A && b[pos + 1] != 0) {
    Region r;
    r.method = static_cast<std::uint8_t>(b[pos + 1]);
    const std::size_t header = r.method == 1 ? 25 : 29;
    if (pos + header > b.size()) break;
    r.name = std::string(b.data() + pos + 2, 13);
    r.name.resize(r.name.find('\0') == std::string::npos ? 13 : r.name.find('\0'));
    r.header = pos;
    r.header_end = r.data = pos + header;
    r.data_end = r.data + Le32(b, pos + 15);
    if (r.data_end > b.size()) break;
    // Notes and folders of later ARC versions are no members.
    if (r.method < 20) out.push_back(r);
    pos = r.data_end;
  }
  return out;
}

// The members of a ZOO archive: the linked directory from the header.
std::vector<Region> ZooRegions(const std::string& b) {
  std::vector<Region> out;
  if (b.size() < 32) return out;
  std::size_t at = Le32(b, 24);
  while (at + 56 <= b.size() && Le32(b, at + 6) != 0) {
    Region r;
    const int type = b[at + 4];
    r.method = static_cast<std::uint8_t>(b[at + 5]);
    r.header = at;
    std::size_t var = type == 2 ? Le16(b, at + 51) : 0;
    r.header_end = at + (type == 2 ? 56 + var : 51);
    r.entry_crc = type == 2;
    r.data = Le32(b, at + 10);
    r.data_end = r.data + Le32(b, at + 24);
    std::string name(b.data() + at + 38, 13);
    name.resize(name.find('\0') == std::string::npos ? 13 : name.find('\0'));
    if (var >= 2) {
      std::size_t long_length = static_cast<std::uint8_t>(b[at + 56]);
      std::size_t folder_length = static_cast<std::uint8_t>(b[at + 57]);
      auto field = [&](std::size_t from, std::size_t n) {
        std::string s(b.data() + from, n);
        return s.substr(0, s.find('\0'));
      };
      if (long_length > 0 && !field(at + 58, long_length).empty()) name = field(at + 58, long_length);
      std::string folder = field(at + 58 + long_length, folder_length);
      if (!folder.empty()) name = folder + (folder.back() == '/' ? "" : "/") + name;
    }
    r.name = name;
    if (b[at + 30] != 1 && !name.empty() && name.back() != '/') out.push_back(r);
    std::size_t next = Le32(b, at + 6);
    if (next <= at) break;
    at = next;
  }
  return out;
}

// A ZOO writer for members of every method: stored data, or the packed
// stream given (made by an archiver of that method) with the original's
// CRC and size.
struct ZooItem {
  std::string name, folder;
  std::string data;  // the member's bytes
  int method = 0;
  std::string packed;  // the stream when method is not 0
};

std::string WriteZoo(const std::vector<ZooItem>& items) {
  std::string z = "ZOO 2.10 Archive.\x1A";
  z.resize(20, '\0');
  Add32(z, 0xFDC4A7DC);
  Add32(z, 42);
  Add32(z, static_cast<std::uint32_t>(-42));
  z += std::string("\x02\x00\x01\x00\x00\x00\x00\x00\x00\x03", 10);
  auto entry = [](const ZooItem& item, std::uint32_t next, std::uint32_t data_at) {
    const std::string& stored = item.method == 0 ? item.data : item.packed;
    std::string e;
    Add32(e, 0xFDC4A7DC);
    e += '\x02';
    e += static_cast<char>(item.method);
    Add32(e, next);
    Add32(e, data_at);
    Add16(e, 0x58B0);
    Add16(e, 0xB90D);
    Add16(e, readers::Crc16Arc(item.data));
    Add32(e, static_cast<std::uint32_t>(item.data.size()));
    Add32(e, static_cast<std::uint32_t>(stored.size()));
    e += std::string("\x02\x01\x00\x00", 4);  // versions, not deleted, structure
    Add32(e, 0);                              // no comment
    Add16(e, 0);
    std::string short_name = item.name.substr(0, 12);
    short_name.resize(13, '\0');
    e += short_name;
    std::string variable;
    std::string folder = item.folder.empty() ? "" : item.folder + '\0';
    variable += '\0';
    variable += static_cast<char>(folder.size());
    variable += folder;
    variable.append(8, '\0');
    Add16(e, static_cast<std::uint32_t>(variable.size()));
    e += '\x7F';
    Add16(e, 0);
    e += variable;
    Put16(e, 54, readers::Crc16Arc(e));
    return e;
  };
  for (const ZooItem& item : items) {
    const std::string& stored = item.method == 0 ? item.data : item.packed;
    const std::size_t header = entry(item, 0, 0).size();
    const auto data_at = static_cast<std::uint32_t>(z.size() + header);
    z += entry(item, static_cast<std::uint32_t>(data_at + stored.size()), data_at);
    z += stored;
  }
  z += entry(ZooItem{}, 0, 0);
  return z;
}

// The entry's own CRC written again after a change to a type-2 entry.
void Recheck(std::string& b, const Region& r) {
  if (!r.entry_crc) return;
  Put16(b, r.header + 54, 0);
  Put16(b, r.header + 54, readers::Crc16Arc(std::string_view(b).substr(r.header, r.header_end - r.header)));
}

// Members of varied content, so that arc uses every method it writes.
std::string Content(std::mt19937& rng, int kind) {
  std::uniform_int_distribution<int> byte(0, 255);
  auto size = [&](int most) { return std::uniform_int_distribution<int>(1, most)(rng); };
  std::string s;
  switch (kind) {
    case 0: {  // text of words and line ends
      static const char* const kWords[] = {"the", "file", "area", "upload", "door", "sysop", "baud", "ANSI",
                                           "game", "of", "node", "modem", "new", "v2.1", "--", "(c)"};
      const int n = size(30000);
      while (static_cast<int>(s.size()) < n) {
        s += kWords[byte(rng) % 16];
        s += byte(rng) % 9 == 0 ? "\r\n" : " ";
      }
      break;
    }
    case 1: {  // runs, many of them of 0x90, the packer's own mark
      const int n = size(8000);
      while (static_cast<int>(s.size()) < n) {
        const char c = byte(rng) % 3 == 0 ? static_cast<char>(byte(rng)) : '\x90';
        s.append(static_cast<std::size_t>(size(byte(rng) % 4 == 0 ? 300 : 6)), c);
      }
      break;
    }
    case 2: {  // random bytes: stored
      const int n = size(5000);
      for (int i = 0; i < n; ++i) s += static_cast<char>(byte(rng));
      break;
    }
    case 3: {  // few distinct bytes, no repeats to speak of: squeezed
      const int n = size(6000);
      std::geometric_distribution<int> skew(0.3);
      for (int i = 0; i < n; ++i) s += static_cast<char>(0x40 + std::min(skew(rng), 60));
      break;
    }
    case 4: {  // a ruler of one character per line: packed
      const int n = size(40);
      for (int i = 0; i < n; ++i) s += std::string(static_cast<std::size_t>(size(70)), "=-*#"[i % 4]) + "\r\n";
      break;
    }
    case 5:  // empty
      break;
    default: {  // a description
      const int lines = size(10);
      for (int i = 0; i < lines; ++i) s += "Description line " + std::to_string(byte(rng)) + " of the upload\r\n";
    }
  }
  return s;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Ours, in process: the member picked by name; whether the listing was
// complete (the chooser was asked).
struct Ours {
  Result result;
  bool listed = false;
};

Ours ReadOurs(Format format, const std::string& bytes, const std::string& member) {
  Ours ours;
  readers::MemorySource source(bytes);
  auto choose = [&](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    ours.listed = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].regular && SameIgnoringCase(entries[i].name, member)) return i;
    }
    return std::nullopt;
  };
  const readers::Request request{choose, kCap};
  ours.result = format == Format::kArc ? readers::ReadArc(source, request) : readers::ReadZoo(source, request);
  return ours;
}

// What the old program said of one member.
enum class Old { kGood, kBadCrc, kRefused };

struct OldMember {
  Old verdict = Old::kRefused;
  std::string data;  // with kGood
  std::string note;  // what it said otherwise
};

testing::RunResult RunQuiet(const std::vector<std::string>& argv) {
  testing::RunOptions options;
  options.timeout_seconds = 20;
  return testing::Run(argv, options);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// nomarch: one test of every member ("NAME  <tab>ok" or "test failed,
// bad CRC"), then each member that passed printed on its own.
std::map<std::string, OldMember> ReadNomarch(const std::string& path, const std::vector<std::string>& names) {
  std::map<std::string, OldMember> out;
  testing::RunResult test = RunQuiet({"nomarch", "-t", "-U", path});
  std::map<std::string, std::vector<std::string>> said;
  std::istringstream lines(test.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    said[Trimmed(line.substr(0, tab))].push_back(Trimmed(line.substr(tab + 1)));
  }
  for (const std::string& name : names) {
    OldMember& m = out[name];
    auto it = said.find(name);
    if (it == said.end()) {
      m.note = test.timed_out            ? "timed out"
               : test.term_signal != 0 ? "crashed with signal " + std::to_string(test.term_signal)
                                       : "not tested: " + Trimmed(test.err.substr(0, test.err.find('\n')));
      continue;
    }
    if (it->second.size() != 1) {
      m.note = "listed more than once";
      continue;
    }
    const std::string& verdict = it->second[0];
    if (verdict == "ok") {
      // Its exit code tells of the whole archive (a damaged header after
      // the member makes it 1): the member it printed is what counts.
      testing::RunResult print = RunQuiet({"nomarch", "-p", "-U", path, name});
      if (print.term_signal == 0 && !print.timed_out) {
        m.verdict = Old::kGood;
        m.data = std::move(print.out);
      } else {
        m.note = "tested ok, printing failed";
      }
    } else if (verdict.find("bad CRC") != std::string::npos) {
      m.verdict = Old::kBadCrc;
      m.note = verdict;
    } else {
      m.note = verdict;
    }
  }
  return out;
}

// lsar -t -j: the entries with their names and test results; then unar
// prints each entry that passed, by its index.
std::map<std::string, OldMember> ReadUnar(const std::string& path, const std::vector<std::string>& names) {
  std::map<std::string, OldMember> out;
  testing::RunResult list = RunQuiet({"lsar", "-t", "-j", path});
  struct Listed {
    std::string index, name, test;
  };
  std::vector<Listed> listed;
  const nlohmann::json doc = nlohmann::json::parse(list.out, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object() && doc.contains("lsarContents") && doc["lsarContents"].is_array()) {
    for (const nlohmann::json& item : doc["lsarContents"]) {
      auto text = [&](const char* key) {
        return item.contains(key) && item[key].is_string() ? item[key].get<std::string>() : std::string();
      };
      if (!item.contains("XADIndex") || !item["XADIndex"].is_number_unsigned()) continue;
      listed.push_back({std::to_string(item["XADIndex"].get<std::uint64_t>()), text("XADFileName"), text("lsarTestResult")});
    }
  }
  for (const std::string& name : names) {
    OldMember& m = out[name];
    std::vector<const Listed*> same;
    for (const Listed& l : listed) {
      if (l.name == name) same.push_back(&l);
    }
    if (same.empty()) {
      m.note = list.timed_out            ? "timed out"
               : list.term_signal != 0 ? "crashed with signal " + std::to_string(list.term_signal)
                                       : "not listed: " + Trimmed(list.err.substr(0, list.err.find('\n')));
      continue;
    }
    if (same.size() != 1) {
      m.note = "listed more than once";
      continue;
    }
    if (same[0]->test == "ok") {
      testing::RunResult print = RunQuiet({"unar", "-q", "-o", "-", "-i", path, same[0]->index});
      if (print.exit_code == 0) {
        m.verdict = Old::kGood;
        m.data = std::move(print.out);
      } else {
        m.note = "tested ok, unpacking failed";
      }
    } else if (same[0]->test == "wrong_checksum") {
      m.verdict = Old::kBadCrc;
      m.note = same[0]->test;
    } else {
      m.note = same[0]->test;
    }
  }
  return out;
}

// Mutations of one base archive: cuts, single flipped bytes in headers
// and in data, and stored sizes changed.
std::vector<Variant> Mutate(std::size_t index, const Base& base, Format format, std::mt19937& rng) {
  std::vector<Variant> out;
  const std::string& b = base.bytes;
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  out.push_back({index, "unchanged", b, b.size(), false, {}});
  // Cuts: at quarters, inside a header, inside data, before the last byte.
  std::set<std::size_t> cuts = {b.size() / 4, b.size() / 2, 3 * b.size() / 4, b.size() - 1};
  if (!base.members.empty()) {
    const Region& r = base.members[pick(base.members.size())];
    cuts.insert(r.header + pick(r.header_end - r.header));
    if (r.data_end > r.data) cuts.insert(r.data + pick(r.data_end - r.data));
  }
  for (std::size_t cut : cuts) out.push_back({index, "cut at " + std::to_string(cut), b.substr(0, cut), cut, false, {}});
  if (base.members.empty()) return out;
  auto flip = [&](std::size_t at, const std::string& where) {
    Variant v{index, {}, b, at, true, {}};
    const int mask = std::uniform_int_distribution<int>(1, 255)(rng);
    v.bytes[at] = static_cast<char>(v.bytes[at] ^ mask);
    v.what = "byte at " + std::to_string(at) + " (" + where + ") xor " + std::to_string(mask);
    out.push_back(std::move(v));
  };
  for (int i = 0; i < 3; ++i) {
    const Region& r = base.members[pick(base.members.size())];
    flip(r.header + pick(r.header_end - r.header), "header of " + r.name);
  }
  for (int i = 0; i < 3; ++i) {
    const Region& r = base.members[pick(base.members.size())];
    if (r.data_end > r.data) flip(r.data + pick(r.data_end - r.data), "data of " + r.name);
  }
  // Sizes: the packed size and the original size of one member, up and
  // down (a ZOO entry's own CRC written again, so that only the size is
  // wrong).
  const Region& r = base.members[pick(base.members.size())];
  const std::size_t packed_at = r.header + (format == Format::kArc ? 15 : 24);
  const std::size_t size_at = r.header + (format == Format::kArc ? 25 : 20);
  struct Change {
    std::size_t at;
    const char* field;
    long delta;
  } changes[] = {{packed_at, "packed size", 1}, {packed_at, "packed size", -1}, {packed_at, "packed size", 1000},
                 {size_at, "size", 1},          {size_at, "size", -1}};
  for (const Change& c : changes) {
    if (format == Format::kArc && r.method == 1 && c.at == size_at) continue;
    Variant v{index, {}, b, r.header, false, {}};
    Put32(v.bytes, c.at, static_cast<std::uint32_t>(Le32(b, c.at) + c.delta));
    if (format == Format::kZoo) Recheck(v.bytes, r);
    v.what = std::string(c.field) + " of " + r.name + (c.delta > 0 ? " +" : " ") + std::to_string(c.delta);
    out.push_back(std::move(v));
  }
  return out;
}

struct Tally {
  std::size_t archives = 0, mutations = 0, checks = 0;
  std::size_t same_bytes = 0;        // both gave the member, the same bytes
  std::size_t both_refused = 0;      // neither gave it
  std::size_t old_bad_crc = 0;       // of those, the old program said bad CRC
  std::size_t ours_only = 0;         // ours gave it, the old one refused otherwise
  std::size_t excluded = 0;          // ours refused, the old one gave it: a rule below explains
  std::size_t disagreements = 0;
  std::map<std::string, std::size_t> rules;
  std::map<int, std::size_t> same_by_method;  // by the member's method in the base archive
  // What the old program said where only ours gave the member: how often,
  // and the first case of each.
  std::map<std::string, std::pair<std::size_t, std::string>> ours_only_cases;
  std::vector<std::string> failures;
};

// The case in one line. DIZ_DIFFERENTIAL_KEEP=DIR keeps a copy of the
// archive there, named in the line.
std::string Show(const Base& base, const Variant& v, const std::string& member) {
  std::string line = base.label + ", " + v.what + ", member " + member;
  if (const char* keep = std::getenv("DIZ_DIFFERENTIAL_KEEP")) {
    const std::string copy = std::string(keep) + "/" + std::filesystem::path(v.path).filename().string();
    std::filesystem::copy_file(v.path, copy, std::filesystem::copy_options::overwrite_existing);
    line += " [" + copy + "]";
  }
  return line;
}

// Why ours may refuse a member the old program gives with a good CRC, or
// nothing when no rule covers the case.
std::optional<std::string> Excused(Format format, const Base& base, const Variant& v, const Region& member,
                                   const Ours& ours, const OldMember& old) {
  const std::string& b = v.bytes;
  // Damage after the member's data: the old programs read members one by
  // one and stop at the damage; ours walks the whole directory before it
  // chooses, and refuses an archive whose directory cannot be walked.
  if (!ours.listed && v.first_changed >= member.data_end) return "damage after the member, directory refused";
  // A stored member whose size says more than its stored bytes: nomarch
  // pads it with zero bytes, and a CRC-16 of zeros is 0, that of nothing
  // (an empty member's size changed from 0 to 1, say).
  const int method = member.header + 2 <= b.size() ? static_cast<std::uint8_t>(b[member.header + 1]) : 0;
  if (format == Format::kArc && (method == 1 || method == 2) && member.header + 19 <= b.size() &&
      old.data.size() > Le32(b, member.header + 15)) {
    return "stored member padded with zeros by nomarch";
  }
  // The member's packed size made smaller, so its stream lacks its last
  // byte: nomarch reads the missing bits as zeros, and when the bits were
  // zeros the member passes; ours finds the data ending early.
  if (format == Format::kArc && member.header + 19 <= b.size() &&
      Le32(b, member.header + 15) < member.data_end - member.data &&
      ours.result.detail.find("ends early") != std::string::npos) {
    return "stream cut short, read on as zeros by nomarch";
  }
  if (format == Format::kArc && member.header + 15 <= b.size()) {
    // nomarch clears bit 7 of stored names; ours keeps them as stored (a
    // DOS name may hold characters above 127), so the name differs.
    std::string stored(b.data() + member.header + 2, 13);
    stored.resize(stored.find('\0') == std::string::npos ? 13 : stored.find('\0'));
    std::string cleared = stored;
    for (char& c : cleared) c = static_cast<char>(c & 0x7F);
    if (stored != member.name && cleared == member.name) return "nomarch clears bit 7 of names";
    // A crunched (8) member's first byte is its largest code width: ours
    // refuses one outside 9 to 13; nomarch ignores the byte and decodes
    // with 12 bits whatever it says.
    if (method == 8 && member.data < b.size()) {
      const int width = static_cast<std::uint8_t>(b[member.data]);
      if ((width < 9 || width > 13) && ours.result.detail.find("bad data") != std::string::npos) {
        return "crunched member's code width outside 9..13, ignored by nomarch";
      }
    }
    // A flip made the method 127, which no DOS ARC or PAK writer used and
    // ours does not read; nomarch reads it ("Compress") as an LZW stream
    // that a crunched member's data can pass for.
    if (method == 127 && method != member.method && ours.result.failure == readers::Failure::kUnsupported &&
        ours.result.detail.rfind("method 127", 0) == 0) {
      return "method 127 made by the flip, read by nomarch only";
    }
  }
  // A byte flipped inside a type-2 ZOO entry whose own CRC was not
  // written again: the entry's CRC shows it damaged, and ours refuses the
  // archive (for that or for what the flip did to the entry, its variable
  // part's length, say); lsar does not check entry CRCs.
  if (format == Format::kZoo && v.flip && !ours.listed) {
    for (const Region& r : base.members) {
      if (r.entry_crc && v.first_changed >= r.header && v.first_changed < r.header_end &&
          ours.result.detail.find("directory entry") != std::string::npos) {
        return "ZOO entry CRC mismatch, not checked by lsar";
      }
    }
  }
  if (format == Format::kZoo) {
    // The member's packed size reaches past the archive's end (a cut
    // archive or a damaged size): lsar reads the member until it has its
    // original size; ours refuses data said to run past the end.
    if (member.header + 28 <= b.size() &&
        Le32(b, member.header + 24) > b.size() - std::min<std::size_t>(b.size(), member.data) &&
        ours.result.detail.find("cut short") != std::string::npos) {
      return "ZOO member said to run past the end, read up to its size by lsar";
    }
  }
  return std::nullopt;
}

void Compare(Format format, const std::vector<Base>& bases, std::vector<Variant>& variants, const TempDir& dir,
             Tally* tally) {
  for (std::size_t i = 0; i < variants.size(); ++i) {
    variants[i].path = dir / ((format == Format::kArc ? "A" : "Z") + std::to_string(i) + (format == Format::kArc ? ".ARC" : ".ZOO"));
    WriteFile(variants[i].path, variants[i].bytes);
  }
  // The old programs run side by side, a few at a time.
  std::vector<std::map<std::string, OldMember>> old(variants.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < variants.size();) {
      std::vector<std::string> names;
      for (const Region& r : bases[variants[i].base].members) names.push_back(r.name);
      old[i] = format == Format::kArc ? ReadNomarch(variants[i].path, names) : ReadUnar(variants[i].path, names);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) workers.emplace_back(work);
  for (std::thread& t : workers) t.join();

  tally->archives += bases.size();
  tally->mutations += variants.size() - bases.size();  // each base once unchanged
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const Variant& v = variants[i];
    const Base& base = bases[v.base];
    for (const Region& member : base.members) {
      ++tally->checks;
      const OldMember& o = old[i][member.name];
      const Ours ours = ReadOurs(format, v.bytes, member.name);
      const bool ours_gave = ours.result.status == Status::kOk;
      if (o.verdict == Old::kGood && ours_gave) {
        if (ours.result.data == o.data) {
          ++tally->same_bytes;
          ++tally->same_by_method[member.method];
        } else {
          ++tally->disagreements;
          tally->failures.push_back(Show(base, v, member.name) + ": different bytes (" + std::to_string(ours.result.data.size()) +
                                    " ours, " + std::to_string(o.data.size()) + " old)");
        }
      } else if (o.verdict == Old::kBadCrc && ours_gave) {
        ++tally->disagreements;
        tally->failures.push_back(Show(base, v, member.name) + ": ours gave a member the old program refuses (" + o.note + ")");
      } else if (o.verdict == Old::kGood) {
        if (auto rule = Excused(format, base, v, member, ours, o)) {
          ++tally->excluded;
          ++tally->rules[*rule];
        } else {
          ++tally->disagreements;
          tally->failures.push_back(Show(base, v, member.name) + ": ours refused (" + ours.result.detail +
                                    (ours.result.status == Status::kNotFound ? "not found" : "") +
                                    ") what the old program gives with a good CRC");
        }
      } else if (ours_gave) {
        ++tally->ours_only;
        auto& [count, first] = tally->ours_only_cases[o.note];
        if (count++ == 0) first = Show(base, v, member.name);
      } else {
        ++tally->both_refused;
        if (o.verdict == Old::kBadCrc) ++tally->old_bad_crc;
      }
    }
  }
}

void Report(const char* kind, const Tally& t) {
  std::ostringstream line;
  line << kind << ": " << t.archives << " archives, " << t.mutations << " mutations, " << t.checks
       << " member checks: " << t.same_bytes << " same bytes, " << t.both_refused << " both refused (" << t.old_bad_crc
       << " of them a bad CRC to the old program), " << t.ours_only << " only ours gave, " << t.excluded
       << " only the old program gave (excluded by rule), " << t.disagreements << " disagreements";
  line << "; same bytes by method:";
  for (const auto& [method, n] : t.same_by_method) line << " " << method << ": " << n;
  std::cout << line.str() << "\n";
  for (const auto& [rule, n] : t.rules) std::cout << "  excluded: " << rule << ": " << n << "\n";
  for (const auto& [note, seen] : t.ours_only_cases) {
    std::cout << "  only ours gave, the old program said \"" << note << "\": " << seen.first << " (first: " << seen.second
              << ")\n";
  }
  ::testing::Test::RecordProperty("archives", static_cast<int>(t.archives));
  ::testing::Test::RecordProperty("mutations", static_cast<int>(t.mutations));
  ::testing::Test::RecordProperty("checks", static_cast<int>(t.checks));
  ::testing::Test::RecordProperty("same_bytes", static_cast<int>(t.same_bytes));
  ::testing::Test::RecordProperty("both_refused", static_cast<int>(t.both_refused));
  ::testing::Test::RecordProperty("only_ours_gave", static_cast<int>(t.ours_only));
  ::testing::Test::RecordProperty("only_old_gave_excluded", static_cast<int>(t.excluded));
  ::testing::Test::RecordProperty("disagreements", static_cast<int>(t.disagreements));
  for (std::size_t i = 0; i < t.failures.size() && i < 40; ++i) ADD_FAILURE() << t.failures[i];
  EXPECT_EQ(t.disagreements, 0u);
}

const std::filesystem::path kTestdata = std::filesystem::path(DIZ_PROJECT_SOURCE_DIR) / "readers" / "testdata";

std::vector<std::filesystem::path> FilesEndingIn(const std::filesystem::path& dir, const std::vector<std::string>& ends) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    for (const std::string& end : ends) {
      if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The sample archives whose names end so. None when the folder is missing:
// then a failure if the samples are required, else the part is named in
// left_out.
std::vector<std::filesystem::path> SampleFiles(const std::vector<std::string>& ends, std::vector<std::string>* left_out) {
  if (!samples::There("", "the sample archives among the bases", left_out)) return {};
  std::vector<std::filesystem::path> found = FilesEndingIn(DIZ_FORMAT_SAMPLES, ends);
  EXPECT_FALSE(found.empty()) << "no sample of this kind at " DIZ_FORMAT_SAMPLES;
  return found;
}

TEST(ReadersDifferential, ArcAgainstNomarch) {
  ASSERT_TRUE(testing::HaveProgram("arc")) << "arc makes the archives (make deps)";
  ASSERT_TRUE(testing::HaveProgram("nomarch")) << "nomarch is the program compared with (make deps)";
  TempDir dir;
  std::mt19937 rng(kSeed);
  std::vector<Base> bases;
  // Archives made with arc: every mode it writes, members of every kind.
  const char* const kModes[] = {"a", "aq", "as"};
  for (int i = 0; i < 210; ++i) {
    const std::string src = dir / ("src" + std::to_string(i));
    std::filesystem::create_directory(src);
    std::vector<std::string> argv = {"arc", std::string(kModes[i % 3]) + "wn", "../T" + std::to_string(i) + ".ARC"};
    WriteFile(src + "/FILE_ID.DIZ", Content(rng, 6));
    argv.push_back("FILE_ID.DIZ");
    const int more = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int k = 0; k < more; ++k) {
      const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
      const std::string name = "M" + std::to_string(k) + "K" + std::to_string(kind) + ".DAT";
      WriteFile(src + "/" + name, Content(rng, kind));
      argv.push_back(name);
    }
    testing::RunOptions options;
    options.cwd = src;
    testing::RunResult made = testing::Run(argv, options);
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    bases.push_back({"arc " + argv[1] + " #" + std::to_string(i), ReadFile(dir / ("T" + std::to_string(i) + ".ARC")), {}});
  }
  // Our fixtures and the real archives, when they are there.
  for (const auto& path : FilesEndingIn(kTestdata, {".arc"})) bases.push_back({path.filename().string(), ReadFile(path.string()), {}});
  std::vector<std::string> left_out;
  for (const auto& path : SampleFiles({".arc", ".pak"}, &left_out)) bases.push_back({path.filename().string(), ReadFile(path.string()), {}});
  std::set<int> methods;
  for (Base& base : bases) {
    base.members = ArcRegions(base.bytes);
    for (const Region& r : base.members) methods.insert(r.method);
  }
  for (int m : {2, 3, 4, 8, 9}) EXPECT_TRUE(methods.count(m)) << "no member of method " << m;

  std::vector<Variant> variants;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    for (Variant& v : Mutate(i, bases[i], Format::kArc, rng)) variants.push_back(std::move(v));
  }
  Tally tally;
  Compare(Format::kArc, bases, variants, dir, &tally);
  Report("ARC against nomarch", tally);
  DIZ_SKIP_IF_LEFT_OUT(left_out);
}

TEST(ReadersDifferential, ZooAgainstUnar) {
  ASSERT_TRUE(testing::HaveProgram("lsar") && testing::HaveProgram("unar")) << "unar is the program compared with (make deps)";
  std::mt19937 rng(kSeed + 1);
  std::vector<Base> bases;
  // Stored members of every kind, some in folders (the tests' own writer).
  for (int i = 0; i < 24; ++i) {
    std::vector<testing::Member> members = {{"FILE_ID.DIZ", Content(rng, 6)}};
    const int more = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int k = 0; k < more; ++k) {
      const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
      members.push_back({(k == 1 ? "DOCS/" : "") + std::string("M") + std::to_string(k) + ".DAT", Content(rng, kind)});
    }
    if (i % 2) std::swap(members.front(), members.back());
    bases.push_back({"stored #" + std::to_string(i), testing::MakeArchive(testing::Layout::kZoo, members), {}});
  }
  // -lh5- and LZW members: the streams of our fixtures.
  const std::string lh5 = ReadFile((kTestdata / "gen24000.lh5").string());
  const std::string lzw = ReadFile((kTestdata / "gen50000.zlzw").string());
  for (int i = 0; i < 16; ++i) {
    std::vector<ZooItem> items;
    items.push_back({"FILE_ID.DIZ", i % 3 == 0 ? "DOCS" : "", Content(rng, 6), 0, {}});
    if (i % 2 == 0) items.push_back({"GEN.LH5", {}, readers::testing::TestText(24000), 2, lh5});
    if (i % 4 < 2) items.push_back({"GEN.LZW", {}, readers::testing::TestText(50000), 1, lzw});
    items.push_back({"M.DAT", {}, Content(rng, i % 6), 0, {}});
    std::rotate(items.begin(), items.begin() + i % items.size(), items.end());
    bases.push_back({"methods #" + std::to_string(i), WriteZoo(items), {}});
  }
  for (const auto& path : FilesEndingIn(kTestdata, {".zoo"})) bases.push_back({path.filename().string(), ReadFile(path.string()), {}});
  std::vector<std::string> left_out;
  for (const auto& path : SampleFiles({".zoo"}, &left_out)) bases.push_back({path.filename().string(), ReadFile(path.string()), {}});
  for (Base& base : bases) base.members = ZooRegions(base.bytes);

  std::vector<Variant> variants;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    for (Variant& v : Mutate(i, bases[i], Format::kZoo, rng)) variants.push_back(std::move(v));
  }
  TempDir dir;
  Tally tally;
  Compare(Format::kZoo, bases, variants, dir, &tally);
  Report("ZOO against lsar/unar", tally);
  DIZ_SKIP_IF_LEFT_OUT(left_out);
}

}  // namespace
}  // namespace diz
