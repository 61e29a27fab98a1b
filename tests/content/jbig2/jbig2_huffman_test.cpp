// Code lengths, canonical codes and the standard tables of the JBIG2 writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/jbig2/jbig2_huffman.h"
#include "engine/content/jbig2/jbig2_tables.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

class Jbig2HuffmanTest : public test::EngineTest {
 protected:
  // Collects the length Jbig2CodeLengths gives each frequency, in input order.
  std::vector<uint8_t> Lengths(const std::vector<uint32_t>& frequencies, uint32_t maxLength) {
    std::vector<uint8_t> lengths(frequencies.size());
    Jbig2CodeLengths(context, frequencies.data(), static_cast<uint32_t>(frequencies.size()),
                     maxLength, lengths.data());
    return lengths;
  }

  // The bits a table writes for a value (or the OOB), as '0' and '1'.
  std::string Bits(Jbig2Table table, int64_t value, bool oob = false) {
    EngineStream* stream = StreamNewMemory(context, 0);
    BitWriter writer{stream, 0, 8};
    if (oob) {
      Jbig2PutOob(&writer, table);
    } else {
      Jbig2PutValue(&writer, table, value);
    }
    // Whole bytes reach the stream as the writer flushes them; the last 8 − freeBits bits still
    // wait in pending, top bit first, so they are appended to get the exact bit string.
    const uint32_t pendingBits = 8 - writer.freeBits;
    std::string bits;
    for (uint32_t i = 0; i < StreamGetSize(stream); ++i) {
      for (int b = 7; b >= 0; --b) bits += (StreamGetBuffer(stream)[i] >> b) & 1 ? '1' : '0';
    }
    for (uint32_t b = 0; b < pendingBits; ++b) bits += (writer.pending >> (7 - b)) & 1 ? '1' : '0';
    StreamClose(stream);
    return bits;
  }
};

// Sum of 2^-length over the used entries, scaled by 2^maxLength: a complete
// prefix code gives exactly 2^maxLength.
uint64_t KraftSum(const std::vector<uint8_t>& lengths, uint32_t maxLength) {
  uint64_t sum = 0;
  for (uint8_t length : lengths) {
    // Example: lengths {1, 3, 3, 2} with maxLength 31 add 2^30 + 2^28 + 2^28 + 2^29 = 2^31.
    if (length != 0) sum += uint64_t{1} << (maxLength - length);
  }
  return sum;
}

TEST_F(Jbig2HuffmanTest, LengthsFromFrequencies) {
  // A lone used entry still needs 1 bit; unused entries get 0.
  EXPECT_EQ(Lengths({0, 7, 0}, 31), (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(Lengths({1, 1}, 31), (std::vector<uint8_t>{1, 1}));
  // Huffman merges 1+1, then 2+2, then 4+5, giving the frequent entry 1 bit and the two rarest 3.
  EXPECT_EQ(Lengths({5, 1, 1, 2}, 31), (std::vector<uint8_t>{1, 3, 3, 2}));
  EXPECT_EQ(Lengths({0, 0}, 31), (std::vector<uint8_t>{0, 0}));
}

TEST_F(Jbig2HuffmanTest, LengthsStayWithinTheirLimit) {
  // Fibonacci frequencies make the deepest possible tree: 39 levels for 40
  // entries, 34 for 35 run codes.
  for (auto [count, maxLength] : {std::pair{40u, kJbig2MaxSymbolCodeLength},
                                  std::pair{kJbig2RunCodeCount, kJbig2MaxRunCodeLength}}) {
    std::vector<uint32_t> frequencies{1, 1};
    while (frequencies.size() < count) {
      frequencies.push_back(frequencies[frequencies.size() - 1] + frequencies[frequencies.size() - 2]);
    }
    const std::vector<uint8_t> lengths = Lengths(frequencies, maxLength);
    EXPECT_EQ(KraftSum(lengths, maxLength), uint64_t{1} << maxLength) << count;
    for (size_t i = 0; i < count; ++i) {
      EXPECT_GE(lengths[i], 1);
      EXPECT_LE(lengths[i], maxLength);
      // Frequencies rise with the index, so lengths may only fall or stay equal along it.
      if (i > 0) {
        EXPECT_LE(lengths[i], lengths[i - 1]) << "rarer entries never get shorter codes";
      }
    }
  }
}

TEST_F(Jbig2HuffmanTest, CanonicalCodes) {
  const uint8_t lengths[] = {2, 1, 3, 0, 3};
  uint32_t codes[5];
  // Canonical order: length 1 gives entry 1 code 0; length 2 gives entry 0 code 10; length 3 gives
  // entries 2 and 4 codes 110 and 111; entry 3 gets none.
  Jbig2AssignCodes(lengths, 5, codes);
  EXPECT_EQ(codes[0], 0b10u);
  EXPECT_EQ(codes[1], 0b0u);
  EXPECT_EQ(codes[2], 0b110u);
  EXPECT_EQ(codes[4], 0b111u);
}

// Each expected string is the chosen line's prefix, then the value's offset within that line's
// range; kB2 300 writes 300 − 75 = 225, 11100001, in 32 bits, and kB1 300 writes 28 in 16.
TEST_F(Jbig2HuffmanTest, StandardTableLines) {
  const struct {
    Jbig2Table table;
    int64_t value;
    bool oob;
    std::string bits;
  } cases[] = {
      {Jbig2Table::kB4, 1, false, "0"},
      {Jbig2Table::kB4, 5, false, "1110001"},
      {Jbig2Table::kB1, 0, false, "00000"},
      {Jbig2Table::kB1, 300, false, "110" "0000000000011100"},
      {Jbig2Table::kB2, 0, false, "0"},
      {Jbig2Table::kB2, 10, false, "1110" "111"},
      {Jbig2Table::kB2, 74, false, "11110" "111111"},
      {Jbig2Table::kB2, 75, false, "111110" "00000000000000000000000000000000"},
      {Jbig2Table::kB2, 300, false, "111110" "00000000000000000000000011100001"},
      {Jbig2Table::kB2, 0, true, "111111"},
      {Jbig2Table::kB6, -2100, false, "111110" "00000000000000000000000000110011"},
      {Jbig2Table::kB6, 0, false, "000000000"},
      {Jbig2Table::kB8, -22, false, "111111110" "00000000000000000000000000000110"},
      {Jbig2Table::kB8, 0, true, "01"},
      {Jbig2Table::kB12, 1, false, "0"},
      {Jbig2Table::kB12, 100, false, "11111111" "00000000000000000000000000011011"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bits(c.table, c.value, c.oob), c.bits) << static_cast<int>(c.table) << " " << c.value;
  }
}

}  // namespace
}  // namespace tavex
