#pragma once

// The disc segment maker: plans the disc sections of a movie, the stretches between menus, return
// jumps and (in runs of at most 99) chapters that become one title's pieces on the disc, renders
// each section and each menu whole in the disc's format (its video, and its sound apart on a DVD)
// on the segment maker's thread, and builds the disc segment list from the rendered pieces, without
// the video that no menu or chapter makes reachable.

#include <cstdint>
#include <utility>
#include <vector>

#include "app/export/render/segment_maker.h"
#include "app/model/movie_format.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class ClipList;

class DiscSegmentMaker : public SegmentMaker {
public:
    // A disc section: frames [start, end) of the movie.
    struct Section {
        int32_t start = 0, end = 0;
        bool operator==(const Section& other) const = default;
    };
    static constexpr int kMaxChapters = 99;

    // The sections of `source`: a menu ends the open section before it, a return jump ends it at its
    // end, a chapter opens one when none is open, and the hundredth chapter of a section starts the
    // next. A movie without chapters and menus is one section.
    static std::vector<Section> FindSections(ClipList& source);
    // Cuts [start, end) out of the clips of `track` (-1 all, -2 sound): clips inside go, a clip over
    // both ends is split and the pieces of a clip over one end are trimmed, their mark-ins moved on.
    // True when a clip was removed.
    static bool RemoveDiscSection(ClipList& list, int32_t start, int32_t end, int32_t track);
    // Drops the sound clips, then the video after a menu or a return jump up to the next menu or
    // chapter boundary, which nothing on the disc leads to.
    static void RemoveOrphans(ClipList& disc_list, ClipList& movie);
    // Whether [start, end) of `source` has sound of its own: a sound-track clip within it, or a
    // first video clip whose rendered file carries sound. A section without it gets a silent clip.
    static bool HasSound(ClipList& source, int32_t start, int32_t end);
    // Adds a clip of the program's silent wave at `start` for `end - start` frames.
    static void AddSilence(ClipList& source, int32_t start, int32_t end);

    // The disc segment list: a copy of the plan's segments with the rendered sections merged in,
    // then the orphans removed.
    static RefPtr<ClipList> CreateDiscSegmentList(ClipList* plan, ClipList* rendered, ClipList& movie);

    // Plans one segment for each disc section and each menu of the movie, in the disc's format.
    void Initialize(int kind) override;
    bool IsWholeMovieRendered() override { return false; }
    // The rendered sections and menus in movie order, for the disc's titles.
    RefPtr<ClipList> GetDiscSegmentList();
};

}  // namespace fw
