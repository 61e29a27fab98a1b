// The stamping routine: the worker's OnProcess. Puts the job's picture as
// one image object on every selected page, at the chosen position inside
// the chosen page box, optionally under a link to the job's web address,
// in front of or behind the page's earlier content.
#pragma once

#include "app/worker/process_pdf_thread.h"

namespace vantrel {

// Always true: every document that reached it is to be saved. Failures
// leave as exceptions. A document without pages, a page range with no page
// in the document, or a tagged page whose content a reader stops drawing
// before its end (or readers read differently, or that ends open where
// nothing closes it) changes nothing: EFileLeftAsItIs says so, with the
// file in progress.
bool StampDocument(TPDFLibrary& library, TPDFDocument& document, TWorkOption& option,
                   TProcessPDFThread& thread);

// The ImageCompression for the "Compression" list index: "CCITT", "JBIG2",
// "Flate" for 1-bit pictures, else "Jpeg", "Flate".
uint8_t StampCompression(const TWorkOption& option);

// Whether the 1-based page number is one the job stamps.
bool PageSelected(const TWorkOption& option, int pageNumber);

}  // namespace vantrel
