/*
 * Prepares the program's files and identity at start-up. inf.dat is matched against computed
 * digests to find the project and environment, and archives are unpacked into the data root only
 * when their MD5 differs from the one stored there. Shaders are copied from the .brisk folder to
 * the resource folder, and resident.bin is read whole and indexed by entry name.
 */
#include "brisk/fw/frame/startupdata.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brisk/common/filearchiver.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/md5.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::frame {
namespace {

constexpr int kFolderMode = 0700;
constexpr uint8_t kNoDigest[16] = {};
constexpr const char* kAssertionSource = "fw/frame/MainFrame";

void md5(const void* data, size_t size, uint8_t digest[16]) {
  util::Md5 state;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Md5::update gets a 32-bit signed length, so larger input goes in pieces of at most 1 GiB:
    // 2.5 GiB becomes 1, 1 and 0.5.
    const int32_t part = int32_t(std::min<size_t>(size, 0x40000000));
    state.update(bytes, part);
    bytes += part;
    size -= size_t(part);
  }
  state.final(digest);
}

// A decimal 32-bit number filling the whole field; false otherwise.
bool parseInt32(const std::string& field, int32_t& value) {
  if (field.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(field.c_str(), &end, 10);
  // "12x" stops at the x and 3000000000 exceeds INT32_MAX; both are refused and value stays
  // untouched.
  if (errno == ERANGE || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = int32_t(parsed);
  return true;
}

}  // namespace

const EnvironmentLabel kEnvironmentLabels[4] = {
    {"relsteam", "rel"}, {"rel", "rel"}, {"dev", "dev"}, {"stg", "stg"}};

// The pieces are hashed back to back in this order with no separators, so changing one piece or
// the order gives digests that existing inf.dat files no longer match.
void environmentDigest(const char* identifier, const char* label, uint8_t digest[16]) {
  util::Md5 state;
  state.update(kEnvironmentPepper, int32_t(kEnvironmentPepperLength));
  state.update(identifier, int32_t(std::strlen(identifier)));
  state.update("win", 3);
  state.update(label, int32_t(std::strlen(label)));
  state.final(digest);
}

// inf.dat holds a bare 16-byte digest and no readable name, so the build is found by hashing the
// identifiers with each label until one matches. identifiers is a list ended by a null pointer and
// may itself be null.
EnvironmentChoice environmentFromInfDat(const std::string& programFolder, const char* const* identifiers) {
  EnvironmentChoice choice;
  const std::string path = programFolder + "/inf.dat";
  const std::shared_ptr<util::FileBuffer> file = util::FileUtil::readFile(path.c_str());
  if (!file) reportAssertion(kAssertionSource, __LINE__, nullptr, "fb != nullptr");
  if (!file || file->size() != 16) {
    if (file) reportAssertion(kAssertionSource, __LINE__, nullptr, "fb->getSize() == 16");
    // Without a file that names a build, the program runs as the release build.
    choice.environment = "rel";
    if (identifiers && identifiers[0]) choice.projectName = identifiers[0];
    return choice;
  }
  for (const char* const* identifier = identifiers; identifier && *identifier; ++identifier) {
    for (const EnvironmentLabel& row : kEnvironmentLabels) {
      uint8_t digest[16];
      environmentDigest(*identifier, row.label, digest);
      if (std::memcmp(digest, file->data(), 16) != 0) continue;
      choice.environment = row.environment;
      choice.projectName = *identifier;
      // relsteam and rel both give the environment rel; only this flag tells them apart.
      choice.storeBuild = std::strcmp(row.label, "relsteam") == 0;
      return choice;
    }
  }
  reportAssertion(kAssertionSource, __LINE__, nullptr, "serverenv_.length() > 0");
  reportAssertion(kAssertionSource, __LINE__, nullptr, "projectname_.length() > 0");
  return choice;
}

std::string archiveDigestPath(const std::string& dataRoot, const char* name) {
  return dataRoot + "/.hash_" + name + ".dat";
}

// True means the archive was unpacked now; false covers both an unchanged archive and a failed
// unpack, so callers cannot tell those two apart.
bool unpackIfChanged(const std::string& dataRoot, const char* name, const void* data, size_t size) {
  const std::string digestPath = archiveDigestPath(dataRoot, name);
  uint8_t digest[16];
  md5(data, size, digest);
  uint8_t stored[16];
  std::memcpy(stored, kNoDigest, 16);
  if (util::FileUtil::exists(digestPath.c_str())) {
    logPrintf("hash exist\n");
    const std::shared_ptr<util::FileBuffer> file = util::FileUtil::readFile(digestPath.c_str());
    // A digest file that is missing, unreadable or not 16 bytes long leaves kNoDigest in place, so
    // the archive counts as changed.
    if (file && file->size() == 16) std::memcpy(stored, file->data(), 16);
  }
  if (std::memcmp(stored, digest, 16) == 0) {
    logPrintf("equal hash\n");
    return false;
  }
  logPrintf("unpack to <%s>\n", dataRoot.c_str());
  common::FileArchiver archiver;
  const int result = archiver.unpackFromMemory(data, size, dataRoot.c_str(), kFolderMode);
  if (result < 0) {
    // No digest is kept, so the next start tries again.
    logPrintfError("unpack of <%s> failed (%d)\n", name, result);
    return false;
  }
  // Written only after the unpack succeeded; written earlier, an interrupted unpack would pass for
  // complete at the next start.
  util::FileUtil::writeFile(digestPath.c_str(), digest, 16, kFolderMode);
  return true;
}

bool unpackBootDat(const std::string& programFolder, const std::string& dataRoot) {
  if (programFolder.empty()) return false;
  const std::string path = programFolder + "/boot.dat";
  logPrintf("open <%s>\n", path.c_str());
  const std::shared_ptr<util::FileBuffer> file = util::FileUtil::readFile(path.c_str());
  if (!file) return false;
  logPrintf("read ok <%s>\n", path.c_str());
  logPrintf("opened\n");
  return unpackIfChanged(dataRoot, "bootdat_app", file->data(), size_t(file->size()));
}

void copyShader(const std::string& dataRoot) {
  const std::string target = dataRoot + "/sten/resource/shader";
  const std::string source = dataRoot + "/.brisk/shader";
  util::FileUtil::makeDirectories(target.c_str(), kFolderMode);
  util::FileUtil::listDirectory(source.c_str(), [&](const char* name) {
    if (name[0] != '.') {
      util::FileUtil::copyFile((source + "/" + name).c_str(), (target + "/" + name).c_str(), kFolderMode);
    }
    return true;
  });
}

ResidentFile::ResidentFile() = default;
ResidentFile::~ResidentFile() = default;

// True says the file was read, even if parse then found no usable entry. Clearing first means a
// failed load leaves nothing from the previous file.
bool ResidentFile::load(const std::string& dataRoot) {
  clear();
  const std::string path = dataRoot + "/root/resident.bin";
  logPrintf("regident path = %s\n", path.c_str());
  file_ = util::FileUtil::readFile(path.c_str());
  if (!file_) {
    logPrintf("regident not exist\n");
    return false;
  }
  logPrintf("regident file exist\n");
  parse(file_->data(), size_t(file_->size()));
  return true;
}

void ResidentFile::parse(const uint8_t* data, size_t size) {
  entries_.clear();
  const char* text = reinterpret_cast<const char*>(data);
  size_t at = 0;
  // The next '\n'-ended header line, or false when the file ends first or the line is too long.
  bool tooLong = false;
  auto nextLine = [&](std::string& line) {
    const void* end = std::memchr(text + at, '\n', size - at);
    if (!end) return false;
    const size_t length = size_t(static_cast<const char*>(end) - (text + at));
    if (length >= kHeaderLineCapacity) {
      tooLong = true;
      return false;
    }
    line.assign(text + at, length);
    at += length + 1;
    return true;
  };

  std::string line;
  if (!nextLine(line)) {
    if (tooLong) logPrintfError("resident.bin: a header line of 1024 bytes or more; the file is not used\n");
    return;
  }
  // Text that is not a number gives 0, and a zero or negative count leaves the index empty.
  const long long count = std::strtoll(line.c_str(), nullptr, 10);
  struct Pending {
    std::string name;
    int32_t offset, size;
  };
  std::vector<Pending> ordered;
  for (long long i = 0; i < count; ++i) {
    if (!nextLine(line)) {
      if (tooLong) logPrintfError("resident.bin: a header line of 1024 bytes or more; the file is not used\n");
      return;  // the header is cut short: no entry
    }
    std::string fields[3];
    size_t from = 0;
    int taken = 0;
    for (; taken < 3; ++taken) {
      const size_t separator = line.find("::", from);
      if (separator == std::string::npos) break;
      fields[taken] = line.substr(from, separator - from);
      from = separator + 2;
    }
    Pending entry;
    if (taken < 3 || !parseInt32(fields[1], entry.offset) || !parseInt32(fields[2], entry.size)) {
      logPrintfWarn("resident.bin: entry line %lld is not name::offset::size::; skipped\n", i + 1);
      continue;
    }
    entry.name = std::move(fields[0]);
    ordered.push_back(std::move(entry));
  }
  const size_t payload = at;
  const size_t payloadSize = size - payload;
  for (const Pending& entry : ordered) {
    // Negative values are refused before the casts would turn them into huge ones, and the 64-bit
    // sum cannot wrap; an entry ending exactly at the payload's end is accepted.
    if (entry.offset < 0 || entry.size < 0 || uint64_t(entry.offset) + uint64_t(entry.size) > payloadSize) {
      logPrintfWarn("resident.bin: entry <%s> lies outside the file; skipped\n", entry.name.c_str());
      continue;
    }
    // emplace keeps an existing key, so the first of two entries with one name wins.
    entries_.emplace(entry.name, ResidentEntry{data + payload + size_t(entry.offset), entry.size});
  }
}

const ResidentEntry* ResidentFile::find(const std::string& name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : &found->second;
}

void ResidentFile::clear() {
  // Entries point into file_'s buffer, so they go before it does; pointers obtained from find are
  // invalid after this as well.
  entries_.clear();
  file_.reset();
}

}  // namespace brisk::fw::frame
