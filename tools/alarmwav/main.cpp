// alarmwav: writes the five alarm sounds Alarm1.wav .. Alarm5.wav into a
// folder (8 kHz, 16-bit mono PCM, one second each). Each sound class has a
// pattern of its own, from an urgent two-tone warble (1) to a soft chime (5).
//
//   alarmwav FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kRate = 8000;
constexpr double kPi = 3.14159265358979323846;

struct Pattern {
  double toneA, toneB;  // Hz, alternating
  double switchHz;      // alternations a second
  double level;         // 0..1
};

const Pattern kPatterns[5] = {
    {1400, 900, 8, 0.7}, {1100, 800, 4, 0.6}, {900, 700, 2, 0.5}, {750, 750, 1, 0.45}, {600, 900, 1, 0.3},
};

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void PutTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

std::vector<uint8_t> Wav(const Pattern& p) {
  std::vector<int16_t> samples(kRate);
  double phase = 0;
  for (int i = 0; i < kRate; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const bool second = static_cast<int>(t * p.switchHz * 2) % 2 == 1;
    phase += 2 * kPi * (second ? p.toneB : p.toneA) / kRate;
    const double fade = std::min(1.0, std::min(t, 1.0 - t) * 50);  // no clicks at the loop point
    samples[i] = static_cast<int16_t>(std::sin(phase) * p.level * fade * 32767);
  }
  std::vector<uint8_t> b;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  PutTag(b, "RIFF");
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, kRate);
  Put32(b, kRate * 2);
  Put16(b, 2);
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, dataBytes);
  for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
  return b;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: alarmwav FOLDER\n");
    return 2;
  }
  for (int n = 1; n <= 5; ++n) {
    const std::string path = std::string(argv[1]) + "/Alarm" + std::to_string(n) + ".wav";
    const std::vector<uint8_t> bytes = Wav(kPatterns[n - 1]);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "alarmwav: cannot write %s\n", path.c_str());
      if (f) std::fclose(f);
      return 1;
    }
    std::fclose(f);
  }
  return 0;
}
