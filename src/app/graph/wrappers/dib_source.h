#pragma once

// The graph element that feeds still images, titles and disc menus into a video track: it wraps the
// program's still-image source filter, gives it the output type and frame duration, and on every
// clip-list change hands it the clips it has to show.

#include <memory>

#include "common/graph/egraph.h"

namespace fw {

struct IDibSource;

class EDibSource : public EFilter {
public:
    EDibSource();
    EDibSource(const EDibSource& other);
    EDibSource& operator=(const EDibSource& other);
    ~EDibSource() override;

    const char* GetTypeName() const override { return "DibSource"; }
    // Hands the filter no clip list, lets it go and forgets the media type.
    void Reset() override;
    // The graphic and disc-menu clips of the track (a track filter; -1 every track) and roll; 1 when
    // the filter took them, 0 before SetMediaType. A refused hand-over throws ComException.
    int LoadClips(ClipList* clips) override;

    // Makes the filter, adds it to `graph` and gives it `mt`. False without a type or when the filter
    // refuses it; a filter without its interface throws ComException ("QI IDibSource").
    bool SetMediaType(EGraphBuilder& graph, int track, int roll, const AM_MEDIA_TYPE* mt);
    // The frame duration, 100-ns units.
    bool SetSampleDuration(int64_t duration);
    // The output's field order (0 progressive, 1 field 1 first, 2 field 2 first).
    void SetVideoInterleave(int order);

    int Track() const { return _track; }
    int Roll() const { return _roll; }

private:
    ComPtr<IDibSource> _source;
    int _track = -1;
    int _roll = 0;
    std::unique_ptr<CMediaType> _type;
};

}  // namespace fw
