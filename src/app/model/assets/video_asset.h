#pragma once

#include <string>

#include "app/foundation/ref_object.h"
#include "app/model/assets/asset.h"
#include "app/model/source_tape.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The asset of a video file of a captured-video folder in the tape album: it keeps a source tape
// for its file, draws its picon from the first frame and describes the file (name, frame size,
// codec, rate, duration) for tool tips. Its archive form is the plain asset form.
class VideoAsset : public Asset {
    DECLARE_SERIAL(VideoAsset)
    FW_DECLARE_MEMCLASS()

public:
    VideoAsset();
    explicit VideoAsset(const std::string& path);
    // A new source tape, not the copied asset's.
    VideoAsset(const VideoAsset& other);
    ~VideoAsset() override;

    RefObject* Clone() const override;
    void SetWorkingFile(const std::string& path) override;
    bool CreatePicon(Dib* target, Clip* clip) override;
    bool IsWidescreen(bool* flag = nullptr) override;
    int GetType() const override { return asset_type::kVideo; }
    std::string GetDetailText(const Clip*) const override { return _description; }
    SourceTape* GetSourceTape() override;
    void ReleaseMedia() override;

    // Empties the description and makes a new source tape for the path.
    void RefreshSource();
    // The description from an open reader of the file; false without one.
    bool BuildDescription(MediaFile* reader);
    const std::string& GetDescription() const { return _description; }

private:
    std::string _description;
    RefPtr<SourceTape> _source;
};

// A serialisable record of four numbers that archives can hold.
class VideoEffect : public RefObject {
    DECLARE_SERIAL(VideoEffect)
    FW_DECLARE_MEMCLASS()

public:
    VideoEffect() = default;
    VideoEffect(const VideoEffect& other);

    RefObject* Clone() const override;
    // The four values as 32-bit floats, in order.
    void Serialize(CArchive& ar) override;
    bool operator==(const VideoEffect& other) const;

    float _values[4] = {0, 0, 0, 0};
};

// One scene the automatic movie maker uses, kept in an array sorted by start.
struct VideoScene {
    VideoScene() = default;
    VideoScene(const VideoScene&) = default;
    VideoScene& operator=(const VideoScene&) = default;
    virtual ~VideoScene() = default;

    int32_t _start = 0;
    int32_t _stop = 0;  // start + duration
    int32_t _duration = 0;
    int32_t _transition_type = 0;  // 0: none
    std::string _transition_effect;  // empty: none; at most one of the two is set
    int32_t _transition_duration = 0;
    std::string _filter;  // a video filter name; empty: none
    float _speed = 1.0f;
    int32_t _sequential = 0;
};

}  // namespace fw
