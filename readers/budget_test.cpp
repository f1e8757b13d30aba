#include "readers/budget.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "readers/ace.h"
#include "readers/testing/ace_writer.h"
#include "readers/testing/bombs.h"
#include "readers/testing/results.h"

namespace diz::readers {
namespace {

using testing::Described;

Chooser Named(const std::string& name) {
  return [name](const std::vector<Entry>& entries) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return i;
    return std::nullopt;
  };
}

double CpuSeconds(std::clock_t since) { return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC; }

// Each archive of 1 MiB that buys a loop work without output is damaged
// once its budget is spent, in well under a second: the bound here leaves
// four times the time the sanitizers' build takes (bench/bombs.cpp has
// the figures); without the budget the two worst took 2.4 and 3.5 s even
// in the optimised build.
class BudgetBombTest : public ::testing::TestWithParam<testing::Bomb> {};

TEST_P(BudgetBombTest, DamagedWithinTheBudget) {
  const testing::Bomb& bomb = GetParam();
  const std::string archive = bomb.make(1 << 20);
  EXPECT_NEAR(static_cast<double>(archive.size()), 1 << 20, 64 << 10);
  MemorySource source(archive);
  const std::clock_t start = std::clock();
  const Result r = bomb.read(source, {Named(bomb.member), 1 << 20});
  const double seconds = CpuSeconds(start);
  EXPECT_EQ(r.status, Status::kFailed) << Described(r);
  EXPECT_EQ(r.failure, Failure::kDamaged) << Described(r);
  EXPECT_NE(r.detail.find(OverBudget()), std::string::npos) << Described(r);
  EXPECT_LT(seconds, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Bombs, BudgetBombTest, ::testing::ValuesIn(testing::Bombs()),
                         [](const ::testing::TestParamInfo<testing::Bomb>& info) { return std::string(info.param.name); });

// A solid archive whose members before the description decode to much
// more than the archive itself still reads within the budget; more than
// the budget does not.
TEST(Budget, SolidMembersBeforeTheDescription) {
  using namespace testing::ace;
  const std::string diz = "Described.\r\n";
  // A first member of 'x' and matches of 256 bytes: with codes of 9 and 8
  // bits, or (tight) of one bit each.
  auto archive = [&](std::size_t first_bytes, bool tight) {
    Lz77Writer w;
    if (tight) {
      std::vector<int> main(Lz77Writer::kMainSymbols, 0), lengths(Lz77Writer::kLengthSymbols, 0);
      main['x'] = main[256] = 1;
      lengths[0] = lengths[254] = 1;
      w.Widths(main, lengths);
    }
    w.Literal('x');
    std::size_t decoded = 1;
    for (; decoded + 256 <= first_bytes; decoded += 256) w.Repeat(0, 256);
    return Archive(kMainSolid, {Packed("FIRST.DAT", std::string(decoded, 'x'), w.Finish(), 1),
                                Stored("FILE_ID.DIZ", diz, kSolid)});
  };
  const std::string fits = archive(32 << 20, false);  // 32 MiB from some 270 KB
  ASSERT_LT(fits.size(), 300000u);
  MemorySource source(fits);
  Result r = ReadAce(source, {Named("FILE_ID.DIZ"), 1 << 20});
  EXPECT_EQ(Described(r), "ok");
  EXPECT_EQ(r.data, diz);

  const std::string beyond = archive(100 << 20, true);  // 100 MiB from some 100 KB: a budget of 70 MiB
  ASSERT_LT(WorkBudget(beyond.size()).limit(), std::uint64_t{100} << 20);
  MemorySource too_much(beyond);
  r = ReadAce(too_much, {Named("FILE_ID.DIZ"), 1 << 20});
  EXPECT_EQ(Described(r), "damaged: " + OverBudget("FIRST.DAT") + " (before FILE_ID.DIZ in a solid archive)");
}

TEST(Budget, GrowsWithTheArchive) {
  EXPECT_EQ(WorkBudget(0).limit(), std::uint64_t{64} << 20);
  EXPECT_EQ(WorkBudget(1 << 20).limit(), std::uint64_t{128} << 20);
  WorkBudget budget(0);
  EXPECT_TRUE(budget.Spend(std::uint64_t{64} << 20));
  EXPECT_FALSE(budget.exhausted());
  EXPECT_FALSE(budget.Spend(1));
  EXPECT_TRUE(budget.exhausted());
  EXPECT_FALSE(budget.Spend(0));  // once spent, for good
  WorkBudget huge(UINT64_MAX);
  EXPECT_FALSE(huge.Spend(UINT64_MAX));
  EXPECT_TRUE(huge.exhausted());
}

}  // namespace
}  // namespace diz::readers
