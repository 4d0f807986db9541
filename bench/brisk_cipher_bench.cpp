// The framework's block cipher (packets, secure blocks) in MB/s, against OpenSSL's AES-256-CTR over the
// same buffer sizes; each cipher call includes its key schedule, as every packet pays it.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "brisk/fw/client/packetcipher.h"

namespace {

void BM_BlockCipher(benchmark::State& state) {
  std::vector<uint8_t> data(size_t(state.range(0)), 0x5a);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (auto _ : state) {
    brisk::fw::client::encryptBuffer(key, sizeof key, data.data(), data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BlockCipher)->Arg(1408)->Arg(64 << 10)->Arg(1 << 20);

void BM_Aes256Ctr(benchmark::State& state) {
  std::vector<uint8_t> data(size_t(state.range(0)), 0x5a);
  std::vector<uint8_t> out(data.size() + 16);
  const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                           1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {};
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int length = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, key, iv);
    EVP_EncryptUpdate(context, out.data(), &length, data.data(), int(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Aes256Ctr)->Arg(1408)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
