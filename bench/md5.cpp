// Our MD5 against OpenSSL's on the same 1 MiB buffer; compare the bytes_per_second columns.
#include "common/crypto/md5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <cstdint>

namespace {

// Builds the 1 MiB buffer once, on first use, so neither benchmark pays for it inside its timed
// loop and both hash exactly the same bytes.
const QByteArray& Buffer() {
  static const QByteArray buffer = [] {
    QByteArray bytes(1 << 20, Qt::Uninitialized);
    // Each byte takes the low 8 bits of the 32-bit state after three shift-xor steps; the seed
    // must be nonzero, since a zero state would stay zero and fill the buffer with zeros.
    uint32_t x = 2463534242u;  // xorshift: cheap, incompressible enough for a hash
    for (char& c : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = char(x);
    }
    return bytes;
  }();
  return buffer;
}

void BM_LumoraMd5(benchmark::State& state) {
  const QByteArray& data = Buffer();
  unsigned char digest[16];
  for (auto _ : state) {
    // A fresh context is made and initialised in every round, so each iteration hashes the whole
    // buffer from the start.
    lumora::TMd5Context context;
    lumora::Md5Init(context);
    lumora::Md5Update(context, data.constData(), size_t(data.size()));
    lumora::Md5Final(context, digest);
    benchmark::DoNotOptimize(digest);
  }
  // bytes_per_second is iterations × 1,048,576 divided by the measured time.
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_OpenSslMd5(benchmark::State& state) {
  const QByteArray& data = Buffer();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest is looked up once outside the loop; EVP_Digest does init, update and final in one
  // call and returns 1 on success.
  const EVP_MD* md5 = EVP_md5();
  for (auto _ : state) {
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &length, md5, nullptr) != 1) {
      state.SkipWithError("EVP_Digest failed");
      break;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

}  // namespace

BENCHMARK(BM_LumoraMd5);
BENCHMARK(BM_OpenSslMd5);
BENCHMARK_MAIN();
