// What every reader of our own keeps to, through the one interface.
#include "readers/reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "readers/ace.h"
#include "readers/arc.h"
#include "readers/dwc.h"
#include "readers/sqz.h"
#include "readers/uc2.h"
#include "readers/zoo.h"

namespace diz::readers {
namespace {

// An archive of some size whose bytes cannot be read.
class UnreadableSource final : public Source {
 public:
  std::uint64_t size() const override { return 4096; }
  bool ReadAt(std::uint64_t, char*, std::size_t) override { return false; }
};

// A source that gives read errors is unreadable, never a damaged archive.
TEST(Readers, ASourceThatCannotBeReadIsAReadError) {
  const struct {
    const char* format;
    FormatReader read;
  } readers[] = {{"ARC", ReadArc}, {"ZOO", ReadZoo}, {"ACE", ReadAce},
                 {"SQZ", ReadSqz}, {"DWC", ReadDwc}, {"UC2", ReadUc2}};
  for (const auto& reader : readers) {
    UnreadableSource source;
    const Result r =
        reader.read(source, {[](const std::vector<Entry>&) -> std::optional<std::size_t> { return 0; }, 1 << 20});
    EXPECT_EQ(r.status, Status::kFailed) << reader.format;
    EXPECT_EQ(r.failure, Failure::kUnreadable) << reader.format << ": " << r.detail;
  }
}

}  // namespace
}  // namespace diz::readers
