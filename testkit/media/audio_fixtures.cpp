/*
 * Makes test sound and measures it. Speech and G.711 decodes come from external programs that
 * leave their files under mediaDir(), while tones and noise are computed in memory. The measures
 * work on samples alone and touch no disk. A function that depends on a tool returns an empty
 * vector when that tool fails, so a caller has to check for emptiness before judging the sound.
 */
#include "testkit/media/audio_fixtures.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

#include "testkit/media/media.h"

namespace tk {

const Pcm& speech8k() {
  static Pcm pcm;
  static std::once_flag once;
  // A failed attempt returns normally and so counts as the one call: the result then stays empty
  // for the rest of the process.
  std::call_once(once, [] {
    const std::string wav = mediaDir() + "/speech.wav";
    const std::string raw = mediaDir() + "/speech8k.raw";
    const std::string text =
        "The quick brown fox jumps over the lazy dog. Please open the front door, the visitor is waiting "
        "outside in the rain. Seven, eight, nine, ten.";
    if (runProgram({"espeak-ng", "-s", "150", "-w", wav, text}) != 0) return;
    // No dither (-D): sox would otherwise add fresh random noise on every run, and a judge near a tie (a
    // voice's pitch against its first harmonic) would flip between runs.
    if (runProgram({"sox", "-D", wav, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw}) !=
        0)
      return;
    const std::vector<uint8_t> b = readFile(raw);
    pcm = toPcm(b.data(), b.size());
  });
  return pcm;
}

Pcm tone(double hz, int ms, double amplitude, int rate) {
  // The length truncates to whole samples: 20 ms at 8000 Hz gives 160.
  Pcm p(size_t(rate) * size_t(ms) / 1000);
  for (size_t i = 0; i < p.size(); ++i)
    p[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
  return p;
}

Pcm whiteNoise(int ms, double amplitude, uint32_t seed, int rate) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-amplitude, amplitude);
  Pcm p(size_t(rate) * size_t(ms) / 1000);
  for (auto& s : p) s = int16_t(std::lround(d(gen)));
  return p;
}

double levelDb(const int16_t* s, size_t n) {
  if (n == 0) return -200;
  double e = 0;
  for (size_t i = 0; i < n; ++i) e += double(s[i]) * s[i];
  const double rms = std::sqrt(e / double(n));
  // All-zero samples skip the logarithm, which would give minus infinity. An RMS of 3276.8 gives
  // -20 dB.
  return rms <= 0 ? -200 : 20 * std::log10(rms / 32768.0);
}

double dominantHz(const Pcm& p, int rate, double lo, double hi) {
  const auto power = [&](double f) {
    double re = 0, im = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      const double a = 2 * M_PI * f * double(i) / rate;
      re += p[i] * std::cos(a);
      im -= p[i] * std::sin(a);
    }
    return re * re + im * im;
  };
  // Starting below zero power lets the first candidate win even on silence, so silent or empty
  // input returns `lo`.
  double best = lo, bestP = -1;
  for (double f = lo; f <= hi; f += 1.0) {
    const double pw = power(f);
    if (pw > bestP) bestP = pw, best = f;
  }
  const double c = best;
  for (double f = c - 1; f <= c + 1; f += 0.1) {
    const double pw = power(f);
    if (pw > bestP) bestP = pw, best = f;
  }
  return best;
}

std::vector<uint8_t> toBytes(const Pcm& p) {
  std::vector<uint8_t> b(p.size() * 2);
  if (!p.empty()) std::memcpy(b.data(), p.data(), b.size());
  return b;
}

Pcm toPcm(const uint8_t* bytes, size_t n) {
  // An odd last byte is dropped: 5 bytes give 2 samples.
  Pcm p(n / 2);
  if (!p.empty()) std::memcpy(p.data(), bytes, p.size() * 2);
  return p;
}

Pcm ffmpegDecodeG711(const std::string& format, const std::vector<uint8_t>& codes) {
  static std::atomic<int> counter{0};
  // The atomic counter gives each call its own file names, so concurrent decodes don't overwrite
  // each other.
  const std::string base = mediaDir() + "/g711_" + std::to_string(counter++);
  if (!writeFile(base + ".raw", codes)) return {};
  if (runProgram({"ffmpeg", "-v", "error", "-y", "-f", format, "-ar", "8000", "-ac", "1", "-i", base + ".raw", "-f",
                  "s16le", "-acodec", "pcm_s16le", base + ".pcm"}) != 0)
    return {};
  const std::vector<uint8_t> b = readFile(base + ".pcm");
  return toPcm(b.data(), b.size());
}

}  // namespace tk
