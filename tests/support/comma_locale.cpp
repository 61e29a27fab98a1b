#include "support/comma_locale.h"

#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <filesystem>

#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex::test {

CommaDecimalLocale::CommaDecimalLocale() {
  std::string pattern = std::string(VANTREL_BUILD_DIR) + "/locale-XXXXXX";
  if (!mkdtemp(pattern.data())) return;
  folder_ = pattern;
  // Only LC_NUMERIC, over the ASCII character map: built in milliseconds,
  // where a full locale over UTF-8 takes seconds.
  WriteFileBytes(folder_ + "/comma",
                 "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                 "grouping 3;3\nEND LC_NUMERIC\n");
  RunCommand("localedef -c -i '" + folder_ + "/comma' -f ANSI_X3.4-1968 '" + folder_ +
             "/xx_COMMA' 2>/dev/null");
  setenv("LOCPATH", folder_.c_str(), 1);
  if (!std::setlocale(LC_NUMERIC, "xx_COMMA")) return;
  char text[8];
  std::snprintf(text, sizeof text, "%.1f", 0.5);
  active_ = std::string(text) == "0,5";
}

CommaDecimalLocale::~CommaDecimalLocale() {
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace tavex::test
