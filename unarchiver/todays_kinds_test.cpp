// Today's kinds (7z, CAB, ISO 9660, tar in each of its streams) made by
// their real archivers, read by both back ends that read them: libarchive
// in one pass, and 7-Zip's console program as the Windows stand-in runs
// it (a compressed tar decoded first, its tar read from standard input).
// Each layout must give the same member through both.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "unarchiver/archive_file.h"
#include "unarchiver/backends.h"
#include "unarchiver/libarchive_reader.h"
#include "unarchiver/sevenzip_reader.h"

namespace diz::unarc {
namespace {

using diz::testing::TempDir;
using diz::testing::WriteFile;

using File = diz::testing::TreeFile;

struct Layout {
  const char* what;
  std::vector<File> files;
  std::optional<std::string> gives;  // the description, or none
};

const Layout kLayouts[] = {
    {"at the root, beside a folder's", {{"FILE_ID.DIZ", "root\r\n"}, {"top/FILE_ID.DIZ", "top\r\n"}}, "root\r\n"},
    {"the tarball's top folder", {{"game-1.0/FILE_ID.DIZ", "top\r\n"}, {"game-1.0/src/x.c", "int x;\n"}}, "top\r\n"},
    {"a file beside the folder", {{"README", "r\n"}, {"top/file_id.diz", "lower\r\n"}}, "lower\r\n"},
    {"two folders", {{"a/FILE_ID.DIZ", "a\r\n"}, {"b/README", "b\n"}}, std::nullopt},
    {"an empty second folder", {{"a/FILE_ID.DIZ", "a\r\n"}, {"b/", ""}}, std::nullopt},
    {"deeper than the folder", {{"a/b/FILE_ID.DIZ", "deep\r\n"}}, std::nullopt},
    {"DESC.SDI alone", {{"DESC.SDI", "sdi\r\n"}, {"README", "r\n"}}, "sdi\r\n"},
    {"DESC.SDI beside FILE_ID.DIZ", {{"DESC.SDI", "sdi\r\n"}, {"FILE_ID.DIZ", "diz\r\n"}}, "diz\r\n"},
    {"the folder's FILE_ID.DIZ before the root's DESC.SDI",
     {{"desc.sdi", "sdi\r\n"}, {"top/FILE_ID.DIZ", "top\r\n"}}, "top\r\n"},
    {"nothing", {{"README", "r\n"}}, std::nullopt},
};

struct Tool {
  const char* what;  // the archive's name ends so (7zz adds .7z to a name without)
  Format format;
  std::vector<std::string> programs;
  // The archive made of the files in src: a command run there, "ARCH"
  // standing for the archive's path and "NAMES" for the files' names.
  std::vector<std::string> command;
  bool keeps_empty_folders = true;  // a CAB holds files only
};

const Tool kTools[] = {
    {"7z", Format::kSevenZ, {"7zz"}, {"7zz", "a", "-bd", "ARCH", "NAMES"}},
    {"CAB", Format::kSevenZ, {"gcab"}, {"gcab", "-c", "-z", "ARCH", "NAMES"}, false},
    {"ISO", Format::kSevenZ, {"genisoimage"}, {"genisoimage", "-quiet", "-R", "-J", "-o", "ARCH", "."}},
    {"tar", Format::kTar, {"tar"}, {"tar", "-cf", "ARCH", "NAMES"}},
    {"tar.gz", Format::kTar, {"tar"}, {"tar", "-czf", "ARCH", "NAMES"}},
    {"tar.bz2", Format::kTar, {"tar", "bzip2"}, {"tar", "-cjf", "ARCH", "NAMES"}},
    {"tar.xz", Format::kTar, {"tar", "xz"}, {"tar", "-cJf", "ARCH", "NAMES"}},
    {"tar.zst", Format::kTar, {"tar", "zstd"}, {"tar", "--zstd", "-cf", "ARCH", "NAMES"}},
};

void Make(const Tool& tool, const Layout& layout, const std::string& archive) {
  diz::testing::RunResult r = diz::testing::ArchiveTree(tool.command, archive, layout.files);
  ASSERT_EQ(0, r.exit_code) << tool.command[0] << ": " << r.out << r.err;
}

using BackEnd = std::function<ReadResult(Format, const ArchiveFile&, std::string_view)>;

const struct {
  const char* what;
  BackEnd read;
} kBackEnds[] = {
    {"libarchive", ReadWithLibarchive},
    {"7-Zip", ReadWithSevenZip},
};

TEST(TodaysKinds, EveryLayoutByEveryArchiverThroughBothBackEnds) {
  for (const Tool& tool : kTools) {
    for (const std::string& program : tool.programs)
      ASSERT_TRUE(diz::testing::HaveProgram(program)) << program << " is not installed (make deps)";
    ASSERT_TRUE(diz::testing::HaveProgram("7zz")) << "7zz is not installed (make deps)";
    for (const Layout& layout : kLayouts) {
      const bool empty_folder = std::any_of(layout.files.begin(), layout.files.end(),
                                            [](const File& f) { return f.name.ends_with('/'); });
      if (empty_folder && !tool.keeps_empty_folders) continue;
      TempDir dir;
      const std::string path = dir / (std::string("archive.") + tool.what);
      Make(tool, layout, path);
      std::unique_ptr<diz::File> file;
      const ArchiveFile archive = OpenArchive(path, &file);
      ASSERT_NE(nullptr, archive.file);
      for (const auto& back_end : kBackEnds) {
        SCOPED_TRACE(std::string(tool.what) + ", " + layout.what + ", " + back_end.what);
        const ReadResult r = back_end.read(tool.format, archive, "FILE_ID.DIZ");
        if (layout.gives) {
          EXPECT_EQ(ReadStatus::kOk, r.status) << r.reason;
          EXPECT_EQ(*layout.gives, r.data);
        } else {
          EXPECT_EQ(ReadStatus::kNotFound, r.status) << r.reason;
        }
      }
    }
  }
}

// A plain compressed file holds no tar: no member, whichever back end;
// a tar inside a stream that fails its check, or is cut short, is damaged.
TEST(TodaysKinds, ACompressedFileWithoutATarAndADamagedStream) {
  ASSERT_TRUE(diz::testing::HaveProgram("7zz")) << "7zz is not installed (make deps)";
  TempDir dir;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "not a tar, line " + std::to_string(i) + "\n";
  WriteFile(dir / "text", text);
  for (const char* compressor : {"gzip", "bzip2", "xz", "zstd"}) {
    diz::testing::RunResult r = diz::testing::Run({compressor, "-kqf", dir / "text"});
    ASSERT_EQ(0, r.exit_code) << compressor << ": " << r.err;
  }
  for (const char* file : {"text.gz", "text.bz2", "text.xz", "text.zst"}) {
    std::unique_ptr<diz::File> handle;
    const ArchiveFile archive = OpenArchive(dir / file, &handle);
    for (const auto& back_end : kBackEnds) {
      SCOPED_TRACE(std::string(file) + ", " + back_end.what);
      EXPECT_EQ(ReadStatus::kNotFound, back_end.read(Format::kTar, archive, "FILE_ID.DIZ").status);
    }
  }
  // A tar.gz whose CRC no longer matches, and one cut before its end: the
  // tar's own end lies before either fault.
  Make(kTools[4], kLayouts[0], dir / "good.tgz");
  const std::string good = diz::testing::ReadFile(dir / "good.tgz");
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 8] ^= 1;
  WriteFile(dir / "crc.tgz", bad_crc);
  WriteFile(dir / "cut.tgz", good.substr(0, good.size() - 4));
  for (const char* file : {"crc.tgz", "cut.tgz"}) {
    std::unique_ptr<diz::File> handle;
    const ArchiveFile archive = OpenArchive(dir / file, &handle);
    for (const auto& back_end : kBackEnds) {
      SCOPED_TRACE(std::string(file) + ", " + back_end.what);
      EXPECT_EQ(ReadStatus::kFailed, back_end.read(Format::kTar, archive, "FILE_ID.DIZ").status);
    }
  }
}

// A 7z method libarchive lacks (the ARM64 filter): 7-Zip reads it after
// libarchive has failed.
TEST(TodaysKinds, SevenZipAfterLibarchive) {
  ASSERT_TRUE(diz::testing::HaveProgram("7zz")) << "7zz is not installed (make deps)";
  TempDir dir;
  diz::testing::RunResult made = diz::testing::ArchiveTree({"7zz", "a", "-bd", "-mf=ARM64", "ARCH", "NAMES"},
                                                           dir / "arm.7z", {{"FILE_ID.DIZ", "ARM64\r\n"}});
  ASSERT_EQ(0, made.exit_code) << made.err;
  std::unique_ptr<diz::File> file;
  const ArchiveFile archive = OpenArchive(dir / "arm.7z", &file);
  EXPECT_EQ(ReadStatus::kFailed, ReadWithLibarchive(Format::kSevenZ, archive, "FILE_ID.DIZ").status);
  const ReadResult r = ReadMember(BackendsFor(Format::kSevenZ), archive, "FILE_ID.DIZ");
  EXPECT_EQ(ReadStatus::kOk, r.status) << r.reason;
  EXPECT_EQ("ARM64\r\n", r.data);
}

TEST(TodaysKinds, SevenZipIsToldTheTypeByTheArchivesFirstBytes) {
  EXPECT_EQ("-t7z", TypeSwitch(Format::kSevenZ, std::string("7z\xBC\xAF\x27\x1C", 6)));
  EXPECT_EQ("-tcab", TypeSwitch(Format::kSevenZ, "MSCF"));
  EXPECT_EQ("-tiso", TypeSwitch(Format::kSevenZ, std::string(16, '\0')));
  EXPECT_EQ("-tgzip", TypeSwitch(Format::kTar, "\x1F\x8B\x08"));
  EXPECT_EQ("-tbzip2", TypeSwitch(Format::kTar, "BZh9"));
  EXPECT_EQ("-txz", TypeSwitch(Format::kTar, std::string("\xFD" "7zXZ\0", 6)));
  EXPECT_EQ("-tzstd", TypeSwitch(Format::kTar, "\x28\xB5\x2F\xFD"));
  EXPECT_EQ("-ttar", TypeSwitch(Format::kTar, "game/"));
  EXPECT_EQ(64u << 20, InnerTarCap(0));
  EXPECT_EQ((64u << 20) + 64u * 1000, InnerTarCap(1000));
  EXPECT_EQ(512u << 20, InnerTarCap(std::uint64_t{1} << 40));
}

}  // namespace
}  // namespace diz::unarc
