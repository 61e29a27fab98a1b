#include "support/engine_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavex::test {

ScratchDir::ScratchDir() {
  std::string pattern = std::string(VANTREL_BUILD_DIR) + "/scratch-XXXXXX";
  std::filesystem::create_directories(VANTREL_BUILD_DIR);
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("cannot make a scratch folder");
  path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace tavex::test
