// Shared test helpers: a context per test and a way to run engine code
// inside a frame and see the code it raised.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/base/context.h"

namespace tavex::test {

// Runs body inside a frame; returns the code raised, 0 when none was.
template <class Body>
ErrorCode RaisedBy(EngineContext* context, Body&& body) {
  return EngineRecover(
      context, [&] { body(); return ErrorCode{0}; }, [](ErrorCode code) { return code; });
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { context = CreateEngineContext(); }
  void TearDown() override { DestroyEngineContext(context); }
  EngineContext* context = nullptr;
};

// A fresh scratch folder below the build tree, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace tavex::test
