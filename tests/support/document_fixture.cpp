#include "support/document_fixture.h"

namespace tavex::test {

std::string WrittenText(CosObject* object) {
  EngineContext* context = CosContext(object);
  EngineStream* stream = StreamNewMemory(context, 0);
  CosWrite(object, stream);
  std::string text(reinterpret_cast<char*>(StreamGetBuffer(stream)), StreamGetSize(stream));
  StreamClose(stream);
  return text;
}

}  // namespace tavex::test
