#include "app/objects/pdf_library.h"

#include <string>

#include "app/objects/pdf_exception.h"

namespace vantrel {

void EngineErrorProc(tavex::EngineContext* context, tavex::ErrorCode code, void*) {
  // A failed system call is named with the code ("No space left on device").
  const int systemError = tavex::GetSystemError(context);
  // Measured first, so no message can outgrow the buffer.
  std::string text(tavex::FormatErrorText(code, systemError, nullptr) + 1, '\0');
  text.resize(tavex::FormatErrorText(code, systemError, text.data()));
  throw EPDFException(text);
}

TPDFLibrary::TPDFLibrary()
    : context_(tavex::CreateEngineContextEx(nullptr, nullptr, nullptr, EngineErrorProc, nullptr)) {
  if (!context_) throw EPDFException(kCannotStartEngine);
}

TPDFLibrary::~TPDFLibrary() { tavex::DestroyEngineContext(context_); }

}  // namespace vantrel
