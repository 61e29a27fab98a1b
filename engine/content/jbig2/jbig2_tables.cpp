// T.88 Annex B tables B.1, B.2, B.4, B.6, B.8 and B.12, line for line as
// the standard lists them. The prefix codes are not listed: they follow from
// the prefix lengths by the standard's canonical assignment (B.3), done here
// at compile time.
#include "engine/content/jbig2/jbig2_tables.h"

#include <array>
#include <cstddef>

namespace tavex {
namespace {

enum LineKind : uint8_t { kRange, kLowerRange, kUpperRange, kOutOfBand };

struct TableLine {
  uint8_t prefixLength;
  uint8_t rangeLength;  // bits of the offset; 32 for the lower and upper lines
  int32_t rangeLow;     // for a lower range line: the highest value it covers
  LineKind kind;
};

template <size_t N>
struct CodedTable {
  std::array<TableLine, N> lines;
  std::array<uint32_t, N> codes;
};

// Canonical codes in line order within each prefix length (T.88 B.3).
template <size_t N>
constexpr CodedTable<N> Canonical(std::array<TableLine, N> lines) {
  CodedTable<N> table{lines, {}};
  uint32_t code = 0;
  for (uint32_t length = 1; length <= 32; ++length) {
    for (size_t i = 0; i < N; ++i) {
      if (lines[i].prefixLength == length) table.codes[i] = code++;
    }
    code <<= 1;
  }
  return table;
}

constexpr auto kTableB1 = Canonical<4>({{
    {1, 4, 0, kRange},
    {2, 8, 16, kRange},
    {3, 16, 272, kRange},
    {3, 32, 65808, kUpperRange},
}});

constexpr auto kTableB2 = Canonical<7>({{
    {1, 0, 0, kRange},
    {2, 0, 1, kRange},
    {3, 0, 2, kRange},
    {4, 3, 3, kRange},
    {5, 6, 11, kRange},
    {6, 32, 75, kUpperRange},
    {6, 0, 0, kOutOfBand},
}});

constexpr auto kTableB4 = Canonical<6>({{
    {1, 0, 1, kRange},
    {2, 0, 2, kRange},
    {3, 0, 3, kRange},
    {4, 3, 4, kRange},
    {5, 6, 12, kRange},
    {5, 32, 76, kUpperRange},
}});

constexpr auto kTableB6 = Canonical<14>({{
    {5, 10, -2048, kRange},
    {4, 9, -1024, kRange},
    {4, 8, -512, kRange},
    {4, 7, -256, kRange},
    {5, 6, -128, kRange},
    {5, 5, -64, kRange},
    {4, 5, -32, kRange},
    {2, 7, 0, kRange},
    {3, 7, 128, kRange},
    {3, 8, 256, kRange},
    {4, 9, 512, kRange},
    {4, 10, 1024, kRange},
    {6, 32, -2049, kLowerRange},
    {6, 32, 2048, kUpperRange},
}});

constexpr auto kTableB8 = Canonical<21>({{
    {8, 3, -15, kRange},
    {9, 1, -7, kRange},
    {8, 1, -5, kRange},
    {9, 0, -3, kRange},
    {7, 0, -2, kRange},
    {4, 0, -1, kRange},
    {2, 1, 0, kRange},
    {5, 0, 2, kRange},
    {6, 0, 3, kRange},
    {3, 4, 4, kRange},
    {6, 1, 20, kRange},
    {4, 4, 22, kRange},
    {4, 5, 38, kRange},
    {5, 6, 70, kRange},
    {5, 7, 134, kRange},
    {6, 7, 262, kRange},
    {7, 8, 390, kRange},
    {6, 10, 646, kRange},
    {9, 32, -16, kLowerRange},
    {9, 32, 1670, kUpperRange},
    {2, 0, 0, kOutOfBand},
}});

constexpr auto kTableB12 = Canonical<13>({{
    {1, 0, 1, kRange},
    {2, 0, 2, kRange},
    {3, 1, 3, kRange},
    {5, 0, 5, kRange},
    {5, 1, 6, kRange},
    {6, 1, 8, kRange},
    {7, 0, 10, kRange},
    {7, 1, 11, kRange},
    {7, 2, 13, kRange},
    {7, 3, 17, kRange},
    {7, 4, 25, kRange},
    {8, 5, 41, kRange},
    {8, 32, 73, kUpperRange},
}});

struct TableView {
  const TableLine* lines;
  const uint32_t* codes;
  size_t count;
};

template <size_t N>
constexpr TableView View(const CodedTable<N>& table) {
  return TableView{table.lines.data(), table.codes.data(), N};
}

TableView Lookup(Jbig2Table table) {
  switch (table) {
    case Jbig2Table::kB1: return View(kTableB1);
    case Jbig2Table::kB2: return View(kTableB2);
    case Jbig2Table::kB4: return View(kTableB4);
    case Jbig2Table::kB6: return View(kTableB6);
    case Jbig2Table::kB8: return View(kTableB8);
    case Jbig2Table::kB12: break;
  }
  return View(kTableB12);
}

bool Covers(const TableLine& line, int64_t value) {
  switch (line.kind) {
    case kRange:
      return value >= line.rangeLow && value - line.rangeLow < (int64_t{1} << line.rangeLength);
    case kLowerRange: return value <= line.rangeLow;
    case kUpperRange: return value >= line.rangeLow;
    case kOutOfBand: break;
  }
  return false;
}

}  // namespace

void Jbig2PutValue(BitWriter* writer, Jbig2Table table, int64_t value) {
  const TableView view = Lookup(table);
  for (size_t i = 0; i < view.count; ++i) {
    const TableLine& line = view.lines[i];
    if (!Covers(line, value)) continue;
    BitWriterPut(writer, view.codes[i], line.prefixLength);
    const int64_t offset = line.kind == kLowerRange ? line.rangeLow - value : value - line.rangeLow;
    if (line.rangeLength != 0) {
      BitWriterPut(writer, static_cast<uint32_t>(offset), line.rangeLength);
    }
    return;
  }
  // Every value the encoder codes lies in its table; anything else would
  // leave the stream undecodable.
  RaiseError(writer->stream->context, err::kOther);
}

void Jbig2PutOob(BitWriter* writer, Jbig2Table table) {
  const TableView view = Lookup(table);
  for (size_t i = 0; i < view.count; ++i) {
    if (view.lines[i].kind == kOutOfBand) {
      BitWriterPut(writer, view.codes[i], view.lines[i].prefixLength);
    }
  }
}

}  // namespace tavex
