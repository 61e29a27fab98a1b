/*
 * Keeps a registry of extra picture formats, filled once by RegisterExtraImageFormats. It picks a
 * format for a file by content first, then by extension.
 */
#include "app/pictures/extra_picture_formats.h"

#include <cstring>
#include <mutex>
#include <sstream>

namespace vantrel {
namespace {

std::vector<ExtraImageFormat>& Registry() {
  // Empty until RegisterExtraImageFormats runs; before that, every lookup returns null.
  static std::vector<ExtraImageFormat> formats;
  return formats;
}

bool ListsExtension(const char* list, const std::string& extension) {
  std::istringstream entries(list);
  std::string entry;
  // Each ';'-separated entry must match exactly and case-sensitively: "pdd" is found in "psd;pdd",
  // "PDD" is not.
  while (std::getline(entries, entry, ';')) {
    if (entry == extension) return true;
  }
  return false;
}

}  // namespace

bool IsPhotoshopStream(const unsigned char* head, std::size_t length) {
  // Data shorter than four bytes never matches.
  return length >= 4 && std::memcmp(head, "8BPS", 4) == 0;
}

bool RejectImageStream(const unsigned char*, std::size_t) { return false; }

void RegisterExtraImageFormats() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A GFI-Faxmaker file is a TIFF picture, or failing that raw fax data.
    Registry() = {
        {10051, "Photoshop", "psd;pdd", "PSD", IsPhotoshopStream},
        {10052, "GFI-Faxmaker", "fax", "FAX", RejectImageStream},
        {10053, "Kodak Photo-CD", "pcd", "PCD", RejectImageStream},
        {10054, "Dr. Halo", "cut", "CUT", RejectImageStream},
    };
  });
}

const std::vector<ExtraImageFormat>& ExtraImageFormats() { return Registry(); }

const ExtraImageFormat* FindExtraImageFormat(const std::string& extension,
                                             const unsigned char* head, std::size_t length) {
  for (const ExtraImageFormat& format : Registry()) {
    if (format.detect(head, length)) return &format;
  }
  // Content wins over extension: a Photoshop header in a file named .cut returns Photoshop,
  // because the other detectors accept nothing.
  for (const ExtraImageFormat& format : Registry()) {
    if (ListsExtension(format.extensions, extension)) return &format;
  }
  return nullptr;
}

}  // namespace vantrel
