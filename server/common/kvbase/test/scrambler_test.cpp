// The password scrambler and its keys. Keys are made at run time: no key
// value is kept anywhere in the sources.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>
#include <random>
#include <set>

#include "KVCOREException.h"
#include "KvErrorOf.h"
#include "KvTestHelpers.h"
#include "KVCOREScrambler.h"

namespace {}  // namespace

TEST(KvScramble, RoundTripOverEveryByteValue) {
  const std::string key = KvRandomKey(32, false);
  std::string all;
  // Zero is left out: the scrambler's arithmetic works modulo 255, where 0 and 255 would look
  // alike.
  for (int c = 1; c <= 255; ++c) all += static_cast<char>(c);
  // Runs of 255 put a 255 right after pairs of every value, 255 included.
  const std::string texts[] = {all, std::string(40, '\xFF'),
                               "a\xFF\xFF\xFF"
                               "b",
                               std::string(1, '\xFF')};
  for (const std::string& text : texts)
    for (int i = 0; i < 64; ++i) {  // many seeds
      // The seed changes between calls, so repeating the same text tries different starting
      // values.
      const std::string scrambled = KvScramble(text, key);
      // Two hex digits for the seed and two per byte: the 255-byte text becomes 512 characters.
      ASSERT_EQ(scrambled.size(), 2 * text.size() + 2);
      ASSERT_EQ(KvUnscramble(scrambled, key), text);
    }
}

TEST(KvScramble, EveryByteAfterEveryPairValue) {
  // Decode "seed, byte" for every seed and byte directly: the pair before
  // the byte is the seed, so this covers every previous pair value.
  const std::string key = KvRandomKey(6, true);
  for (int seed = 0; seed < 256; ++seed)
    for (int c = 1; c < 256; ++c) {
      // Encodes one byte by hand: for seed 10 and byte 250 the sum 260 leaves 5, which is then
      // XORed with the first key byte. Bytes 1 to 255 give 255 different remainders, so decoding
      // has one answer.
      const unsigned v =
          ((static_cast<unsigned>(seed) + static_cast<unsigned>(c)) % 255) ^ static_cast<unsigned char>(key[0]);
      // Four hex digits and the terminator; v stays below 256, so it fits two digits.
      char text[5];
      std::snprintf(text, sizeof text, "%2.2x%2.2x", seed, v);
      ASSERT_EQ(KvUnscramble(text, key), std::string(1, static_cast<char>(c))) << seed << " " << c;
    }
}

TEST(KvScramble, SeedsAndEmptyTexts) {
  const std::string key = KvRandomKey(32, false);
  std::set<std::string> outputs;
  for (int i = 0; i < 16; ++i) outputs.insert(KvScramble("secret", key));
  EXPECT_GT(outputs.size(), 1u);  // different seeds
  // An empty text needs no key, as nothing but the seed pair is written. A text with content and
  // no key is an error, checked in the next test.
  const std::string empty = KvScramble("", "");
  EXPECT_EQ(empty.size(), 2u);
  EXPECT_TRUE(KvIsScrambledText(empty));
  EXPECT_EQ(KvUnscramble(empty, ""), "");
  EXPECT_EQ(KvHexPairValue('f', 'F'), 255);
  // A character that is no hex digit counts as 0, giving 0 * 16 + 1.
  EXPECT_EQ(KvHexPairValue('g', '1'), 1);
  // An odd length is refused, and below it an even length with characters that are not hex.
  EXPECT_FALSE(KvIsScrambledText("abc"));
  EXPECT_FALSE(KvIsScrambledText("zz00"));
}

TEST(KvScramble, KeysComeFromTheDeployment) {
  ::unsetenv("KV_SCRAMBLE_CONFIG_KEY");
  ::unsetenv("KV_SCRAMBLE_CONFIG_KEY_FILE");
  EXPECT_FALSE(KvConfigurationKey().has_value());
  EXPECT_EQ(ErrorOf([] { KvScramble("x", ""); }), "Cannot scramble a text without a key.");

  const std::string key = KvRandomKey(32, false);
  const auto file = std::filesystem::temp_directory_path() / ("keytest_" + std::to_string(::getpid()));
  // The closing newline is not part of the key, as the comparison after the second chmod shows.
  std::ofstream(file, std::ios::binary) << key << "\n";
  ::chmod(file.c_str(), 0644);
  ::setenv("KV_SCRAMBLE_CONFIG_KEY_FILE", file.c_str(), 1);
  EXPECT_EQ(ErrorOf([] { KvConfigurationKey(); }),
            "The key file named by KV_SCRAMBLE_CONFIG_KEY_FILE must be readable by its owner only (mode 0600).");
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(KvConfigurationKey(), key);

  ::setenv("KV_SCRAMBLE_REGISTRY_KEY", "abcdef", 1);
  // Six letters, so the length is right and the lower case alone causes the error.
  const std::string error = ErrorOf([] { KvRegistryKey(); });
  EXPECT_EQ(error, "The registry key set through KV_SCRAMBLE_REGISTRY_KEY must be 6 upper-case letters.");
  ::unsetenv("KV_SCRAMBLE_REGISTRY_KEY");
  ::unsetenv("KV_SCRAMBLE_CONFIG_KEY_FILE");
  // The variables are cleared and the file removed because both would outlive this test.
  std::filesystem::remove(file);
}
