#pragma once

#include <list>

#include "app/foundation/list_iterator.h"
#include "app/model/clip.h"

namespace fw {

class ClipList;

using ClipRefList = std::list<RefPtr<Clip>>;

// Walks the clips of a list that lie on the tracks of a filter, in both directions. It holds no
// reference: the list must not change while it walks (an editing step makes new iterators after
// changing the list). A new iterator stands on the first matching clip.
class ClipIterator : public CListIterator<ClipRefList, Clip> {
public:
    ClipIterator(ClipList& list, int32_t track_filter);
    ClipIterator(const ClipList& list, int32_t track_filter);

    Clip* First() override;
    Clip* Next() override;
    Clip* Last() override;
    Clip* Prev() override;

    // The clip that covers `position`, searched from the current clip, passing the kind, selection
    // and lock filters (lock 1: track locked; 2: not locked; else any). The iterator stays on it.
    Clip* Seek(Timecode position, int kind, int selection, int lock);
    // Steps from the first clip until the iterator stands on `clip`; `clip`, or none when the
    // walk ran past the end.
    Clip* Contains(const Clip* clip);

private:
    Clip* SkipForward(Clip* clip);
    Clip* SkipBackward(Clip* clip);

    ClipList& _clip_list;
    int32_t _filter;
};

}  // namespace fw
