#pragma once

// The end of a composite source's audio path: the mixed float audio is surround-encoded when the
// format wants it, brought to the movie's sample rate when that differs from the mixing rate, and
// turned back into the movie's integer PCM.

#include "common/graph/egraph.h"

namespace fw {

class MovieFormat;

inline constexpr CLSID kFloat2PcmClsid = MakeGuid("{15D7CB8D-C303-4065-B990-46FFDDFA510C}");
inline constexpr CLSID kSurroundEncodeClsid = MakeGuid("{0BAC7B49-049F-4E96-8190-BD931EF9BDF3}");
inline constexpr CLSID kAudioVariSpeedClsid = MakeGuid("{49CF22A6-3444-4AD8-9C81-2178022A7AEA}");

class EAudioTail : public EFilter {
public:
    EAudioTail();
    EAudioTail(const EAudioTail& other);
    EAudioTail& operator=(const EAudioTail& other);
    ~EAudioTail() override;

    const char* GetTypeName() const override { return "Float2PCM"; }
    void Reset() override;
    // Tells the converter the length of the movie without its menu track; 1.
    int LoadClips(ClipList* clips) override;

    // Builds the tail behind `upstream` (the audio mixer) for `format`; `mode` is the composite
    // source's mode. 1 when the converter's input is connected, 0 on any missing filter, interface
    // or connection (what was added stays in the graph).
    int Create(EGraphBuilder& graph, EFilter& upstream, const MovieFormat& format, int mode);

private:
    ComPtr<IUnknown> _control;
};

}  // namespace fw
