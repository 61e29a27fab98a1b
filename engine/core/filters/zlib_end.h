// Ends a zlib stream on every way out of a scope, a raising sink included.
#pragma once

#include <zlib.h>

namespace tavex {

template <int (*End)(z_stream*)>
class ZlibEnd {
 public:
  explicit ZlibEnd(z_stream* zlib) : zlib_(zlib) {}
  ~ZlibEnd() { End(zlib_); }
  ZlibEnd(const ZlibEnd&) = delete;
  ZlibEnd& operator=(const ZlibEnd&) = delete;

 private:
  z_stream* zlib_;
};

}  // namespace tavex
