#include "unarchiver/seven_zip_library.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "host/unarc_host.h"
#include "readers/budget.h"
#include "text/text.h"
#include "unarchiver/member.h"
#include "unarchiver/seven_zip.h"
#include "unarchiver/sevenzip_reader.h"
#include "unarchiver/signatures.h"

namespace diz::unarc {

using namespace sevenzip;

namespace {

// An object of ours handed to the library: it lives on this function's
// stack, so the library's references are only counted.
template <typename Interface>
class Lent : public Interface {
 public:
  std::uint32_t DIZ_7Z_CALL AddRef() override { return ++references_; }
  std::uint32_t DIZ_7Z_CALL Release() override { return --references_; }

 protected:
  // The object answers for the interface ids given, it being each of them.
  HResult Answer(const Guid& iid, void** object, std::initializer_list<Guid> ids) {
    *object = nullptr;
    for (const Guid& id : ids) {
      if (iid == id) {
        *object = static_cast<Interface*>(this);
        AddRef();
        return kOk;
      }
    }
    return kNoInterface;
  }

 private:
  std::atomic<std::uint32_t> references_{1};
};

// The archive as the library reads it: the source, at a position of its
// own.
class SourceStream final : public Lent<IInStream> {
 public:
  explicit SourceStream(readers::Source& source) : source_(source) {}
  HResult DIZ_7Z_CALL QueryInterface(const Guid& iid, void** object) override {
    return Answer(iid, object, {kIUnknown, kISequentialInStream, kIInStream});
  }
  HResult DIZ_7Z_CALL Read(void* data, std::uint32_t size, std::uint32_t* processed) override {
    if (processed != nullptr) *processed = 0;
    const std::uint64_t end = source_.size();
    if (position_ >= end || size == 0) return kOk;
    const std::uint64_t left = end - position_;
    const std::uint32_t n = left < size ? static_cast<std::uint32_t>(left) : size;
    if (!source_.ReadAt(position_, static_cast<char*>(data), n)) {
      failed_ = true;
      return kFail;
    }
    position_ += n;
    if (processed != nullptr) *processed = n;
    return kOk;
  }
  HResult DIZ_7Z_CALL Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override {
    std::int64_t base = 0;
    switch (origin) {
      case 0: break;
      case 1: base = static_cast<std::int64_t>(position_); break;
      case 2: base = static_cast<std::int64_t>(source_.size()); break;
      default: return static_cast<HResult>(0x80030001);  // STG_E_INVALIDFUNCTION
    }
    if (offset < 0 ? base + offset < 0 : base > INT64_MAX - offset)
      return static_cast<HResult>(0x80070083);  // ERROR_NEGATIVE_SEEK
    position_ = static_cast<std::uint64_t>(base + offset);
    if (position != nullptr) *position = position_;
    return kOk;
  }
  bool failed() const { return failed_; }

 private:
  readers::Source& source_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

class OpenCallback final : public Lent<IArchiveOpenCallback> {
 public:
  HResult DIZ_7Z_CALL QueryInterface(const Guid& iid, void** object) override {
    return Answer(iid, object, {kIUnknown, kIArchiveOpenCallback});
  }
  HResult DIZ_7Z_CALL SetTotal(const std::uint64_t*, const std::uint64_t*) override { return kOk; }
  HResult DIZ_7Z_CALL SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return kOk; }
};

// Where the member arrives: its first cap bytes are kept, and the library
// is stopped at the first byte past them. With a budget, each byte
// written costs a unit from it (a stream decoded whole), and the library
// is stopped once it is spent.
class MemberStream final : public Lent<ISequentialOutStream> {
 public:
  explicit MemberStream(std::size_t cap, readers::WorkBudget* budget = nullptr) : cap_(cap), budget_(budget) {}
  HResult DIZ_7Z_CALL QueryInterface(const Guid& iid, void** object) override {
    return Answer(iid, object, {kIUnknown, kISequentialOutStream});
  }
  HResult DIZ_7Z_CALL Write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
    if (processed != nullptr) *processed = 0;
    if (budget_ != nullptr && !budget_->Spend(size)) {
      over_budget_ = true;
      return kAbort;
    }
    const std::size_t room = cap_ - data_.size();
    const std::size_t taken = size < room ? size : room;
    data_.append(static_cast<const char*>(data), taken);
    if (processed != nullptr) *processed = static_cast<std::uint32_t>(taken);
    if (size > room) {
      past_cap_ = true;
      return kAbort;
    }
    return kOk;
  }
  std::string& data() { return data_; }
  bool past_cap() const { return past_cap_; }
  bool over_budget() const { return over_budget_; }

 private:
  std::size_t cap_;
  readers::WorkBudget* budget_;
  std::string data_;
  bool past_cap_ = false;
  bool over_budget_ = false;
};

// The extraction of the chosen item: its stream, the library's result for
// it, and the budget, which the progress the library reports (the bytes
// it has decoded, those it throws away included) must stay within.
class ExtractCallback final : public Lent<IArchiveExtractCallback> {
 public:
  ExtractCallback(std::uint32_t chosen, MemberStream* member, std::uint64_t budget)
      : chosen_(chosen), member_(member), budget_(budget) {}
  HResult DIZ_7Z_CALL QueryInterface(const Guid& iid, void** object) override {
    return Answer(iid, object, {kIUnknown, kIProgress, kIArchiveExtractCallback});
  }
  HResult DIZ_7Z_CALL SetTotal(std::uint64_t) override { return kOk; }
  HResult DIZ_7Z_CALL SetCompleted(const std::uint64_t* completed) override {
    if (completed != nullptr && *completed > budget_) {
      over_budget_.store(true);
      return kAbort;
    }
    return kOk;
  }
  // Only the chosen item gets a stream; what else the library asks about
  // (the items before it in a solid block) it decodes into nothing.
  HResult DIZ_7Z_CALL GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t ask_mode) override {
    *stream = nullptr;
    current_ = index;
    if (index == chosen_ && ask_mode == kAskExtract) {
      member_->AddRef();
      *stream = member_;
    }
    return kOk;
  }
  HResult DIZ_7Z_CALL PrepareOperation(std::int32_t) override { return kOk; }
  HResult DIZ_7Z_CALL SetOperationResult(std::int32_t result) override {
    if (current_ == chosen_) result_ = result;
    return kOk;
  }
  bool over_budget() const { return over_budget_.load(); }
  std::optional<std::int32_t> result() const { return result_; }

 private:
  std::uint32_t chosen_;
  MemberStream* member_;
  std::uint64_t budget_;
  std::atomic<bool> over_budget_{false};
  std::uint32_t current_ = UINT32_MAX;
  std::optional<std::int32_t> result_;
};

// A property value that frees what it holds when it goes.
class Value {
 public:
  explicit Value(const HandlerStrings& strings) : strings_(strings) {}
  ~Value() { Clear(); }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  PropVariant* get() {
    Clear();
    return &value_;
  }
  const PropVariant& operator*() const { return value_; }
  void Clear() {
    if (value_.vt == kVtBstr && value_.bstr != nullptr) strings_.free(&value_);
    value_ = PropVariant();
  }

 private:
  const HandlerStrings& strings_;
  PropVariant value_;
};

std::optional<std::uint64_t> Number(const PropVariant& v) {
  switch (v.vt) {
    case kVtUi2: return v.ui2;
    case kVtUi4: return v.ui4;
    case kVtUi8: return v.ui8;
    case kVtI4: return v.i4 < 0 ? std::nullopt : std::optional<std::uint64_t>(v.i4);
    case kVtI8: return v.i8 < 0 ? std::nullopt : std::optional<std::uint64_t>(v.i8);
    default: return std::nullopt;
  }
}

bool Flag(const PropVariant& v) { return v.vt == kVtBool && v.bool_value != 0; }

// Whether the attributes say folder, or (with the mark 0x8000 of POSIX
// attributes in the high word) a folder, device, FIFO, socket or link.
bool IrregularAttributes(std::uint32_t attributes) {
  constexpr std::uint32_t kDirectory = 0x10, kPosixMark = 0x8000;
  if ((attributes & kDirectory) != 0) return true;
  if ((attributes & kPosixMark) == 0) return false;
  switch ((attributes >> 28) & 0xF) {
    case 0x1:  // FIFO
    case 0x2:  // character device
    case 0x4:  // folder
    case 0x6:  // block device
    case 0xA:  // link
    case 0xC:  // socket
      return true;
    default:
      return false;
  }
}

// The archive's own error flags in words (7-Zip's kpv_ErrorFlags). Data
// after the archive's end is no error here.
std::string ArchiveErrors(std::uint32_t flags) {
  static const struct {
    std::uint32_t flag;
    const char* words;
  } kWords[] = {{1u << 0, "not an archive of its format"}, {1u << 1, "headers error"},
                {1u << 2, "encrypted headers"},            {1u << 3, "its start is missing"},
                {1u << 4, "its start is not confirmed"},   {1u << 5, "unexpected end of the archive"},
                {1u << 7, "unsupported method"},           {1u << 8, "unsupported feature"},
                {1u << 9, "data error"},                   {1u << 10, "CRC error"}};
  for (const auto& w : kWords)
    if ((flags & w.flag) != 0) return w.words;
  return {};
}

std::string HexOf(HResult hr) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(static_cast<std::uint32_t>(hr) >> shift) & 0xF];
  return out;
}

// Whether the string property is there and not empty (a link's target).
bool HasText(IInArchive& archive, std::uint32_t index, std::uint32_t id, Value& value) {
  return archive.GetProperty(index, id, value.get()) == kOk && (*value).vt == kVtBstr && (*value).bstr != nullptr &&
         (*value).bstr[0] != 0;
}

// The entries of the opened archive in its order; false when it cannot
// tell how many there are.
bool ListItems(IInArchive& archive, const HandlerStrings& strings, std::vector<readers::Entry>* entries,
               std::vector<bool>* encrypted) {
  std::uint32_t count = 0;
  if (archive.GetNumberOfItems(&count) != kOk) return false;
  Value value(strings);
  for (std::uint32_t i = 0; i < count; ++i) {
    readers::Entry e;
    if (archive.GetProperty(i, kpidPath, value.get()) == kOk && (*value).vt == kVtBstr) e.name = strings.text(*value);
    const bool is_dir = archive.GetProperty(i, kpidIsDir, value.get()) == kOk && Flag(*value);
    // No attributes: none that say more.
    const std::uint32_t attributes = static_cast<std::uint32_t>(
        (archive.GetProperty(i, kpidAttrib, value.get()) == kOk ? Number(*value) : std::nullopt).value_or(0));
    constexpr std::uint32_t kDirectory = 0x10;
    e.folder = is_dir || (attributes & kDirectory) != 0;
    // A tar's links: what a symbolic one points to, or the entry whose
    // data a hard one names.
    const bool link = HasText(archive, i, kpidSymLink, value) || HasText(archive, i, kpidHardLink, value);
    e.regular = !is_dir && !link && !IrregularAttributes(attributes);
    const std::optional<std::uint64_t> size =
        archive.GetProperty(i, kpidSize, value.get()) == kOk ? Number(*value) : std::nullopt;
    e.size_known = size.has_value();
    e.size = size.value_or(0);
    encrypted->push_back(archive.GetProperty(i, kpidEncrypted, value.get()) == kOk && Flag(*value));
    entries->push_back(std::move(e));
  }
  return true;
}

// The library's result for the member in the readers' terms.
readers::Result Judged(std::int32_t result, const std::string& shown) {
  switch (result) {
    case kResultOk: return readers::Ok();
    case kUnsupportedMethod: return readers::Unsupported("method of " + shown);
    case kCrcError: return readers::Damaged("CRC error in " + shown);
    case kDataError: return readers::Damaged("data error in " + shown);
    case kUnexpectedEnd: return readers::Damaged(shown + " ends early");
    case kDataAfterEnd: return readers::Damaged("data after the end of " + shown);
    case kUnavailable: return readers::Unsupported(shown + " lies in another volume");
    case kWrongPassword: return readers::Unsupported("encrypted member " + shown);
    default: return readers::Damaged("headers error at " + shown);
  }
}

// The archive the library made: closed and released when it goes.
class Opened {
 public:
  explicit Opened(IInArchive& archive) : archive_(archive) {}
  ~Opened() { archive_.Close(); }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

 private:
  IInArchive& archive_;
};

}  // namespace

std::string_view SevenZipHandler(Format format, std::string_view head) {
  switch (format) {
    case Format::kZip: return "zip";
    case Format::kLha: return "lzh";
    case Format::kArj: return "arj";
    case Format::kRar: return "rar";
    case Format::kSevenZ: return IsSevenZipMark(head) ? "7z" : IsCabMark(head) ? "cab" : "iso";
    case Format::kTar:
      switch (StreamOf(head)) {
        case Stream::kGzip: return "gzip";
        case Stream::kBzip2: return "bzip2";
        case Stream::kXz: return "xz";
        case Stream::kZstd: return "zstd";
        case Stream::kNone: break;
      }
      return "tar";
    default: return {};
  }
}

namespace {

// A size as 7-Zip writes it in a method: digits, then nothing (a power of
// two: "24" is 2^24), or b, k, m, g (bytes, KiB, MiB, GiB), or B, KiB,
// MiB, GiB.
std::uint64_t SizeIn(std::string_view text) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (n > (std::uint64_t{1} << 40)) return UINT64_MAX;
    n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (i == 0) return 0;
  const std::string_view unit = text.substr(i);
  if (unit.empty()) return n < 64 ? std::uint64_t{1} << n : UINT64_MAX;
  const char u = static_cast<char>(unit[0] | 0x20);
  const int shift = u == 'b' ? 0 : u == 'k' ? 10 : u == 'm' ? 20 : u == 'g' ? 30 : -1;
  if (shift < 0) return 0;
  return n > (UINT64_MAX >> shift) ? UINT64_MAX : n << shift;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::uint64_t DeclaredWindow(std::string_view method) {
  std::uint64_t largest = 0;
  while (!method.empty()) {
    const std::size_t blank = method.find(' ');
    const std::string_view token = method.substr(0, blank);
    method.remove_prefix(blank == std::string_view::npos ? method.size() : blank + 1);
    std::vector<std::string_view> parts;
    for (std::string_view rest = token; !rest.empty();) {
      const std::size_t colon = rest.find(':');
      parts.push_back(rest.substr(0, colon));
      rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    }
    if (parts.size() < 2) continue;
    const std::string name = Upper(parts[0]);
    std::uint64_t size = 0;
    if (name == "LZMA" || name == "LZMA2" || name == "LZMA86") {
      size = SizeIn(parts[1]);  // the dictionary comes first
    } else if (name == "PPMD") {
      for (std::string_view part : parts)
        if (part.starts_with("mem")) size = SizeIn(part.substr(3));
    } else if (name == "WND-MAX") {
      size = SizeIn(parts[1]);
    } else if (name == "WND-DESC-LOG-MAX") {
      const std::uint64_t log = SizeIn(std::string(parts[1]) + "b");
      size = log < 64 ? std::uint64_t{1} << log : UINT64_MAX;
    }
    if (size > largest) largest = size;
  }
  return largest;
}

readers::Result ReadWithHandler(IInArchive& archive, readers::Source& source, const readers::Request& request,
                                const HandlerStrings& strings) {
  return ReadWithHandler(archive, source, request, strings, readers::WorkBudget(source.size()).limit());
}

namespace {

// The window or dictionary that the method of the item (or, with
// UINT32_MAX, of the archive) declares, when it is above the largest.
std::optional<readers::Result> WindowRefused(IInArchive& archive, std::uint32_t index, const HandlerStrings& strings) {
  Value method(strings);
  const HResult got = index == UINT32_MAX ? archive.GetArchiveProperty(kpidMethod, method.get())
                                          : archive.GetProperty(index, kpidMethod, method.get());
  if (got != kOk || (*method).vt != kVtBstr || (*method).bstr == nullptr) return std::nullopt;
  const std::uint64_t window = DeclaredWindow(strings.text(*method));
  if (window <= readers::kMaxWindowBytes) return std::nullopt;
  return readers::Unsupported(readers::WindowAbove(window));
}

// Opens the archive from stream at the start of the file, where the kind
// says it starts; nothing when it opened without errors the handler
// flags, else what to answer. The caller closes it (Opened), also after
// a failed open.
std::optional<readers::Result> OpenFailure(IInArchive& archive, SourceStream& stream, OpenCallback& callback,
                                           const HandlerStrings& strings) {
  const std::uint64_t no_search = 0;
  const HResult opened = archive.Open(&stream, &no_search, &callback);
  if (stream.failed()) return readers::Unreadable();
  if (opened == kFalse) return readers::Damaged("7-Zip cannot open it as its format");
  if (opened != kOk) return readers::Damaged("7-Zip cannot open it (" + HexOf(opened) + ")");
  Value flags(strings);
  if (archive.GetArchiveProperty(kpidErrorFlags, flags.get()) == kOk) {
    const std::string errors = ArchiveErrors(static_cast<std::uint32_t>(Number(*flags).value_or(0)));
    if (!errors.empty()) return readers::Damaged(errors);
  }
  return std::nullopt;
}

}  // namespace

readers::Result ReadWithHandler(IInArchive& archive, readers::Source& source, const readers::Request& request,
                                const HandlerStrings& strings, std::uint64_t budget) {
  SourceStream stream(source);
  OpenCallback open_callback;
  const Opened closing(archive);
  if (std::optional<readers::Result> failed = OpenFailure(archive, stream, open_callback, strings)) return *failed;
  std::vector<readers::Entry> entries;
  std::vector<bool> encrypted;
  if (!ListItems(archive, strings, &entries, &encrypted)) return readers::Damaged("7-Zip cannot list it");
  if (stream.failed()) return readers::Unreadable();
  const std::optional<std::size_t> chosen = readers::Pick(request.choose, entries);
  if (!chosen) return readers::NotFound();
  const readers::Entry& entry = entries[*chosen];
  const std::string shown = readers::ShownName(entry.name);
  if (encrypted[*chosen]) return readers::Unsupported("encrypted member " + shown);
  for (std::uint32_t whose : {static_cast<std::uint32_t>(*chosen), UINT32_MAX})
    if (std::optional<readers::Result> refused = WindowRefused(archive, whose, strings)) return *refused;

  MemberStream member(request.cap);
  if (entry.size_known) member.data().reserve(entry.size < request.cap ? entry.size : request.cap);
  ExtractCallback callback(static_cast<std::uint32_t>(*chosen), &member, budget);
  const std::uint32_t index = static_cast<std::uint32_t>(*chosen);
  const HResult extracted = archive.Extract(&index, 1, 0, &callback);
  if (stream.failed()) return readers::Unreadable();
  if (callback.over_budget()) return readers::Damaged(readers::OverBudget(shown));
  if (member.past_cap()) {
    // A member longer than the cap comes back cut, unchecked; one listed
    // within it that gives more is no sound copy.
    if (entry.size_known && entry.size <= request.cap) return readers::Damaged(shown + " is longer than listed");
    return readers::Ok(std::move(member.data()));
  }
  if (extracted != kOk) return readers::Damaged("7-Zip stopped at " + shown + " (" + HexOf(extracted) + ")");
  if (!callback.result()) return readers::Damaged("7-Zip gave no result for " + shown);
  readers::Result judged = Judged(*callback.result(), shown);
  if (judged.status != readers::Status::kOk) return judged;
  if (entry.size_known && member.data().size() != entry.size)
    return readers::Damaged("size of " + shown + " does not match the listing");
  return readers::Ok(std::move(member.data()));
}

namespace {

// The stream of a compressed tar decoded whole into *out by its handler:
// the one item it holds, checked to its end.
readers::Result DecodeWhole(IInArchive& archive, readers::Source& source, const HandlerStrings& strings,
                            readers::WorkBudget& budget, std::string* out) {
  SourceStream stream(source);
  OpenCallback open_callback;
  const Opened closing(archive);
  if (std::optional<readers::Result> failed = OpenFailure(archive, stream, open_callback, strings)) return *failed;
  std::uint32_t count = 0;
  if (archive.GetNumberOfItems(&count) != kOk || count != 1) return readers::Damaged("7-Zip finds no stream in it");
  for (std::uint32_t whose : {0u, UINT32_MAX})
    if (std::optional<readers::Result> refused = WindowRefused(archive, whose, strings)) return *refused;
  const std::size_t cap = InnerTarCap(source.size());
  MemberStream whole(cap, &budget);
  // The stream's bytes count as they arrive; the library's progress is in
  // packed bytes here.
  ExtractCallback callback(0, &whole, UINT64_MAX);
  const std::uint32_t index = 0;
  const HResult extracted = archive.Extract(&index, 1, 0, &callback);
  if (stream.failed()) return readers::Unreadable();
  if (whole.over_budget()) return readers::Damaged(readers::OverBudget("the compressed stream"));
  if (whole.past_cap())
    return readers::Unsupported("the tar inside the stream is larger than " + std::to_string(cap >> 20) + " MiB");
  if (extracted != kOk) return readers::Damaged("7-Zip stopped in the compressed stream (" + HexOf(extracted) + ")");
  if (!callback.result()) return readers::Damaged("7-Zip gave no result for the compressed stream");
  readers::Result judged = Judged(*callback.result(), "the compressed stream");
  if (judged.status != readers::Status::kOk) return judged;
  *out = std::move(whole.data());
  return readers::Ok();
}

}  // namespace

readers::Result ReadTarInStream(IInArchive& stream, IInArchive& tar, readers::Source& source,
                                const readers::Request& request, const HandlerStrings& strings) {
  readers::WorkBudget budget(source.size());
  std::string decoded;
  readers::Result whole = DecodeWhole(stream, source, strings, budget, &decoded);
  if (whole.status != readers::Status::kOk) return whole;
  // A gzip, bzip2, xz or zstd stream that holds no tar is a file without
  // the member.
  if (!IsTarHeader(decoded)) return readers::NotFound();
  readers::MemorySource inner(decoded);
  return ReadWithHandler(tar, inner, request, strings, budget.limit() - budget.spent());
}

#if defined(_WIN32)

namespace {

// A BSTR's length sits in the four bytes before it; a null one is empty.
std::uint32_t BstrBytes(const PropVariant& value) {
  std::uint32_t bytes = 0;
  if (value.bstr != nullptr)
    std::memcpy(&bytes, reinterpret_cast<const char*>(value.bstr) - sizeof bytes, sizeof bytes);
  return bytes;
}

std::string BstrText(const PropVariant& value) {
  if (value.bstr == nullptr) return {};
  return NameFromWide(value.bstr, BstrBytes(value) / sizeof(wchar_t));
}

void FreeBstr(PropVariant* value) { FreeLibraryString(value->bstr); }

const HandlerStrings kLibraryStrings{BstrText, FreeBstr};

struct Library {
  CreateObjectFunction create = nullptr;
  std::vector<std::pair<std::string, Guid>> formats;  // upper-case name, class id
  std::string why;  // why it cannot be used, when create is null
};

Library Load(const std::string& path) {
  Library library;
  void* module = LoadLibraryFile(path, &library.why);
  if (module == nullptr) {
    library.why = "cannot load " + path + ": " + library.why;
    return library;
  }
  auto create = reinterpret_cast<CreateObjectFunction>(LibraryFunction(module, "CreateObject"));
  auto count_formats = reinterpret_cast<GetNumberOfFormatsFunction>(LibraryFunction(module, "GetNumberOfFormats"));
  auto property = reinterpret_cast<GetHandlerProperty2Function>(LibraryFunction(module, "GetHandlerProperty2"));
  std::uint32_t count = 0;
  if (create == nullptr || count_formats == nullptr || property == nullptr || count_formats(&count) != kOk) {
    library.why = path + " is no 7-Zip library this program knows";
    return library;
  }
  Value name(kLibraryStrings), id(kLibraryStrings);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (property(i, kHandlerName, name.get()) != kOk || (*name).vt != kVtBstr) continue;
    if (property(i, kHandlerClassId, id.get()) != kOk || (*id).vt != kVtBstr) continue;
    if (BstrBytes(*id) != sizeof(Guid)) continue;
    Guid class_id;
    std::memcpy(&class_id, (*id).bstr, sizeof class_id);
    library.formats.emplace_back(Upper(BstrText(*name)), class_id);
  }
  library.create = create;
  return library;
}

// The library beside the 7z.exe that would be run, loaded once per path.
const Library& LibraryBesideSevenZip() {
  static std::map<std::string, Library> loaded;
  static const Library kNone{nullptr, {}, std::string(kSevenZipName) + " is not installed"};
  const std::string program = FindSevenZip();
  if (program.empty()) return kNone;
  const std::string path = std::string(DirectoryOf(program, kHostPaths)) + "7z.dll";
  auto known = loaded.find(path);
  if (known == loaded.end()) known = loaded.emplace(path, Load(path)).first;
  return known->second;
}

// A handler object of the library, released when it goes.
class Handler {
 public:
  Handler() = default;
  ~Handler() {
    if (archive_ != nullptr) archive_->Release();
  }
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;
  // The library's handler of that name (any case); false when it has
  // none, or it cannot be made (*why says which).
  bool Make(const Library& library, std::string_view name, std::string* why) {
    const std::string wanted = Upper(name);
    for (const auto& [format, class_id] : library.formats) {
      if (format != wanted) continue;
      void* object = nullptr;
      if (library.create(&class_id, &kIInArchive, &object) != kOk || object == nullptr) break;
      archive_ = static_cast<IInArchive*>(object);
      return true;
    }
    *why = "7-Zip's library has no " + std::string(name) + " handler";
    return false;
  }
  IInArchive& operator*() const { return *archive_; }

 private:
  IInArchive* archive_ = nullptr;
};

}  // namespace

std::optional<readers::Result> ReadWithSevenZipLibrary(std::string_view handler, readers::Source& source,
                                                       const readers::Request& request, std::string* why) {
  const Library& library = LibraryBesideSevenZip();
  if (library.create == nullptr) {
    *why = library.why;
    return std::nullopt;
  }
  Handler archive;
  if (!archive.Make(library, handler, why)) return std::nullopt;
  return ReadWithHandler(*archive, source, request, kLibraryStrings);
}

std::optional<readers::Result> ReadTodaysWithSevenZipLibrary(Format format, readers::Source& source,
                                                             std::string_view member, std::string* why) {
  const Library& library = LibraryBesideSevenZip();
  if (library.create == nullptr) {
    *why = library.why;
    return std::nullopt;
  }
  std::string head;
  if (!readers::ReadUpTo(source, 0, kTarBlock, &head)) return readers::Unreadable();
  const std::string_view name = SevenZipHandler(format, head);
  const readers::Request request{StandInChooser(member, Placement::kTopFolder), kMaxMemberBytes};
  Handler archive;
  if (!archive.Make(library, name, why)) return std::nullopt;
  if (format != Format::kTar || name == "tar") return ReadWithHandler(*archive, source, request, kLibraryStrings);
  Handler tar;
  if (!tar.Make(library, "tar", why)) return std::nullopt;
  return ReadTarInStream(*archive, *tar, source, request, kLibraryStrings);
}

#else

std::optional<readers::Result> ReadWithSevenZipLibrary(std::string_view, readers::Source&, const readers::Request&,
                                                       std::string* why) {
  *why = "7-Zip's library is not used on this host";
  return std::nullopt;
}

std::optional<readers::Result> ReadTodaysWithSevenZipLibrary(Format, readers::Source&, std::string_view,
                                                             std::string* why) {
  *why = "7-Zip's library is not used on this host";
  return std::nullopt;
}

#endif

}  // namespace diz::unarc
