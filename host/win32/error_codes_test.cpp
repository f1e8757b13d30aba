// The Windows host's error table, row by row (run under wine).
#include "host/win32/error_codes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "host/host.h"

namespace diz::win32 {
namespace {

struct Row {
  DWORD error;
  Operation op;
  int code;
};

constexpr Operation kOpen = Operation::kOpen, kRead = Operation::kRead, kWrite = Operation::kWrite,
                    kClose = Operation::kClose, kOther = Operation::kOther, kStart = Operation::kStart;

// An open and a create are both kOpen; a delete is kOther.
constexpr Row kRows[] = {
    {ERROR_SUCCESS, kOpen, kOk},
    {ERROR_FILE_NOT_FOUND, kOpen, kFileNotFound},       {ERROR_FILE_NOT_FOUND, kOther, kFileNotFound},
    {ERROR_INVALID_NAME, kOpen, kFileNotFound},         {ERROR_PATH_NOT_FOUND, kOpen, kPathNotFound},
    {ERROR_PATH_NOT_FOUND, kOther, kPathNotFound},      {ERROR_BAD_PATHNAME, kOpen, kPathNotFound},
    {ERROR_INVALID_DRIVE, kOpen, kPathNotFound},        {ERROR_DIRECTORY, kOpen, kPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, kOpen, kTooManyOpenFiles},
    // Refused: 5 on an open, a create and a delete.
    {ERROR_ACCESS_DENIED, kOpen, kAccessDenied},        {ERROR_ACCESS_DENIED, kOther, kAccessDenied},
    {ERROR_SHARING_VIOLATION, kOpen, kAccessDenied},    {ERROR_SHARING_VIOLATION, kOther, kAccessDenied},
    {ERROR_LOCK_VIOLATION, kOpen, kAccessDenied},       {ERROR_LOCK_VIOLATION, kOther, kAccessDenied},
    {ERROR_ACCESS_DENIED, kRead, kAccessDenied},        {ERROR_ACCESS_DENIED, kWrite, kGeneralFailure},
    {ERROR_LOCK_VIOLATION, kWrite, kGeneralFailure},
    // A taken name: 80 where a new file is made.
    {ERROR_FILE_EXISTS, kOpen, kFileExists},            {ERROR_ALREADY_EXISTS, kOpen, kFileExists},
    {ERROR_FILE_EXISTS, kOther, kAccessDenied},         {ERROR_ALREADY_EXISTS, kOther, kAccessDenied},
    {ERROR_FILE_EXISTS, kWrite, kGeneralFailure},
    {ERROR_INVALID_HANDLE, kRead, kInvalidHandle},      {ERROR_NOT_ENOUGH_MEMORY, kOpen, kNotEnoughMemory},
    {ERROR_OUTOFMEMORY, kWrite, kNotEnoughMemory},
    {ERROR_DISK_FULL, kWrite, kDiskFull},               {ERROR_HANDLE_DISK_FULL, kWrite, kDiskFull},
    {ERROR_DISK_FULL, kOpen, kDiskFull},                {ERROR_DISK_FULL, kClose, kDiskFull},
    {ERROR_WRITE_PROTECT, kWrite, kWriteProtected},     {ERROR_WRITE_PROTECT, kOpen, kWriteProtected},
    {ERROR_WRITE_PROTECT, kOther, kWriteProtected},
    {ERROR_NOT_READY, kRead, kWriteProtected + 2},      {ERROR_WRITE_FAULT, kWrite, kWriteFault},
    {ERROR_READ_FAULT, kRead, kReadFault},              {ERROR_GEN_FAILURE, kOpen, kGeneralFailure},
    // Anything else: refused where a name is looked at, a device error
    // where a file is read or written.
    {ERROR_INVALID_PARAMETER, kOpen, kAccessDenied},    {ERROR_INVALID_PARAMETER, kOther, kAccessDenied},
    {ERROR_INVALID_PARAMETER, kRead, kGeneralFailure},  {ERROR_INVALID_PARAMETER, kWrite, kGeneralFailure},
    {ERROR_INVALID_PARAMETER, kClose, kGeneralFailure},
    // A program that could not be started.
    {ERROR_SUCCESS, kStart, kOk},                       {ERROR_FILE_NOT_FOUND, kStart, kFileNotFound},
    {ERROR_PATH_NOT_FOUND, kStart, kFileNotFound},      {ERROR_INVALID_NAME, kStart, kFileNotFound},
    {ERROR_NOT_ENOUGH_MEMORY, kStart, kNotEnoughMemory}, {ERROR_OUTOFMEMORY, kStart, kNotEnoughMemory},
    {ERROR_ACCESS_DENIED, kStart, kAccessDenied},       {ERROR_BAD_EXE_FORMAT, kStart, kAccessDenied},
};

TEST(WindowsErrorTable, EveryRow) {
  for (const Row& row : kRows)
    EXPECT_EQ(row.code, DosCodeFor(row.error, row.op)) << "error " << row.error << ", operation "
                                                       << static_cast<int>(row.op);
}

}  // namespace
}  // namespace diz::win32
