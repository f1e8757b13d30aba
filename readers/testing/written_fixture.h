// The fixtures in readers/testdata/ that the tests' own writers make: one
// test for them all (readers/written_fixtures_test.cpp), each format's
// test file giving its rows with INSTANTIATE_TEST_SUITE_P. With
// DIZ_WRITE_FIXTURES set, the test writes each file (and the fuzz seeds
// made with it) anew; then it expects the file to hold what the writer
// makes and the reader to find the description in it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "readers/reader.h"

namespace diz::readers::testing {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // file names and bytes

struct WrittenFixture {
  std::string file;                    // in readers/testdata/
  std::function<std::string()> write;  // the writer's archive
  FormatReader read;
  std::function<std::string()> dictionary;  // the reader's, or none
  std::string description;                  // FILE_ID.DIZ in the archive
  std::string corpus;                       // the fuzz target that gets the seeds
  std::function<Seeds(const std::string& fixture)> seeds;
};

inline void PrintTo(const WrittenFixture& fixture, std::ostream* out) { *out << fixture.file; }

class WrittenFixtureTest : public ::testing::TestWithParam<WrittenFixture> {};

}  // namespace diz::readers::testing
