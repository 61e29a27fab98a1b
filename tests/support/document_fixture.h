// A test fixture with a new document, and helpers to see objects as text.
#pragma once

#include <string>

#include "engine/core/objects/cos.h"
#include "engine/core/document/document.h"
#include "support/engine_fixture.h"

namespace tavex::test {

class DocumentTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    document = DocNew(context);
  }
  void TearDown() override {
    DocFree(document);
    EngineTest::TearDown();
  }
  Atom Name(const char* text) { return AtomFromString(context, text); }
  EngineDocument* document = nullptr;
};

// The object as CosWrite writes it.
std::string WrittenText(CosObject* object);

}  // namespace tavex::test
