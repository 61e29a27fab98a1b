#include "font_test_support.h"


#include "engine/core/base/owned.h"
#include "support/pdf_builder.h"

namespace tavex::test {

std::string FontOracle(const std::string& arguments) {
  std::string out = RunCommand(std::string("/usr/bin/python3 ") + VANTREL_SOURCE_DIR +
                               "/tests/content/fonts/font_oracle.py " + arguments + " 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TrueTypeFont* LoadFontBytes(EngineContext* context, const std::string& bytes, uint32_t face) {
  Owned<EngineStream> stream{
      StreamOpenBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()))};
  return TrueTypeFontLoadStream(context, stream.get(), face);
}

std::string StreamBytes(EngineStream* stream) {
  return std::string(reinterpret_cast<const char*>(StreamGetBuffer(stream)), StreamGetSize(stream));
}

}  // namespace tavex::test

// fontconfig 2.14 keeps a block of its configuration parse unreachable for
// the life of the process; that is the library's, not the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
