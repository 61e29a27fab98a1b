// The message tables behind ErrorCode, and their formatting.
#include <cstring>
#include <iterator>

#include "engine/core/base/context.h"

namespace tavex {
namespace {

constexpr const char* kGeneralMessages[] = {
    "No Error",
    "Other Error",
    "Not Enough Memory",
    "Cannot Open File",
    "Cannot Create File",
    "Cannot Receive File Size",
    "Cannot Create Map File",
    "Out Of Bound",
    "Cannot Change Capacity",
    "Cannot Receive Font Data",
    "Cannot Save Buffer To File",
    "Windows GDI Error",
    "Invalid Bitmap",
    "Invalid ipeg-image Quality",
    "Load PNG File Error",
    "Load TIFF File Error",
    "JBIG2 Error",
    "Load JPEG File Error",
    "Unsupported JPEG color space",
    "Not supported image format",
    "Load BMP File Error",
    "Unsupported bitmap compression",
    "I/O Error",
};

constexpr const char* kCosMessages[] = {
    "No Error",
    "Other Error",
    "Invalid Object",
    "Not Cos Object",
    "Array Bounds",
    "Unterminated String",
    "Illegal Hex Character In Name",
    "Name Token Too Long",
    "Illegal Character",
    "Illegal Character In Hex String",
    "Command Token Too Long",
    "EOF Was Found",
    "Unknown Token Was Found",
    "Dictionary Key Have Not Name",
    "Unknown Stream Length",
    "Data Read",
    "Cannot Find End Of Stream",
    "Illegal Cos Object Was Found",
    "No Header",
    "Unsupported Version",
    "No Start XRef",
    "No Start Address",
    "Bad XRef",
    "Bad Trailer",
    "Unexpected End of Stream",
    "Corrupted XRef of Stream",
    "Invalid Encrypt Information",
    "Unsupported encrypt Algorithm",
    "Flate",
    "ASCII Hex",
    "ASCII 85",
    "Unsupported Filter Decode",
    "Unfiltered Stream Was Found",
    "Invalid Object Stream Dictionary",
    "Invalid Object Stream",
    "Invalid Image Format",
    "Invalid Font Format",
    "Cannot Insert Object With Parrent",
    "Cannot Insert Object From Other Document",
    "Direct Object Was Found",
};

constexpr const char* kFileMessages[] = {
    "No Error",          "Other Error",        "Decrypted File", "Corrupted Trailer",
    "Cannot Load Pages", "Document Not Contain Pages", "Corrupted File",
};

constexpr const char* kPageMessages[] = {
    "No Error",
    "Other Error",
    "Invalid Rectangle Value",
    "Unicode Available For TrueType Font Only",
    "Cannot Create EMF File",
};

constexpr const char* kDocumentMessages[] = {
    "No Error",
    "Other Error",
    "Cannot Use This Color Device",
    "Cannot Use Bookmark Root",
    "Cannot Find First Bead",
    "Cannot Find Thread For Bead",
    "Cannot Find Current Bead",
    "Cannot Find Bead Rectangle",
    "Cannot Insert Name To Name Tree",
    "Not Compatible Action",
    "Invalid Handle Using",
    "Unknown Destination Type",
    "Invalid Annotation Item",
    "Cannot append color image as b/w mask",
    "Cannot compress color image with b/w compression",
    "Cannot compress b/w image with JPEG compression",
    "Not valid mask image ",
    "Cannot perform operation with current AcroForm object",
    "Cannot find state of AcroForm",
    "Invalid value for RadioBox or CheckBox",
    "Cannot change value for AcroForm",
};

constexpr const char* kSignatureMessages[] = {
    "No Error",      "Other Error",     "Invalid Object",   "Bad ASN1 Header",
    "Bad ASN1 Tag",  "Length Mismatch", "Not Implemented",  "Bad Password",
};

struct Category {
  const char* name;
  const char* const* messages;
  size_t count;
};

constexpr Category kCategories[] = {
    {"General Level", kGeneralMessages, std::size(kGeneralMessages)},
    {"Cos Object Level", kCosMessages, std::size(kCosMessages)},
    {"File Level", kFileMessages, std::size(kFileMessages)},
    {"Page Level", kPageMessages, std::size(kPageMessages)},
    {"Document Level", kDocumentMessages, std::size(kDocumentMessages)},
    {"Signature Level", kSignatureMessages, std::size(kSignatureMessages)},
};

// Codes outside the tables still get a readable text.
constexpr const char* kUnknownCategory = "Unknown Level";
constexpr const char* kUnknownMessage = "Unknown Error";

}  // namespace

size_t FormatErrorText(ErrorCode code, char* text) {
  const uint32_t category = code >> 16;
  const uint32_t index = code & 0xFFFFu;
  const char* name = kUnknownCategory;
  const char* message = kUnknownMessage;
  if (category < std::size(kCategories)) {
    name = kCategories[category].name;
    if (index < kCategories[category].count) message = kCategories[category].messages[index];
  }
  const size_t nameLength = std::strlen(name);
  const size_t messageLength = std::strlen(message);
  if (text) {
    char* out = text;
    std::memcpy(out, name, nameLength);
    out += nameLength;
    std::memcpy(out, " ( ", 3);
    out += 3;
    std::memcpy(out, message, messageLength);
    out += messageLength;
    std::memcpy(out, " )", 3);  // with the NUL
  }
  return nameLength + messageLength + 5;
}

}  // namespace tavex
