// Finding the way into a file: header, linearization, startxref and the
// cross-reference sections with their trailers.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"
#include "engine/core/objects/xref.h"

namespace tavex {

void ParseHeader(EngineDocument* document);
void ParseLinearization(EngineDocument* document, int64_t& number, uint32_t& generation);
uint32_t ParseStartXref(EngineDocument* document);

// Reads the section at offset, the newest-first ordinal of its section
// counting from 1. On return offset holds the section's Prev (-1 for
// none), trailer holds the first trailer seen, and number the object number
// of a cross-reference stream (-1 for a classic table).
void ParseXrefSection(EngineDocument* document, int64_t& offset, CosObject*& trailer,
                      int64_t& number, uint32_t& generation, uint32_t section);

// Whether the entry is still that of the cross-reference stream at offset
// read in section: a newer section may have given its number to another
// object, which must stay.
bool IsSectionStream(const XrefEntry& entry, int64_t offset, uint32_t section);

}  // namespace tavex
