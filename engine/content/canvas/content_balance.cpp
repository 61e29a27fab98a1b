// Reading existing content to its end, and padding it so that it stays
// inside the state it is given and closes what it opens.
#include "engine/content/canvas/content_balance.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "engine/content/canvas/canvas_detail.h"
#include "engine/content/canvas/content_lexer.h"
#include "engine/content/canvas/content_operators.h"

namespace tavex {
namespace {

using content_detail::ByteClass;
using content_detail::InlineImageEnd;
using content_detail::kByteClasses;
using content_detail::Lexer;

// Containers whose kind is kept; content nested deeper than that and left
// open cannot be closed with certainty.
constexpr uint32_t kKnownLevels = 64;
// MuPDF gives up on a content stream at its hundredth error.
constexpr uint32_t kErrorsMuPdfStopsAt = 100;
// Inline image data padded to its size at most; beyond it, the image is
// left to the caller as unclosable.
constexpr uint64_t kMostImagePadding = uint64_t{1} << 20;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool IsNumberStart(uint8_t c) { return IsDigit(c) || c == '+' || c == '-' || c == '.'; }

// How many numbers Poppler reads from digits, points and signs run
// together: a sign or a second point starts the next number, but in the
// fraction Poppler passes over a minus.
uint32_t PopplerNumberCount(const uint8_t* bytes, uint32_t size) {
  uint32_t count = 0;
  uint32_t at = 0;
  while (at < size) {
    ++count;
    bool fraction = bytes[at++] == '.';
    if (!fraction) {
      while (at < size && IsDigit(bytes[at])) ++at;
      fraction = at < size && bytes[at] == '.';
      if (fraction) ++at;
    }
    if (fraction) {
      while (at < size && (IsDigit(bytes[at]) || bytes[at] == '-')) ++at;
    }
  }
  return count;
}

// The operators whose runs the balance follows.
bool ChangesBalance(std::string_view word) {
  for (std::string_view counted : {"q", "Q", "BT", "ET", "BX", "EX", "BMC", "BDC", "EMC", "BI"}) {
    if (word == counted) return true;
  }
  return false;
}

class ContentScan {
 public:
  ContentScan(const uint8_t* data, uint32_t size) : data_(data), size_(size), lexer_(data, size) {}

  ContentBalance Run() {
    // White space and words, the bulk of any content, are read with the
    // position in a local: as a member, every byte read (which may alias
    // any object) would force it back to memory.
    const uint8_t* const data = data_;
    const uint32_t size = size_;
    uint32_t at = 0;
    while (at < size) {
      const uint8_t c = data[at];
      const uint8_t byteClass = kByteClasses[c];
      if (byteClass == content_detail::kWhite) {
        ++at;
        continue;
      }
      if (byteClass == content_detail::kRegular) {
        const uint32_t start = at;
        // Numbers are operands wherever they stand; a run that goes on past
        // its digits and points is read as each reader reads it.
        if (IsNumberStart(c)) {
          at = DigitsEnd(at + 1);
          if (at < size && kByteClasses[data[at]] == content_detail::kRegular) {
            at_ = RunEnd(at, content_detail::kRegular);
            NumberRun(start);
            at = at_;
          } else {
            Value();
          }
        } else {
          at = RunEnd(at + 1, content_detail::kRegular);
          at_ = at;
          Word(start);
          at = at_;
        }
        continue;
      }
      at_ = at;
      Delimiter(c);
      at = at_;
    }
    result_.openContainers = depth_;
    result_.dictionaryLevels = dictionaries_;
    result_.awaitedValues = awaited_;
    if (depth_ > kKnownLevels) result_.unclosable = true;
    return result_;
  }

 private:
  // Where the run of bytes of one class that starts at from ends.
  uint32_t RunEnd(uint32_t from, ByteClass byteClass) const {
    const uint8_t* const data = data_;
    const uint32_t size = size_;
    uint32_t at = from;
    while (at < size && kByteClasses[data[at]] == byteClass) ++at;
    return at;
  }

  void SkipRegular() { at_ = RunEnd(at_, content_detail::kRegular); }

  // Past the digits and points that start at from, eight bytes at a time
  // where eight remain: a number's length then costs no mispredicted exit
  // from a loop per byte. Stops at or before the number's end (digits and
  // points are regular bytes).
  uint32_t DigitsEnd(uint32_t from) const {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHigh = kOnes * 0x80;
    constexpr uint64_t kLow = kOnes * 0x7F;
    uint32_t at = from;
    while (size_ - at >= 8) {
      uint64_t word;
      std::memcpy(&word, data_ + at, sizeof word);
      // Per byte, in its high bit: at least "0", past "9", a point; bytes
      // from 0x80 up are none of these.
      const uint64_t atLeastZero = (word | kHigh) - kOnes * '0';
      const uint64_t pastNine = (word | kHigh) - kOnes * ('9' + 1);
      const uint64_t notPoint = word ^ (kOnes * '.');
      const uint64_t point = ~(((notPoint & kLow) + kLow) | notPoint);
      const uint64_t numeric = ((atLeastZero & ~pastNine) | point) & ~word & kHigh;
      const uint64_t others = ~numeric & kHigh;
      if (others != 0) {
        // The first byte in memory is the word's lowest on a little-endian
        // machine, its highest on a big-endian one.
        if constexpr (std::endian::native == std::endian::little) {
          return at + static_cast<uint32_t>(std::countr_zero(others) / 8);
        } else {
          return at + static_cast<uint32_t>(std::countl_zero(others) / 8);
        }
      }
      at += 8;
    }
    return at;
  }

  // One of the delimiters, at at_.
  void Delimiter(uint8_t c) {
    switch (c) {
      case '%':
        while (at_ < size_ && data_[at_] != '\r' && data_[at_] != '\n') ++at_;
        break;
      case '(':
        lexer_.SetPosition(at_ + 1);
        result_.openParentheses = lexer_.SkipStringBody();
        at_ = lexer_.position();
        Value();
        break;
      case '<':
        if (at_ + 1 < size_ && data_[at_ + 1] == '<') {
          Open(true);
          at_ += 2;
        } else {
          SkipHexString();
        }
        break;
      case '>':
        if (at_ + 1 < size_ && data_[at_ + 1] == '>') {
          CloseDictionary();
          at_ += 2;
        } else {
          Stray();
          ++at_;
        }
        break;
      case '[':
        Open(false);
        ++at_;
        break;
      case ']':
        CloseArray();
        ++at_;
        break;
      case '/':
        ++at_;
        SkipRegular();
        Name();
        break;
      default:  // ")", "{" and "}"
        Stray();
        ++at_;
        break;
    }
  }

  void SkipHexString() {
    const void* end = std::memchr(data_ + at_, '>', size_ - at_);
    if (end) {
      at_ = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - data_) + 1;
    } else {
      at_ = size_;
      result_.openHexString = true;
    }
    Value();
  }

  // The innermost open container, when its kind is known.
  uint64_t Bit() const { return uint64_t{1} << (depth_ - 1); }
  bool InDictionary() const {
    return depth_ > 0 && depth_ <= kKnownLevels && (dictionaries_ & Bit());
  }
  bool AwaitsValue() const { return InDictionary() && (awaited_ & Bit()); }

  // A whole object: an operand at the top level, a dictionary's value when
  // a key awaits one (any other object in a key's place is skipped).
  void Value() {
    if (depth_ == 0) {
      ++operands_;
    } else if (AwaitsValue()) {
      awaited_ &= ~Bit();
    }
  }

  void Name() {
    if (InDictionary() && !AwaitsValue()) {
      awaited_ |= Bit();
    } else {
      Value();
    }
  }

  void Open(bool dictionary) {
    // The new container is the value a key awaits.
    if (AwaitsValue()) awaited_ &= ~Bit();
    ++depth_;
    if (depth_ <= kKnownLevels) {
      awaited_ &= ~Bit();
      if (dictionary) {
        dictionaries_ |= Bit();
      } else {
        dictionaries_ &= ~Bit();
      }
    }
  }

  void Close() {
    --depth_;
    if (depth_ == 0) ++operands_;
  }

  void CloseArray() {
    if (depth_ == 0) return Stray();
    // In a dictionary, Poppler takes "]" for a value or skips it.
    if (InDictionary()) return Value();
    Close();
  }

  void CloseDictionary() {
    if (depth_ == 0) return Stray();
    // A key's value, as Poppler reads it; in an array, one more item.
    if (AwaitsValue()) return Value();
    if (depth_ <= kKnownLevels && !InDictionary()) return;
    Close();
  }

  void Stray() {
    if (depth_ > 0) return Value();
    Error();
    operands_ = 0;
  }

  void Error() {
    if (result_.openCompatibility == 0 && ++errors_ >= kErrorsMuPdfStopsAt) {
      result_.readerStops = true;
    }
  }

  // A run from start to at_ that starts as a number and goes on with bytes
  // other than digits and points. Rare: kept cold and out of line, so that
  // the loop over every byte keeps its registers and its layout.
  [[gnu::cold]] void NumberRun(uint32_t start) {
    uint32_t wordStart = start + 1;
    while (wordStart < at_ && IsNumberStart(data_[wordStart])) ++wordStart;
    if (depth_ > 0) return Value();
    operands_ += PopplerNumberCount(data_ + start, wordStart - start);
    if (wordStart == at_) return;
    // Run into letters: MuPDF reads one unknown word, Poppler the numbers
    // and then a keyword.
    Error();
    const std::string_view word(reinterpret_cast<const char*>(data_) + wordStart,
                                at_ - wordStart);
    const int32_t takes = ContentOperandCount(word);
    if (takes == kNotAnOperator) return NotAnOperator(word);
    if (takes >= 0 && operands_ < static_cast<uint32_t>(takes)) {
      result_.readerStops = true;
    } else if (ChangesBalance(word)) {
      result_.readersDiffer = true;
    }
    operands_ = 0;
  }

  // Poppler takes "true", "false" and "null" as operands, MuPDF as errors;
  // any other word that is no operator ends the operands before it.
  void NotAnOperator(std::string_view word) {
    if (word == "true" || word == "false" || word == "null") {
      ++operands_;
    } else {
      operands_ = 0;
    }
  }

  void Word(uint32_t start) {
    if (depth_ > 0) return Value();
    const std::string_view word(reinterpret_cast<const char*>(data_) + start, at_ - start);
    const int32_t takes = ContentOperandCount(word);
    if (takes == kNotAnOperator) {
      NotAnOperator(word);
      Error();
      return;
    }
    if (takes >= 0 && operands_ < static_cast<uint32_t>(takes)) result_.readerStops = true;
    operands_ = 0;
    Operator(word);
  }

  void Operator(std::string_view word) {
    switch (word[0]) {
      case 'q':
        if (word.size() == 1) ++result_.openSaves;
        break;
      case 'Q':
        if (word.size() > 1) break;
        if (result_.openSaves > 0) {
          --result_.openSaves;
        } else {
          ++result_.unmatchedRestores;
        }
        break;
      case 'B':
        if (word == "BT") {
          result_.openText = true;
        } else if (word == "BX") {
          ++result_.openCompatibility;
        } else if (word == "BMC" || word == "BDC") {
          ++result_.openMarkedContent;
        } else if (word == "BI") {
          InlineImage();
        }
        break;
      case 'E':
        if (word == "ET") {
          result_.openText = false;
        } else if (word == "EX") {
          if (result_.openCompatibility > 0) --result_.openCompatibility;
        } else if (word == "EMC") {
          if (result_.openMarkedContent > 0) --result_.openMarkedContent;
        }
        break;
      default:
        break;
    }
  }

  void InlineImage() {
    lexer_.SetPosition(at_);
    const InlineImageEnd end = content_detail::SkipInlineImage(lexer_);
    at_ = lexer_.position();
    if (end.closed) return;
    result_.endsInInlineImage = true;
    if (end.sizeKnown && end.missingBytes <= kMostImagePadding) {
      result_.openInlineImage = true;
      result_.missingImageBytes = end.missingBytes;
    } else {
      result_.unclosable = true;
    }
  }

  const uint8_t* data_;
  uint32_t size_;
  Lexer lexer_;
  uint32_t at_ = 0;
  ContentBalance result_{};
  uint32_t operands_ = 0;  // since the last operator at the top level
  uint32_t errors_ = 0;
  uint32_t depth_ = 0;  // open arrays and dictionaries
  uint64_t dictionaries_ = 0;
  uint64_t awaited_ = 0;
};

void WriteBytes(PageCanvas* canvas, const char* text) {
  StreamWrite(canvas->content, text, static_cast<uint32_t>(std::strlen(text)));
}

void WriteRepeated(PageCanvas* canvas, uint8_t byte, uint64_t count) {
  uint8_t run[512];
  std::memset(run, byte, sizeof run);
  while (count > 0) {
    const uint32_t part = count < sizeof run ? static_cast<uint32_t>(count) : sizeof run;
    StreamWrite(canvas->content, run, part);
    count -= part;
  }
}

// Ends, innermost first, what the content leaves open.
void CloseOpenContent(PageCanvas* canvas, const ContentBalance& balance) {
  const bool openObject =
      balance.openParentheses > 0 || balance.openHexString || balance.openContainers > 0;
  if (!openObject && !balance.openInlineImage && !balance.openText &&
      balance.openCompatibility == 0 && balance.openMarkedContent == 0) {
    return;
  }
  const char lineEnd[2] = {static_cast<char>(canvas->lineEnd), 0};
  if (balance.openInlineImage) {
    // Only at the top level: nothing else is open inside it.
    WriteRepeated(canvas, 0, balance.missingImageBytes);
    WriteBytes(canvas, lineEnd);
    CanvasWriteOperator(canvas, "EI");
  } else {
    // Ends a comment; inside a string, a pending backslash takes it.
    WriteBytes(canvas, lineEnd);
  }
  if (openObject) {
    WriteRepeated(canvas, ')', balance.openParentheses);
    if (balance.openHexString) WriteBytes(canvas, ">");
    // Containers nested deeper than their kinds are known stay open: the
    // content is then unclosable.
    if (balance.openContainers <= kKnownLevels) {
      for (uint32_t level = balance.openContainers; level > 0; --level) {
        const uint64_t bit = uint64_t{1} << (level - 1);
        if (!(balance.dictionaryLevels & bit)) {
          WriteBytes(canvas, "]");
        } else {
          // A key without its value would take ">>" for it.
          WriteBytes(canvas, balance.awaitedValues & bit ? " null>>" : ">>");
        }
      }
    }
    WriteBytes(canvas, lineEnd);
  }
  if (balance.openText) CanvasWriteOperator(canvas, "ET");
  for (uint32_t i = 0; i < balance.openCompatibility; ++i) CanvasWriteOperator(canvas, "EX");
  for (uint32_t i = 0; i < balance.openMarkedContent; ++i) CanvasWriteOperator(canvas, "EMC");
}

}  // namespace

ContentBalance ContentGetBalance(const uint8_t* data, uint32_t size) {
  return ContentScan(data, size).Run();
}

ContentBalance CanvasGetContentBalance(const PageCanvas* canvas, uint32_t start) {
  EngineStream* content = canvas->content;
  const uint32_t end = StreamGetSize(content);
  const uint8_t* bytes = StreamGetBuffer(content);
  if (!bytes || start >= end) return ContentBalance{};
  return ContentGetBalance(bytes + start, end - start);
}

void CanvasSaveAheadOfContent(PageCanvas* canvas, uint32_t start,
                              const ContentBalance& balance) {
  EngineStream* content = canvas->content;
  const uint32_t end = StreamGetSize(content);
  StreamSeek(content, end);
  if (balance.unmatchedRestores == 0 || start >= end) return;
  // The "q" lines are written at the end, which grows the data (and raises
  // when it cannot), then the old content moves up past them.
  uint8_t lines[512];
  for (uint32_t i = 0; i < sizeof lines; i += 2) {
    lines[i] = 'q';
    lines[i + 1] = canvas->lineEnd;
  }
  uint64_t remaining = uint64_t{balance.unmatchedRestores} * 2;
  while (remaining > 0) {
    const uint32_t count = remaining < sizeof lines ? static_cast<uint32_t>(remaining)
                                                    : static_cast<uint32_t>(sizeof lines);
    StreamWrite(content, lines, count);
    remaining -= count;
  }
  uint8_t* moved = StreamGetWritableBuffer(content);
  const uint32_t padding = StreamGetSize(content) - end;
  std::memmove(moved + start + padding, moved + start, end - start);
  for (uint32_t i = 0; i < padding; i += 2) {
    moved[start + i] = 'q';
    moved[start + i + 1] = canvas->lineEnd;
  }
}

void CanvasCloseAfterContent(PageCanvas* canvas, const ContentBalance& balance) {
  StreamSeek(canvas->content, StreamGetSize(canvas->content));
  CloseOpenContent(canvas, balance);
  for (uint32_t i = 0; i < balance.openSaves; ++i) CanvasWriteOperator(canvas, "Q");
}

void CanvasPadContent(PageCanvas* canvas, uint32_t start, const ContentBalance& balance) {
  CanvasSaveAheadOfContent(canvas, start, balance);
  CanvasCloseAfterContent(canvas, balance);
}

ContentBalance CanvasBalanceContent(PageCanvas* canvas, uint32_t start) {
  const ContentBalance balance = CanvasGetContentBalance(canvas, start);
  CanvasPadContent(canvas, start, balance);
  return balance;
}

}  // namespace tavex
