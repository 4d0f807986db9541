// Writes an archive, for boot archives, fixtures and demo data:
//   brisk_archive <archive file> <folder> [configuration with "brisk_keys"]
//     every file below the folder, named relative to it;
//   brisk_archive --list <list file> <archive file>
//     the files of a list ("<path>\t<source file>" lines), in list order;
//   brisk_archive --embed <name> <list file> <archive file> <C++ source>
//     the files of a list ("<path>\t<source file>" lines), written as the archive file and as a C++
//     source that stores the same bytes in a program under <name> (brisk/fw/frame/embeddedarchive.h).
#include <cstdio>
#include <string>
#include <string_view>

#include "brisk/common/archivelist.h"
#include "brisk/common/filearchiver.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/util/packwriter.h"
#include "brisk/tools/tool_settings.h"

namespace {

using namespace brisk;

bool writeFile(const std::string& path, std::string_view bytes) {
  if (fw::util::FileUtil::writeFile(path.c_str(), bytes.data(), int64_t(bytes.size()), 0644) == 0) return true;
  std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return false;
}

bool isPlainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// The bytes as one string literal: printable characters as they are, everything else (and the
// quote, backslash and question mark) as a three-digit octal escape, so no escape runs into the next
// character.
std::string embeddedSource(const std::string& name, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 + 512);
  out += "// Written by brisk_archive: the archive \"" + name + "\" stored in the program.\n";
  out += "#include \"brisk/fw/frame/embeddedarchive.h\"\n\nnamespace {\n\nalignas(16) const char kBytes[] =\n";
  constexpr size_t kPerLine = 96;
  if (bytes.empty()) out += "\"\"\n";
  for (size_t at = 0; at < bytes.size(); at += kPerLine) {
    out += '"';
    for (const char c : bytes.substr(at, kPerLine)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
        out += c;
      } else {
        out += '\\';
        out += char('0' + (byte >> 6));
        out += char('0' + ((byte >> 3) & 7));
        out += char('0' + (byte & 7));
      }
    }
    out += "\"\n";
  }
  out += ";\n\nconst brisk::fw::frame::EmbeddedArchive kArchive(\"" + name + "\", kBytes, sizeof kBytes - 1);\n\n";
  out += "}  // namespace\n";
  return out;
}

bool readList(const char* listPath, std::vector<common::ArchiveWriterEntry>& entries) {
  const auto list = fw::util::FileUtil::readFile(listPath);
  if (!list) {
    std::fprintf(stderr, "cannot read the list %s\n", listPath);
    return false;
  }
  std::string error;
  if (!common::readArchiveList(std::string_view(reinterpret_cast<const char*>(list->data()), size_t(list->size())),
                               entries, error)) {
    std::fprintf(stderr, "%s: %s\n", listPath, error.c_str());
    return false;
  }
  return true;
}

int embed(const std::string& name, const char* listPath, const std::string& archivePath,
          const std::string& sourcePath) {
  if (!isPlainName(name)) {
    std::fprintf(stderr, "an archive name is letters, digits and '_': %s\n", name.c_str());
    return 2;
  }
  std::vector<common::ArchiveWriterEntry> entries;
  if (!readList(listPath, entries)) return 1;
  const std::string bytes = common::buildArchive(entries);
  if (!writeFile(archivePath, bytes) || !writeFile(sourcePath, embeddedSource(name, bytes))) return 1;
  std::printf("%s: %zu entries, %zu bytes\n", name.c_str(), entries.size(), bytes.size());
  return 0;
}

int packList(const char* listPath, const std::string& archivePath) {
  std::vector<common::ArchiveWriterEntry> entries;
  if (!readList(listPath, entries)) return 1;
  const std::string bytes = common::buildArchive(entries);
  if (!writeFile(archivePath, bytes)) return 1;
  std::printf("%s: %zu entries, %zu bytes\n", archivePath.c_str(), entries.size(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string_view(argv[1]) == "--embed") return embed(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 4 && std::string_view(argv[1]) == "--list") return packList(argv[2], argv[3]);
  if (argc < 3 || argc > 4 || std::string_view(argv[1]).starts_with("--")) {
    std::fprintf(stderr,
                 "usage: %s <archive file> <folder> [configuration]\n"
                 "       %s --list <list file> <archive file>\n"
                 "       %s --embed <name> <list file> <archive file> <C++ source>\n",
                 argv[0], argv[0], argv[0]);
    return 2;
  }
  if (argc == 4 && !tools::applyConfigurationKeys(argv[3])) return 1;
  std::vector<common::ArchiveWriterEntry> entries;
  for (auto& file : fw::util::collectPackEntries(argv[2])) entries.push_back({file.name, std::move(file.data)});
  const std::string bytes = common::buildArchive(entries);
  if (!writeFile(argv[1], bytes)) return 1;
  std::printf("%s: %zu entries, %zu bytes\n", argv[1], entries.size(), bytes.size());
  return 0;
}
