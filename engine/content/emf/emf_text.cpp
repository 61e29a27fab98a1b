// The records that carry pictures and text.
#include "engine/content/emf/emf_detail.h"

namespace tavex {

bool EmfPlayPictureOrTextRecord(EmfPlayer& player, const EmfRecord& record) {
  (void)player;
  switch (record.type) {
    case 76: case 77: case 80: case 81: case 83: case 84: case 108: case 114:
      return true;
    default:
      return false;
  }
}

}  // namespace tavex
