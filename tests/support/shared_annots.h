// Files whose pages share one indirect Annots array, with other pages or
// with a field's Kids, and what pypdf reads of each page's annotations.
#pragma once

#include <string>

namespace tavex::test {

// pages 200-point pages whose Annots is the same indirect array of two
// text notes named (NM) a and b.
std::string PagesSharingAnnots(int pages);

// Two 200-point pages. The first's Annots is the indirect array that field
// g's Kids is too: two widgets named w1 and w2. The second's is an indirect
// array that no other object names, holding the note c.
std::string PageSharingAnnotsWithAField();

// The annotations of each page and the widgets of each field with Kids,
// as tests/support/page_annots.py prints them.
std::string PageAnnotations(const std::string& path, const std::string& password = "");

}  // namespace tavex::test
