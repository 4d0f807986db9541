// Checksums, digests and text conversions over typical sizes: key texts, file names and whole files.
// Each engine routine runs beside the library users know for the same work (zlib's crc32, OpenSSL's
// MD5 and Base64 blocks, the C library's iconv), on the same bytes, so the ratios compare like with
// like. Every pair is checked to give the same result before it is timed.
#include <iconv.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/engine_allocator_main.h"
#include "zu/foundation/base64.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/md5.h"
#include "zu/foundation/textencoder.h"

namespace {

// A fixed pattern, so that both sides of a pair and all runs see the same input. Since 131 is odd,
// the bytes pass through all 256 values before repeating: 7, 138, 13 and so on.
std::vector<uint8_t> bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + 7);
  return v;
}

// Japanese text in Shift-JIS mixed with ASCII, about `n` bytes.
std::string sjisText(size_t n) {
  // The unit is 27 bytes: 13 of ASCII and seven two-byte characters. Some second bytes, such as 7B
  // and 4C, lie in the ASCII range, so a converter has to keep track of lead bytes to read it
  // correctly.
  const std::string unit = "data/\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67_01.zpk ";
  std::string s;
  while (s.size() + unit.size() <= n) s += unit;
  // Whole units are appended, so no character is cut in half: asking for 64 bytes gives 54, asking
  // for 4096 gives 4077, and less than 27 gives an empty text.
  return s;
}

// A pair that disagrees would time different work: the run stops instead.
void requireSame(bool same, const char* what) {
  if (same) return;
  std::fprintf(stderr, "%s: the engine and its peer disagree\n", what);
  std::exit(1);
}

void Crc32Engine(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zuCrc32(data.data(), data.size(), 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Crc32Zlib(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  // The comparison runs before the loop and so stays out of the time. crc32_z is the zlib form
  // that takes a size_t length.
  requireSame(crc32_z(0, data.data(), data.size()) == zuCrc32(data.data(), data.size(), 0), "CRC-32");
  for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Crc32Engine)->Name("Crc32/zuCrc32")->Arg(16)->Arg(1024)->Arg(64 << 10);
BENCHMARK(Crc32Zlib)->Name("Crc32/zlib")->Arg(16)->Arg(1024)->Arg(64 << 10);

void md5Engine(const std::vector<uint8_t>& data, uint8_t digest[16]) {
  zuMd5 md5(data.data(), data.size());
  md5.final(digest);
}

// OpenSSL's fast path: the algorithm fetched once, one context reused.
struct OpenSslMd5 {
  EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~OpenSslMd5() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
  }
  void digest(const std::vector<uint8_t>& data, uint8_t out[16]) {
    // Initializing again resets the context after the previous final call, which is what allows
    // one context to serve all iterations.
    EVP_DigestInit_ex2(context, md, nullptr);
    EVP_DigestUpdate(context, data.data(), data.size());
    // The length pointer may be null because an MD5 digest has a fixed size of 16 bytes.
    EVP_DigestFinal_ex(context, out, nullptr);
  }
};

void Md5Engine(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  uint8_t digest[16];
  for (auto _ : state) {
    md5Engine(data, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Md5OpenSsl(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  OpenSslMd5 peer;
  uint8_t digest[16], engine[16];
  peer.digest(data, digest);
  md5Engine(data, engine);
  requireSame(std::memcmp(digest, engine, 16) == 0, "MD5");
  for (auto _ : state) {
    peer.digest(data, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Md5Engine)->Name("Md5/zuMd5")->Arg(1024)->Arg(64 << 10);
BENCHMARK(Md5OpenSsl)->Name("Md5/OpenSSL")->Arg(1024)->Arg(64 << 10);

// A Shift-JIS text and the engine's UTF-8 form of it.
struct SjisSample {
  std::string sjis, utf8;
  explicit SjisSample(size_t n) : sjis(sjisText(n)) {
    std::vector<char> out(zuTextEncoder::utf8CapacityForSJIS(sjis.size()));
    zuTextEncoder::encodeSJIStoUTF8(out.data(), sjis.c_str(), out.size());
    // Assigning from a char pointer copies up to the first zero, so the unused tail of the
    // capacity does not end up in the sample.
    utf8 = out.data();
  }
};

void SjisToUtf8(benchmark::State& state) {
  const std::string sjis = sjisText(size_t(state.range(0)));
  std::vector<char> out(zuTextEncoder::utf8CapacityForSJIS(sjis.size()));
  for (auto _ : state) benchmark::DoNotOptimize(zuTextEncoder::encodeSJIStoUTF8(out.data(), sjis.c_str(), out.size()));
  // The rate counts Shift-JIS bytes in both directions and for both libraries, so all four
  // conversion rows can be compared directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sjis.size()));
}
BENCHMARK(SjisToUtf8)->Name("SjisToUtf8/zuTextEncoder")->Arg(64)->Arg(4096);

void Utf8ToSjis(benchmark::State& state) {
  const SjisSample sample(size_t(state.range(0)));
  // Converting back gives the original length, and the extra byte is for the terminating zero.
  std::vector<char> out(sample.sjis.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zuTextEncoder::encodeUTF8toSJIS(out.data(), sample.utf8.c_str(), out.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.sjis.size()));
}
BENCHMARK(Utf8ToSjis)->Name("Utf8ToSjis/zuTextEncoder")->Arg(64)->Arg(4096);

// The C library's converter between code page 932 and UTF-8, opened once, converting whole texts.
struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {
    // iconv_open reports failure, such as an unknown code page name, with the value -1. Stopping
    // here also means that the destructor is not reached with an invalid descriptor.
    requireSame(cd != iconv_t(-1), "iconv_open");
  }
  ~Iconv() { iconv_close(cd); }
  // The converted text, or an empty one when the conversion stopped early.
  std::string convert(const std::string& in, std::vector<char>& out) {
    // A call with null buffers puts the descriptor back in its initial state, so a conversion that
    // stopped early can't affect the next text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const pointer for historical reasons of its interface; it advances the
    // pointer and leaves the text itself unchanged.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // The result is -1 for invalid input, for a character cut off at the end and for a full output
    // buffer. The empty string returned then fails the comparison made before timing, since the
    // samples are not empty.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) return {};
    // iconv has moved dst past the last byte written and adds no terminating zero, so the pointer
    // pair gives the length.
    return std::string(out.data(), dst);
  }
};

template <bool kToUtf8>
void SjisUtf8Iconv(benchmark::State& state) {
  const SjisSample sample(size_t(state.range(0)));
  const std::string& in = kToUtf8 ? sample.sjis : sample.utf8;
  Iconv converter(kToUtf8 ? "UTF-8" : "CP932", kToUtf8 ? "CP932" : "UTF-8");
  // Sized for the UTF-8 result, which is the larger one, so it serves both directions: the seven
  // Japanese characters of a unit take 21 bytes instead of 14, and the 54-byte sample becomes 68.
  std::vector<char> out(zuTextEncoder::utf8CapacityForSJIS(sample.sjis.size()));
  requireSame(converter.convert(in, out) == (kToUtf8 ? sample.utf8 : sample.sjis), "iconv");
  for (auto _ : state) benchmark::DoNotOptimize(converter.convert(in, out));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.sjis.size()));
}
BENCHMARK(SjisUtf8Iconv<true>)->Name("SjisToUtf8/iconv")->Arg(64)->Arg(4096);
BENCHMARK(SjisUtf8Iconv<false>)->Name("Utf8ToSjis/iconv")->Arg(64)->Arg(4096);

void DetectEncoding(benchmark::State& state) {
  const std::string sjis = sjisText(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zuTextEncoder::detectEncoding(sjis.c_str()));
}
BENCHMARK(DetectEncoding)->Arg(64)->Arg(4096);

void Base64RoundTrip(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  for (auto _ : state) {
    const auto text = zuBase64::encode(data.data(), int32_t(data.size()));
    benchmark::DoNotOptimize(zuBase64::decode(text->text().c_str()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// 48 bytes encode to 64 characters without padding, while 4096 leaves one byte over after 1365
// groups of three, so the padded ending is covered too.
BENCHMARK(Base64RoundTrip)->Arg(48)->Arg(4096);

// Bytes per second count the binary side of the conversion in both directions.
void Base64EncodeEngine(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zuBase64::encode(data.data(), int32_t(data.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Base64EncodeOpenSsl(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  // Four characters for each started group of three, plus the zero that EVP_EncodeBlock appends:
  // 4096 bytes give 1366 * 4 + 1 = 5465. The returned n leaves that zero out.
  std::vector<unsigned char> text((data.size() + 2) / 3 * 4 + 1);
  const int n = EVP_EncodeBlock(text.data(), data.data(), int(data.size()));
  requireSame(zuBase64::encode(data.data(), int32_t(data.size()))->text() ==
                  std::string(reinterpret_cast<const char*>(text.data()), size_t(n)),
              "Base64 encoding");
  for (auto _ : state) benchmark::DoNotOptimize(EVP_EncodeBlock(text.data(), data.data(), int(data.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Base64EncodeEngine)->Name("Base64Encode/zuBase64")->Arg(4096)->Arg(64 << 10);
BENCHMARK(Base64EncodeOpenSsl)->Name("Base64Encode/OpenSSL")->Arg(4096)->Arg(64 << 10);

// Lengths are multiples of three, so OpenSSL's block decoder (which keeps padding as zero bytes)
// gives exactly the bytes.
void Base64DecodeEngine(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  const auto text = zuBase64::encode(data.data(), int32_t(data.size()));
  for (auto _ : state) benchmark::DoNotOptimize(zuBase64::decode(text->text().c_str()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Base64DecodeOpenSsl(benchmark::State& state) {
  const auto data = bytes(size_t(state.range(0)));
  const auto text = zuBase64::encode(data.data(), int32_t(data.size()));
  const auto* in = reinterpret_cast<const unsigned char*>(text->text().data());
  const int inLength = int(text->text().size());
  // The block decoder writes three bytes for every four characters: 4095 bytes are 5460 characters
  // of text and come back as 4095.
  std::vector<unsigned char> out(data.size() + 3);
  const auto engine = zuBase64::decode(text->text().c_str());
  // EVP_DecodeBlock returns -1 for malformed text, which can't equal the size. The length is
  // tested first, so memcmp runs just when the decoder has filled that many bytes.
  requireSame(EVP_DecodeBlock(out.data(), in, inLength) == int(data.size()) &&
                  std::memcmp(out.data(), engine->data(), data.size()) == 0,
              "Base64 decoding");
  for (auto _ : state) benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), in, inLength));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Base64DecodeEngine)->Name("Base64Decode/zuBase64")->Arg(4095)->Arg(65535);
BENCHMARK(Base64DecodeOpenSsl)->Name("Base64Decode/OpenSSL")->Arg(4095)->Arg(65535);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithEngineAllocator(argc, argv); }
