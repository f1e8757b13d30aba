// The POSIX host's error table, row by row.
#include "host/posix/error_codes.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/support/support.h"

namespace diz::posix {
namespace {

struct Row {
  int error;
  Operation op;
  int code;
};

constexpr Operation kOpen = Operation::kOpen, kRead = Operation::kRead, kWrite = Operation::kWrite,
                    kClose = Operation::kClose, kOther = Operation::kOther, kStart = Operation::kStart;

constexpr Row kRows[] = {
    {0, kOpen, kOk},                 {0, kWrite, kOk},
    {ENOENT, kOpen, kFileNotFound},  {ENOENT, kOther, kFileNotFound},
    {ENOTDIR, kOpen, kPathNotFound}, {ENOTDIR, kOther, kPathNotFound},
    // A taken name is 80 only where a new file is made.
    {EEXIST, kOpen, kFileExists},    {EEXIST, kOther, kAccessDenied},
    {EACCES, kOpen, kAccessDenied},  {EACCES, kOther, kAccessDenied},
    {EACCES, kRead, kAccessDenied},  {EACCES, kWrite, kGeneralFailure},
    {EPERM, kOpen, kAccessDenied},   {EPERM, kWrite, kGeneralFailure},
    {EISDIR, kOpen, kAccessDenied},  {EISDIR, kWrite, kGeneralFailure},
    {EROFS, kOpen, kAccessDenied},   {EROFS, kOther, kAccessDenied},
    {EROFS, kWrite, kWriteProtected}, {ENOSPC, kWrite, kDiskFull},
    {ENOSPC, kClose, kDiskFull},     {ENOSPC, kOpen, kDiskFull},
    {EDQUOT, kWrite, kDiskFull},     {ENOMEM, kOpen, kNotEnoughMemory},
    {EMFILE, kOpen, kTooManyOpenFiles}, {ENFILE, kOpen, kTooManyOpenFiles},
    {EBADF, kRead, kInvalidHandle},  {EBADF, kWrite, kInvalidHandle},
    {EIO, kRead, kReadFault},        {EIO, kWrite, kWriteFault},
    {EIO, kClose, kWriteFault},      {EIO, kOpen, kGeneralFailure},
    {EIO, kOther, kGeneralFailure},
    // Anything else: refused where a name is looked at, a device error
    // where a file is read or written.
    {ELOOP, kOpen, kAccessDenied},   {ELOOP, kOther, kAccessDenied},
    {ENXIO, kRead, kGeneralFailure}, {ENXIO, kWrite, kGeneralFailure},
    {ENXIO, kClose, kGeneralFailure},
    // A program that could not be started.
    {0, kStart, kOk},                {ENOENT, kStart, kFileNotFound},
    {ENOTDIR, kStart, kFileNotFound}, {ENOMEM, kStart, kNotEnoughMemory},
    {EAGAIN, kStart, kNotEnoughMemory}, {EMFILE, kStart, kTooManyOpenFiles},
    {ENFILE, kStart, kTooManyOpenFiles}, {EACCES, kStart, kAccessDenied},
    {ENOEXEC, kStart, kAccessDenied}, {ECANCELED, kStart, kAccessDenied},
};

TEST(PosixErrorTable, EveryRow) {
  for (const Row& row : kRows)
    EXPECT_EQ(row.code, DosCodeFor(row.error, row.op)) << "errno " << row.error << ", operation "
                                                       << static_cast<int>(row.op);
}

// A missing file is 2, a missing directory on its way 3.
TEST(PosixErrorTable, AMissingNameTellsAMissingDirectory) {
  testing::TempDir dir;
  EXPECT_EQ(kFileNotFound, DosCodeFor(ENOENT, kOpen, dir / "missing"));
  EXPECT_EQ(kPathNotFound, DosCodeFor(ENOENT, kOpen, dir / "none/missing"));
  EXPECT_EQ(kFileNotFound, DosCodeFor(ENOENT, kOther, "missing"));
}

}  // namespace
}  // namespace diz::posix
