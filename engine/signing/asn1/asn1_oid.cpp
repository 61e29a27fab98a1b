// The object identifiers the engine knows, in groups sharing a prefix of
// content octets, and their numbers.
#include <cstring>
#include <iterator>

#include "engine/signing/asn1/asn1.h"

namespace tavex {
namespace {

// Each entry pairs the last content octet of an identifier with the engine's number for it.
struct OidEntry {
  uint8_t finalArc;
  Nid nid;
};

// A group shares every content octet but the last. prefix holds contentLength - 1 octets, and the
// rest of its ten octets are zero.
struct OidGroup {
  uint8_t prefix[10];
  int contentLength;  // prefix plus the final octet
  const OidEntry* entries;
  int entryCount;
};

constexpr OidEntry kDigests[] = {{2, 1}, {4, 2}, {5, 3}, {7, 7}};
constexpr OidEntry kPkcs1[] = {{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 16}};
constexpr OidEntry kOiw[] = {{3, 14},  {6, 22},  {7, 21}, {8, 24}, {9, 25},  {11, 31},
                             {15, 15}, {17, 23}, {18, 4}, {26, 5}, {29, 16}};
constexpr OidEntry kPkcs5[] = {{1, 41},  {4, 42},  {3, 43},  {6, 44}, {10, 45},
                               {11, 46}, {12, 47}, {13, 48}, {14, 49}};
constexpr OidEntry kPkcs7[] = {{1, 61}, {2, 62}, {3, 63}, {4, 64}, {5, 65}, {6, 66}};
constexpr OidEntry kPkcs9[] = {{1, 71},  {2, 72},  {3, 73},  {4, 74},  {5, 75},
                               {6, 76},  {7, 77},  {8, 78},  {9, 79},  {13, 80},
                               {14, 81}, {15, 82}, {20, 83}, {21, 84}};
constexpr OidEntry kCertTypes[] = {{1, 91}, {2, 92}};
constexpr OidEntry kCrlTypes[] = {{1, 96}};
constexpr OidEntry kPkcs12Pbe[] = {{1, 101}, {2, 102}, {3, 103}, {4, 104}, {5, 105}, {6, 106}};
constexpr OidEntry kPkcs12Bags[] = {{1, 111}, {2, 112}, {3, 113}, {4, 114}, {5, 115}, {6, 116}};
constexpr OidEntry kNameAttributes[] = {
    {3, 121},  {4, 122},  {5, 123},  {6, 124},  {7, 125},  {8, 126},
    {10, 127}, {11, 128}, {12, 129}, {13, 130}, {31, 131}, {41, 132},
    {42, 133}, {43, 134}, {45, 135}, {46, 136}, {72, 137}};

// 1.2.840.113549 is 2A 86 48 86 F7 0D.
constexpr OidGroup kGroups[] = {
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02}, 8, kDigests, std::size(kDigests)},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01}, 9, kPkcs1, std::size(kPkcs1)},
    {{0x2B, 0x0E, 0x03, 0x02}, 5, kOiw, std::size(kOiw)},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05}, 9, kPkcs5, std::size(kPkcs5)},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07}, 9, kPkcs7, std::size(kPkcs7)},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09}, 9, kPkcs9, std::size(kPkcs9)},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x16}, 10, kCertTypes, std::size(kCertTypes)},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x17}, 10, kCrlTypes, std::size(kCrlTypes)},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01}, 10, kPkcs12Pbe, std::size(kPkcs12Pbe)},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01},
     11,
     kPkcs12Bags,
     std::size(kPkcs12Bags)},
    {{0x55, 0x04}, 3, kNameAttributes, std::size(kNameAttributes)},
};

}  // namespace

// The groups are searched in order and the first entry with the number wins. For example, 16
// appears in both kPkcs1 and kOiw and is built from kPkcs1. An unknown number returns nullptr.
Asn1Object* Asn1ObjFromNid(EngineContext* context, Nid nid) {
  for (const OidGroup& group : kGroups) {
    for (int n = 0; n < group.entryCount; ++n) {
      if (group.entries[n].nid != nid) continue;
      auto* object = static_cast<Asn1Object*>(EngineAlloc(context, sizeof(Asn1Object)));
      object->length = group.contentLength;
      object->data = nullptr;
      // If the content allocation raises, the bare record is freed before the error passes on.
      EngineTry(
          context,
          [&] {
            object->data =
                static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(group.contentLength)));
          },
          [&] { EngineFree(context, object); });
      // The record holds the group prefix followed by the entry's final octet, which together fill
      // contentLength octets.
      std::memcpy(object->data, group.prefix, static_cast<size_t>(group.contentLength - 1));
      object->data[group.contentLength - 1] = group.entries[n].finalArc;
      return object;
    }
  }
  return nullptr;
}

// Groups are matched on content length, then on the prefix, then on the final octet. An unknown
// identifier, or one with no content, yields 0.
Nid Asn1NidFromObj(const Asn1Object* object) {
  if (!object || !object->data || object->length < 1) return 0;
  for (const OidGroup& group : kGroups) {
    if (group.contentLength != object->length) continue;
    if (std::memcmp(group.prefix, object->data, static_cast<size_t>(object->length - 1)) != 0) {
      continue;
    }
    const uint8_t last = object->data[object->length - 1];
    for (int n = 0; n < group.entryCount; ++n) {
      if (group.entries[n].finalArc == last) return group.entries[n].nid;
    }
    // Groups of the same length have different prefixes, so once a prefix matches, no other group
    // can hold the identifier.
    return 0;
  }
  return 0;
}

}  // namespace tavex
