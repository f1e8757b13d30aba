// The part of 7-Zip's library interface (7z.dll) that the stand-in calls
// or hands over, declared here from 7-Zip's public headers (IArchive.h,
// IStream.h, IProgress.h, PropID.h, IDecl.h): COM-style interfaces, each a
// table of functions in a fixed order behind the object's first word, so a
// C++ class of pure virtual functions in that order, without a virtual
// destructor, has its layout. Only the functions called, and those before
// them in each table, are declared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace diz::unarc::sevenzip {

#if defined(_WIN32) && !defined(_WIN64)
#define DIZ_7Z_CALL __stdcall
#else
#define DIZ_7Z_CALL
#endif

using HResult = std::int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;  // S_FALSE: "no" (not an archive of the format, a data error)
constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001);
constexpr HResult kNoInterface = static_cast<HResult>(0x80004002);
constexpr HResult kAbort = static_cast<HResult>(0x80004004);
constexpr HResult kFail = static_cast<HResult>(0x80004005);

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2, data3;
  std::uint8_t data4[8];
};
inline bool operator==(const Guid& a, const Guid& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}

// 7-Zip's interfaces are numbered by group and member:
// {23170F69-40C1-278A-0000-00GG00MM0000}.
constexpr Guid InterfaceId(std::uint8_t group, std::uint8_t member) {
  return {0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, member, 0, 0}};
}
constexpr Guid kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIProgress = InterfaceId(0, 0x05);
constexpr Guid kISequentialInStream = InterfaceId(3, 0x01);
constexpr Guid kISequentialOutStream = InterfaceId(3, 0x02);
constexpr Guid kIInStream = InterfaceId(3, 0x03);
constexpr Guid kIArchiveOpenCallback = InterfaceId(6, 0x10);
constexpr Guid kIArchiveExtractCallback = InterfaceId(6, 0x20);
constexpr Guid kIInArchive = InterfaceId(6, 0x60);

// PROPVARIANT: a type tag, three reserved words, then the value (the
// largest member is a size and a pointer).
enum VarType : std::uint16_t {
  kVtEmpty = 0,
  kVtI4 = 3,
  kVtBstr = 8,
  kVtBool = 11,
  kVtUi2 = 18,
  kVtUi4 = 19,
  kVtI8 = 20,
  kVtUi8 = 21,
  kVtFiletime = 64,
};
struct PropVariant {
  std::uint16_t vt = kVtEmpty;
  std::uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
  union {
    std::int16_t bool_value;  // VARIANT_TRUE is -1
    std::uint16_t ui2;
    std::uint32_t ui4;
    std::int32_t i4;
    std::uint64_t ui8;
    std::int64_t i8;
    wchar_t* bstr;  // its size in bytes is the 32-bit word before it
    struct {
      std::uint32_t size;
      void* data;
    } blob;
  };
  PropVariant() : blob{0, nullptr} {}
};
static_assert(sizeof(PropVariant) == 8 + 2 * sizeof(void*), "PROPVARIANT's layout");

// Item properties (PropID.h).
enum PropId : std::uint32_t {
  kpidPath = 3,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidAttrib = 9,
  kpidEncrypted = 15,
  kpidMethod = 22,
  kpidSymLink = 54,
  kpidErrorFlags = 71,
  kpidHardLink = 90,
};
// The format properties GetHandlerProperty2 gives (NHandlerPropID).
enum HandlerPropId : std::uint32_t { kHandlerName = 0, kHandlerClassId = 1 };

// NExtract::NAskMode and NExtract::NOperationResult.
enum AskMode : std::int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };
enum OperationResult : std::int32_t {
  kResultOk = 0,
  kUnsupportedMethod,
  kDataError,
  kCrcError,
  kUnavailable,
  kUnexpectedEnd,
  kDataAfterEnd,
  kIsNotArc,
  kHeadersError,
  kWrongPassword,
};

struct IUnknown {
  virtual HResult DIZ_7Z_CALL QueryInterface(const Guid& iid, void** object) = 0;
  virtual std::uint32_t DIZ_7Z_CALL AddRef() = 0;
  virtual std::uint32_t DIZ_7Z_CALL Release() = 0;
};

struct ISequentialInStream : IUnknown {
  virtual HResult DIZ_7Z_CALL Read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

// Seek origins as in SEEK_SET, SEEK_CUR, SEEK_END.
struct IInStream : ISequentialInStream {
  virtual HResult DIZ_7Z_CALL Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) = 0;
};

struct ISequentialOutStream : IUnknown {
  virtual HResult DIZ_7Z_CALL Write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};

// Called from the library's own threads too.
struct IProgress : IUnknown {
  virtual HResult DIZ_7Z_CALL SetTotal(std::uint64_t total) = 0;
  virtual HResult DIZ_7Z_CALL SetCompleted(const std::uint64_t* completed) = 0;
};

struct IArchiveOpenCallback : IUnknown {
  virtual HResult DIZ_7Z_CALL SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
  virtual HResult DIZ_7Z_CALL SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
};

struct IArchiveExtractCallback : IProgress {
  virtual HResult DIZ_7Z_CALL GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t ask_mode) = 0;
  virtual HResult DIZ_7Z_CALL PrepareOperation(std::int32_t ask_mode) = 0;
  virtual HResult DIZ_7Z_CALL SetOperationResult(std::int32_t result) = 0;
};

struct IInArchive : IUnknown {
  virtual HResult DIZ_7Z_CALL Open(IInStream* stream, const std::uint64_t* max_check_start_position,
                                   IArchiveOpenCallback* callback) = 0;
  virtual HResult DIZ_7Z_CALL Close() = 0;
  virtual HResult DIZ_7Z_CALL GetNumberOfItems(std::uint32_t* count) = 0;
  virtual HResult DIZ_7Z_CALL GetProperty(std::uint32_t index, std::uint32_t prop_id, PropVariant* value) = 0;
  // indices sorted; test_mode != 0 tests without writing.
  virtual HResult DIZ_7Z_CALL Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t test_mode,
                                      IArchiveExtractCallback* callback) = 0;
  virtual HResult DIZ_7Z_CALL GetArchiveProperty(std::uint32_t prop_id, PropVariant* value) = 0;
};

// The library's exports.
using CreateObjectFunction = HResult(DIZ_7Z_CALL*)(const Guid* class_id, const Guid* iid, void** object);
using GetNumberOfFormatsFunction = HResult(DIZ_7Z_CALL*)(std::uint32_t* count);
using GetHandlerProperty2Function = HResult(DIZ_7Z_CALL*)(std::uint32_t format, std::uint32_t prop_id,
                                                         PropVariant* value);

}  // namespace diz::unarc::sevenzip
