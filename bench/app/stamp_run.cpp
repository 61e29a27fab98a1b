// Development tool: one worker run with the real stamping routine, as the
// window would start it, printing the run's log lines. Prompting is off.
//
//   stamp-run --picture FILE [--width PT] [--height PT] [--position 0-8]
//             [--box 0-3] [--offset-x PT] [--offset-y PT]
//             [--pages all|first|A-B] [--compression N] [--front|--back]
//             [--url URL] [--subfolders] [--backup] [--default-password P]
//             FILE|FOLDER
//
// Width and height default to the picture's size at 72 dpi.
#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/pictures/picture_loader.h"
#include "app/stamp/stamp_document.h"
#include "app/worker/posix_services.h"
#include "app/worker/process_pdf_thread.h"

namespace {

using vantrel::TProcessPDFThread;

constexpr char kUsage[] =
    "usage: stamp-run --picture FILE [--width PT] [--height PT] [--position 0-8] [--box 0-3]\n"
    "                 [--offset-x PT] [--offset-y PT] [--pages all|first|A-B]\n"
    "                 [--compression N] [--front|--back] [--url URL] [--subfolders]\n"
    "                 [--backup] [--default-password P] FILE|FOLDER\n";

[[noreturn]] void Usage(const char* problem) {
  std::fprintf(stderr, "stamp-run: %s\n%s", problem, kUsage);
  std::exit(2);
}

double Number(const char* text, double low, double high) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end || !(value >= low && value <= high)) Usage("bad number");
  return value;
}

void SetPages(vantrel::TWorkOption& option, const std::string& pages) {
  if (pages == "all") {
    option.PageSelection = 0;
  } else if (pages == "first") {
    option.PageSelection = 1;
  } else {
    int from = 0, to = 0;
    char rest = 0;
    if (std::sscanf(pages.c_str(), "%d-%d%c", &from, &to, &rest) != 2 || from < 1 || to < from) {
      Usage("--pages takes all, first or A-B");
    }
    option.PageSelection = 2;
    option.FromPage = from;
    option.ToPage = to;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Every content stream is compressed with a fresh zlib state of a few
  // hundred kilobytes; without these the allocator hands that memory back
  // to the system after each stream and asks for it again.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  vantrel::IgnoreFileSizeSignal();
  vantrel::InlineSynchronizer synchronizer;
  vantrel::LocalClock clock;
  vantrel::PosixDirectoryLister lister;
  TProcessPDFThread worker({&synchronizer, nullptr, &clock, &lister});
  vantrel::TWorkOption& option = worker.Option;
  worker.RequestPasswords = false;
  std::string picture, source;
  double width = -1, height = -1;
  for (int n = 1; n < argc; ++n) {
    const std::string flag = argv[n];
    const bool hasValue = n + 1 < argc;
    auto value = [&]() -> const char* {
      if (!hasValue) Usage("option without its value");
      return argv[++n];
    };
    if (flag == "--picture") picture = value();
    else if (flag == "--width") width = Number(value(), 0, 14400);
    else if (flag == "--height") height = Number(value(), 0, 14400);
    else if (flag == "--position") option.Position = static_cast<int>(Number(value(), 0, 8));
    else if (flag == "--box") option.RelativeTo = static_cast<int>(Number(value(), 0, 3));
    else if (flag == "--offset-x") option.OffsetX = static_cast<float>(Number(value(), -14400, 14400));
    else if (flag == "--offset-y") option.OffsetY = static_cast<float>(Number(value(), -14400, 14400));
    else if (flag == "--pages") SetPages(option, value());
    else if (flag == "--compression") option.Compression = static_cast<int>(Number(value(), 0, 2));
    else if (flag == "--front") option.BringToFront = true;
    else if (flag == "--back") option.BringToFront = false;
    else if (flag == "--url") option.URL = value();
    else if (flag == "--subfolders") worker.ProcessSubfolders = true;
    else if (flag == "--backup") worker.CreateBackup = true;
    else if (flag == "--default-password") worker.DefaultPassword = value();
    else if (flag.rfind("--", 0) == 0) Usage("unknown option");
    else if (source.empty()) source = flag;
    else Usage("more than one source");
  }
  if (picture.empty() || source.empty()) Usage("--picture and a source are required");

  try {
    option.Bitmap = vantrel::LoadStampPicture(picture);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stamp-run: %s\n", error.what());
    return 1;
  }
  // One pixel is one point at 72 dpi.
  option.Width = static_cast<float>(width >= 0 ? width : option.Bitmap->width);
  option.Height = static_cast<float>(height >= 0 ? height : vantrel::BitmapAbsoluteHeight(option.Bitmap.get()));

  struct stat info {};
  worker.SingleFile = stat(source.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
  (worker.SingleFile ? worker.SourceFile : worker.SourceFolder) = source;
  worker.OnMessage = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  worker.OnProcess = vantrel::StampDocument;
  worker.Execute();
  return 0;
}
