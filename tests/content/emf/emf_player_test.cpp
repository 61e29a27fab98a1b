/*
 * Builds metafiles record by record with EmfBuilder, plays them through the shared EmfPlayTest
 * fixture onto a fresh 612 x 792 page, and compares the content text written byte for byte. The
 * cases cover drawing and state records, header checks in EmfOpenBytes, record sizes and counts
 * that do not fit, the limit on saved states, and how CanvasPlayMetafile places a metafile and
 * then undoes that placement. In the expected strings a logical y of 0 lands at 792 and grows
 * downward, so y = 70 is written as 722.
 */
#include "engine/content/emf/emf.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/content/canvas/page_canvas.h"
#include "engine/core/document/page_list.h"
#include "tests/content/emf/emf_builder.h"
#include "tests/content/emf/emf_play_fixture.h"

namespace tavex {
namespace {

// OR'd into an object index in a select record, it picks a stock object instead of a handle-table
// slot; in the first case kStock | 4 comes out as the fill 0 0 0 rg.
constexpr uint32_t kStock = 0x80000000u;
// What a fresh device context draws with, sent before the first path: the
// white brush and the black pen one unit wide.
const std::string kDefaultState = "1 1 1 rg\n0 0 0 RG\n[] 0 d\n1 w\n";

// A POLYDRAW body: no bounds, the points, then one type byte each.
std::vector<uint8_t> PolyDrawBody(const std::vector<int32_t>& xy, const std::vector<uint8_t>& types) {
  // Five leading words: four zero bounds, then the point count taken from types.size(); xy holds
  // x,y pairs, so it needs twice as many values as there are types.
  std::vector<int32_t> words = {0, 0, 0, 0, static_cast<int32_t>(types.size())};
  words.insert(words.end(), xy.begin(), xy.end());
  // The words are copied in host byte order, then the type bytes follow with nothing between:
  // three points make 11 words, or 44 bytes, plus 3 type bytes.
  std::vector<uint8_t> body(words.size() * 4);
  std::memcpy(body.data(), words.data(), body.size());
  body.insert(body.end(), types.begin(), types.end());
  return body;
}

using EmfPlayerTest = test::EmfPlayTest;

// A builder with no records still yields a header and an end record; playing them sends nothing,
// not even the default state, because no drawing record is reached.
TEST_F(EmfPlayerTest, HeaderAndEndAloneWriteNothing) {
  EXPECT_EQ(Played(test::EmfBuilder().Finish()), "");
}

// The rectangle 10,20 to 110,70 shows the mapping: x stays 10, the top edge 70 becomes 792 - 70 =
// 722, and the width and height are 100 and 50.
TEST_F(EmfPlayerTest, RecordsByteForByte) {
  using test::EmfBuilder;
  using test::FloatBits;
  // name labels the failure trace, metafile holds the records still to be finished, and text is
  // the exact operator text expected.
  const struct {
    const char* name;
    EmfBuilder metafile;
    std::string text;
  } cases[] = {
      {"rectangle in the black brush and pen",
       EmfBuilder().Record(37, {kStock | 4}).Record(37, {kStock | 7}).Record(43, {10, 20, 110, 70}),
       "0 0 0 rg\n0 0 0 RG\n[] 0 d\n1 w\n10 722 100 50 re\nB*\n"},
      {"polygon with the null pen in both fill modes",
       EmfBuilder()
           .Record(37, {kStock | 8})
           .Record(3, {0, 0, 0, 0, 3, 0, 0, 10, 0, 10, 10})
           .Record(19, {2})
           .Record(3, {0, 0, 0, 0, 3, 0, 0, 10, 0, 10, 10}),
       "1 1 1 rg\nn\n0 792 m\n10 792 l\n10 782 l\nh\nf*\nn\n0 792 m\n10 792 l\n10 782 l\nh\nf\n"},
      {"the null pen first leaves every part of the next pen to send",
       EmfBuilder()
           .Record(37, {kStock | 8})
           .Record(38, {1, 0, 1, 0, 0})
           .Record(37, {1})
           .Record(54, {10, 10}),
       "0 0 0 RG\n[] 0 d\n1 w\n1 1 1 rg\n0 792 m\n10 782 l\nS\n"},
      {"rectangle of no width", EmfBuilder().Record(43, {10, 20, 10, 70}), kDefaultState + "n\n"},
      {"high metric mapping", EmfBuilder().Record(17, {3}).Record(43, {0, 0, 2540, -2540}), "1 1 1 rg\n0 0 0 RG\n[] 0 d\n0.0377 w\n0 696 96 96 re\nB*\n"},
      {"modify world mode 1 is the identity",
       EmfBuilder()
           .Record(35, {FloatBits(2), 0, 0, FloatBits(2), 0, 0})
           .Record(36, {FloatBits(5), 0, 0, FloatBits(5), 0, 0, 1})
           .Record(54, {10, 10}),
       kDefaultState + "0 792 m\n10 782 l\nS\n"},
      {"restoring brings back the saved world",
       EmfBuilder()
           .Record(33, {})
           .Record(35, {FloatBits(2), 0, 0, FloatBits(2), 0, 0})
           .Record(34, {-1})
           .Record(34, {-5})
           .Record(34, {7})
           .Record(54, {10, 10}),
       "0 0 0 RG\n[] 0 d\n1 w\n1 1 1 rg\n0 792 m\n10 782 l\nS\n"},
      {"two clips leave one q open and the end closes it",
       EmfBuilder().Record(30, {0, 0, 50, 50}).Record(30, {10, 10, 40, 40}), "q\nn\n0 742 50 50 re\nW\nn\nQ\n1 1 1 rg\n0 0 0 RG\n[] 0 d\n1 w\nq\nn\n10 752 30 30 re\nW\nn\nQ\n"},
      {"open path closed at the end", EmfBuilder().Record(59, {}).Record(54, {5, 5}), kDefaultState + "n\n0 792 m\n5 787 l\nn\n"},
      {"polydraw move line line-close",
       EmfBuilder().Raw(56, PolyDrawBody({0, 0, 10, 0, 10, 10}, {6, 2, 3})), kDefaultState + "n\n0 792 m\n10 792 l\n10 782 l\n0 792 l\n"},
      {"polydraw stops at a curve without two points after it",
       EmfBuilder().Raw(56, PolyDrawBody({0, 0, 10, 0, 10, 10}, {6, 4, 4})), kDefaultState + "n\n0 792 m\n"},
      {"winding mode fills and strokes with the non-zero rule",
       EmfBuilder().Record(19, {2}).Record(43, {10, 20, 110, 70}),
       kDefaultState + "10 722 100 50 re\nB\n"},
      {"bracketed path filled in both fill modes",
       EmfBuilder()
           .Record(59, {})
           .Record(43, {10, 20, 110, 70})
           .Record(60, {})
           .Record(62, {0, 0, 0, 0})
           .Record(19, {2})
           .Record(59, {})
           .Record(43, {10, 20, 110, 70})
           .Record(60, {})
           .Record(63, {0, 0, 0, 0}),
       kDefaultState + "n\n0 792 m\n10 722 100 50 re\nf*\nn\nn\n0 792 m\n10 722 100 50 re\nB\nn\n"},
      {"a brush selected after the bracket fills its path",
       EmfBuilder()
           .Record(39, {1, 0, 0x0000FF, 0})
           .Record(59, {})
           .Record(43, {10, 20, 110, 70})
           .Record(60, {})
           .Record(37, {1})
           .Record(62, {0, 0, 0, 0}),
       kDefaultState + "n\n1 0 0 rg\n0 792 m\n10 722 100 50 re\nf*\nn\n"},
      {"palette index 3 and stock brush 1",
       EmfBuilder()
           .Record(39, {1, 0, 0x01000003, 0})
           .Record(37, {1})
           .Record(37, {kStock | 1}),
       "0.5019 0.5019 0 rg\n0.6666 0.6666 0.6666 rg\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // c is a const reference, so the builder is copied before Finish is called.
    EmfBuilder copy = c.metafile;
    EXPECT_EQ(Played(copy.Finish()), c.text);
  }
}

// Each case changes one thing in a valid header-only metafile, and EmfOpenBytes must refuse it
// with kCannotCreateEmfFile rather than return a metafile.
TEST_F(EmfPlayerTest, MalformedHeadersAreRefused) {
  const std::vector<uint8_t> good = test::EmfBuilder().Finish();
  // Overwrites four bytes at the given offset in a copy of good, in host byte order, leaving good
  // intact for the next case.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
      {"not type 1", patched(0, 2)},
      {"no signature", patched(40, 0x464D4521)},
      {"byte count beyond the data", patched(48, static_cast<uint32_t>(good.size() + 4))},
      {"header size beyond the data", patched(4, 0x7FFFFFF0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::RaisedBy(context, [&] { EmfOpenBytes(context, c.bytes.data(), c.bytes.size()); }),
              err::kCannotCreateEmfFile);
  }
}

TEST_F(EmfPlayerTest, HostileRecordsRaiseOrAreSkipped) {
  using test::EmfBuilder;
  // Builds one rectangle record and rewrites its size word: the record begins at byte 108, after
  // the header, and the size follows the four-byte type.
  auto withRecordSize = [](uint32_t size) {
    EmfBuilder builder;
    builder.Record(43, {0, 0, 10, 10});
    std::vector<uint8_t> bytes = builder.Finish();
    std::memcpy(bytes.data() + 108 + 4, &size, 4);
    return bytes;
  };
  // Records that break the framing end the play with an error.
  for (uint32_t size : {0u, 4u, 26u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(size);
    ErrorCode raised = 0;
    Played(withRecordSize(size), &raised);
    EXPECT_EQ(raised, err::kCannotCreateEmfFile);
  }
  // Counts and offsets beyond their record, and objects beyond the handle
  // table, are skipped: only the default state is sent, before the first
  // drawing record.
  const std::string text = Played(EmfBuilder(2)
                                      .Record(4, {0, 0, 0, 0, 0x7FFFFFFF, 1, 1})
                                      .Record(7, {0, 0, 0, 0, 0x40000000, 2, 1, 1})
                                      .Record(75, {0x7FFFFFFF, 5})
                                      .Record(71, {0, 0, 0, 0, 32, 0, 32, 1, 0x10000000, 0})
                                      .Record(38, {9, 0, 1, 0, 0})
                                      .Record(37, {9})
                                      .Record(9, {0, 0})
                                      .Record(34, {-0x7FFFFFFF - 1})
                                      .Record(43, {0})
                                      .Finish());
  EXPECT_EQ(text, kDefaultState);
}

// 5000 saves followed by 5000 restores of the latest state; only 1024 of the restores may find a
// state to bring back, so the saved states are held to that depth.
TEST_F(EmfPlayerTest, SavedStatesAreCapped) {
  test::EmfBuilder builder;
  for (int i = 0; i < 5000; ++i) builder.Record(33, {});
  for (int i = 0; i < 5000; ++i) builder.Record(34, {-1});
  // Each restore that finds a saved state sends the pen again.
  const std::string text = Played(builder.Finish());
  size_t restores = 0;
  // With no drawing record the default state is never sent, so every "1 w" line counted here comes
  // from a restore.
  for (size_t at = text.find("1 w\n"); at != std::string::npos; at = text.find("1 w\n", at + 1))
    ++restores;
  EXPECT_EQ(restores, 1024u);
}

TEST_F(EmfPlayerTest, PlacementIsUndoneAfterPlay) {
  canvas = PageOpenCanvas(document, DocAppendPage(document, 612, 792), 72);
  const std::vector<uint8_t> bytes = test::EmfBuilder().Record(54, {10, 10}).Finish();
  EmfMetafile* metafile = EmfOpenBytes(context, bytes.data(), bytes.size());
  CanvasPlayMetafile(canvas, metafile, 100, 50, 2, 2);
  EmfFree(context, metafile);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                        StreamGetSize(canvas->content)),
            "1 1 1 rg\n0 0 0 RG\n[] 0 d\n2 w\n100 742 m\n120 722 l\nS\n");
  // After the play the canvas must be back in its own units: no placement active and the x scale
  // equal to the unit scale.
  EXPECT_EQ(canvas->placementActive, 0);
  EXPECT_EQ(canvas->xScale, canvas->unitScale);
}

}  // namespace
}  // namespace tavex
