// Figures of the UI kit's utilities, each against its anchor measured in the same run:
//  - validator checks per second over a mixed table of fields, against bare ICU matches of the same
//    patterns (compiled once, one matcher reset per text);
//  - guarded reads of a 1,000-element array against unchecked reads;
//  - Base64 and MD5 of 1 MB through the kit against platform/base directly;
//  - the 100 KB JPEG of a 1280 x 720 picture (time and encodings) against one quality-1.0 encoding.
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/uikit/Base64Helper.h"
#include "app/uikit/QLKPredicateHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/image_extras.h"
#include "app/uikit/safe_collections.h"
#include "platform/base/crypto.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `f` once and returns the elapsed seconds. The steady clock cannot jump when the system time
// is changed; callers put their repetitions inside `f`, so the clock is read just twice per
// figure.
template <typename F>
double secondsFor(F&& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Writing results to a volatile counts as an observable effect, so the compiler has to produce
// them and cannot drop the measured loops as dead code.
volatile size_t sink;

// Row order matters: validators() pairs each kit call with a row by its index, while the bare run
// walks the whole table. A new row also needs its call in the kit loop and a change to the factor
// 8.0.
struct Field {
  const char* pattern;
  const char* text;
};

// Each row: the pattern a validator applies and a text a form would hand it.
const Field kFields[] = {
    {R"(^[A-Za-z0-9_\-.]{1,16}$)", "admin_01"},
    {R"(^.{6,20}$)", "s3cret-pass"},
    {R"(^([1][34578]\d{9})$)", "13812345678"},
    {R"(^\w+((-\w+)|(\.\w+))*\@[A-Za-z0-9]+((\.|-)[A-Za-z0-9]+)*\.[A-Za-z0-9]+$)", "first.last@example.com"},
    {R"(^([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])$)",
     "192.168.1.254"},
    {R"(^[a-zA-Z0-9_. ()\u4E00-\u9FA5-\+]+$)", "Front door 1"},
    {R"(^[a-zA-Z0-9]+$)", "ABCD1234567"},
    {R"(^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,4}|[0-9]{1,3})(\]?)$)",
     "user_1@mail.example.cn"},
};

void validators() {
  auto& p = QLKPredicateHelper::shareInstance();
  constexpr int kRounds = 20000;
  size_t hits = 0;
  double kit = secondsFor([&] {
    for (int i = 0; i < kRounds; ++i) {
      hits += p.predicateDeviceName(kFields[0].text);
      hits += p.PredicateResignPasswordIslegal(kFields[1].text);
      hits += p.predicatePhoneNumLegal(kFields[2].text);
      hits += p.predicateEMAILIslegal(kFields[3].text);
      hits += p.isIP(kFields[4].text);
      hits += p.predicateDeviceNickName(kFields[5].text);
      hits += p.predicateIsAscNum(kFields[6].text);
      hits += QLRegularUtils::isValidateEmail(kFields[7].text);
    }
  });
  // Patterns are compiled and texts converted to UTF-16 before the second timing starts, so the
  // bare figure covers matching alone.
  std::vector<std::unique_ptr<icu::RegexMatcher>> matchers;
  std::vector<icu::UnicodeString> texts;
  for (const auto& f : kFields) {
    UErrorCode st = U_ZERO_ERROR;
    matchers.emplace_back(new icu::RegexMatcher(icu::UnicodeString::fromUTF8(f.pattern), 0, st));
    texts.push_back(icu::UnicodeString::fromUTF8(f.text));
  }
  size_t bareHits = 0;
  double bare = secondsFor([&] {
    for (int i = 0; i < kRounds; ++i) {
      for (size_t k = 0; k < matchers.size(); ++k) {
        // ICU calls return at once when handed a status that already holds a failure, so each
        // match starts with a fresh one.
        UErrorCode st = U_ZERO_ERROR;
        // The matcher refers to the string instead of copying it. `texts` is therefore filled
        // completely before the first reset and outlives the timed loop; growing it in between
        // could move the strings.
        matchers[k]->reset(texts[k]);
        bareHits += matchers[k]->matches(st);
      }
    }
  });
  sink = hits + bareHits;
  // 20,000 rounds of 8 fields make 160,000 checks on either side. The passes are printed next to
  // each other so that a difference in verdicts shows beside the speeds.
  double checks = kRounds * 8.0;
  std::printf("validator checks/s (mixed table)     kit %10.0f  bare ICU %10.0f  ratio %.2f  (passes %zu/%zu)\n",
              checks / kit, checks / bare, (checks / kit) / (checks / bare), hits, bareHits);
}

void guardedReads() {
  Json::Value array(Json::arrayValue);
  for (int i = 0; i < 1000; ++i) array.append(i);
  // Through the const reference the unchecked loop uses the const operator[], which never adds an
  // element.
  const Json::Value& view = array;
  constexpr int kRounds = 2000;
  int64_t sumGuarded = 0, sumBare = 0;
  double guarded = secondsFor([&] {
    for (int r = 0; r < kRounds; ++r)
      for (unsigned long i = 0; i < 1000; ++i) sumGuarded += safe::objectAtIndex(view, i).asInt();
  });
  double bare = secondsFor([&] {
    for (int r = 0; r < kRounds; ++r)
      for (Json::ArrayIndex i = 0; i < 1000; ++i) sumBare += view[i].asInt();
  });
  std::vector<int> vec(1000);
  for (int i = 0; i < 1000; ++i) vec[i] = i;
  int64_t vg = 0, vb = 0;
  double vecGuarded = secondsFor([&] {
    // Indexes stay below 1,000, the vector's length, so the result is dereferenced without a test.
    // The vector loops run ten times the JSON rounds, 20 million reads, hence the n * 10 in the
    // printed figures.
    for (int r = 0; r < kRounds * 10; ++r)
      for (unsigned long i = 0; i < 1000; ++i) vg += *safe::objectAtIndex(vec, i);
  });
  double vecBare = secondsFor([&] {
    for (int r = 0; r < kRounds * 10; ++r)
      for (size_t i = 0; i < 1000; ++i) vb += vec[i];
  });
  // All four sums go into the sink, so no read loop can be left out.
  sink = static_cast<size_t>(sumGuarded + sumBare + vg + vb);
  double n = kRounds * 1000.0;
  // Seconds over reads, times 1e9, gives nanoseconds: 0.02 s for 2 million reads is 10 ns.
  std::printf("reads of a 1,000-element JSON array  guarded %6.1f ns  unchecked %6.1f ns  ratio %.2f\n",
              guarded / n * 1e9, bare / n * 1e9, guarded / bare);
  std::printf("reads of a 1,000-element vector      guarded %6.2f ns  unchecked %6.2f ns  ratio %.2f\n",
              vecGuarded / (n * 10) * 1e9, vecBare / (n * 10) * 1e9, vecGuarded / vecBare);
}

void encodings() {
  std::vector<uint8_t> data(1 << 20);
  tv::randomBytes(data.data(), data.size());
  std::string text(data.begin(), data.end());
  // Replacing the zeros keeps the length, so both digests work through the full 1 MB.
  for (auto& c : text)
    if (c == 0) c = 1;  // the kit's digest stops at the first zero byte
  constexpr int kRounds = 20;
  size_t n = 0;
  double kit64 = secondsFor([&] {
    for (int i = 0; i < kRounds; ++i) n += Base64Helper::base64EncodedStringFrom(data).size();
  });
  double base64 = secondsFor([&] {
    for (int i = 0; i < kRounds; ++i) n += tv::base64Encode(data.data(), data.size()).size();
  });
  double kitMd5 = secondsFor([&] {
    for (int i = 0; i < kRounds; ++i) n += Base64Helper::md5HexDigest(text).size();
  });
  double md5 = secondsFor([&] {
    for (int i = 0; i < kRounds; ++i) n += tv::md5Hex(text).size();
  });
  sink = n;
  // Each round handles 1 MB, so rounds over seconds is MB/s: 20 rounds in 0.1 s is 200.
  auto mbs = [&](double s) { return kRounds / s; };
  std::printf("Base64 of 1 MB                       kit %7.0f MB/s  platform %7.0f MB/s  ratio %.2f\n", mbs(kit64),
              mbs(base64), mbs(kit64) / mbs(base64));
  std::printf("MD5 of 1 MB                          kit %7.0f MB/s  platform %7.0f MB/s  ratio %.2f\n", mbs(kitMd5),
              mbs(md5), mbs(kitMd5) / mbs(md5));
}

// A photo-like 1280 x 720 picture: smooth shading with fine texture, so JPEG neither collapses nor explodes.
std::shared_ptr<UIImage> photoLike() {
  const int w = 1280, h = 720;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  // A fixed start value gives the same picture on every run, which keeps sizes and encoding counts
  // comparable. It must not be zero, since the shifts and xors below would then yield zero
  // forever.
  uint32_t x = 2463534242u;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      // The remainder 0 to 23 becomes -12 to 11. The cast comes before the subtraction because an
      // unsigned value would wrap instead of going negative.
      const int grain = int(x % 24) - 12;
      uint8_t* p = &rgba[(size_t(y) * w + i) * 4];
      p[0] = uint8_t(std::clamp(int(128 + 100 * std::sin(i / 37.0) + grain), 0, 255));
      p[1] = uint8_t(std::clamp(int(128 + 90 * std::cos(y / 23.0 + i / 91.0) + grain), 0, 255));
      // Blue is the channel that needs the clamp: the top row is 0 and can drop to -12, the bottom
      // row is 254 and can reach 265.
      p[2] = uint8_t(std::clamp(int(y * 255 / h) + grain, 0, 255));
      p[3] = 255;
    }
  }
  return UIImage::imageWithRGBA(rgba.data(), w, h, w * 4);
}

void limitedJpeg() {
  auto picture = photoLike();
  constexpr int kRounds = 5;
  size_t fullSize = 0, limitedSize = 0;
  int encodings = 0;
  double full = secondsFor([&] {
    for (int i = 0; i < kRounds; ++i) fullSize = UIImageJPEGRepresentation(picture, 1.0).size();
  });
  // `encodings` is overwritten by each call, so the count printed belongs to the last round, as
  // does the size. Both timings cover the same five rounds, so their ratio needs no scaling.
  double limited = secondsFor([&] {
    for (int i = 0; i < kRounds; ++i) limitedSize = tv::uikit::compressToJPEG(picture, 100 * 1024, &encodings).size();
  });
  std::printf(
      "100 KB JPEG of 1280 x 720            limited %6.1f ms (%d encodings, %zu B)  quality 1.0 %6.1f ms (%zu B)  "
      "ratio %.2f\n",
      1e3 * limited / kRounds, encodings, limitedSize, 1e3 * full / kRounds, fullSize, limited / full);
}

}  // namespace

int main() {
  validators();
  guardedReads();
  encodings();
  limitedJpeg();
  return 0;
}
