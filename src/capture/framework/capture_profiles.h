#pragma once

// Capture profiles: parameter-set documents that a capture library carries as "XML" resources, each
// with its class, name, description, rank and id on the root element. The capturer lists those of
// its device's resource ids whose attributes are complete, and hands a profile's text to the host.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/object/guid.h"
#include "platform/object/hresult.h"
#include "platform/object/types.h"

struct IStream;

namespace fw::capture {

// What a profile document says, in the order its elements are written.
struct ProfileDocument {
    WORD resource;
    std::string_view profile_class;
    std::string_view name;
    std::string_view description;
    int rank;
    std::string_view profile_id;
    std::string_view standard;
    std::string_view mux;
    std::string_view constraint;
    std::vector<std::pair<std::string_view, std::string_view>> video;
    std::vector<std::pair<std::string_view, std::string_view>> audio;
    bool lone_cr = false;  // line ends: a lone CR, else CR LF
};

// The document's text: declaration, root "ParameterSet" with the profile attributes, one tab per level.
std::string ProfileText(const ProfileDocument& document);

// A library's "XML" resources by id.
class ProfileResources {
public:
    virtual ~ProfileResources() = default;
    // The resource's bytes, or null when the library has none of that id.
    virtual const std::string* Find(WORD id) const = 0;
};

// Resources made from a table of documents.
class ProfileTable : public ProfileResources {
public:
    explicit ProfileTable(std::span<const ProfileDocument> documents);
    const std::string* Find(WORD id) const override;

private:
    std::vector<std::pair<WORD, std::string>> _texts;
};

// One listed profile.
struct CaptureProfile {
    GUID id;
    WORD resource;
    ULONG video_standard;  // 0 "NTSC" .. 4 "PAL-N"
    ULONG rank;
    std::string profile_class;
    std::string name;
};

// The profiles of `resource_ids` (a list ending at 0; only the low 16 bits of each entry count):
// missing resources and documents without a name, a class or a non-zero rank are left out. A
// profile without a usable "ProfileId" gets a new id each time.
std::vector<CaptureProfile> BuildProfileList(std::span<const ULONG> resource_ids, const ProfileResources& resources);

// Writes the text and one zero byte; E_FAIL for an empty text or a write of nothing.
HRESULT WriteProfileText(const std::string& text, IStream* stream);

// The standard profile documents that several libraries carry: DVD, SVCD and Video CD MPEG profiles
// (105 to 110) and the DV and MJPEG AVI profiles (111 to 118), NTSC before PAL.
std::span<const ProfileDocument> StandardProfileDocuments();
// Their six MPEG profiles under the resource ids `first` to `first` + 5, in the same order, for a
// library that carries them under ids of its own.
std::vector<ProfileDocument> StandardMpegProfilesFrom(WORD first);

}  // namespace fw::capture
