/*
 * Follows archive lists from text to unpacked files. A list line holds the path in the archive, a
 * tab and the source file; readArchiveList() turns the lines into entries, buildArchive() packs
 * them, and unpackIfChanged() writes them below a root folder. The tests compare the files on disk
 * with the sources, check the error for lines that must be refused, and do the same comparison for
 * the archive made by the build. Temporary files live in a PackFolder.
 */
#include "brisk/common/archivelist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/util/md5.h"
#include "brisk/tests/pack_fixture.h"
#include "qel_build_paths.h"

namespace brisk::common {
namespace {

// Binary mode keeps line endings and zero bytes as they are. A file that cannot be opened reads as
// an empty string, so a caller that needs it to exist has to check for that.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string md5Of(const std::string& bytes) {
  uint8_t digest[16];
  fw::util::Md5 md5;
  md5.update(bytes.data(), int32_t(bytes.size()));
  md5.final(digest);
  // Returns the 16 raw digest bytes, not hex text, and the digest file on disk is compared in that
  // form.
  return std::string(reinterpret_cast<char*>(digest), 16);
}

// Each listed file lands under its path with its bytes: nested folders, an empty file, every byte
// value, and a file of several chunks.
TEST(ArchiveList, ListedFilesComeBackUnderTheirPaths) {
  fw::testing::PackFolder folder;
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += char(i);
  std::string large;
  // The step 7919 leaves 15 modulo 26, so the letters run a, p, e and so on through the whole
  // alphabet before repeating. The product stays within a 32-bit int up to an i of about 271000; a
  // much larger file needs a wider type.
  for (int i = 0; i < 150000; ++i) large += char('a' + (i * 7919) % 26);
  const struct {
    const char* path;
    std::string bytes;
  } files[] = {
      {".brisk/readme.txt", "text\n"},
      {"root/system/empty.config", ""},
      {".brisk/sound/se/bytes.bin", allBytes},
      {"root/large.bin", large},
  };
  std::string list = "\n";  // an empty line is skipped
  for (size_t i = 0; i < std::size(files); ++i) {
    const std::string source = folder.write("sources/file" + std::to_string(i), files[i].bytes);
    // Files 1 and 3 end their lines with a carriage return and newline, so the reader must not
    // take the carriage return as part of the source path.
    list += std::string(files[i].path) + "\t" + source + (i % 2 ? "\r\n" : "\n");
  }
  std::vector<ArchiveWriterEntry> entries;
  std::string error;
  ASSERT_TRUE(readArchiveList(list, entries, error)) << error;
  ASSERT_EQ(entries.size(), std::size(files));

  const std::string archive = buildArchive(entries);
  const std::string root = folder.path() + "/data";
  std::filesystem::create_directories(root);
  ASSERT_TRUE(fw::frame::unpackIfChanged(root, "bootdat_brisk", archive.data(), archive.size()));
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    EXPECT_EQ(readAll(root + "/" + file.path), file.bytes);
  }
  // The same archive a second time must count as unchanged and return false.
  EXPECT_FALSE(fw::frame::unpackIfChanged(root, "bootdat_brisk", archive.data(), archive.size()));
}

TEST(ArchiveList, RefusesLinesThatCannotBeBuilt) {
  fw::testing::PackFolder folder;
  const std::string source = folder.write("source.txt", "x");
  const struct {
    const char* name;
    std::string list;
    const char* error;
  } cases[] = {
      {"no tab", "a.txt " + source + "\n", "line 1: expected"},
      {"outside the folder", "../a.txt\t" + source + "\n", "line 1: a path that cannot be unpacked"},
      {"absolute", "/a.txt\t" + source + "\n", "line 1: a path that cannot be unpacked"},
      {"a folder marker", "a/.\t" + source + "\n", "line 1: a path that cannot be unpacked"},
      {"empty path", "\t" + source + "\n", "line 1: a path that cannot be unpacked"},
      {"listed twice", "a.txt\t" + source + "\nb.txt\t" + source + "\na.txt\t" + source + "\n",
       "line 3: a path listed twice"},
      {"missing source", "a.txt\t" + source + "\nb.txt\t" + folder.path() + "/none\n",
       "line 2: cannot read the source file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a leftover entry so that the test notices a failure that returns without
    // emptying the list.
    std::vector<ArchiveWriterEntry> entries{{"left", "over"}};
    std::string error;
    EXPECT_FALSE(readArchiveList(c.list, entries, error));
    // Finding the text at position 0 makes this a prefix check, so the message may go on with
    // details after it.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_TRUE(entries.empty());
  }
}

// The archive the build stores in the program unpacks to exactly the files its list names.
TEST(ArchiveList, TheProgramsBootArchiveHoldsItsListedFiles) {
  const std::string archive = readAll(QEL_BOOT_ARCHIVE_FILE);
  // Stops here if the archive could not be read, as readAll() reports no error of its own.
  ASSERT_FALSE(archive.empty());
  std::vector<ArchiveWriterEntry> entries;
  std::string error;
  ASSERT_TRUE(readArchiveList(readAll(QEL_BOOT_ARCHIVE_LIST), entries, error)) << error;
  ASSERT_FALSE(entries.empty());

  fw::testing::PackFolder folder;
  const std::string root = folder.path() + "/data";
  std::filesystem::create_directories(root);
  ASSERT_TRUE(fw::frame::unpackIfChanged(root, "bootdat_brisk", archive.data(), archive.size()));
  size_t unpacked = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    // Names beginning with .hash_ are not counted, since the unpacker's bookkeeping is not in the
    // list.
    if (item.is_regular_file() && item.path().filename().string().rfind(".hash_", 0) != 0) ++unpacked;
  }
  // Equal counts rule out extra files, and the loop below finds missing or altered ones; neither
  // check is enough alone.
  EXPECT_EQ(unpacked, entries.size());
  for (const ArchiveWriterEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(readAll(root + "/" + entry.name), entry.data);
  }
  // The stored digest must be that of the whole archive, not of the files in it.
  EXPECT_EQ(readAll(fw::frame::archiveDigestPath(root, "bootdat_brisk")), md5Of(archive));
}

}  // namespace
}  // namespace brisk::common
