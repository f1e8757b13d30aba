// The sample archives beside the project (../shared/formats/samples, the
// folder the build gives as DIZ_FORMAT_SAMPLES): real archives that some
// tests read where they are. Without the folder those tests, or their
// parts that need it, are skipped with a message that says so; with
// DIZ_REQUIRE_SAMPLES=1 in the environment (CI sets it) they fail instead.
// A file missing from a folder that is there always fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Not in diz::testing: the readers' tests, which include this, take
// testing:: for GoogleTest's.
namespace diz::samples {

inline std::string Path(std::string_view file) { return std::string(DIZ_FORMAT_SAMPLES "/").append(file); }

// DIZ_REQUIRE_SAMPLES=1: a missing folder fails the tests that need it.
inline bool Required() {
  const char* value = std::getenv("DIZ_REQUIRE_SAMPLES");
  return value != nullptr && std::string_view(value) == "1";
}

// Empty when the sample (with an empty name: the folder) is there, else
// what is missing.
inline std::string Missing(std::string_view file) {
  if (!std::filesystem::is_directory(DIZ_FORMAT_SAMPLES)) {
    return std::string("no sample archives at " DIZ_FORMAT_SAMPLES) + (Required() ? " (DIZ_REQUIRE_SAMPLES=1)" : "");
  }
  if (!file.empty() && !std::filesystem::is_regular_file(Path(file))) return "no sample " + Path(file);
  return {};
}

// Whether a missing sample fails the test rather than skipping it.
inline bool MissingFails() { return Required() || std::filesystem::is_directory(DIZ_FORMAT_SAMPLES); }

// For a part of a test that needs the sample: whether it is there. When it
// is not, a failure (MissingFails), else the part and the reason are added
// to left_out, for DIZ_SKIP_IF_LEFT_OUT at the test's end.
inline bool There(std::string_view file, std::string_view part, std::vector<std::string>* left_out) {
  const std::string missing = Missing(file);
  if (missing.empty()) return true;
  if (MissingFails()) {
    ADD_FAILURE() << part << ": " << missing;
  } else {
    left_out->push_back(std::string(part) + ": " + missing);
  }
  return false;
}

inline std::string LeftOutText(const std::vector<std::string>& left_out) {
  std::string text = "left out";
  for (const std::string& part : left_out) text += "; " + part;
  return text;
}

}  // namespace diz::samples

// In a test body or SetUp: the test is skipped when the sample is missing,
// or fails (MissingFails).
#define DIZ_NEED_SAMPLE(file)                                                                    \
  do {                                                                                           \
    if (const std::string diz_missing = ::diz::samples::Missing(file); !diz_missing.empty()) { \
      if (::diz::samples::MissingFails()) FAIL() << diz_missing;                                 \
      GTEST_SKIP() << diz_missing;                                                               \
    }                                                                                            \
  } while (0)

// At the end of a test whose parts There left out: the test counts as
// skipped, naming them, so that it never passes without them unseen.
#define DIZ_SKIP_IF_LEFT_OUT(left_out)                                                \
  do {                                                                                \
    if (!(left_out).empty()) GTEST_SKIP() << ::diz::samples::LeftOutText(left_out); \
  } while (0)
