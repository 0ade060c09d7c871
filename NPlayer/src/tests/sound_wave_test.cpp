// The sound-wave configuration signal: layout, chords and the payload transform.
#include "NPlayer/src/sound_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Capture {
  std::vector<std::vector<int16_t>> pieces;
};
Capture* g_capture = nullptr;

int sink(const int16_t* s, uint64_t bytes) {
  g_capture->pieces.emplace_back(s, s + bytes / 2);
  return 0;
}

std::vector<std::vector<int16_t>> generate(const char* text) {
  Capture c;
  g_capture = &c;
  EXPECT_TRUE(sound_config_generate(text, &sink));
  g_capture = nullptr;
  return c.pieces;
}

// Which of the eleven tones a chord holds, judged by correlating with each tone frequency.
std::vector<int> tonesOf(const std::vector<int16_t>& chord) {
  std::vector<int> found;
  for (int k = 0; k < 11; ++k) {
    const double f = 10000 + 200.0 * k;
    double re = 0, im = 0;
    for (size_t n = 0; n < chord.size(); ++n) {
      re += chord[n] * std::cos(2 * M_PI * f * double(n) / 44100);
      im += chord[n] * std::sin(2 * M_PI * f * double(n) / 44100);
    }
    // A tone of peak 2000 under a Hann window correlates to about 2000 * 882 / 4.
    if (std::sqrt(re * re + im * im) > 2000.0 * 882 / 8) found.push_back(k);
  }
  return found;
}

TEST(SoundWave, OneLetterLayout) {
  const auto pieces = generate("a");
  // 10 + 18 symbols * 2 + 10 pieces: 740 ms in all.
  ASSERT_EQ(pieces.size(), 10u + 18 * 2 + 10);
  size_t samples = 0;
  for (auto& p : pieces) samples += p.size();
  EXPECT_EQ(samples, 44100u * 740 / 1000);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(pieces[size_t(i)].size(), 441u);
  std::vector<int> rows;
  for (size_t i = 10; i + 10 < pieces.size(); i += 2) {
    EXPECT_EQ(pieces[i].size(), 441u);
    for (int16_t s : pieces[i]) ASSERT_EQ(s, 0);
    ASSERT_EQ(pieces[i + 1].size(), 882u);
    rows.push_back(int(i));
  }
  // Header: start marker twice, then "0", "1", "8" twice (rows 48, 49, 56).
  const std::vector<std::vector<int>> header = {{3, 8, 9, 10}, {3, 8, 9, 10}, {0, 2, 4, 10}, {0, 2, 5, 6},
                                                {0, 2, 6, 9},  {0, 2, 4, 10}, {0, 2, 5, 6},  {0, 2, 6, 9}};
  int tones[4];
  sound_config_chord_tones(49, tones);
  EXPECT_EQ(std::vector<int>(tones, tones + 4), header[3]);
  sound_config_chord_tones(56, tones);
  EXPECT_EQ(std::vector<int>(tones, tones + 4), header[4]);
  for (size_t s = 0; s < 8; ++s) EXPECT_EQ(tonesOf(pieces[11 + 2 * s]), header[s]) << "header symbol " << s;
  // End marker twice.
  EXPECT_EQ(tonesOf(pieces[pieces.size() - 13]), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_EQ(tonesOf(pieces[pieces.size() - 11]), (std::vector<int>{4, 5, 6, 7}));
  // The first payload byte is the top byte of a word below 2^25: row 0 or 1.
  const auto first = tonesOf(pieces[11 + 16]);
  EXPECT_TRUE(first == (std::vector<int>{0, 1, 2, 3}) || first == (std::vector<int>{0, 1, 2, 4}));
}

TEST(SoundWave, ChordTableAndSamples) {
  int t[4];
  const std::pair<int, std::vector<int>> rows[] = {
      {0, {0, 1, 2, 3}},   {1, {0, 1, 2, 4}},    {7, {0, 1, 2, 10}},   {8, {0, 1, 3, 4}},   {48, {0, 2, 4, 10}},
      {57, {0, 2, 6, 10}}, {255, {2, 6, 9, 10}}, {294, {3, 8, 9, 10}}, {295, {4, 5, 6, 7}}, {329, {7, 8, 9, 10}}};
  for (const auto& [row, tones] : rows) {
    sound_config_chord_tones(row, t);
    EXPECT_EQ(std::vector<int>(t, t + 4), tones) << "row " << row;
  }
  // A chord sample is the truncated sum of its four windowed tones.
  const auto pieces = generate("a");
  const auto& chord = pieces[11];  // start marker {3, 8, 9, 10}
  for (int n : {0, 1, 100, 441, 881}) {
    double sum = 0;
    for (int k : {3, 8, 9, 10}) {
      const double w = 0.5 * (1 - std::cos(2 * M_PI * (n + 1) / 883.0));
      sum += std::round(2000 * w * std::sin(2 * M_PI * (10000 + 200.0 * k) * n / 44100) * 1e5) / 1e5;
    }
    EXPECT_EQ(chord[size_t(n)], int16_t(sum)) << n;
  }
}

TEST(SoundWave, LengthsAndRefusals) {
  // Symbols = L + 10 with L = 4 * ceil(len / 3) + 4.
  const std::pair<const char*, size_t> cases[] = {{"abc", 18}, {"abcd", 22}, {"wifi;password;", 34}};
  for (const auto& [text, symbols] : cases) EXPECT_EQ(generate(text).size(), 20 + 2 * symbols) << text;
  const char withZero[] = {'a', 'b', 'c', 'd', 0, 'e', 'f', 0};
  EXPECT_EQ(generate(withZero).size(), generate("abcd").size());
  Capture c;
  g_capture = &c;
  EXPECT_FALSE(sound_config_generate("", &sink));
  EXPECT_FALSE(sound_config_generate(nullptr, &sink));
  EXPECT_FALSE(sound_config_generate("a", nullptr));
  EXPECT_TRUE(c.pieces.empty());
  g_capture = nullptr;
}

TEST(SoundWave, TransformPieces) {
  EXPECT_EQ(sound_config_group_size(1u << 24), 3);
  EXPECT_EQ(sound_config_group_size((1u << 24) - 1), 2);
  EXPECT_EQ(sound_config_group_size(65535), 1);
  EXPECT_EQ(sound_config_mod_pow(4, 13, 497), 445u);
  EXPECT_EQ(sound_config_mod_pow(0, 5, 97), 0u);
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(sound_config_crc32(check, 9), 0xCBF43926u);
  const SoundConfigKey old = sound_config_key();
  EXPECT_FALSE(sound_config_set_key({1024, 1u << 24}));
  EXPECT_FALSE(sound_config_set_key({600, (1u << 24) - 1}));
  EXPECT_TRUE(sound_config_set_key({601, (1u << 24) + 1}));
  EXPECT_EQ(sound_config_key().exponent, 601u);
  EXPECT_TRUE(sound_config_set_key(old));
}

}  // namespace
