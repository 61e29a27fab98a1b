// Operand counts of the content-stream operators, by their one to three
// bytes packed into a number.
#include "engine/content/canvas/content_operators.h"

namespace tavex {
namespace {

// Packs the bytes big-endian, the first byte highest: "cm" gives 0x63 << 8 | 0x6D = 0x636D. Being
// constexpr, it can build the case labels below.
constexpr uint32_t Pack(std::string_view keyword) {
  uint32_t packed = 0;
  for (char c : keyword) packed = packed << 8 | static_cast<uint8_t>(c);
  return packed;
}

}  // namespace

int32_t ContentOperandCount(std::string_view keyword) {
  // Every operator in the table has one to three bytes. Anything longer is no operator, and so is
  // an empty keyword.
  if (keyword.empty() || keyword.size() > 3) return kNotAnOperator;
  switch (Pack(keyword)) {
    // These take no operands. They include the save and restore pair, the text, compatibility and
    // inline-image brackets and "EMC", which the balance counts.
    case Pack("b"): case Pack("B"): case Pack("b*"): case Pack("B*"): case Pack("BI"):
    case Pack("BT"): case Pack("BX"): case Pack("EI"): case Pack("EMC"): case Pack("ET"):
    case Pack("EX"): case Pack("f"): case Pack("F"): case Pack("f*"): case Pack("h"):
    case Pack("ID"): case Pack("n"): case Pack("q"): case Pack("Q"): case Pack("s"):
    case Pack("S"): case Pack("T*"): case Pack("W"): case Pack("W*"):
      return 0;
    case Pack("BMC"): case Pack("CS"): case Pack("cs"): case Pack("Do"): case Pack("G"):
    case Pack("g"): case Pack("gs"): case Pack("i"): case Pack("j"): case Pack("J"):
    case Pack("M"): case Pack("MP"): case Pack("ri"): case Pack("sh"): case Pack("Tc"):
    case Pack("Tj"): case Pack("TJ"): case Pack("TL"): case Pack("Tr"): case Pack("Ts"):
    case Pack("Tw"): case Pack("Tz"): case Pack("w"): case Pack("'"):
      return 1;
    case Pack("BDC"): case Pack("d"): case Pack("d0"): case Pack("DP"): case Pack("l"):
    case Pack("m"): case Pack("Td"): case Pack("TD"): case Pack("Tf"):
      return 2;
    case Pack("rg"): case Pack("RG"): case Pack("\""):
      return 3;
    case Pack("k"): case Pack("K"): case Pack("re"): case Pack("v"): case Pack("y"):
      return 4;
    case Pack("c"): case Pack("cm"): case Pack("d1"): case Pack("Tm"):
      return 6;
    // The operand count of these depends on the current colour space, so the table cannot give a
    // fixed number.
    case Pack("sc"): case Pack("scn"): case Pack("SC"): case Pack("SCN"):
      return kVaryingOperands;
    default:
      return kNotAnOperator;
  }
}

}  // namespace tavex
