#include "readers/lh5.h"

#include <algorithm>
#include <vector>

#include "readers/bits.h"
#include "readers/budget.h"
#include "readers/huffman.h"

namespace diz::readers {
namespace {

constexpr int kLiterals = 510;        // bytes 0..255, then match lengths 3..256
constexpr int kMinMatch = 3;
constexpr int kPreCodes = 19;         // the code that sends the literal code's lengths
constexpr int kPreCountBits = 5;
constexpr int kLiteralCountBits = 9;
constexpr int kPreZeroRunAfter = 3;   // after this many pre-code lengths, a 2-bit run of zeros

// One code table and the lengths it was built from, so that the bits each
// symbol takes can be counted.
struct Code {
  Huffman table;
  std::vector<std::uint8_t> lengths;  // empty for a single symbol of no bits

  // counted: how many symbols the code was made for at most (the block's
  // symbol count; for the pre-code, the literal code's lengths). A prefix
  // code built from symbol counts has a code of length L only when the
  // counts add up to at least Fibonacci(L + 2), about 1.6^L, so its table
  // of 2^L slots has at most some 25 slots per symbol counted. A code far
  // longer than that is refused, so that no table costs out of proportion
  // to the output it serves. What is left (up to 4,096 slots for any
  // table, 16,384 for a pre-code) costs from the budget, so that a stream
  // of one-symbol blocks cannot buy a table for every byte.
  bool Make(std::vector<std::uint8_t> from, std::size_t counted, WorkBudget& budget) {
    int longest = *std::max_element(from.begin(), from.end());
    lengths = std::move(from);
    if (longest == 0 || (std::size_t{1} << longest) > 32 * counted + 4096) return false;
    if (!budget.Spend((std::uint64_t{1} << longest) + lengths.size())) return false;
    return table.Build(lengths, longest);
  }
  void Single(int symbol) {
    lengths.clear();
    table.BuildSingle(static_cast<std::uint16_t>(symbol));
  }
};

class Decoder {
 public:
  Decoder(ByteStream& bytes, std::uint64_t available, const LzhOptions& options, WorkBudget& budget)
      : bits_(bytes),
        budget_(budget),
        available_bits_(available * 8),
        distance_codes_(options.window_bits + 1),
        distance_count_bits_(distance_codes_ < 16 ? 4 : 5) {}

  Result Run(std::size_t size, std::string* out) {
    std::size_t block_left = 0;
    while (out->size() < size) {
      if (block_left == 0) {
        block_left = Read(16);
        if (block_left == 0) return Cut() ? CutShort() : Damaged("empty block in compressed data");
        if (!ReadSmallCode(&pre_, kPreCodes, kPreCountBits, kPreZeroRunAfter, kLiterals) ||
            !ReadLiteralCode(block_left) ||
            !ReadSmallCode(&distance_, distance_codes_, distance_count_bits_, -1, block_left)) {
          if (budget_.exhausted()) return Damaged(OverBudget());
          return Cut() ? CutShort() : Damaged("bad code table in compressed data");
        }
      }
      --block_left;
      int c = Decode(literal_);
      if (c < 0) return Cut() ? CutShort() : Damaged("bad code in compressed data");
      if (c < 256) {
        out->push_back(static_cast<char>(c));
      } else {
        std::size_t length = static_cast<std::size_t>(c - 256 + kMinMatch);
        int p = Decode(distance_);
        if (p < 0) return Cut() ? CutShort() : Damaged("bad code in compressed data");
        std::size_t distance = p <= 1 ? static_cast<std::size_t>(p) : (std::size_t{1} << (p - 1)) + Read(p - 1);
        distance += 1;
        length = std::min(length, size - out->size());
        for (std::size_t k = 0; k < length; ++k) {
          std::size_t at = out->size();
          out->push_back(distance > at ? ' ' : (*out)[at - distance]);
        }
      }
      if (Cut()) return CutShort();
    }
    return Ok();
  }

 private:
  std::uint32_t Read(int n) {
    taken_ += static_cast<std::uint64_t>(n);
    return bits_.Read(n);
  }
  int Decode(const Code& code) {
    int symbol = code.table.Decode(bits_);
    if (symbol >= 0 && !code.lengths.empty()) taken_ += code.lengths[static_cast<std::size_t>(symbol)];
    return symbol;
  }
  // The stream took bits past its end: what it read there were zeros.
  bool Cut() const { return taken_ > available_bits_; }
  static Result CutShort() { return Damaged("compressed data cut short"); }

  // The pre-code and the distance code: a count, then each length in 3
  // bits, 7 followed by a 1 bit for each length more and a 0 bit; for the
  // pre-code, after its third length, 2 bits of zero lengths to follow.
  bool ReadSmallCode(Code* code, int symbols, int count_bits, int zero_run_after, std::size_t counted) {
    int n = static_cast<int>(Read(count_bits));
    if (n == 0) {
      int c = static_cast<int>(Read(count_bits));
      if (c >= symbols) return false;
      code->Single(c);
      return true;
    }
    if (n > symbols) return false;
    std::vector<std::uint8_t> lengths(static_cast<std::size_t>(symbols), 0);
    int i = 0;
    while (i < n) {
      int length = static_cast<int>(Read(3));
      if (length == 7) {
        while (Read(1) == 1) {
          if (++length > Huffman::kMaxBits) return false;
        }
      }
      lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(length);
      if (i == zero_run_after) {
        int zeros = static_cast<int>(Read(2));
        if (i + zeros > symbols) return false;
        i += zeros;  // lengths are 0 already
      }
    }
    return code->Make(std::move(lengths), counted, budget_);
  }

  // The literal code: a count, then lengths through the pre-code, whose
  // symbols 0 to 2 are runs of zero lengths (1, 3 + 4 bits, 20 + 9 bits)
  // and symbol t above them a length of t - 2.
  bool ReadLiteralCode(std::size_t block_symbols) {
    int n = static_cast<int>(Read(kLiteralCountBits));
    if (n == 0) {
      int c = static_cast<int>(Read(kLiteralCountBits));
      if (c >= kLiterals) return false;
      literal_.Single(c);
      return true;
    }
    if (n > kLiterals) return false;
    std::vector<std::uint8_t> lengths(kLiterals, 0);
    int i = 0;
    while (i < n) {
      int t = Decode(pre_);
      if (t < 0) return false;
      if (t <= 2) {
        int zeros = t == 0 ? 1 : t == 1 ? static_cast<int>(Read(4)) + 3 : static_cast<int>(Read(9)) + 20;
        if (i + zeros > kLiterals) return false;
        i += zeros;
      } else {
        lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(t - 2);
      }
    }
    return literal_.Make(std::move(lengths), block_symbols, budget_);
  }

  MsbBits bits_;
  WorkBudget& budget_;
  std::uint64_t available_bits_;
  std::uint64_t taken_ = 0;
  int distance_codes_;
  int distance_count_bits_;
  Code pre_, literal_, distance_;
};

}  // namespace

Result DecodeLzh(Source& source, std::uint64_t start, std::uint64_t length, std::size_t size,
                 const LzhOptions& options, WorkBudget& budget, std::string* out) {
  out->clear();
  if (options.window_bits < 8 || options.window_bits > 16) {
    return Unsupported("window of " + std::to_string(options.window_bits) + " bits");
  }
  std::uint64_t archive = source.size();
  std::uint64_t available = start >= archive ? 0 : std::min(length, archive - start);
  ByteStream bytes(source, start, available);
  Decoder decoder(bytes, available, options, budget);
  Result result = decoder.Run(size, out);
  if (bytes.read_error()) result = Unreadable("compressed data");
  if (result.status != Status::kOk) out->clear();
  return result;
}

}  // namespace diz::readers
