// A numeric locale whose decimal point is a comma, as a German desktop
// sets it, for tests that numbers are written the same in every locale.
#pragma once

#include <string>

namespace tavex::test {

// Builds the locale with localedef into a scratch folder and switches
// LC_NUMERIC to it; the "C" numeric locale comes back when the guard ends.
// active() is false when the locale could not be made or set.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale();
  ~CommaDecimalLocale();
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string folder_;
  bool active_ = false;
};

}  // namespace tavex::test
