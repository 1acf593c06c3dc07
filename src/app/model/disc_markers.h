#pragma once

#include <cstdint>
#include <string>

#include "app/model/assets/asset.h"

namespace fw {

// The kind group of the disc's navigation markers.
inline constexpr int kDiscMarkerCategory = 5;

// A return marker on the menu track: where a chapter range ends and playback goes next, to the clip
// whose link id is its target (normally the chapter's menu). It carries no media file.
class DiscJump : public Asset {
    DECLARE_SERIAL(DiscJump)
    FW_DECLARE_MEMCLASS()

public:
    explicit DiscJump(int32_t target = 0) : _target_id(target) {}
    DiscJump(const DiscJump& other) = default;

    RefObject* Clone() const override;
    // The asset part, then the target.
    void Serialize(CArchive& ar) override;
    // Equal targets make equal jumps.
    bool IsEqual(const Asset* other) const override;
    // Fills the whole target with magenta.
    bool CreatePicon(Dib* target, Clip* clip) override;
    bool HasLimitedLength() const override { return false; }
    // A marker has no time axis of its own: its clip's mark-in and length relate to nothing.
    bool HasSourceTimeline() const override { return false; }
    int GetType() const override { return asset_type::kDiscJump; }
    int GetDefaultTrack() const override { return asset_track::kMenu; }
    std::string GetKindText(const Clip* clip) const override;
    std::string GetListLine(const Clip* clip) const override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;

    int32_t GetTarget() const { return _target_id; }
    void SetTarget(int32_t id) { _target_id = id; }

private:
    int32_t _target_id = 0;
};

// A chapter marker on the menu track, which a menu button can lead to. One that the menu check put
// there itself is automatic until the menu tool says otherwise; that mark is never stored.
class DiscChapter : public Asset {
    DECLARE_SERIAL(DiscChapter)
    FW_DECLARE_MEMCLASS()

public:
    DiscChapter() = default;
    DiscChapter(const DiscChapter& other) = default;

    RefObject* Clone() const override;
    // Any two chapters are equal, whatever their automatic marks.
    bool IsEqual(const Asset* other) const override;
    // Fills the whole target with yellow.
    bool CreatePicon(Dib* target, Clip* clip) override;
    bool HasLimitedLength() const override { return false; }
    bool HasSourceTimeline() const override { return false; }
    int GetType() const override { return asset_type::kDiscChapter; }
    int GetDefaultTrack() const override { return asset_track::kMenu; }
    std::string GetKindText(const Clip* clip) const override;
    std::string GetListLine(const Clip* clip) const override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;

    bool IsAutomatic() const { return _automatic != 0; }
    void SetAutomatic(bool automatic) { _automatic = automatic ? 1 : 0; }

private:
    int32_t _automatic = 0;
};

}  // namespace fw
