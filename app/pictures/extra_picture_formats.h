// The four picture formats the program adds to the common ones (Photoshop,
// GFI-Faxmaker fax, Kodak Photo-CD, Dr. Halo), registered once at program
// start. Their decoding is ImageMagick's; the choice of reader is ours.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

struct ExtraImageFormat {
  int number;
  const char* name;
  const char* extensions;  // separated by ";"
  // ImageMagick's name of the format the file is read as.
  const char* magickFormat;
  // Recognised by content (only Photoshop); the others by extension only.
  bool (*detect)(const unsigned char* head, std::size_t length);
};

// "8BPS" at the start of a Photoshop file's 26-byte header.
bool IsPhotoshopStream(const unsigned char* head, std::size_t length);
// For formats chosen by extension only.
bool RejectImageStream(const unsigned char* head, std::size_t length);

// Adds the four formats once; later calls do nothing.
void RegisterExtraImageFormats();
const std::vector<ExtraImageFormat>& ExtraImageFormats();

// The registered format whose extension list holds `extension` (lower case,
// without the dot), or whose detector accepts `head`; null when none does.
const ExtraImageFormat* FindExtraImageFormat(const std::string& extension,
                                             const unsigned char* head, std::size_t length);

}  // namespace vantrel
