// The text-file line reader against a plain reading of the same bytes: with
// both buffer sizes, the file delivered whole or in short pieces, and
// several line maxima, the lines must be the same, none longer than asked,
// none from behind a Ctrl-Z, and a read at the end must yield nothing.
#include <limits>

#include "dos/io_status.h"
#include "dos/text_file.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace diz;
using namespace diz::fuzz;

constexpr const char* kPath = "TEXT.TXT";

std::vector<std::string> ReadAll(std::size_t buffer, std::size_t max, bool reuse) {
  TextFile file;
  FUZZ_CHECK(file.OpenRead(kPath, buffer));
  std::vector<std::string> lines;
  std::string line = "left over";
  while (!file.AtEnd()) {
    if (reuse) {
      file.ReadLine(&line, max);
      lines.push_back(line);
    } else {
      lines.push_back(file.ReadLine(max));
    }
    FUZZ_CHECK(lines.back().size() <= max);
  }
  // At the end of the text a read yields an empty line, and the end stays.
  FUZZ_CHECK(file.ReadLine(max).empty());
  FUZZ_CHECK(file.AtEnd());
  file.Close();
  return lines;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  MemoryHost& host = TheMemoryHost();
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Piece sizes drawn from the input, so that line ends, CR LF pairs and
  // Ctrl-Z fall on every kind of boundary.
  const std::uint32_t h = HashOf(text);
  const std::vector<std::vector<std::size_t>> piece_plans = {
      {}, {1}, {1 + h % 7, 1 + (h >> 8) % 130, 1 + (h >> 16) % 9000}};
  const std::size_t maxima[] = {kMaxText, 79, 1, 0, std::numeric_limits<std::size_t>::max()};

  for (std::size_t buffer : {kTextBuffer, kListingBuffer}) {
    for (const std::vector<std::size_t>& pieces : piece_plans) {
      for (std::size_t m = 0; m < std::size(maxima); ++m) {
        const std::size_t max = maxima[m];
        // Byte by byte is slow: two maxima are enough there.
        if (pieces.size() == 1 && m % 2 == 0) continue;
        host.Reset();
        host.files[kPath] = text;
        host.read_pieces = pieces;
        const std::vector<std::string> want = PlainLines(text, max, true);
        FUZZ_CHECK(ReadAll(buffer, max, m % 2 == 1) == want);
        FUZZ_CHECK(IoStatus == 0);
        FUZZ_CHECK(host.OpenCount() == 0);
        FUZZ_CHECK(host.files[kPath] == text);  // reading changes nothing
      }
    }
  }
  return 0;
}
