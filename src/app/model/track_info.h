#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"

namespace fw {

class ClipList;
class XmlNode;

// Track ids. A clip lies on one of the fixed tracks or a disc menu's button track; negative values
// are filters that select groups of tracks.
namespace track {
constexpr int32_t kVideo1 = 0;
constexpr int32_t kGraphic = 1;
constexpr int32_t kAudio1 = 2;
constexpr int32_t kSoundEffect = 3;
constexpr int32_t kMusic = 4;
constexpr int32_t kMenu = 5;
constexpr int32_t kVideo2 = 6;
constexpr int32_t kAudio2 = 7;
constexpr int32_t kFirstButton = 100;
constexpr int32_t kLastButton = 199;
constexpr int32_t kFixedTracks = 8;

constexpr int32_t kAll = -1;
constexpr int32_t kAnyAudio = -2;
constexpr int32_t kAnyVideo = -3;
constexpr int32_t kPrimary = -4;
constexpr int32_t kPlainVideo = -5;  // 0, 1, 6
constexpr int32_t kNotMenu = -6;     // every track but 5
constexpr int32_t kMainVideo = -7;   // 0, 6
constexpr int32_t kMainAudio = -8;   // 2, 7
constexpr int32_t kOverlay = -9;     // 6, 7

constexpr bool IsButtonTrack(int32_t id) { return id >= kFirstButton && id <= kLastButton; }
}  // namespace track

// Lock, mute and gain of one track; 12 bytes in the archive, in this order.
struct TrackAttribute {
    int32_t lock = 0;
    int32_t mute = 0;
    float gain = 1.0f;

    bool GetLock() const { return lock != 0; }
    void SetLock(bool on) { lock = on ? 1 : 0; }
    bool GetMute() const { return mute != 0; }
    void SetMute(bool on) { mute = on ? 1 : 0; }
    float GetGain() const { return gain; }
    void SetGain(float value) { gain = value; }
    bool operator==(const TrackAttribute&) const = default;
};

// The per-list table of track attributes, one entry per fixed track (at least eight), and the
// vocabulary of track ids, names, filters and partners. The static functions are pure and may be
// called on any thread.
class TrackInfo : public RefObject {
    DECLARE_SERIAL(TrackInfo)

public:
    TrackInfo();
    TrackInfo(const TrackInfo& other);
    TrackInfo& operator=(const TrackInfo& other);
    ~TrackInfo() override = default;

    // Version 1, the entry count, then the entries. A load of fewer than eight entries is
    // completed with defaults; a count that the remaining bytes cannot hold is refused.
    void Serialize(CArchive& ar) override;
    TrackInfo* Clone() const override;
    // "TrackInfo" > "TrackAttributeArray" > one "TrackAttribute" per entry.
    virtual bool SerializeToXml(XmlNode& parent) const;
    virtual bool SerializeFromXml(const XmlNode& parent);

    void Reset();
    void Copy(const TrackInfo& source);
    bool Equals(const TrackInfo& other) const;

    // Null for a button track; any other id outside 0..7 (filters too) gives entry 0.
    TrackAttribute* GetAttribute(int32_t id);
    const TrackAttribute* GetAttribute(int32_t id) const;
    size_t GetCount() const { return _entries.size(); }

    static std::string GetTrackName(int32_t id);
    static bool ParseTrackName(const std::string& text, int32_t& id);
    static int32_t GetPartnerTrack(int32_t id);
    static bool TrackMatches(int32_t filter, int32_t id);
    // Whether unlocked track `id` moves with an edit made on `master`.
    static bool FollowsTrack(int32_t master, int32_t id, const ClipList& list);
    // For 0, 2, 6 and 7: neither the track nor its partner is locked.
    static bool IsPairLinked(int32_t id, const ClipList& list);
    static bool PartnerTracksUnlocked(int32_t id, const ClipList& list) { return IsPairLinked(id, list); }
    // False when track equals filter or is locked; filter 0: every other track; 6: its partner.
    static bool IsLinkedTrack(int32_t filter, int32_t id, const ClipList& list);

private:
    std::vector<TrackAttribute> _entries;
};

}  // namespace fw
