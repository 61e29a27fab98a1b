// Actions and annotations of a document, named by the object layer: the
// dictionaries stay in the document when the objects are released.
#pragma once

#include <string>

#include "engine/core/objects/cos.h"

namespace vantrel {

class TPDFDocument;
class TPDFPage;

class TPDFAction {
 public:
  tavex::CosObject* Handle() const { return action_; }

 protected:
  explicit TPDFAction(tavex::CosObject* action) : action_(action) {}

 private:
  tavex::CosObject* action_;
};

// A URI action: the address as typed, IsMap for image-map coordinates.
class TPDFActionURL : public TPDFAction {
 public:
  TPDFActionURL(TPDFDocument& document, const std::string& url, bool isMap);
};

class TPDFAnnotation {
 public:
  tavex::CosObject* Handle() const { return annotation_; }

 protected:
  explicit TPDFAnnotation(tavex::CosObject* annotation) : annotation_(annotation) {}

 private:
  tavex::CosObject* annotation_;
};

// A link over a rectangle of the page in PDF user space (left, bottom,
// right, top) that runs the action.
class TPDFAnnotationLink : public TPDFAnnotation {
 public:
  TPDFAnnotationLink(TPDFPage& page, double left, double bottom, double right, double top,
                     const TPDFAction& action, uint8_t highlight, uint8_t border);
};

}  // namespace vantrel
