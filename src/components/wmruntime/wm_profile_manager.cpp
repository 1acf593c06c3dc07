/*
 * Supplies encoding profiles from a built-in table or from an XML document. The system profiles
 * sit in one constant list; the manager's chosen version decides which of them are counted and
 * loaded by index, while a load by id looks through the whole list. LoadProfileByData first brings
 * the document to UTF-8 with DocumentText, then reads each stream's settings and replaces the
 * caller's profile only when all of it was read.
 */
#include "components/wmruntime/wm_profile_manager.h"

#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/object/utf.h"

namespace fw::wmruntime {

namespace {

// Takes a literal of exactly four characters plus its terminator and puts the first one in the
// lowest byte: "WMV2" gives 0x32564D57. The cast to uint8_t keeps a character above 0x7F from
// spreading its sign into the higher bytes.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// These two codecs are used in the whole built-in table, and they stand in when a document gives
// no usable codec of its own.
constexpr uint32_t kVideoCodec = FourCC("WMV2");
constexpr uint16_t kAudioCodec = 0x0161;

// The frame time is in 100-nanosecond units: 333667 is about 29.97 frames a second, 400000 is 25,
// and 666666 is 15. The bit rate is in bits a second.
StreamConfig Video(int32_t bit_rate, int32_t width, int32_t height, int64_t avg_time_per_frame) {
    StreamConfig stream;
    stream.major_type = kVideoStream;
    stream.bit_rate = bit_rate;
    stream.compression = kVideoCodec;
    stream.width = width;
    stream.height = height;
    stream.avg_time_per_frame = avg_time_per_frame;
    return stream;
}

StreamConfig Audio(int32_t bit_rate, int32_t sample_rate, int32_t channels) {
    StreamConfig stream;
    stream.major_type = kAudioStream;
    stream.bit_rate = bit_rate;
    stream.format_tag = kAudioCodec;
    stream.sample_rate = sample_rate;
    stream.channels = channels;
    stream.bits_per_sample = 16;
    return stream;
}

struct SystemProfile {
    uint32_t first_version;  // the oldest runtime version that offers it
    Profile profile;
    bool listed = true;  // among the profiles counted and loaded by index; every one loads by its id
};

// Built at the first call and constant from then on, so pointers into the list stay valid until
// the program ends. The order matters twice: entries are numbered by it for loading by index, and
// the streams inside a profile keep it, so the capture profile has its sound as stream 0.
const std::vector<SystemProfile>& SystemProfiles() {
    static const std::vector<SystemProfile> profiles = {
        {ProfileManager::kVersion7,
         {MakeGuid("{5B9A3F10-7E2C-4C41-9A60-3C1D00000001}"), "Video for dial-up modems (28.8 kbit/s)",
          "Small video and voice-quality sound for slow connections.",
          {Video(22000, 160, 120, 666666), Audio(5000, 8000, 1)}}},
        {ProfileManager::kVersion7,
         {MakeGuid("{5B9A3F10-7E2C-4C41-9A60-3C1D00000002}"), "Video for broadband, NTSC (256 kbit/s)",
          "Quarter-size video at full motion for cable and DSL connections.",
          {Video(224000, 320, 240, 333667), Audio(32000, 44100, 2)}}},
        {ProfileManager::kVersion7,
         {MakeGuid("{5B9A3F10-7E2C-4C41-9A60-3C1D00000003}"), "Video for broadband, PAL (256 kbit/s)",
          "Quarter-size video at full motion for cable and DSL connections.",
          {Video(224000, 360, 288, 400000), Audio(32000, 44100, 2)}}},
        {ProfileManager::kVersion7,
         {MakeGuid("{5B9A3F10-7E2C-4C41-9A60-3C1D00000004}"), "Video for local networks (768 kbit/s)",
          "Quarter-size video in good quality for office networks.",
          {Video(704000, 320, 240, 333667), Audio(64000, 44100, 2)}}},
        {ProfileManager::kVersion7,
         {MakeGuid("{5B9A3F10-7E2C-4C41-9A60-3C1D00000005}"), "Sound for the web (64 kbit/s)",
          "Near-CD-quality stereo sound, no video.", {Audio(64000, 44100, 2)}}},
        {ProfileManager::kVersion8,
         {MakeGuid("{5B9A3F10-7E2C-4C41-9A60-3C1D00000006}"), "Video for fast networks (1.5 Mbit/s)",
          "Full-size video for playback from a fast network or a disk.",
          {Video(1372000, 640, 480, 333667), Audio(128000, 48000, 2)}}},
        // The capture programs' starting point: full-size video behind CD-quality sound.
        {ProfileManager::kVersion8,
         {MakeGuid("{74D01102-E71A-4820-8F0D-13D2EC1E4872}"), "Video for capture (2 Mbit/s)",
          "Full-size video with CD-quality sound, for recording from a capture device.",
          {Audio(128000, 48000, 2), Video(2000000, 720, 480, 333667)}},
         false},
    };
    return profiles;
}

// Lists the profiles that the given version offers, in table order. Version 7 gets five and
// version 8 six; the capture profile is in neither list. The pointers refer to the table's own
// entries.
std::vector<const Profile*> ProfilesOf(uint32_t version) {
    std::vector<const Profile*> out;
    for (const auto& entry : SystemProfiles()) {
        if (entry.listed && entry.first_version <= version) out.push_back(&entry.profile);
    }
    return out;
}

// The document's text as UTF-8, without its declaration (which may name another encoding).
std::string DocumentText(const std::string& data) {
    std::string text;
    const bool bom16 = data.size() >= 2 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE;
    // Without a byte order mark, a zero second byte gives UTF-16 away: markup starts with '<',
    // which is 3C 00 in little-endian order.
    const bool wide = bom16 || (data.size() >= 2 && data[1] == '\0');
    if (wide) {
        std::u16string units;
        // Steps over whole units only: a single odd byte at the end is ignored, and a zero unit
        // ends the text.
        for (size_t i = bom16 ? 2 : 0; i + 1 < data.size(); i += 2) {
            const char16_t unit = char16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8);
            if (unit == 0) break;
            units.push_back(unit);
        }
        text = Utf16ToUtf8(units);
    } else {
        // Text ends at the first zero byte, such as a terminator that came along with the data;
        // without one, find returns npos and substr takes everything.
        text = data.substr(0, data.find('\0'));
        if (text.size() >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF) {
            text.erase(0, 3);
        }
    }
    const auto start = text.find("<?xml");
    if (start != std::string::npos) {
        // The erased range includes the closing "?>". A declaration that is never closed stays,
        // and the parser gets it as it is.
        const auto end = text.find("?>", start);
        if (end != std::string::npos) text.erase(start, end + 2 - start);
    }
    return text;
}

// Reads a whole decimal attribute. A missing or empty one, or one with anything after the digits,
// such as "320px", gives false and leaves value untouched, which lets callers set a default
// beforehand.
bool IntAttribute(const XmlNode& node, const char* name, int& value) {
    std::string text;
    if (!node.GetAttribute(name, text) || text.empty()) return false;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

HRESULT ProfileManager::SetSystemProfileVersion(uint32_t version) {
    // Just these two versions are accepted; with any other number the present choice stays.
    if (version != kVersion7 && version != kVersion8) {
        return E_INVALIDARG;
    }
    _version = version;
    return S_OK;
}

HRESULT ProfileManager::GetSystemProfileVersion(uint32_t& version) const {
    version = _version;
    return S_OK;
}

HRESULT ProfileManager::GetSystemProfileCount(int& count) const {
    count = static_cast<int>(ProfilesOf(_version).size());
    return S_OK;
}

// An index holds only for the version now set: 5 loads the sixth profile under version 8 and is
// out of range under version 7. The caller gets a copy to change freely.
HRESULT ProfileManager::LoadSystemProfile(int index, Profile& profile) const {
    const auto profiles = ProfilesOf(_version);
    if (index < 0 || index >= static_cast<int>(profiles.size())) {
        return E_INVALIDARG;
    }
    profile = *profiles[static_cast<size_t>(index)];
    return S_OK;
}

// Looks at neither the version nor the listed flag, so the capture profile can be loaded this way
// under either version.
HRESULT ProfileManager::LoadProfileByID(const GUID& id, Profile& profile) const {
    for (const auto& entry : SystemProfiles()) {
        if (entry.profile.id == id) {
            profile = entry.profile;
            return S_OK;
        }
    }
    return NS_E_INVALID_PROFILE;
}

HRESULT ProfileManager::LoadProfileByData(const std::string& data, Profile& profile) const {
    XmlDocument document;
    if (!document.LoadXml(DocumentText(data))) {
        return NS_E_INVALID_PROFILE;
    }
    RefPtr<XmlNode> root;
    if (!document.SelectSingleNode("/profile", root) || !root) {
        return NS_E_INVALID_PROFILE;
    }
    // Everything is gathered here, and the caller's profile stays as it was on each failure
    // return. No id is read from the document, so the field keeps its default.
    Profile read;
    // Name and description are optional: their results are not checked, and a profile without them
    // still loads.
    root->GetAttribute("name", read.name);
    root->GetAttribute("description", read.description);
    RefPtr<XmlNodeList> configs;
    if (!root->SelectNodes("streamconfig", configs) || !configs || configs->GetLength() == 0) {
        return NS_E_INVALID_PROFILE;
    }
    RefPtr<XmlElement> config;
    while (configs->NextElement(config)) {
        StreamConfig stream;
        GUID major{};
        // Type and bit rate are required for each stream. One that is neither video nor sound
        // passes with just these two, and the profile keeps it.
        if (!config->GetAttribute("majortype", major) || !IntAttribute(*config, "bitrate", stream.bit_rate)) {
            return NS_E_INVALID_PROFILE;
        }
        stream.major_type = major;
        if (major == kVideoStream) {
            RefPtr<XmlNode> info, header;
            int avg = 0;
            // The order of the tests counts: each node is checked before its attributes are read.
            // Size and frame time must be above zero, so a negative height, which marks a top-down
            // bitmap, is refused.
            if (!config->SelectSingleNode("wmmediatype/videoinfoheader", info) || !info ||
                !IntAttribute(*info, "avgtimeperframe", avg) ||
                !info->SelectSingleNode("bitmapinfoheader", header) || !header ||
                !IntAttribute(*header, "biwidth", stream.width) || !IntAttribute(*header, "biheight", stream.height) ||
                stream.width <= 0 || stream.height <= 0 || avg <= 0) {
                return NS_E_INVALID_PROFILE;
            }
            stream.avg_time_per_frame = avg;
            std::string code;
            header->GetAttribute("bicompression", code);
            // Packs the four characters as FourCC does, which takes only literals. A code that is
            // missing or not four characters long becomes kVideoCodec.
            stream.compression = code.size() == 4 ? uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
                                                        uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24
                                                  : kVideoCodec;
        } else if (major == kAudioStream) {
            RefPtr<XmlNode> wave;
            int tag = 0;
            // Bits per sample must be there as a number, but its value is not checked; rate and
            // channel count must be above zero.
            if (!config->SelectSingleNode("wmmediatype/waveformatex", wave) || !wave ||
                !IntAttribute(*wave, "nSamplesPerSec", stream.sample_rate) ||
                !IntAttribute(*wave, "nChannels", stream.channels) ||
                !IntAttribute(*wave, "wBitsPerSample", stream.bits_per_sample) || stream.sample_rate <= 0 ||
                stream.channels <= 0) {
                return NS_E_INVALID_PROFILE;
            }
            // An optional attribute: when it is missing or unreadable, tag stays 0 and the next
            // line puts in kAudioCodec. A tag of "353" gives that same value, 0x0161.
            IntAttribute(*wave, "wFormatTag", tag);
            stream.format_tag = static_cast<uint16_t>(tag ? tag : kAudioCodec);
        }
        read.streams.push_back(stream);
    }
    profile = std::move(read);
    return S_OK;
}

}  // namespace fw::wmruntime
