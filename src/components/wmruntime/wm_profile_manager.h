#pragma once

// The streaming-media runtime's profiles: what an ASF file of a profile holds, stream by stream,
// from the runtime's own table of system profiles (two versions of it) or from a profile document
// (".prx", XML in UTF-16 or UTF-8).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/object/guid.h"
#include "platform/object/hresult.h"

namespace fw::wmruntime {

// The major types of the profile's streams.
inline constexpr GUID kVideoStream = MakeGuid("{73646976-0000-0010-8000-00AA00389B71}");
inline constexpr GUID kAudioStream = MakeGuid("{73647561-0000-0010-8000-00AA00389B71}");

// A profile document the runtime does not understand.
inline constexpr HRESULT NS_E_INVALID_PROFILE = static_cast<HRESULT>(0xC00D0BC6);

struct StreamConfig {
    GUID major_type{};
    int32_t bit_rate = 0;
    // Video.
    uint32_t compression = 0;  // four-character code
    int32_t width = 0, height = 0;
    int64_t avg_time_per_frame = 0;  // 100 ns
    // Audio.
    uint16_t format_tag = 0;
    int32_t sample_rate = 0, channels = 0, bits_per_sample = 0;
};

struct Profile {
    GUID id{};  // zero for a profile read from a document
    std::string name;
    std::string description;
    std::vector<StreamConfig> streams;
};

class ProfileManager {
public:
    static constexpr uint32_t kVersion7 = 0x00070000;
    static constexpr uint32_t kVersion8 = 0x00080000;

    HRESULT SetSystemProfileVersion(uint32_t version);
    HRESULT GetSystemProfileVersion(uint32_t& version) const;
    HRESULT GetSystemProfileCount(int& count) const;
    HRESULT LoadSystemProfile(int index, Profile& profile) const;
    HRESULT LoadProfileByID(const GUID& id, Profile& profile) const;
    // `data` is the document's text, UTF-16 (with or without its byte-order mark) or UTF-8.
    HRESULT LoadProfileByData(const std::string& data, Profile& profile) const;

private:
    uint32_t _version = kVersion8;
};

}  // namespace fw::wmruntime
