#include "app/stamp/stamp_document.h"

#include <string>

#include "app/common/exception.h"
#include "app/objects/pdf_action.h"
#include "app/objects/pdf_document.h"
#include "app/objects/pdf_image.h"
#include "app/objects/pdf_page.h"
#include "app/objects/pdf_paint_box.h"
#include "app/stamp/stamp_placement.h"
#include "engine/content/canvas/content_balance.h"
#include "engine/content/canvas/content_form.h"
#include "engine/core/base/stream.h"
#include "engine/core/document/pages.h"

namespace vantrel {
namespace {

// The page box for the "Relative to" list: "Border" is the CropBox.
uint8_t BoxKind(int relativeTo) {
  switch (relativeTo) {
    case 1: return tavex::kBleedBox;
    case 2: return tavex::kTrimBox;
    case 3: return tavex::kArtBox;
    default: return tavex::kCropBox;
  }
}

// Why content that needs a form of its own cannot have one on a tagged
// page: what is wrong with the content.
std::string OwnFormReason(const tavex::ContentBalance& balance, const std::string& number) {
  if (balance.readerStops) return "a reader stops drawing page " + number + " before its end";
  if (balance.readersDiffer) {
    return "readers read the content of page " + number + " differently";
  }
  return "the content of page " + number + " ends open where nothing can close it";
}

// The earlier content streams move into the new one, between "q" and "Q",
// each followed by an end of line; they leave the page. The copy is padded
// so that, whatever its "q" and "Q" do, it cannot restore the state from
// before it (where the picture sent to the back was drawn) and leaves no
// state saved after it (where the picture brought to the front is drawn),
// and what it leaves open is closed. Content that readers do not draw to
// its end, read differently, or that no closing ends as they drew it goes
// into a form XObject drawn in its place: a stop then ends the form, each
// reader draws it as it drew the page, and the picture after it shows. On
// a tagged page that would part the marked content from its structure, so
// the file is left as it is.
void WrapEarlierContent(TPDFPage& page, TPDFPaintBox& stamp, const std::string& fileName) {
  stamp.GStateSave();
  tavex::PageCanvas* canvas = stamp.Canvas();
  tavex::EngineStream* target = tavex::CanvasGetStream(canvas);
  const uint32_t start = tavex::StreamGetSize(target);
  // Where the old streams' own bytes end, before the line ends after them.
  uint32_t end = start;
  const int earlier = page.GetContentCount() - 1;
  for (int n = 0; n < earlier; ++n) {
    TPDFPaintBox* oldest = page.GetPaintBox(0);
    tavex::EngineStream* source = tavex::CanvasGetStream(oldest->Canvas());
    tavex::StreamSeek(source, 0);
    tavex::StreamCopy(source, target);
    // Opening a canvas on a stream with data put a line feed after it.
    if (tavex::StreamGetSize(source) > 0) end = tavex::StreamGetSize(target) - 1;
    oldest->Release();
    page.DeleteContent(0);
    stamp.AppendLine("");
  }
  const tavex::ContentBalance balance = tavex::CanvasGetContentBalance(canvas, start);
  if (!tavex::ContentNeedsOwnForm(balance)) {
    tavex::CanvasPadContent(canvas, start, balance);
  } else {
    tavex::EngineDocument* document = page.GetDocHandle();
    if (tavex::PageIsTagged(document, static_cast<uint32_t>(page.Index()))) {
      throw EFileLeftAsItIs(fileName + ": " +
                            OwnFormReason(balance, std::to_string(page.Index() + 1)) +
                            ", and the page is tagged, so its content cannot move aside for the "
                            "stamp; left as it is");
    }
    // The form is drawn in the page's default space (the canvas writes no
    // transformation before it); bounded by the MediaBox, it keeps what
    // the page draws outside its CropBox.
    tavex::CanvasMoveContentToForm(canvas, start, end, balance,
                                   page.GetClippedBox(tavex::kMediaBox));
  }
  stamp.GStateRestore();
}

void StampPage(TPDFDocument& document, const TWorkOption& option, int pageIndex,
               int imageIndex, const std::string& fileName) {
  TPDFPage& page = *document.GetPage(pageIndex);
  page.AddContent();
  TPDFPaintBox& stamp = *page.GetCanvas();
  const StampPlacement placement = PlaceStamp(page.GetClippedBox(BoxKind(option.RelativeTo)),
                                              page.GetUserUnit(), option, stamp);
  if (!option.URL.empty()) {
    const TPDFActionURL action(document, option.URL, false);
    const tavex::Rect& area = placement.covered;
    const TPDFAnnotationLink link(page, area.left, area.bottom, area.right, area.top, action, 0,
                                  0);
  }
  if (!option.BringToFront) {
    stamp.ShowImage(imageIndex, placement.x, placement.y, placement.width, placement.height, 0);
  }
  WrapEarlierContent(page, stamp, fileName);
  if (option.BringToFront) {
    stamp.ShowImage(imageIndex, placement.x, placement.y, placement.width, placement.height, 0);
  }
  document.Compress = true;
  stamp.Release();
}

}  // namespace

uint8_t StampCompression(const TWorkOption& option) {
  if (option.Bitmap && option.Bitmap->bitsPerPixel == 1) {
    return option.Compression == 0   ? tavex::kImageCcittG4
           : option.Compression == 1 ? tavex::kImageJbig2
                                     : tavex::kImageFlate;
  }
  return option.Compression == 0 ? tavex::kImageDct : tavex::kImageFlate;
}

bool PageSelected(const TWorkOption& option, int pageNumber) {
  switch (option.PageSelection) {
    case 0: return true;
    case 1: return pageNumber == 1;
    default: return option.FromPage <= pageNumber && pageNumber <= option.ToPage;
  }
}

namespace {

// Whether the job's page range holds a page of a document of pageCount
// pages.
bool RangeMeetsPages(const TWorkOption& option, int pageCount) {
  return option.FromPage <= option.ToPage && option.FromPage <= pageCount && option.ToPage >= 1;
}

// A copy writes a reference to no object as null, which can change a page
// box a reader takes also on a page that is not stamped: such a page's
// boxes are checked as a stamped page's are, and refused where the copy
// would show the page otherwise.
void CheckCopyShowsPageAsItIs(TPDFDocument& document, int page) {
  tavex::EngineDocument* handle = document.Handle();
  if (tavex::PageBoxRefersToNothing(handle, static_cast<uint32_t>(page))) {
    tavex::PageGetVisibleBox(handle, static_cast<uint32_t>(page));
  }
}

}  // namespace

bool StampDocument(TPDFLibrary& library, TPDFDocument& document, TWorkOption& option,
                   TProcessPDFThread& thread) {
  const int pageCount = document.GetPageCount();
  if (pageCount == 0) throw EFileLeftAsItIs(thread.FileName + " has no page; left as it is");
  if (option.PageSelection == 2 && !RangeMeetsPages(option, pageCount)) {
    throw EFileLeftAsItIs(thread.FileName + " has no page in the range " +
                          std::to_string(option.FromPage) + "-" + std::to_string(option.ToPage) +
                          "; left as it is");
  }
  // Canvas units are points.
  document.Resolution = 72;
  int imageIndex;
  {
    const TPDFImage image(library, option.Bitmap.get());
    imageIndex = document.AppendImage(image, StampCompression(option));
  }
  for (int page = 0; page < pageCount; ++page) {
    if (PageSelected(option, page + 1)) {
      StampPage(document, option, page, imageIndex, thread.FileName);
    } else {
      CheckCopyShowsPageAsItIs(document, page);
    }
  }
  return true;
}

}  // namespace vantrel
