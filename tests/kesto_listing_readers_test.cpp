// kesto's listing as BBS packages read it. Four kinds of listing reader,
// each by the rule its package follows for further description lines:
//   marked:   a line that matches \W+\|\s+(.*) (the text is the group);
//   led:      a line that begins with a blank and whose first other
//             character is | or +, joined to the line before;
//   pipe:     any line that begins with a blank or tab: blanks and tabs
//             stripped, then one | if there is one (and the blanks after);
//   quote:    any line that begins with a blank or tab: blanks, tabs and >
//             stripped.
// With CONTMARK | the first three read every line as written; without it,
// the first two lose every line after the first, and the last two read
// them all.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tests/support/testing_area.h"

namespace diz {
namespace {

using testing::KestoInstall;

enum Reader { kMarked, kLed, kPipe, kQuote, kReaders };
const char* const kReaderNames[kReaders] = {"marked", "led", "pipe", "quote"};

std::string_view StripLeading(std::string_view s, std::string_view chars) {
  const std::size_t at = s.find_first_not_of(chars);
  return at == std::string_view::npos ? std::string_view() : s.substr(at);
}

// The text a reader takes from a further line, or nothing when it does not
// take the line as one.
std::optional<std::string> Further(Reader reader, const std::string& line) {
  if (line.empty() || (line[0] != ' ' && line[0] != '\t')) return std::nullopt;
  switch (reader) {
    case kMarked: {
      static const std::regex kRule(R"(\W+\|\s+(.*))");
      std::smatch m;
      if (!std::regex_match(line, m, kRule)) return std::nullopt;
      return m[1].str();
    }
    case kLed: {
      if (line[0] != ' ') return std::nullopt;
      std::string_view rest = StripLeading(line, " ");
      if (rest.empty() || (rest[0] != '|' && rest[0] != '+')) return std::nullopt;
      return std::string(StripLeading(rest.substr(1), " "));
    }
    case kPipe: {
      std::string_view rest = StripLeading(line, " \t");
      if (!rest.empty() && rest[0] == '|') rest = StripLeading(rest.substr(1), " \t");
      return std::string(rest);
    }
    case kQuote:
      return std::string(StripLeading(line, " \t>"));
    default:
      return std::nullopt;
  }
}

// The further lines of the entry of name, as a reader sees them: lines it
// does not take are dropped, and its entry ends at the next entry line.
std::vector<std::string> FurtherLines(Reader reader, const std::string& listing, const std::string& name) {
  std::vector<std::string> lines;
  bool in_entry = false;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find("\r\n", at);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(at, end - at);
    at = end + 2;
    if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
      in_entry = line.rfind(name + " ", 0) == 0;
      continue;
    }
    if (!in_entry) continue;
    if (std::optional<std::string> text = Further(reader, line)) lines.push_back(*text);
  }
  return lines;
}

// The second line of a description and what each reader makes of it,
// written with the mark and without (nothing: the reader drops the line).
struct Case {
  const char* name;
  const char* line;
  std::optional<std::string> marked[kReaders];
  std::optional<std::string> unmarked[kReaders];
};
const std::optional<std::string> kDropped;

const Case kCases[] = {
    {"PLAIN.ZIP", "plain text",
     {"plain text", "plain text", "plain text", "| plain text"},
     {kDropped, kDropped, "plain text", "plain text"}},
    {"EMPTY.ZIP", "",
     {"", "", "", "| "},
     {kDropped, kDropped, "", ""}},
    {"PIPE.ZIP", "| pipe",
     {"pipe", "| pipe", "| pipe", "| | pipe"},
     {"pipe", "pipe", "pipe", "| pipe"}},
    {"PLUS.ZIP", "+ plus",
     {"+ plus", "+ plus", "+ plus", "| + plus"},
     {kDropped, "plus", "+ plus", "+ plus"}},
    {"QUOTE.ZIP", "> quote",
     {"> quote", "> quote", "> quote", "| > quote"},
     {kDropped, kDropped, "> quote", "quote"}},
    {"INDENT.ZIP", "   indented",
     {"indented", "indented", "indented", "|    indented"},
     {kDropped, kDropped, "indented", "indented"}},
};

TEST(KestoListingReaders, EachRuleWithAndWithoutTheMark) {
  for (bool marked : {true, false}) {
    KestoInstall kesto;
    kesto.Config(std::string("EXCLUDE FILES.BBS\r\n") + (marked ? "CONTMARK |\r\n" : ""));
    for (const Case& c : kCases)
      ASSERT_ZIPPED(kesto.Zip(c.name, std::string("First line\r\n") + c.line + "\r\nThird line\r\n"));
    ASSERT_ZIPPED(kesto.Zip("ONE.ZIP", "Only line\r\n"));
    ASSERT_EQ(kesto.Run().exit_code, 0);
    const std::string listing = kesto.Listing();

    // Every entry line is as without the key; the mark stands in column 33.
    EXPECT_NE(listing.find("ONE.ZIP      Only line\r\nPIPE.ZIP"), std::string::npos) << listing;
    const std::string third = marked ? std::string(32, ' ') + "| Third line" : std::string(34, ' ') + "Third line";
    EXPECT_NE(listing.find("\r\n" + third + "\r\n"), std::string::npos) << listing;

    for (const Case& c : kCases) {
      for (int r = 0; r < kReaders; ++r) {
        const Reader reader = static_cast<Reader>(r);
        const std::optional<std::string>& second = marked ? c.marked[r] : c.unmarked[r];
        std::vector<std::string> expected;
        if (second) expected.push_back(*second);
        if (std::optional<std::string> last = Further(reader, third)) expected.push_back(*last);
        EXPECT_EQ(FurtherLines(reader, listing, c.name), expected)
            << c.name << " by the " << kReaderNames[r] << " rule, " << (marked ? "marked" : "unmarked");
      }
    }
    for (int r = 0; r < kReaders; ++r)
      EXPECT_TRUE(FurtherLines(static_cast<Reader>(r), listing, "ONE.ZIP").empty());
  }
}

// The rules that read the marked listing as written get every line of it.
TEST(KestoListingReaders, TheMarkedListingKeepsEveryLineForTheMarkLedRules) {
  KestoInstall kesto;
  kesto.Config("EXCLUDE FILES.BBS\r\nCONTMARK |\r\n");
  ASSERT_ZIPPED(kesto.Zip("GAME.ZIP", "Space game\r\nfor VGA\r\nShareware\r\n"));
  ASSERT_EQ(kesto.Run().exit_code, 0);
  for (Reader reader : {kMarked, kLed, kPipe})
    EXPECT_EQ(FurtherLines(reader, kesto.Listing(), "GAME.ZIP"), (std::vector<std::string>{"for VGA", "Shareware"}))
        << kReaderNames[reader];
}

// The lookup and the clean-up read marked and unmarked continuation lines
// alike: nothing is added again, and a removed entry takes its marked
// lines with it.
TEST(KestoListingReaders, TheLookupAndTheCleanUpTakeMarkedLinesAsAnyOther) {
  KestoInstall kesto;
  kesto.Config("EXCLUDE FILES.BBS\r\nCONTMARK |\r\nCLEANUP\r\n");
  const std::string pad = std::string(32, ' ');
  kesto.Listing("OLD.ZIP      unmarked entry\r\n" + std::string(34, ' ') + "its second line\r\n"
                "GONE.ZIP     marked entry\r\n" + pad + "| its second line\r\n" + pad + "| its third\r\n"
                "KEPT.ZIP     marked too\r\n" + pad + "| second\r\n");
  kesto.Put("OLD.ZIP");
  kesto.Put("KEPT.ZIP");
  ASSERT_ZIPPED(kesto.Zip("NEW.ZIP", "New one\r\nline two\r\n"));
  testing::RunResult r = kesto.Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(kesto.Listing(), "OLD.ZIP      unmarked entry\r\n" + std::string(34, ' ') + "its second line\r\n"
                             "KEPT.ZIP     marked too\r\n" + pad + "| second\r\n"
                             "NEW.ZIP      New one\r\n" + pad + "| line two\r\n");
  const std::string before = kesto.Listing();
  EXPECT_EQ(kesto.Run().exit_code, 0);
  EXPECT_EQ(kesto.Listing(), before) << "a second run changes nothing";
}

}  // namespace
}  // namespace diz
