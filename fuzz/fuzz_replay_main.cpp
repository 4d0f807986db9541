// A fuzz target's entry point as a plain program, for the builds without libFuzzer: every file named
// on the command line, and every file of every folder named (in name order), goes once to
// LLVMFuzzerTestOneInput, after LLVMFuzzerInitialize when the target defines one. Each input is
// handed over in a block of its own size, as libFuzzer does, so a read past it shows under the
// address sanitizer. A crash names the input it happened on; no input at all is an error. After the
// last input the process ends at once (see the end of main). What the target writes in the temporary
// folder lands in a folder of the run, removed at its end.
//
//   <target>_replay FILE|FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// The sanitizer runtime's leak check, in a sanitizer build.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path named = argv[i];
    std::error_code error;
    if (fs::is_directory(named, error)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry& entry : fs::directory_iterator(named, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(named, error)) {
      inputs.push_back(named);
    } else {
      std::fprintf(stderr, "%s: no such file or folder: %s\n", argv[0], argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no input to replay\n", argv[0]);
    return 1;
  }
  // The files a target writes go to a folder of this run, removed at the end.
  std::string scratch = (fs::temp_directory_path() / "fuzz_replay.XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    std::fprintf(stderr, "%s: cannot make a scratch folder in %s\n", argv[0], fs::temp_directory_path().c_str());
    return 1;
  }
  setenv("TMPDIR", scratch.c_str(), 1);
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
      return 1;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
    const std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    LLVMFuzzerTestOneInput(block.get(), bytes.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
  // A target keeps what it made for the whole process, as under the fuzzer: an engine instance, a
  // GUI, and their threads (a texture load under way, a replay of the last frame). The exit's
  // teardown of statics and libraries would run under those threads, so the process ends here,
  // after the leak check a sanitizer build makes at exit.
  if (__lsan_do_leak_check) __lsan_do_leak_check();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  std::fflush(nullptr);
  std::_Exit(0);
}
