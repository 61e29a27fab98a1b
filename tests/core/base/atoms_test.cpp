/*
 * Tests the engine's atom table, which interns byte strings into dense numbers counted from 0 in
 * order of first insertion, keeps each name's text and escaped text, and finds names again through
 * AtomFromString or AtomExists. WrittenName reads back what StreamWriteName emits, and a counting
 * allocator fails interning at each allocation point in turn. The well-known name tests check a
 * fixed slot list against WellKnownNameText, and check that WellKnownAtom interns a slot's text
 * only on first use and caches it in the context. Numbers expected in each fixture test assume an
 * empty table when the test starts.
 */
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "engine/core/base/atoms.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/writers.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::EngineTest;
using test::RaisedBy;

// What the writer emits for an atom, read back from a memory stream.
std::string WrittenName(EngineContext* context, Atom atom) {
  // A memory stream with initial size 0 grows as the writer appends.
  EngineStream* stream = StreamNewMemory(context, 0);
  const uint32_t written = StreamWriteName(stream, atom);
  // The bytes are copied into a std::string before StreamClose, so the text outlives the stream.
  std::string text(reinterpret_cast<char*>(StreamGetBuffer(stream)), StreamGetSize(stream));
  StreamClose(stream);
  // The count the writer returns must equal the bytes actually in the stream.
  EXPECT_EQ(written, text.size());
  return text;
}

TEST_F(EngineTest, NamesInternOnceAndCaseSensitively) {
  // The first name in an empty table gets 0; each later new name takes the next number.
  const Atom type = AtomFromString(context, "Type");
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(AtomFromString(context, "Type"), type);
  // Lookup compares bytes exactly, so the lowercase spelling is a new name and gets 1.
  const Atom lower = AtomFromString(context, "type");
  EXPECT_EQ(lower, 1u);
  EXPECT_EQ(AtomFromString(context, "Typ"), 2u);  // a prefix is a name of its own
  EXPECT_EQ(AtomFromString(context, "Types"), 3u);
  EXPECT_EQ(AtomCount(context), 4u);
  EXPECT_STREQ(AtomToString(context, type), "Type");
  EXPECT_STREQ(AtomToString(context, lower), "type");
  // Valid atoms run from 0 to the count minus 1; an atom equal to the count, or kNoAtom, gives
  // nullptr rather than a raise.
  EXPECT_EQ(AtomToString(context, 4), nullptr);  // equal to the count
  EXPECT_EQ(AtomToString(context, kNoAtom), nullptr);
}

// Letters and digits are written as they stand; a space, '#', '/', parentheses and bytes above
// 0x7F become '#' plus two lowercase hex digits. Because the escape always has two digits,
// "Name#1" becomes "Name#231": "#23" for the '#', then a literal '1'.
TEST_F(EngineTest, EscapedTextIsKeptWithEachName) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"My Font", "My#20Font"},
      {"A#B", "A#23B"},
      {"Name#1", "Name#231"},
      {"a/b(c)", "a#2fb#28c#29"},
      {"Caf\xe9", "Caf#e9"},
      {"F1", "F1"},
  };
  // The empty text is a name like any other, so all seven texts are distinct and the count ends at
  // 7.
  for (const auto& c : cases) {
    const Atom atom = AtomFromString(context, c.text);
    EXPECT_STREQ(AtomToString(context, atom), c.text);
    EXPECT_EQ(WrittenName(context, atom), c.escaped) << c.text;
    EXPECT_EQ(AtomEscapedLength(context, atom), std::strlen(c.escaped)) << c.text;
  }
  // "My Font" is already interned, so no atom is added; its length is "My" (2), "#20" (3) and
  // "Font" (4), which makes 9.
  EXPECT_EQ(AtomEscapedLength(context, AtomFromString(context, "My Font")), 9u);
  EXPECT_EQ(AtomCount(context), 7u);
}

// AtomFromBytes takes an explicit length, so an embedded NUL is part of the name: "A\0B" of 3
// bytes differs from "A" and writes as the 5 bytes "A#00B".
TEST_F(EngineTest, NamesMayHoldNulBytes) {
  const Atom a = AtomFromString(context, "A");
  const Atom withNul = AtomFromBytes(context, "A\0B", 3);
  EXPECT_NE(withNul, a);
  EXPECT_EQ(AtomFromBytes(context, "A\0B", 3), withNul);
  EXPECT_EQ(WrittenName(context, withNul), "A#00B");
  EXPECT_EQ(AtomEscapedLength(context, withNul), 5u);
}

// Only atom 0 exists, so 1 and kNoAtom are both outside the table.
TEST_F(EngineTest, AtomsOutsideTheTableAreOutOfBound) {
  AtomFromString(context, "Only");
  EngineStream* stream = StreamNewMemory(context, 0);
  // The range check happens before anything reaches the stream, which is why its size stays 0.
  EXPECT_EQ(RaisedBy(context, [&] { StreamWriteName(stream, 1); }), err::kOutOfBound);
  EXPECT_EQ(RaisedBy(context, [&] { StreamWriteName(stream, kNoAtom); }), err::kOutOfBound);
  EXPECT_EQ(StreamGetSize(stream), 0u);  // nothing written
  StreamClose(stream);
  EXPECT_EQ(RaisedBy(context, [&] { AtomEscapedLength(context, 1); }), err::kOutOfBound);
}

// AtomExists only reports 1 or 0; the empty text and "Length" are not added by asking.
TEST_F(EngineTest, AtomExistsNeverInserts) {
  EXPECT_EQ(AtomExists(context, "Length"), 0);
  EXPECT_EQ(AtomExists(context, ""), 0);
  EXPECT_EQ(AtomCount(context), 0u);
  AtomFromString(context, "Length");
  EXPECT_EQ(AtomExists(context, "Length"), 1);
  // On a hit the context keeps the found node, here atom 0.
  ASSERT_NE(context->lastFoundNode, nullptr);
  EXPECT_EQ(context->lastFoundNode->atom, 0u);
  // "Length1" shares a prefix with a stored name but is not found, and the kept node is reset to
  // nullptr.
  EXPECT_EQ(AtomExists(context, "Length1"), 0);
  EXPECT_EQ(context->lastFoundNode, nullptr);
  EXPECT_EQ(AtomCount(context), 1u);
}

// Clearing frees the node array, so capacity drops to 0 and numbering starts again.
TEST_F(EngineTest, ClearedTableStartsAgainAtZero) {
  AtomTableClear(context);  // an empty table: nothing to do
  EXPECT_EQ(AtomCount(context), 0u);
  for (const char* text : {"Root", "Info", "Size", "Prev", "ID"}) AtomFromString(context, text);
  EXPECT_EQ(AtomCount(context), 5u);
  AtomTableClear(context);
  EXPECT_EQ(AtomCount(context), 0u);
  EXPECT_EQ(context->atomCapacity, 0u);
  EXPECT_EQ(context->atomNodes, nullptr);
  EXPECT_EQ(AtomExists(context, "Root"), 0);
  EXPECT_EQ(AtomToString(context, 0), nullptr);
  // "Size" was atom 2 before the clear; now it is the first new name and gets 0.
  EXPECT_EQ(AtomFromString(context, "Size"), 0u);
  EXPECT_EQ(AtomFromString(context, "Root"), 1u);
}

// Capacity is 4 from the first insert, 8 from the fifth and 12 from the ninth, the first steps of
// GrowCapacity.
TEST_F(EngineTest, NodeArrayGrowsByTheCommonRule) {
  const uint32_t expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 12};
  for (uint32_t i = 0; i < 9; ++i) {
    AtomFromString(context, ("K" + std::to_string(i)).c_str());
    EXPECT_EQ(context->atomCapacity, expected[i]) << i;
  }
}

TEST_F(EngineTest, AHundredThousandNamesInternDenselyAndAreFoundAgain) {
  constexpr uint32_t kNames = 100000;
  // Names that share long prefixes and differ only at the end, as resource
  // names do, and a few short ones.
  auto name = [](uint32_t i) {
    // The prefix cycles with i % 3, so 0 gives "Fnt0", 1 gives "Img1" and 2 gives "GS2"; every
    // name is distinct because the number is appended.
    return (i % 3 == 0 ? "Fnt" : i % 3 == 1 ? "Img" : "GS") + std::to_string(i);
  };
  for (uint32_t i = 0; i < kNames; ++i) {
    // ASSERT stops at the first mismatch instead of reporting a hundred thousand.
    ASSERT_EQ(AtomFromString(context, name(i).c_str()), i);
  }
  EXPECT_EQ(AtomCount(context), kNames);
  // Interning a name again returns its atom without growing the count, and its text and membership
  // must agree.
  for (uint32_t i = 0; i < kNames; ++i) {
    const std::string text = name(i);
    ASSERT_EQ(AtomFromString(context, text.c_str()), i);
    ASSERT_STREQ(AtomToString(context, i), text.c_str());
    ASSERT_EQ(AtomExists(context, text.c_str()), 1);
  }
  // The number kNames is one past the last index, so "Fnt100000" was never interned either.
  EXPECT_EQ(AtomExists(context, "Fnt1"), 0);  // 1 is an Img name
  EXPECT_EQ(AtomExists(context, ("Fnt" + std::to_string(kNames)).c_str()), 0);
  EXPECT_EQ(AtomCount(context), kNames);
  AtomTableClear(context);
  // "GS2" was atom 2; after the clear it is the first name again and gets 0.
  EXPECT_EQ(AtomFromString(context, "GS2"), 0u);
}

// An allocator that fails the n-th request from now on.
int gAllocationsLeft = -1;
// A budget of -1 never fails; a positive budget is counted down per request, and at 0 every
// request fails until it is reset. With a budget of 2, two requests succeed and the third and all
// later ones return nullptr.
void* CountingAllocate(size_t size) {
  if (gAllocationsLeft == 0) return nullptr;
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  return std::malloc(size);
}
// Counts against the same budget as CountingAllocate, so a budget covers allocations and
// reallocations together.
void* CountingReallocate(void* pointer, size_t size) {
  if (gAllocationsLeft == 0) return nullptr;
  if (gAllocationsLeft > 0) --gAllocationsLeft;
  return std::realloc(pointer, size);
}

// For each new name the budget runs 0, 1, 2 and so on until interning succeeds. Every failed
// attempt must raise kNotEnoughMemory and leave the count and the index as they were, so no
// half-added name can remain.
TEST(AtomFailureTest, FailedInterningLeavesTheTableAsItWas) {
  EngineContext* context =
      CreateEngineContextEx(CountingAllocate, CountingReallocate, nullptr, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  // Enough names to pass array growth and index rebuilds at every failure point.
  for (uint32_t i = 0; i < 140; ++i) {
    const std::string text = "N " + std::to_string(i);
    uint32_t failures = 0;
    for (int budget = 0;; ++budget) {
      PushTryFrame(context);  // the frame array must exist before the budget starts
      PopTryFrame(context);
      gAllocationsLeft = budget;
      Atom atom = kNoAtom;
      const ErrorCode code =
          RaisedBy(context, [&] { atom = AtomFromString(context, text.c_str()); });
      // Unlimited again before the checks below and the next PushTryFrame, so only the interning
      // call sees the budget.
      gAllocationsLeft = -1;
      if (code == 0) {
        EXPECT_EQ(atom, i);
        break;
      }
      ++failures;
      ASSERT_EQ(code, err::kNotEnoughMemory);
      ASSERT_EQ(AtomCount(context), i);
      // The failed name must not be reachable through the index either.
      ASSERT_EQ(AtomExists(context, text.c_str()), 0);
    }
    EXPECT_GE(failures, 3u) << i;  // node, text and escaped text at least
  }
  // After all the failed attempts, the 140 names hold atoms 0 to 139 with their texts intact.
  for (uint32_t i = 0; i < 140; ++i) {
    EXPECT_STREQ(AtomToString(context, i), ("N " + std::to_string(i)).c_str());
  }
  DestroyEngineContext(context);
}

// Slot numbers and texts of the fixed key names the engine uses.
constexpr const char* kWellKnownList =
    "0 A, 1 AA, 2 AESV2, 3 A85, 5 AcroForm, 8 AHx, 11 Annot, 12 Annots, 13 AP, 16 Approved, "
    "17 ArtBox, 18 AS, 19 Ascent, 20 AsIs, 22 ASCII85Decode, 23 ASCIIHexDecode, 24 AuthEvent, "
    "25 Author, 26 B, 27 BaseFont, 28 BBox, 29 BC, 31 BG, 32 BitsPerComponent, 33 Bl, "
    "34 BlackIs1, 35 BleedBox, 37 Border, 38 BS, 39 Btn, 40 ByteRange, 41 C, 43 CapHeight, "
    "45 Catalog, 46 CCF, 47 CCITTFaxDecode, 48 CF, 49 CFM, 50 CIDFontType2, 51 CIDSystemInfo, "
    "53 Cert, 54 Ch, 62 Colors, 63 ColorSpace, 64 Columns, 65 Comment, 67 Contents, 69 Count, "
    "71 Confidential, 72 CreationDate, 73 Creator, 74 CropBox, 75 Crypt, 77 D, 78 DA, 81 DCT, "
    "82 DCTDecode, 83 DecodeParms, 84 DescendantFonts, 85 Descent, 86 Dest, 87 Dests, "
    "88 DeviceCMYK, 89 DeviceGray, 90 DeviceRGB, 91 Departmental, 94 DP, 95 DR, 97 DocOpen, "
    "98 Draft, 99 DV, 100 DW, 101 E, 102 EF, 103 EarlyChange, 104 Encoding, 105 Encrypt, "
    "106 EncryptMetadata, 107 EFF, 108 Expired, 109 Experimental, 110 ExtGState, 111 F, 112 Ff, "
    "113 Fields, 114 Filter, 115 Filespec, 116 First, 117 FirstChar, 118 FirstPage, 119 Fit, "
    "120 FitB, 121 FitBH, 122 FitBV, 123 FitH, 124 FitR, 125 FitV, 127 Fl, 128 Flags, "
    "129 FlateDecode, 130 Font, 131 FontBBox, 132 FontDescriptor, 133 FontFile, 134 FontFile2, "
    "135 FontFile3, 136 FontName, 137 Form, 139 Final, 141 Fo, 142 ForComment, "
    "143 ForPublicRelease, 146 FT, 147 GoTo, 150 GoToR, 151 H, 156 Height, 157 Help, 160 Hide, "
    "161 I, 163 ID, 164 Identity, 165 Image, 166 ImageB, 167 ImageC, 168 ImageMask, "
    "169 ImportData, 170 Index, 171 Insert, 172 Info, 174 IsMap, 175 ItalicAngle, "
    "176 JavaScript, 177 JBIG2Decode, 178 JBIG2Globals, 179 JPGXDecode, 180 JS, 181 K, 182 Key, "
    "183 Keywords, 184 Kids, 185 L, 186 Last, 187 LastChar, 189 LastPage, 190 Launch, "
    "193 Length, 194 Length1, 195 Length2, 196 Length3, 198 Limits, 200 Linearized, 201 Link, "
    "205 LZW, 206 LZWDecode, 207 M, 208 Mask, 209 Matrix, 210 MaxLen, 212 MediaBox, "
    "213 Metadata, 215 MK, 217 ModDate, 222 N, 223 Name, 224 Named, 225 Names, "
    "227 NewParagraph, 228 NewWindow, 229 Next, 230 NextPage, 231 NM, 232 None, "
    "233 NotForPublicRelease, 234 NotApproved, 235 Note, 238 O, 239 ObjStm, 240 Off, 242 Open, "
    "245 OpenAction, 248 Opt, 249 Ordering, 251 Outlines, 253 P, 255 Page, 256 PageMode, "
    "257 Pages, 259 Paragraph, 261 Parent, 263 PDF, 271 Predictor, 272 Prev, 273 PrevPage, "
    "274 ProcSet, 275 Producer, 279 Q, 281 R, 284 Reason, 285 Rect, 287 Registry, "
    "291 ResetForm, 293 Resources, 295 RL, 296 Root, 297 Rotate, 298 Rows, "
    "299 RunLengthDecode, 300 S, 303 Sig, 305 SigFlags, 307 Size, 310 Sold, 314 Stamp, "
    "315 Standard, 316 StdCF, 317 StemV, 318 StmF, 320 StrF, 324 SubFilter, 325 Subject, "
    "326 SubmitForm, 327 Subtype, 328 Supplement, 332 T, 334 Text, 335 Thread, 336 Threads, "
    "337 Thumb, 338 TI, 343 Title, 345 TM, 347 TopSecret, 348 ToUnicode, 349 TrimBox, "
    "350 TrueType, 353 Tx, 354 Type, 355 Type0, 356 Type1, 357 U, 360 URI, 361 UseOutlines, "
    "362 V, 363 V2, 365 ViewerPreferences, 367 W, 368 Widget, 369 Width, 370 Widths, 371 Win, "
    "372 WinAnsiEncoding, 373 X, 374 XFA, 375 XObject, 376 XRef, 377 XRefStm, 378 XYZ, "
    "379 Yes, 380 EmbeddedFile";

// Reads the list as pairs of slot number and word, stripping the separating comma; the last entry
// has no comma to strip.
std::map<uint32_t, std::string> WellKnownSlots() {
  std::map<uint32_t, std::string> slots;
  std::istringstream list(kWellKnownList);
  uint32_t slot;
  std::string text;
  while (list >> slot >> text) {
    if (text.back() == ',') text.pop_back();
    slots.emplace(slot, text);
  }
  return slots;
}

// The list has 260 entries. Each slot below kWellKnownNameSlots must give exactly its listed text,
// or nullptr when unlisted, and the first slot past the range gives nullptr.
TEST(WellKnownNameTest, EverySlotHoldsItsTextOrNothing) {
  const auto slots = WellKnownSlots();
  ASSERT_EQ(slots.size(), 260u);
  for (uint32_t slot = 0; slot < kWellKnownNameSlots; ++slot) {
    const char* text = WellKnownNameText(static_cast<WellKnownName>(slot));
    const auto used = slots.find(slot);
    if (used == slots.end()) {
      EXPECT_EQ(text, nullptr) << slot;
    } else {
      ASSERT_NE(text, nullptr) << slot;
      EXPECT_EQ(text, used->second) << slot;
    }
  }
  EXPECT_EQ(WellKnownNameText(static_cast<WellKnownName>(kWellKnownNameSlots)), nullptr);
}

// "Filter" is interned first as atom 0, so the slot's cache still holds kNoAtom and "Length"
// becomes atom 1 on first use.
TEST_F(EngineTest, WellKnownAtomsInternOnFirstUseOnly) {
  AtomFromString(context, "Filter");
  EXPECT_EQ(context->wellKnownNames[kNameLength], kNoAtom);
  const Atom length = WellKnownAtom(context, kNameLength);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(context->wellKnownNames[kNameLength], length);
  EXPECT_EQ(AtomCount(context), 2u);
  // The second call reads the cache and adds nothing.
  EXPECT_EQ(WellKnownAtom(context, kNameLength), length);
  EXPECT_EQ(AtomCount(context), 2u);
  EXPECT_EQ(AtomFromString(context, "Length"), length);

  // A name interned before its slot is first used keeps its atom.
  EXPECT_EQ(WellKnownAtom(context, kNameFilter), 0u);
  // The slot's first use looked up the existing "Filter" atom instead of adding a duplicate.
  EXPECT_EQ(AtomCount(context), 2u);
}

// Each slot's atom is checked by its own text, so a slot cached with another name's atom would
// show as a mismatch.
TEST_F(EngineTest, EveryWellKnownAtomNamesItsText) {
  for (const auto& [slot, text] : WellKnownSlots()) {
    const Atom atom = WellKnownAtom(context, static_cast<WellKnownName>(slot));
    EXPECT_EQ(AtomToString(context, atom), text);
  }
  EXPECT_EQ(AtomCount(context), 260u);  // the 260 texts are distinct
}

}  // namespace
}  // namespace tavex
