#include "support/pdf_builder.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>

namespace tavex::test {

std::string Deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

std::string BuildPdf(const PdfBuild& build) {
  std::string out = build.header;
  std::map<int, size_t> offsets;
  int highest = 0;
  for (const PdfObject& object : build.objects) {
    offsets[object.number] = out.size();
    out += std::to_string(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    highest = std::max(highest, object.number);
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
  for (int n = 1; n <= highest; ++n) {
    char row[32];
    auto found = offsets.find(n);
    if (found == offsets.end()) {
      std::snprintf(row, sizeof row, "0000000000 00001 f \n");
    } else {
      std::snprintf(row, sizeof row, "%010zu 00000 n \n", found->second);
    }
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root " +
         std::to_string(build.root) + " 0 R " + build.trailerExtra + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string BuildXrefStreamPdf(const PdfBuild& build,
                               const std::vector<ObjectStreamGroup>& groups) {
  std::string out = build.header;
  struct Row {
    int type;
    size_t field2;
    int field3;
  };
  std::map<int, Row> rows;
  int highest = 0;
  auto place = [&](const PdfObject& object) {
    rows[object.number] = Row{1, out.size(), 0};
    out += std::to_string(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    highest = std::max(highest, object.number);
  };
  for (const PdfObject& object : build.objects) place(object);
  for (const ObjectStreamGroup& group : groups) {
    std::string header, bodies;
    int index = 0;
    for (const PdfObject& member : group.members) {
      header += std::to_string(member.number) + " " + std::to_string(bodies.size()) + " ";
      bodies += member.body + "\n";
      rows[member.number] = Row{2, static_cast<size_t>(group.number), index++};
      highest = std::max(highest, member.number);
    }
    const std::string entries =
        group.headerOverride.empty()
            ? "/N " + std::to_string(group.members.size()) + " /First " + std::to_string(header.size())
            : group.headerOverride;
    place({group.number, StreamBody("/Type /ObjStm " + entries,
                                    group.dataOverride.empty() ? header + bodies : group.dataOverride)});
  }
  const int xrefNumber = highest + 1;
  const size_t xrefOffset = out.size();
  rows[xrefNumber] = Row{1, xrefOffset, 0};
  std::string data;
  for (int n = 0; n <= xrefNumber; ++n) {
    auto found = rows.find(n);
    const Row row = found == rows.end() ? Row{0, 0, n == 0 ? 65535 : 0} : found->second;
    data += static_cast<char>(row.type);
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((row.field2 >> shift) & 255);
    data += static_cast<char>((row.field3 >> 8) & 255);
    data += static_cast<char>(row.field3 & 255);
  }
  out += std::to_string(xrefNumber) + " 0 obj\n" +
         StreamBody("/Type /XRef /Size " + std::to_string(xrefNumber + 1) + " /W [1 4 2] /Root " +
                        std::to_string(build.root) + " 0 R " + build.trailerExtra,
                    data) +
         "\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  return out;
}

std::string StreamBody(const std::string& dictEntries, const std::string& data) {
  return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

PdfBuild OnePageDocument(const std::string& content) {
  PdfBuild build;
  build.objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"},
      {4, StreamBody("", content)},
  };
  return build;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  std::array<char, 4096> buffer;
  size_t got;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
  const int result = pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

std::string WriteFixture(const std::string& folder, const std::string& name,
                         const std::string& bytes) {
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace tavex::test
