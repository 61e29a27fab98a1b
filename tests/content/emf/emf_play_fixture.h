// A test fixture that plays metafile bytes on a new page of its document
// and answers the operators written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/canvas/page_canvas.h"
#include "engine/content/emf/emf.h"
#include "engine/core/document/page_list.h"
#include "support/document_fixture.h"

namespace tavex::test {

class EmfPlayTest : public DocumentTest {
 protected:
  void TearDown() override {
    if (canvas) CanvasClose(canvas, 0);
    DocumentTest::TearDown();
  }

  // Plays the bytes on a new 612 x 792 page at 72 dpi; the operators
  // written, or the code raised (expected to be none without raised).
  std::string Played(const std::vector<uint8_t>& bytes, ErrorCode* raised = nullptr) {
    if (canvas) CanvasClose(canvas, 0);
    canvas = PageOpenCanvas(document, DocAppendPage(document, 612, 792), 72);
    const ErrorCode code = RaisedBy(context, [&] {
      EmfMetafile* metafile = EmfOpenBytes(context, bytes.data(), bytes.size());
      EngineFinally(context, [&] { EmfPlay(canvas, metafile); },
                    [&] { EmfFree(context, metafile); });
    });
    if (raised)
      *raised = code;
    else
      EXPECT_EQ(code, 0u);
    return std::string(reinterpret_cast<const char*>(StreamGetBuffer(canvas->content)),
                       StreamGetSize(canvas->content));
  }

  PageCanvas* canvas = nullptr;
};

}  // namespace tavex::test
