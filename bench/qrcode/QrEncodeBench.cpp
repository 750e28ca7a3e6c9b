// Encoding the phone link of the system information page (200 bytes, level
// Q) with the library's encoder beside Debian's reference encoder in the same
// run; the ratio of the two times is the figure that matters.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <string>

#include "haldenconfig/QrEncode.h"

namespace {

std::string Link() {
  std::string link = "http://app.example.test/app/get.html?pkgname=com.vendari.app.vendari&ch=7&q.php?s=";
  while (link.size() < 200) link += "Ab9-_";
  return link.substr(0, 200);
}

void BM_HaldenQrEncode(benchmark::State& state) {
  const std::string link = Link();
  static halden::QrSymbol symbol;
  for (auto _ : state) {
    benchmark::DoNotOptimize(halden::QR_Encode(link.c_str(), symbol));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HaldenQrEncode);

void BM_ReferenceQrEncode(benchmark::State& state) {
  const std::string link = Link();
  for (auto _ : state) {
    QRcode* code = QRcode_encodeString(link.c_str(), 0, QR_ECLEVEL_Q, QR_MODE_8, 1);
    benchmark::DoNotOptimize(code);
    QRcode_free(code);
  }
}
BENCHMARK(BM_ReferenceQrEncode);

}  // namespace

BENCHMARK_MAIN();
