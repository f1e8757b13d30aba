// Runs that overlap: the real programs run against each other on one area
// or from one current directory, many rounds each. After every round each
// file has exactly one whole entry with its own description, and nothing
// outside the area has changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testing_area.h"

namespace diz::testing {
namespace {

constexpr int kRounds = 50;

std::string EntryOf(const std::string& name) {
  return name + Blanks(13 - name.size()) + "About " + name + "\r\n" + Blanks(34) + "made for " + name + "\r\n";
}

// Real ZIP archives, each with a description of two lines of its own.
class Archives {
 public:
  Archives(const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = prefix + std::to_string(i) + ".ZIP";
      if (!maker_.Zip(name, "About " + name + "\r\nmade for " + name + "\r\n")) return;
      bytes_[name] = ReadFile(maker_.InArea(name));
    }
  }
  bool made(int count) const { return bytes_.size() == static_cast<std::size_t>(count); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : bytes_) names.push_back(name);
    return names;
  }
  // Puts the archives into dir, in place of everything that was there.
  void Fill(const std::string& dir) const {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    for (const auto& [name, bytes] : bytes_) WriteFile(dir + "/" + name, bytes);
  }

 private:
  KestoInstall maker_;
  std::map<std::string, std::string> bytes_;
};

// The listing cut into entries: each line that does not begin with a
// blank starts one.
std::vector<std::string> EntriesOf(const std::string& listing) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find("\r\n", at);
    end = end == std::string::npos ? listing.size() : end + 2;
    if (listing[at] != ' ' || entries.empty()) entries.emplace_back();
    entries.back() += listing.substr(at, end - at);
    at = end;
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The area holds the archives and the listing, and nothing else (no copy
// left behind, no work file).
std::vector<std::string> AreaAfter(std::vector<std::string> names) {
  names.push_back("FILES.BBS");
  std::sort(names.begin(), names.end());
  return names;
}

::testing::AssertionResult OneWholeEntryEach(const std::string& listing, const std::vector<std::string>& names) {
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(EntryOf(name));
  std::sort(expected.begin(), expected.end());
  if (EntriesOf(listing) == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "listing:\n" << listing;
}

// Every file and link under root outside the area, with its content.
std::map<std::string, std::string> Outside(const KestoInstall& kesto) {
  std::map<std::string, std::string> seen;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(kesto.Root()); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string();
    if (path == kesto.Area()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) seen[path] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) seen[path] = ReadFile(path);
    else seen[path] = "dir";
  }
  return seen;
}

// Runs both at once and waits for both.
std::pair<RunResult, RunResult> Together(const std::function<RunResult()>& a, const std::function<RunResult()>& b) {
  auto first = std::async(std::launch::async, a);
  auto second = std::async(std::launch::async, b);
  return {first.get(), second.get()};
}

std::string ExcludeAllBut(const std::vector<std::string>& names, std::size_t from, std::size_t to) {
  std::string config = "EXCLUDE FILES.BBS\r\nEXCLUDE FILES.NEW\r\n";
  for (std::size_t i = 0; i < names.size(); ++i)
    if (i < from || i >= to) config += "EXCLUDE " + names[i] + "\r\n";
  return config;
}

TEST(OverlappingRuns, TwoImportsOfOneArea) {
  Archives archives("F", 8);
  ASSERT_ZIPPED(archives.made(8));
  const std::vector<std::string> names = archives.Names();
  KestoInstall a, b;
  for (int round = 0; round < kRounds; ++round) {
    // Both import the whole area, then each one half of it.
    for (bool halves : {false, true}) {
      a.Config(halves ? ExcludeAllBut(names, 0, 4) : ExcludeAllBut(names, 0, 8));
      b.Config(halves ? ExcludeAllBut(names, 4, 8) : ExcludeAllBut(names, 0, 8));
      archives.Fill(a.Area());
      a.Listing("");
      const auto outside_a = Outside(a);
      const auto outside_b = Outside(b);
      auto [ra, rb] = Together([&] { return a.Run(); }, [&] { return b.Run({a.Area()}); });
      ASSERT_EQ(ra.exit_code, 0) << ra.out;
      ASSERT_EQ(rb.exit_code, 0) << rb.out;
      ASSERT_TRUE(OneWholeEntryEach(a.Listing(), names)) << "round " << round << (halves ? " halves" : " whole");
      ASSERT_EQ(ListDir(a.Area()), AreaAfter(names)) << round;
      ASSERT_EQ(Outside(a), outside_a) << round;
      ASSERT_EQ(Outside(b), outside_b) << round;
    }
  }
}

TEST(OverlappingRuns, AnImportDuringRepeatedCleanUps) {
  Archives archives("F", 6);
  ASSERT_ZIPPED(archives.made(6));
  const std::vector<std::string> names = archives.Names();
  KestoInstall importer, cleaner;
  importer.Config(ExcludeAllBut(names, 0, 6));
  // The cleaner imports nothing: it only copies and replaces the listing.
  cleaner.Config("CLEANUP\r\n" + ExcludeAllBut(names, 0, 0));
  std::string gone;
  for (int i = 0; i < 200; ++i) gone += "GONE" + std::to_string(i) + ".ZIP  x\r\n";
  for (int round = 0; round < kRounds; ++round) {
    archives.Fill(importer.Area());
    importer.Listing(gone);
    const auto outside = Outside(importer);
    auto [ri, rc] = Together([&] { return importer.Run(); },
                             [&] {
                               RunResult r;
                               for (int i = 0; i < 3; ++i) r = cleaner.Run({importer.Area()});
                               return r;
                             });
    ASSERT_EQ(ri.exit_code, 0) << ri.out;
    ASSERT_EQ(rc.exit_code, 0) << rc.out;
    ASSERT_TRUE(OneWholeEntryEach(importer.Listing(), names)) << "round " << round;
    ASSERT_EQ(ListDir(importer.Area()), AreaAfter(names)) << round;
    ASSERT_EQ(Outside(importer), outside) << round;
  }
}

TEST(OverlappingRuns, TwoProgramsShareTheCurrentDirectory) {
  Archives listed("K", 6), collected("G", 6);
  ASSERT_ZIPPED(listed.made(6) && collected.made(6));
  KestoInstall kesto;
  kesto.Config(ExcludeAllBut(listed.Names(), 0, 6));
  const std::string gleaned = kesto.Root() + "/gleaned";
  std::string report;
  for (const std::string& name : collected.Names())
    report += ReportEntry(name, {"About " + name, "made for " + name});
  for (int round = 0; round < kRounds; ++round) {
    listed.Fill(kesto.Area());
    collected.Fill(gleaned);
    RunOptions in_work;
    in_work.cwd = kesto.Work();
    auto [rk, rg] = Together([&] { return kesto.Run(); },
                             [&] { return diz::testing::Run({BinPath("gleano"), gleaned + "/*.*"}, in_work); });
    ASSERT_EQ(rk.exit_code, 0) << rk.out;
    ASSERT_EQ(rg.exit_code, 0) << rg.out;
    ASSERT_TRUE(OneWholeEntryEach(kesto.Listing(), listed.Names())) << "round " << round;
    ASSERT_EQ(ReadFile(kesto.Work() + "/GLEANO.TXT"), "\r\nExtract of: " + gleaned + "/*.*\r\n\r\n" + report)
        << round;
    ASSERT_EQ(ListDir(kesto.Work()), std::vector<std::string>{"GLEANO.TXT"}) << round;
  }
}

TEST(OverlappingRuns, TwoImportsOfAnAreaWithoutListing) {
  Archives archives("F", 4);
  ASSERT_ZIPPED(archives.made(4));
  const std::vector<std::string> names = archives.Names();
  KestoInstall a, b;
  a.Config(ExcludeAllBut(names, 0, 4));
  b.Config(ExcludeAllBut(names, 0, 4));
  for (int round = 0; round < kRounds; ++round) {
    archives.Fill(a.Area());
    auto [ra, rb] = Together([&] { return a.Run(); }, [&] { return b.Run({a.Area()}); });
    ASSERT_EQ(ra.exit_code, 0);
    ASSERT_EQ(rb.exit_code, 0);
    ASSERT_EQ(ra.out.find("Unable"), std::string::npos) << ra.out;
    ASSERT_EQ(rb.out.find("Unable"), std::string::npos) << rb.out;
    // Exactly one of them made the listing.
    ASSERT_NE(ra.out.find("Creating new FILES.BBS") == std::string::npos,
              rb.out.find("Creating new FILES.BBS") == std::string::npos)
        << ra.out << rb.out;
    ASSERT_TRUE(OneWholeEntryEach(a.Listing(), names)) << "round " << round;
    ASSERT_EQ(ListDir(a.Area()), AreaAfter(names)) << round;
  }
}

// Each run's area is the other's current directory: one locks its area and
// then its current directory, which is the other's area. Neither may wait
// for the other for ever, and each file still gets one whole entry.
TEST(OverlappingRuns, TwoImportsInEachOthersArea) {
  constexpr int kFiles = 300;
  Archives first("A", kFiles), second("B", kFiles);
  ASSERT_ZIPPED(first.made(kFiles) && second.made(kFiles));
  KestoInstall a, b;
  // The work file of the other run is another matter.
  a.Config(ExcludeAllBut(first.Names(), 0, kFiles) + "EXCLUDE FILE_ID.DIZ\r\n");
  b.Config(ExcludeAllBut(second.Names(), 0, kFiles) + "EXCLUDE FILE_ID.DIZ\r\n");
  for (int round = 0; round < kRounds; ++round) {
    first.Fill(a.Area());
    second.Fill(b.Area());
    RunOptions in_b, in_a;
    in_b.cwd = b.Area();
    in_a.cwd = a.Area();
    in_b.timeout_seconds = in_a.timeout_seconds = 60;
    auto [ra, rb] = Together([&] { return a.Run({a.Area()}, in_b); }, [&] { return b.Run({b.Area()}, in_a); });
    ASSERT_FALSE(ra.timed_out || rb.timed_out) << "round " << round << ": the runs waited for each other";
    ASSERT_EQ(ra.exit_code, 0) << ra.out;
    ASSERT_EQ(rb.exit_code, 0) << rb.out;
    ASSERT_TRUE(OneWholeEntryEach(a.Listing(), first.Names())) << "round " << round;
    ASSERT_TRUE(OneWholeEntryEach(b.Listing(), second.Names())) << "round " << round;
    ASSERT_EQ(ListDir(a.Area()), AreaAfter(first.Names())) << round;
    ASSERT_EQ(ListDir(b.Area()), AreaAfter(second.Names())) << round;
  }
}

}  // namespace
}  // namespace diz::testing
