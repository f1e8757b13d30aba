// Appending to a text file: whatever the file holds, the new lines follow
// what is kept of it (all of it, or up to a Ctrl-Z among its last 128
// bytes), after a line end when what is kept does not end in one.
#include "dos/io_status.h"
#include "dos/text_file.h"
#include "fuzz/fuzz_support.h"

using namespace diz;
using namespace diz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const diz::fuzz::InputClock clock;
  MemoryHost& host = TheMemoryHost();
  const std::string old(reinterpret_cast<const char*>(data), size);
  const std::size_t window = old.size() > 128 ? old.size() - 128 : 0;
  const std::size_t z = old.find(kEnd, window);
  const std::string kept = old.substr(0, z);
  const bool needs_end = !kept.empty() && kept.back() != kCR && kept.back() != kLF;
  const std::string want = kept + (needs_end ? "\r\n" : "") + "NEW.ZIP      entry\r\n" +
                           std::string(34, ' ') + "more\r\n";

  for (std::size_t buffer : {kTextBuffer, kListingBuffer}) {
    host.Reset();
    host.files["FILES.BBS"] = old;
    TextFile file;
    FUZZ_CHECK(file.Append("FILES.BBS", buffer));
    file.WriteLine("NEW.ZIP      entry");
    file.WriteLine(std::string(34, ' ') + "more");
    file.Close();
    FUZZ_CHECK(IoStatus == 0);
    FUZZ_CHECK(host.OpenCount() == 0);
    FUZZ_CHECK(host.files["FILES.BBS"] == want);
  }
  return 0;
}
