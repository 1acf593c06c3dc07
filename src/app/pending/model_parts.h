#pragma once

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"

class CArchive;

namespace fw {

class Clip;
class XmlNode;
class XmlElement;

}  // namespace fw


namespace fw {
class Asset;
}


namespace fw {
class ClipList;
}

namespace fw::pending {

// The asset manager's copies of a list's auxiliary files have not arrived: none is made.
bool MakeAuxiliaryCopies(ClipList& list);

}  // namespace fw::pending
