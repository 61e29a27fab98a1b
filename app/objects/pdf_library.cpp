#include "app/objects/pdf_library.h"

#include <string>

#include "app/objects/pdf_exception.h"

namespace vantrel {

void EngineErrorProc(tavex::EngineContext*, tavex::ErrorCode code, void*) {
  // Measured first, so no message can outgrow the buffer.
  std::string text(tavex::FormatErrorText(code, nullptr) + 1, '\0');
  text.resize(tavex::FormatErrorText(code, text.data()));
  throw EPDFException(text);
}

TPDFLibrary::TPDFLibrary()
    : context_(tavex::CreateEngineContextEx(nullptr, nullptr, nullptr, EngineErrorProc, nullptr)) {
  if (!context_) throw EPDFException(kCannotStartEngine);
}

TPDFLibrary::~TPDFLibrary() { tavex::DestroyEngineContext(context_); }

}  // namespace vantrel
