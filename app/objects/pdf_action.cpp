/*
 * Builds URI actions and link annotations through the engine. Each base class keeps only the
 * object handle the engine returns.
 */
#include "app/objects/pdf_action.h"

#include "app/objects/pdf_document.h"
#include "app/objects/pdf_page.h"
#include "engine/core/document/actions.h"
#include "engine/core/document/annots.h"

namespace vantrel {

// The address goes by pointer and byte length, so it need not end in a NUL. isMap becomes the
// engine's 1 or 0.
TPDFActionURL::TPDFActionURL(TPDFDocument& document, const std::string& url, bool isMap)
    : TPDFAction(tavex::ActionNewURI(document.Handle(), url.data(),
                                     static_cast<uint32_t>(url.size()), isMap ? 1 : 0)) {}

TPDFAnnotationLink::TPDFAnnotationLink(TPDFPage& page, double left, double bottom, double right,
                                       double top, const TPDFAction& action, uint8_t highlight,
                                       uint8_t border)
    : TPDFAnnotation([&] {
        // The rectangle is built inside the lambda because the base needs the finished annotation
        // handle in its initialiser.
        const tavex::Rect rect = {left, bottom, right, top};
        return tavex::AnnotNewLinkByRef(page.GetDocHandle(), static_cast<uint32_t>(page.Index()),
                                        &rect, action.Handle(), highlight, border);
      }()) {}

}  // namespace vantrel
