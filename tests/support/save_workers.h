// The number of workers a document compresses and decodes with, for a
// test's scope: restored to the default however the test ends.
#pragma once

#include <cstdint>

#include "engine/core/filters/deflate_ahead_detail.h"

namespace tavex::test {

class SaveWorkers {
 public:
  explicit SaveWorkers(uint32_t count) { SetSaveDeflateWorkers(count); }
  ~SaveWorkers() { SetSaveDeflateWorkers(0); }
  SaveWorkers(const SaveWorkers&) = delete;
  SaveWorkers& operator=(const SaveWorkers&) = delete;
};

}  // namespace tavex::test
