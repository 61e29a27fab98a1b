#include "support/pdf_builder.h"

#include <zlib.h>

#include <algorithm>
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

namespace {

// One row of a cross-reference stream with W [1 4 2].
std::string XrefRow(int type, size_t field2, int field3) {
  std::string row(1, static_cast<char>(type));
  for (int shift = 24; shift >= 0; shift -= 8) row += static_cast<char>((field2 >> shift) & 255);
  row += static_cast<char>((field3 >> 8) & 255);
  row += static_cast<char>(field3 & 255);
  return row;
}

std::string ObjectText(const PdfObject& object) {
  return std::to_string(object.number) + " " + std::to_string(object.generation) + " obj\n" +
         object.body + "\nendobj\n";
}

// The object stream of a group: its members' numbers and offsets, then
// their bodies.
PdfObject ObjectStreamOf(const ObjectStreamGroup& group) {
  std::string header, bodies;
  for (const PdfObject& member : group.members) {
    header += std::to_string(member.number) + " " + std::to_string(bodies.size()) + " ";
    bodies += member.body + "\n";
  }
  return {group.number, StreamBody("/Type /ObjStm /N " + std::to_string(group.members.size()) +
                                       " /First " + std::to_string(header.size()),
                                   header + bodies)};
}

size_t LastNumberAfter(const std::string& file, const std::string& key) {
  return std::stoul(file.substr(file.rfind(key) + key.size()));
}

}  // namespace

std::string BuildPdf(const PdfBuild& build) {
  std::string out = build.header;
  std::map<int, size_t> offsets;
  std::map<int, int> generations;
  int highest = 0;
  for (const PdfObject& object : build.objects) {
    offsets[object.number] = out.size();
    out += std::to_string(object.number) + " " + std::to_string(object.generation) + " obj\n" +
           object.body + "\nendobj\n";
    generations[object.number] = object.generation;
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
      std::snprintf(row, sizeof row, "%010zu %05d n \n", found->second, generations[n]);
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
    rows[object.number] = Row{1, out.size(), object.generation};
    out += std::to_string(object.number) + " " + std::to_string(object.generation) + " obj\n" +
           object.body + "\nendobj\n";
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
    data += XrefRow(row.type, row.field2, row.field3);
  }
  out += std::to_string(xrefNumber) + " 0 obj\n" +
         StreamBody("/Type /XRef /Size " + std::to_string(xrefNumber + 1) + " /W [1 4 2] /Root " +
                        std::to_string(build.root) + " 0 R " + build.trailerExtra,
                    data) +
         "\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  return out;
}

std::string AppendRevision(const std::string& file, const PdfRevision& revision,
                           int streamNumber) {
  struct Row {
    int type;
    size_t field2;
    int field3;
  };
  std::map<int, Row> rows;     // what the section itself lists
  std::map<int, Row> members;  // objects in the revision's object streams
  std::string out = file;
  int next = static_cast<int>(LastNumberAfter(file, "/Size "));
  auto place = [&](const PdfObject& object) {
    rows[object.number] = Row{1, out.size(), object.generation};
    out += ObjectText(object);
    next = std::max(next, object.number + 1);
  };
  for (const PdfObject& object : revision.objects) place(object);
  for (const ObjectStreamGroup& group : revision.groups) {
    int index = 0;
    for (const PdfObject& member : group.members) {
      members[member.number] = Row{2, static_cast<size_t>(group.number), index++};
      next = std::max(next, member.number + 1);
    }
    place(ObjectStreamOf(group));
  }
  for (const auto& [number, generation] : revision.freed) {
    rows[number] = Row{0, 0, generation};
    next = std::max(next, number + 1);
  }
  const int ownNumber = streamNumber ? streamNumber : next;
  const int size = std::max(next, ownNumber + 1);
  const std::string common = "/Size " + std::to_string(size) + " /Root 1 0 R /Prev " +
                             std::to_string(LastNumberAfter(file, "startxref")) + " " +
                             revision.trailerExtra;

  // A cross-reference stream lists everything; the XRefStm stream of a
  // hybrid section only the members of object streams.
  std::map<int, Row> streamRows = members;
  if (!revision.table) streamRows.insert(rows.begin(), rows.end());
  const size_t streamAt = out.size();
  if (!revision.table || !members.empty()) {
    streamRows[ownNumber] = Row{1, streamAt, 0};
    std::string index, data;
    for (const auto& [number, row] : streamRows) {
      index += std::to_string(number) + " 1 ";
      data += XrefRow(row.type, row.field2, row.field3);
    }
    const std::string entries = "/Type /XRef /W [1 4 2] /Index [" + index + "] " +
                                (revision.table ? "/Size " + std::to_string(size) : common);
    out += ObjectText({ownNumber, StreamBody(entries, data)});
    rows[ownNumber] = Row{1, streamAt, 0};
  }
  if (!revision.table) {
    return out + "startxref\n" + std::to_string(streamAt) + "\n%%EOF\n";
  }

  const size_t tableAt = out.size();
  out += "xref\n";
  for (const auto& [number, row] : rows) {
    char line[48];
    std::snprintf(line, sizeof line, "%d 1\n%010zu %05d %c \n", number,
                  row.type == 1 ? row.field2 : 0, row.field3, row.type == 1 ? 'n' : 'f');
    out += line;
  }
  out += "trailer\n<< " + common;
  if (!members.empty()) out += " /XRefStm " + std::to_string(streamAt);
  return out + " >>\nstartxref\n" + std::to_string(tableAt) + "\n%%EOF\n";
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

PdfBuild PagesOfContents(const std::vector<std::string>& contents,
                         const std::string& nodeEntries) {
  PdfBuild build;
  build.objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  std::string kids;
  for (size_t n = 0; n < contents.size(); ++n) {
    const int page = static_cast<int>(10 + 2 * n);
    build.objects.push_back({page, "<< /Type /Page /Parent 2 0 R /Contents " +
                                       std::to_string(page + 1) + " 0 R >>"});
    build.objects.push_back({page + 1, StreamBody("", contents[n])});
    kids += std::to_string(page) + " 0 R ";
  }
  build.objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                  std::to_string(contents.size()) + " " + nodeEntries + " >>"});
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
