/*
 * Turns a picture file, a title file or a skin resource into bitmaps of a requested size, and
 * saves and loads the settings that shape them. Render hands most requests to GetImage, which
 * tries the image cache, then draws the title or decodes the file, turns it, corrects red eyes and
 * caches the result. Cache entries are found by a name and a key built from path, rotation and
 * regions. An offset or scale sends the work through a private clip instead. Whether the path is a
 * title is settled on demand and kept until the working file changes. Methods that hold the lock
 * call one another, so it has to be recursive.
 */
#include "app/model/graphic_asset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/media/files/media_file.h"
#include "app/media/images/image_cache.h"
#include "app/model/clip.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/model/effect_registry.h"
#include "app/model/titler/titler.h"
#include "app/model/storyboard_frames.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "common/xml/xml_node.h"
#include "components/imaging/file_dib.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/files.h"
#include "platform/system/system_info.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(GraphicAsset, Asset, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(GraphicAsset, "GraphicAsset")

namespace {

// A pan, zoom or red-eye region read from a file that is not a finite number is dropped, as if it
// had never been set: nothing could show or compare it.
void DropNonFiniteSettings(double& x, double& y, double& scale, uint32_t& flags, std::vector<FloatRect>& regions) {
    // The two coordinates stand or fall together: one bad value resets both, and the flag goes
    // with them so that the offset reads as not set.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        x = y = 0;
        flags &= ~GraphicAsset::kOffsetSet;
    }
    if (!std::isfinite(scale)) {
        scale = 0;
        flags &= ~GraphicAsset::kScaleSet;
    }
    // One bad edge is enough to drop the whole region; the others keep their order.
    const auto dropped = std::erase_if(regions, [](const FloatRect& r) {
        return !std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.width) || !std::isfinite(r.height);
    });
    // The flag is cleared only when this pass emptied the list. If nothing was dropped, it stays
    // as it was read.
    if (dropped != 0 && regions.empty()) flags &= ~GraphicAsset::kRedEyeRegions;
}

constexpr double kWideAspect = 16.0 / 9.0;
constexpr double kNormalAspect = 4.0 / 3.0;
// The image scaler's filters and its fit-and-centre aspect handling.
constexpr int kSmoothFilter = 5;
constexpr int kStillFilter = 6;
constexpr int kCorrectedFilter = 8;
constexpr int kFitOnBlack = 3;
constexpr DWORD kRle8 = 1;

constexpr const char* kPictureExtensions[] = {".bmp", ".jpg", ".jpeg", ".tga", ".tif", ".wmf"};

// Set by InitImageCache. Clearing and reporting look at it so that they do nothing to a cache that
// was never set up.
bool g_cache_set_up = false;

// Code in this file that finds, adds or removes pictures comes through here, so the size limit is
// in place before the first picture goes in.
ImageCache& Cache() {
    if (!g_cache_set_up) InitImageCache();
    return GetImageCache();
}

// Expects the extension with its dot, in upper or lower case.
bool IsPictureExtension(const std::string& extension) {
    const std::string lower = text::ToLower(extension);
    for (const char* known : kPictureExtensions) {
        if (lower == known) return true;
    }
    return false;
}

std::string ExtensionOf(const std::string& path) {
    AString extension(path);
    extension.GetExtension();
    return extension;
}

// Compares in blocks of 64 KB. Both reads must return the same count, so files of different length
// fail at the block where the shorter one ends. Two empty files are equal; a file that cannot be
// opened equals nothing.
bool FilesHaveEqualBytes(const std::string& a, const std::string& b) {
    const auto close = [](std::FILE* file) { if (file) std::fclose(file); };
    const std::unique_ptr<std::FILE, decltype(close)> first(OpenFileStreamForReading(a), close),
        second(OpenFileStreamForReading(b), close);
    if (!first || !second) return false;
    std::vector<char> one(1 << 16), two(1 << 16);
    for (;;) {
        const size_t got = std::fread(one.data(), 1, one.size(), first.get());
        if (std::fread(two.data(), 1, two.size(), second.get()) != got || !std::equal(one.begin(), one.begin() + got, two.begin()))
            return false;
        // A short block means the end of the file or a read error, and only the former may count
        // as equal.
        if (got < one.size()) return std::ferror(first.get()) == 0 && std::ferror(second.get()) == 0;
    }
}

// An aspect of 0 leaves the new bitmap without a set aspect ratio. Null means that the bitmap
// could not be created, so callers test the result.
RefPtr<Dib> NewDib(int width, int height, int bit_count, double aspect) {
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(width, height, bit_count)) return nullptr;
    if (aspect > 0) picture->SetAspectRatio(aspect, true);
    return picture;
}

// Pads with blanks to eight characters, prefix included: 0x1f gets four blanks in front, and zero
// is written without a prefix. The longest result, 0xffffffff, has ten characters and fits the
// buffer.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%#8x", value);
    return text;
}

// Copies the bits instead of converting the number, so values that would print alike still differ:
// 0.5 gives 3f000000.
uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

bool operator==(const FloatRect& a, const FloatRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// The crossing test wants one start strictly inside the other span, so identical regions need the
// equality test first. Edges that merely touch do not count, as with 0 to 0.25 beside 0.25 to 0.5.
bool Overlaps(const FloatRect& a, const FloatRect& b) {
    if (a == b) return true;
    auto crosses = [](float a_start, float a_length, float b_start, float b_length) {
        return (a_start < b_start && b_start < a_start + a_length) || (b_start < a_start && a_start < b_start + b_length);
    };
    return crosses(a.left, a.width, b.left, b.width) && crosses(a.top, a.height, b.top, b.height);
}

double GetMovieAspectRatio() {
    return Asset().IsWidescreen(nullptr) ? kWideAspect : kNormalAspect;
}

// ---- Construction --------------------------------------------------------------------------------

GraphicAsset::GraphicAsset() = default;

GraphicAsset::GraphicAsset(const std::string& path) : Asset(path, 0, 0) {}

// The path stays empty. The pointer is kept, not the text, so what it points to must stay valid
// for as long as this asset or a clone of it may load the element.
RefPtr<GraphicAsset> GraphicAsset::FromSkinElement(const char* element) {
    RefPtr<GraphicAsset> asset = new GraphicAsset;
    asset->_skin_element = element;
    return asset;
}

// Written out by hand, so a new field must be added here or clones lose it. The lock, the private
// pan and zoom clip and the last load error are left out on purpose of the list: a copy starts
// with its own.
GraphicAsset::GraphicAsset(const GraphicAsset& other)
    : Asset(other),
      _skin_element(other._skin_element),
      _preview_width(other._preview_width),
      _preview_height(other._preview_height),
      _video_background(other._video_background),
      _background_file(other._background_file),
      _title_state(other._title_state),
      _display_name_known(other._display_name_known),
      _display_name(other._display_name),
      _image_flags(other._image_flags),
      _rotation(other._rotation),
      _border_color(other._border_color),
      _offset_x(other._offset_x),
      _offset_y(other._offset_y),
      _scale(other._scale),
      _pixel_width(other._pixel_width),
      _pixel_height(other._pixel_height),
      _regions(other._regions),
      _change_count(other._change_count) {}

GraphicAsset::~GraphicAsset() = default;

RefObject* GraphicAsset::Clone() const {
    return new GraphicAsset(*this);
}

// ---- Title or picture ----------------------------------------------------------------------------

bool GraphicAsset::IsGraphicExtension(const std::string& extension) {
    // The title extension comes from the string resources, so both sides are lowered before they
    // are compared.
    return text::ToLower(extension) == text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true)) ||
           IsPictureExtension(extension);
}

// Tells a title from a picture but does not settle the kind of title: the state stays
// kTitleNotLoaded until IsTitle reads it. Every state but kPicture gives true.
bool GraphicAsset::Load() {
    std::lock_guard guard(_lock);
    if (_title_state == kUnknown) _title_state = IsTitleFile(GetPath()) ? kTitleNotLoaded : kPicture;
    if (_title_state == kTitleNotLoaded) {
        // A title that holds nothing but a picture is that picture.
        if (auto title = LoadTitle(GetPath()); title && title->background_only &&
                                                         !title->background.empty() &&
                                                         IsPictureExtension(ExtensionOf(title->background))) {
            // SetWorkingFile puts the state back to kUnknown, so kPicture must be assigned after
            // it. The size is read afresh because the stored one belongs to the title's path.
            SetWorkingFile(title->background);
            GetPixelSize(_pixel_width, _pixel_height, true);
            _title_state = kPicture;
        }
    }
    return _title_state != kPicture;
}

// Goes one step further than Load: it reads the title once to learn whether it is a menu and which
// background it has. A file that looks like a title but cannot be read counts as a picture from
// then on, unless the titler is only refusing for now.
bool GraphicAsset::IsTitle() {
    std::lock_guard guard(_lock);
    if (!Load()) return false;
    if (_title_state == kTitleNotLoaded) {
        if (auto title = LoadTitle(GetPath())) {
            _title_state = title->menu ? kMenuTitle : kTitle;
            _background_file = title->background;
        } else if (GetTitler().RefusesLoadsHere()) {
            // The titler is busy with the open editor: the file is a title by its first bytes,
            // and what kind is settled once the titler can read it.
            return true;
        } else {
            _title_state = kPicture;
        }
    }
    return _title_state != kPicture;
}

// IsTitle must run first, because it is what moves the state on to kMenuTitle.
bool GraphicAsset::IsMenuTitle() {
    return IsTitle() && _title_state == kMenuTitle;
}

// The background name is filled in by IsTitle, so the call is needed even when the caller already
// knows that this is a title.
std::string GraphicAsset::GetBackgroundFilename() {
    return IsTitle() ? _background_file : std::string();
}

bool GraphicAsset::HasVideoBackground() {
    // -1 means not worked out yet; the answer, 0 or 1, is then kept and copied to clones.
    if (_video_background == -1) {
        const std::string background = GetBackgroundFilename();
        _video_background = !background.empty() && (MediaFile::IsAviExtension(background) ||
                                                    MediaFile::IsMpegExtension(background))
                                ? 1
                                : 0;
    }
    return _video_background == 1;
}

// The name is looked up on the first call and stored, which is why a const method casts its
// constness away. A picture, or a title without a name, is shown by its path.
std::string GraphicAsset::GetDisplayName(const Clip*) const {
    auto* self = const_cast<GraphicAsset*>(this);
    std::lock_guard guard(self->_lock);
    if (!_display_name_known) {
        std::string name;
        bool known = true;
        if (self->Load()) {
            if (auto title = LoadTitle(GetPath()))
                name = title->name;
            else
                known = !GetTitler().RefusesLoadsHere();
        }
        // While the titler refuses to load, the path serves as a stopgap and is not stored, so a
        // later call can still find the title's own name.
        if (!known) return GetPath();
        self->_display_name = name.empty() ? GetPath() : name;
        self->_display_name_known = true;
    }
    return _display_name;
}

// The new file may be of the other sort, so the next Load has to decide again.
void GraphicAsset::SetWorkingFile(const std::string& path) {
    std::lock_guard guard(_lock);
    _title_state = kUnknown;
    Asset::SetWorkingFile(path);
}

std::string GraphicAsset::GetKindText(const Clip* clip) const {
    // Without a clip the text for the main track is used.
    const bool main_track = clip == nullptr || clip->GetTrack() == track::kVideo1;
    const bool title = const_cast<GraphicAsset*>(this)->Load();
    if (title) return AString::LoadResourceString(main_track ? ids::kTitleKindMain : ids::kTitleKindOverlay);
    return AString::LoadResourceString(main_track ? ids::kPictureKindMain : ids::kPictureKindOverlay);
}

std::string GraphicAsset::GetListLine(const Clip* clip) const {
    if (clip == nullptr) return {};
    // Items on the graphic track are indented by four blanks. Tabs separate the columns, and the
    // double tab leaves one column empty between description and duration.
    std::string line = clip->GetTrack() == track::kGraphic ? "    " : "";
    return line + clip->GetDescription() + "\t\t" + clip->GetDuration(false).Format() + "\t" +
           clip->GetStart(false).Format();
}

Dib* GraphicAsset::GetSelectedSnapshotImage() {
    return StoryboardFrame(true);
}

Dib* GraphicAsset::GetSnapshotImage() {
    return StoryboardFrame(false);
}

bool GraphicAsset::IsWidescreen(bool* flag) {
    // The base is called with null, so the false written here stands.
    if (flag) *flag = false;
    return Asset::IsWidescreen(nullptr);
}

// ---- Image settings ------------------------------------------------------------------------------

bool GraphicAsset::GetOffset(double& x, double& y) const {
    x = _offset_x;
    y = _offset_y;
    return (_image_flags & kOffsetSet) != 0;
}

// Zero in both coordinates means no offset, so the flag follows the values and callers need not
// set it. The change count rises even when the values stay the same.
void GraphicAsset::SetOffset(double x, double y) {
    _offset_x = x;
    _offset_y = y;
    _image_flags = (x != 0 || y != 0) ? (_image_flags | kOffsetSet) : (_image_flags & ~kOffsetSet);
    ++_change_count;
}

void GraphicAsset::ClearOffset() {
    SetOffset(0, 0);
}

// The value is handed out in either case; the result says whether it was set.
bool GraphicAsset::GetScale(double& scale) const {
    scale = _scale;
    return (_image_flags & kScaleSet) != 0;
}

// A scale of 0 stands for none and clears the flag.
void GraphicAsset::SetScale(double scale) {
    _scale = scale;
    _image_flags = scale != 0 ? (_image_flags | kScaleSet) : (_image_flags & ~kScaleSet);
    ++_change_count;
}

void GraphicAsset::ClearScale() {
    SetScale(0);
}

void GraphicAsset::ClearOffsetAndScale() {
    ClearOffset();
    ClearScale();
}

void GraphicAsset::SetBorderColor(uint32_t color) {
    _border_color = color;
    _image_flags |= kBorderColorSet;
    ++_change_count;
}

// Leaves the colour itself alone, so switching the flag back on brings the earlier colour back.
void GraphicAsset::SetBorderColorFlag(bool on) {
    _image_flags = on ? (_image_flags | kBorderColorSet) : (_image_flags & ~kBorderColorSet);
}

// Sums quarter turns, region count and the region edges in fortieths of the frame. Turned by 90
// with one region at 0.25, 0.5 of size 0.125 by 0.125, this gives 1 + 4 + 1, then 10 + 20 + 5 + 5,
// so 46. An upright picture without regions has key 1. Rotation enters the key only, not the name,
// so lookups need both.
int32_t GraphicAsset::GetCacheKey() const {
    int32_t key = _rotation / 90 + 4 * static_cast<int32_t>(_regions.size()) + 1;
    for (const FloatRect& r : _regions) {
        key += static_cast<int32_t>(40 * r.left) + static_cast<int32_t>(40 * r.top) + static_cast<int32_t>(40 * r.width) +
               static_cast<int32_t>(40 * r.height);
    }
    return key;
}

std::string GraphicAsset::GetCacheName() const {
    // The sum above lets different region sets meet; the exact values keep their pictures apart.
    std::string name = GetPath();
    if (_regions.empty()) return name;
    name += "|redeye";
    // A colon, 32 hex digits and the closing zero take 34 characters.
    char part[48];
    for (const FloatRect& r : _regions) {
        std::snprintf(part, sizeof part, ":%08x%08x%08x%08x", FloatBits(r.left), FloatBits(r.top), FloatBits(r.width),
                      FloatBits(r.height));
        name += part;
    }
    return name;
}

// Must run before rotation or regions change: name and key are computed from the current values,
// and entries made under the old ones could not be found afterwards.
void GraphicAsset::RemoveCachedPictures() {
    const std::string name = GetCacheName();
    // The step through uint32_t widens a negative sum without sign extension. Finding and adding
    // pictures do the same, and the keys would not match otherwise.
    const auto key = static_cast<uintptr_t>(static_cast<uint32_t>(GetCacheKey()));
    // Each call that succeeds is followed by another, until the cache has nothing left to remove
    // under this name and key.
    while (Cache().RemoveImage(name, 0, 0, 0, 0.0, key)) {
    }
}

// Regions are fractions of a frame in the movie's shape. A picture lying sideways is fitted into
// that frame between two bars, so its regions must be squeezed or widened as well as turned. The
// flag says whether the picture lay sideways before this turn.
FloatRect GraphicAsset::RotateRegion(const FloatRect& region, int32_t turn, bool sideways, double aspect) {
    const double a2 = aspect * aspect;
    // The share of the frame's width that a sideways picture covers, then the width of the bar on
    // each side. At 4:3 they are 0.5625 and 0.21875, which add up to 1 with both bars counted.
    const double c = 1.0 / a2;
    const double e = (1.0 - c) / 2.0;
    const double x = region.left, y = region.top, w = region.width, h = region.height;
    auto rect = [](double l, double t, double wd, double ht) {
        return FloatRect{float(l), float(t), float(wd), float(ht)};
    };
    switch (turn) {
        case 90:
            // The right edge becomes the top. Upright at 4:3, left 0.5, top 0.25, width 0.25,
            // height 0.5 becomes left 0.5625 * 0.25 + 0.21875 = 0.359375, top 0.25, width 0.28125,
            // height 0.25. A sideways picture takes the inverse path: the bar is subtracted and
            // the width multiplied by the squared aspect.
            return sideways ? rect(y, 1 - (x + w - e) * a2, h, w * a2) : rect(c * y + e, 1 - x - w, c * h, w);
        case 180:
            // A half turn keeps the bars where they are, so mirroring both axes is enough.
            return rect(1 - x - w, 1 - y - h, w, h);
        case 270:
            return sideways ? rect(1 - y - h, (x - e) * a2, h, w * a2) : rect(c * (1 - y - h) + e, x, c * h, w);
        default:
            return region;
    }
}

void GraphicAsset::SetRotation(int32_t degrees) {
    if (degrees == _rotation) return;
    // Comes first, while the old rotation and regions still give the names of the cached pictures.
    RemoveCachedPictures();
    // Brings the angle into 0 to 359: -90 becomes 270. The turn is the way from the old angle to
    // the new one, so 270 to 90 is a turn of 180.
    const int32_t rotation = ((degrees % 360) + 360) % 360;
    const int32_t turn = ((rotation - _rotation) % 360 + 360) % 360;
    const bool sideways = _rotation == 90 || _rotation == 270;
    const double aspect = GetMovieAspectRatio();
    for (FloatRect& region : _regions) region = RotateRegion(region, turn, sideways, aspect);
    ++_change_count;
    // Assigned last, since the turn and the sideways test above need the old angle.
    _rotation = rotation;
}

// The new region replaces those it overlaps, so marking the same eye again does not correct it
// twice. Cached pictures go first, while the old list still names them.
void GraphicAsset::AddRedEyeRegion(const FloatRect& region) {
    RemoveCachedPictures();
    std::erase_if(_regions, [&region](const FloatRect& existing) { return Overlaps(existing, region); });
    _regions.push_back(region);
    _image_flags |= kRedEyeRegions;
    ++_change_count;
}

// List and flag change together, because Serialize writes the list only when the flag is set.
void GraphicAsset::ClearRedEyeRegions() {
    _regions.clear();
    _image_flags &= ~kRedEyeRegions;
    ++_change_count;
}

// ---- Sizes ---------------------------------------------------------------------------------------

void GraphicAsset::GetPixelSize(int& width, int& height, bool refresh) {
    if (refresh || _pixel_width == 0 || _pixel_height == 0) {
        imaging::FileDib reader;
        int w = 0, h = 0, bits = 0;
        long size = 0;
        if (!GetPath().empty() && reader.GetFileInfo(GetPath(), &w, &h, &bits, &size) && w > 0 && h > 0) {
            _pixel_width = w;
            _pixel_height = h;
        }
    }
    width = _pixel_width;
    height = _pixel_height;
}

// Finds the frame in the movie's shape that holds the picture without shrinking it. At 4:3, 1600
// by 900 gives 1600 by 1200, and 600 by 800 gives 1066 by 800, as fractions are cut off. An
// unknown size comes out as 0 by 0.
void GraphicAsset::GetNaturalSize(int& width, int& height) {
    int w0 = 0, h0 = 0;
    GetPixelSize(w0, h0, false);
    const double aspect = GetMovieAspectRatio();
    const int c = static_cast<int>(w0 / aspect);
    if (c < h0) {
        width = static_cast<int>(h0 * aspect);
        height = h0;
    } else {
        width = w0;
        height = c;
    }
}

RefPtr<Dib> GraphicAsset::GetNaturalDib(int bit_count) {
    int width = 0, height = 0;
    GetNaturalSize(width, height);
    if (width == 0 || height == 0) return nullptr;
    return GetImage(width, height, bit_count, 1.0);
}

// Zeros make the next FillPreviewSize ask the settings again.
void GraphicAsset::ResetPreviewSize() {
    _preview_width = 0;
    _preview_height = 0;
}

void GraphicAsset::FillPreviewSize() {
    if (_preview_width != 0 && _preview_height != 0) return;
    Settings* settings = GetSettings();
    // Without settings, the sizes for standard 1 are used.
    const int32_t standard = settings ? settings->GetVideoStandard() : 1;
    _preview_width = Settings::GetPreviewWidth(standard);
    _preview_height = Settings::GetPreviewHeight(standard);
}

// ---- Pictures ------------------------------------------------------------------------------------

RefPtr<Dib> GraphicAsset::FindCached(int width, int height, int bit_count) {
    if (_skin_element != nullptr || GetPath().empty() || !FileExists(GetPath())) return nullptr;
    return Cache().FindImage(GetCacheName(), width, height, bit_count, GetMovieAspectRatio(),
                             static_cast<uintptr_t>(static_cast<uint32_t>(GetCacheKey())));
}

// An upright picture is returned itself, not as a copy. Other angles work on a clone and leave the
// source as it was. The result keeps the size of the source, also for quarter turns.
RefPtr<Dib> GraphicAsset::RotateDib(Dib* picture) {
    if (picture == nullptr) return nullptr;
    if (_rotation == 180) {
        RefPtr<Dib> turned = picture->Clone();
        if (turned) turned->Flip(true, true);
        return turned;
    }
    if (_rotation != 90 && _rotation != 270) return picture;
    RefPtr<Dib> turned = picture->Clone();
    if (!turned) return nullptr;
    turned->Rotate90(_rotation == 270, false);
    // The turned bitmap is given its true shape so that fitting does not stretch it. An 800 by 600
    // picture becomes 600 by 800 with aspect 0.75, and lands 450 wide between bars of 175: the
    // same 0.21875 that RotateRegion reckons with.
    if (turned->Height() > 0) turned->SetAspectRatio(double(turned->Width()) / turned->Height(), true);
    RefPtr<Dib> fitted = NewDib(picture->Width(), picture->Height(), picture->BitCount(), GetMovieAspectRatio());
    if (!fitted) return nullptr;
    int scaled = 0;
    DibScale(&scaled, fitted.Get(), turned.Get(), kStillFilter, kFitOnBlack);
    return fitted;
}

// Expects a picture that has been turned already, since SetRotation moves the regions along with
// it. Without regions, or if the clone fails, the caller gets the same picture back.
RefPtr<Dib> GraphicAsset::ApplyRedEye(Dib* picture) {
    if (picture == nullptr || _regions.empty()) return picture;
    RefPtr<Dib> corrected = picture->Clone();
    if (!corrected) return picture;
    // A region whose correction fails is left as it was; the correction says why.
    for (const FloatRect& region : _regions) RedeyeReduceImage(corrected.Get(), region);
    return corrected;
}

// Draws through a private clip whose asset has no offset or scale of its own; these are passed as
// arguments. Giving them to the inner asset would send its GetImage back here.
RefPtr<Dib> GraphicAsset::RenderPanZoom(int width, int height, int bit_count) {
    if (!_pan_zoom_clip) {
        _pan_zoom_clip = new Clip(new GraphicAsset(GetPath()), 0, track::kVideo1);
    }
    auto* inner = static_cast<GraphicAsset*>(_pan_zoom_clip->GetAsset());
    // SetRotation also turns the inner asset's regions, so it must come before they are replaced
    // by ours, which are turned already.
    if (inner->_rotation != _rotation) inner->SetRotation(_rotation);
    inner->_regions = _regions;
    // Only the red-eye bit is carried over; the inner asset keeps its other flags.
    inner->_image_flags = (inner->_image_flags & ~kRedEyeRegions) | (_image_flags & kRedEyeRegions);
    return RenderPanZoomStill(*_pan_zoom_clip, width, height, bit_count ? bit_count : 24, _scale, _offset_x,
                                       _offset_y);
}

// Null means that nothing could be made. A picture file that fails to load gives a black frame
// instead, while a title that cannot be drawn gives null.
RefPtr<Dib> GraphicAsset::GetImage(int width, int height, int bit_count, double aspect_ratio) {
    std::lock_guard guard(_lock);
    if (bit_count == 0) bit_count = 24;
    if (HasOffsetOrScale()) return RenderPanZoom(width, height, bit_count);

    const double movie_aspect = GetMovieAspectRatio();
    int w = width, h = height;
    bool resize = false;
    // With red-eye regions the work is done at the natural size and scaled at the end. A 1600 by
    // 900 picture asked for at 320 by 240 in a 4:3 movie is prepared at 1600 by 1200. If the
    // natural size is unknown, there is no result.
    if (!_regions.empty()) {
        GetNaturalSize(w, h);
        resize = w != width || h != height;
    }
    if (w == 0 || h == 0) return nullptr;

    RefPtr<Dib> picture = FindCached(w, h, bit_count);
    if (picture && !resize) return picture;
    const bool from_cache = picture != nullptr;
    bool from_natural_cache = false;
    bool loaded = from_cache;

    // A title is drawn at the size asked for, so it needs no scaling afterwards and leaves the
    // method here.
    if (!from_cache && Load()) {
        RefPtr<Dib> title = NewDib(w, h, bit_count, 0);
        if (!title || !RenderImage(*title, float(movie_aspect))) {
            _load_error = 1;
            return nullptr;
        }
        title->SetAspectRatio(movie_aspect, true);
        if (bit_count == 32) {
            const std::string background = _background_file;
            const auto facts = LoadTitle(GetPath());
            // The title counts as transparent unless a background is recorded and the title data
            // says that it has no alpha.
            title->SetHasAlpha(background.empty() || !facts || facts->background_has_alpha);
        }
        Cache().AddImage(GetCacheName(), title, static_cast<uintptr_t>(static_cast<uint32_t>(GetCacheKey())),
                         GetPath());
        return title;
    }

    if (!from_cache && _skin_element != nullptr) {
        picture = new Dib;
        loaded = picture->LoadResource(_skin_element);
        _pixel_width = picture->Width();
        _pixel_height = picture->Height();
        _load_error = 0;
    } else if (!from_cache) {
        int natural_w = 0, natural_h = 0;
        GetNaturalSize(natural_w, natural_h);
        if (natural_w > 0 && natural_h > 0) {
            // A natural-size picture in the cache saves decoding the file again. For 24 bits a
            // 32-bit one will do as well, as the depth is converted further down.
            picture = FindCached(natural_w, natural_h, bit_count);
            if (!picture && bit_count == 24) picture = FindCached(natural_w, natural_h, 32);
        }
        if (picture) {
            // This picture was turned and corrected before it was cached; the flag keeps both
            // steps from being repeated.
            from_natural_cache = true;
            loaded = true;
        } else {
            RefPtr<imaging::FileDib> file = new imaging::FileDib;
            int pixel_w = 0, pixel_h = 0;
            loaded = file->LoadDib(GetPath(), w, h, bit_count, movie_aspect, kStillFilter, kFitOnBlack, &pixel_w, &pixel_h);
            if (pixel_w > 0 && pixel_h > 0) {
                _pixel_width = pixel_w;
                _pixel_height = pixel_h;
            }
            // A failure without an error number is stored as -1, so that it cannot pass for
            // success.
            _load_error = loaded ? 0 : (file->GetErrorId() != 0 ? file->GetErrorId() : -1);
            picture = file.Get();
        }
    }

    if (_load_error != 0 || !picture || !picture->IsValid()) {
        // A black frame stands in for a picture that failed to load. As loaded stays false, it is
        // returned without being turned, corrected or cached.
        if (!picture || !picture->IsValid()) {
            picture = NewDib(w, h, bit_count, movie_aspect);
            if (!picture) return nullptr;
            std::memset(picture->Bits(), 0, picture->ImageSize());
        }
        if (!GetPath().empty()) TracePrintf("GraphicAsset::GetDib: can't load %s\n", GetPath().c_str());
    }
    // Run-length data and other depths are copied into a plain bitmap of the requested depth,
    // keeping an aspect ratio that was set. If that bitmap cannot be made, the picture goes on as
    // it is.
    if (picture->Compression() == kRle8 || picture->BitCount() != bit_count) {
        double own_aspect = 0;
        const bool has_aspect = picture->GetAspectRatioIfSet(&own_aspect);
        RefPtr<Dib> plain = NewDib(picture->Width(), picture->Height(), bit_count, has_aspect ? own_aspect : 0);
        if (plain) {
            plain->Copy(picture.Get());
            picture = plain;
        }
    }
    bool corrected = false;
    // The corrected picture is cached before it is scaled, so requests for other sizes can start
    // from it. The temporary from RotateDib lives to the end of the statement, so passing on its
    // raw pointer is sound.
    if (resize && !from_cache && !from_natural_cache && loaded) {
        picture = ApplyRedEye(RotateDib(picture.Get()).Get());
        corrected = true;
        if (picture)
            Cache().AddImage(GetCacheName(), picture, static_cast<uintptr_t>(static_cast<uint32_t>(GetCacheKey())),
                             GetPath());
    }
    if (picture && (picture->Width() != width || picture->Height() != height)) {
        // The scaled bitmap carries the caller's aspect ratio, not the movie's.
        RefPtr<Dib> sized = NewDib(width, height, picture->BitCount(), aspect_ratio);
        if (sized) {
            int scaled = 0;
            if (_skin_element != nullptr) {
                DibScale(sized.Get(), picture.Get(), kStillFilter);
            } else {
                DibScale(&scaled, sized.Get(), picture.Get(), resize ? kCorrectedFilter : kStillFilter, kFitOnBlack);
            }
            picture = sized;
        }
    }
    if (!loaded || !picture) return picture;
    if (!corrected && !from_natural_cache) {
        picture = ApplyRedEye(RotateDib(picture.Get()).Get());
        // Skin elements stay out of the cache, where FindCached would not look for them.
        if (picture && _skin_element == nullptr && !GetPath().empty())
            Cache().AddImage(GetCacheName(), picture, static_cast<uintptr_t>(static_cast<uint32_t>(GetCacheKey())),
                             GetPath());
    }
    return picture;
}

bool GraphicAsset::RenderImage(Dib& title, float aspect) { return RenderTitle(GetPath(), title, aspect); }

// A request of 0 by 0 asks only for the cached preview and may give null. Unless the size must be
// exact, requests no larger than the preview are scaled from it: with a 720 by 480 preview, 80 by
// 60 and 160 by 120 share one source picture.
RefPtr<Dib> GraphicAsset::Render(int width, int height, int bit_count, double aspect_ratio, bool exact) {
    std::lock_guard guard(_lock);
    // Must come before the cache lookup: neither name nor key holds offset or scale, so a hit
    // would show the picture without them.
    if (HasOffsetOrScale()) return RenderPanZoom(width, height, bit_count ? bit_count : 24);
    if (bit_count == 0) bit_count = 24;
    FillPreviewSize();
    RefPtr<Dib> preview = FindCached(_preview_width, _preview_height, bit_count);
    if (width == 0 && height == 0) return preview;
    if (preview && preview->Width() == width && preview->Height() == height && preview->BitCount() == bit_count)
        return preview;
    if (!exact && width <= _preview_width && height <= _preview_height) {
        RefPtr<Dib> source = GetImage(_preview_width, _preview_height, bit_count, aspect_ratio);
        if (!source) return nullptr;
        double source_aspect = 0;
        const bool has_aspect = source->GetAspectRatioIfSet(&source_aspect);
        RefPtr<Dib> small = NewDib(width, height, bit_count, has_aspect ? source_aspect : 0);
        if (!small) return nullptr;
        DibScale(small.Get(), source.Get(), kStillFilter);
        return small;
    }
    return GetImage(width, height, bit_count, aspect_ratio);
}

bool GraphicAsset::CreatePicon(Dib* target, Clip*) {
    if (target == nullptr) return false;
    std::lock_guard guard(_lock);
    FillPreviewSize();
    // Not exact, so small pictures are scaled from the preview. If this fails, the target has not
    // been touched.
    RefPtr<Dib> picture = Render(target->Width(), target->Height(), target->BitCount(), GetMovieAspectRatio(), false);
    if (!picture) return false;
    double aspect = 0;
    if (picture->GetAspectRatioIfSet(&aspect)) target->SetAspectRatio(aspect, true);
    target->Copy(picture.Get());
    return true;
}

// Reads the file itself, so rotation, regions and cache play no part. For a picture, the source
// rectangle receives the full size of the file; for a title it is left unwritten.
bool GraphicAsset::RenderThumbnail(Dib* target, RECT* source) {
    if (target == nullptr) return false;
    std::lock_guard guard(_lock);
    if (IsTitle()) return RenderTitleThumbnail(GetPath(), *target);
    RefPtr<imaging::FileDib> whole = new imaging::FileDib;
    if (!whole->LoadDib(GetPath())) return false;
    int scaled = 0;
    DibScale(&scaled, target, whole.Get(), kSmoothFilter, kFitOnBlack);
    if (source) *source = RECT{0, 0, whole->Width(), whole->Height()};
    return true;
}

// ---- Equality ------------------------------------------------------------------------------------

bool GraphicAsset::IsEqual(const Asset* other) const {
    if (other == nullptr || other->GetType() != GetType() || other->GetInPoint() != GetInPoint() ||
        other->GetDuration() != GetDuration())
        return false;
    const auto* graphic = dynamic_cast<const GraphicAsset*>(other);
    if (graphic == nullptr) return false;
    if (text::ToLower(GetPath()) != text::ToLower(graphic->GetPath()))
        return FilesHaveEqualBytes(GetPath(), graphic->GetPath());
    return _scale == graphic->_scale && _offset_x == graphic->_offset_x && _offset_y == graphic->_offset_y &&
           _image_flags == graphic->_image_flags && _rotation == graphic->_rotation &&
           _border_color == graphic->_border_color && _regions == graphic->_regions;
}

// ---- Archive form --------------------------------------------------------------------------------

void GraphicAsset::Serialize(CArchive& ar) {
    // The base record comes first because it holds the path, which the title block needs when it
    // is read.
    Asset::Serialize(ar);
    if (ar.IsStoring()) {
        ar << DWORD(kLayoutWord) << DWORD(kTitleBlock | kImageSettingsBlock);
        // Texture files travel only inside project archives. The title's list ends at the first
        // empty name, a texture used twice is stored once, and only those lying directly in the
        // temporary folder are embedded.
        if (IsProjectArchive(ar) && IsTitle()) {
            if (auto title = LoadTitle(GetPath())) {
                std::vector<std::string> written;
                const std::string temporary = GetAssetManager().GetTemporaryFolder();
                for (const std::string& texture : title->textures) {
                    if (texture.empty()) break;
                    if (std::find(written.begin(), written.end(), texture) != written.end()) continue;
                    written.push_back(texture);
                    AString folder(texture);
                    folder.GetDirectory();
                    if (folder == temporary) WriteFileToArchive(ar, texture);
                }
            }
        }
        // Closes the list of embedded files. It is written even when there are none, because the
        // title block is announced in any case.
        ar << DWORD(0);
        // The reading side takes these values in the same order and widths, so both must change
        // together.
        ar << DWORD(_image_flags) << LONG(_rotation) << DWORD(_border_color) << _offset_x << _offset_y << _scale
           << LONG(_pixel_width) << LONG(_pixel_height);
        // The reader looks at the same flag to learn whether a list follows, so the flag is what
        // decides here, not the list.
        if (_image_flags & kRedEyeRegions) {
            ar.WriteCount(_regions.size());
            for (const FloatRect& r : _regions) ar << r.left << r.top << r.width << r.height;
        }
        return;
    }
    DWORD layout = 0;
    ar >> layout;
    // A skin element is not part of the record, so the asset read back relies on its path.
    _skin_element = nullptr;
    // Without the layout bits nothing more is read, and the image settings stay as they are.
    if ((layout & kLayoutWord) == 0) return;
    DWORD blocks = 0;
    ar >> blocks;
    if (blocks & kTitleBlock) {
        std::vector<std::pair<std::string, std::string>> textures;
        for (;;) {
            std::string stored, created;
            uint32_t marker = 0;
            if (!ReadFileFromArchive(ar, stored, created, marker)) break;
            bool replaced = false;
            // If a stored name turns up again, the file unpacked last takes its place, so each
            // name has one entry.
            for (auto& entry : textures) {
                if (entry.first == stored) {
                    entry.second = created;
                    replaced = true;
                }
            }
            if (!replaced) textures.emplace_back(stored, created);
        }
        // The unpacked textures have new names, so a copy of the title that refers to them is
        // saved and becomes the working file. If saving fails, the asset stays with its earlier
        // path.
        if (!textures.empty()) {
            const std::string saved = GetAssetManager().MakeAuxiliaryFileName(GetPath());
            if (!saved.empty() && SaveTitleWithTextures(GetPath(), textures, saved))
                SetTemporaryWorkingFile(saved);
        }
    }
    if (blocks & kImageSettingsBlock) {
        DWORD flags = 0, border = 0;
        LONG rotation = 0, pixel_width = 0, pixel_height = 0;
        ar >> flags >> rotation >> border >> _offset_x >> _offset_y >> _scale >> pixel_width >> pixel_height;
        _image_flags = flags;
        _rotation = rotation;
        _border_color = border;
        _pixel_width = pixel_width;
        _pixel_height = pixel_height;
        std::vector<FloatRect> regions;
        if (flags & kRedEyeRegions) {
            // Region by region, so that a count larger than the data ends at its end.
            for (ULONGLONG n = ar.ReadCount(); n > 0; --n) {
                FloatRect r;
                ar >> r.left >> r.top >> r.width >> r.height;
                regions.push_back(r);
            }
        }
        // Replaces the old list even when no regions were stored, so none are left over from
        // before.
        _regions = std::move(regions);
        DropNonFiniteSettings(_offset_x, _offset_y, _scale, _image_flags, _regions);
    }
}

// ---- XML form ------------------------------------------------------------------------------------

bool GraphicAsset::WriteToXml(XmlNode* element) {
    if (!Asset::WriteToXml(element)) return false;
    element->AppendChild("ImageFlags", Hex(_image_flags));
    if (_rotation != 0) element->AppendChild("RotateAngle", int(_rotation));
    if (_image_flags & kBorderColorSet) element->AppendChild("BorderColor", Hex(_border_color));
    if (HasOffsetOrScale()) {
        char text[64];
        for (const auto& [name, value] : {std::pair{"PanX", _offset_x}, std::pair{"PanY", _offset_y},
                                          std::pair{"Zoom", _scale}}) {
            // Six decimals are kept, so a third comes back as 0.333333.
            std::snprintf(text, sizeof text, "%f", value);
            element->AppendChild(name, std::string(text));
        }
    }
    if (_pixel_width > 0 && _pixel_height > 0) {
        RefPtr<XmlElement> size;
        element->AppendChild("OriginalSize", std::string(), &size);
        if (size) {
            size->SetAttribute("Width", int(_pixel_width));
            size->SetAttribute("Height", int(_pixel_height));
        }
    }
    if (!_regions.empty()) {
        RefPtr<XmlElement> list;
        element->AppendChildElement("RedEyeCorrection", &list, true);
        for (const FloatRect& r : _regions) {
            RefPtr<XmlElement> rectangle;
            if (!list || !list->AppendChildElement("Rectangle", &rectangle, true) || !rectangle) break;
            char text[32];
            for (const auto& [name, value] : {std::pair{"Left", r.left}, std::pair{"Top", r.top},
                                              std::pair{"Width", r.width}, std::pair{"Height", r.height}}) {
                std::snprintf(text, sizeof text, "%f", double(value));
                rectangle->SetAttribute(name, std::string(text));
            }
        }
        if (list) list->AppendLineBreak();
    }
    return true;
}

bool GraphicAsset::ReadFromXml(XmlNode* element) {
    if (!Asset::ReadFromXml(element)) return false;
    DWORD word = 0;
    if (element->GetChildHex("ImageFlags", word)) _image_flags = word;
    int rotation = 0;
    // Assigned directly, since the saved regions are already turned to this angle.
    if (element->GetChildInt("RotateAngle", rotation)) _rotation = rotation;
    if (element->GetChildHex("BorderColor", word)) _border_color = word;
    element->GetChildDouble("PanX", _offset_x);
    element->GetChildDouble("PanY", _offset_y);
    element->GetChildDouble("Zoom", _scale);
    RefPtr<XmlElement> size;
    if (element->FindChildElement("OriginalSize", size) && size) {
        int value = 0;
        if (size->GetAttribute("Width", value)) _pixel_width = value;
        if (size->GetAttribute("Height", value)) _pixel_height = value;
    }
    // Also clears the red-eye flag that came with ImageFlags, so it must run after that is read.
    // AddRedEyeRegion sets it again, and the flag ends up matching the rectangles found.
    ClearRedEyeRegions();
    RefPtr<XmlNodeList> rectangles;
    if (element->SelectNodes("RedEyeCorrection/Rectangle", rectangles) && rectangles) {
        RefPtr<XmlElement> rectangle;
        while (rectangles->NextElement(rectangle)) {
            if (!rectangle) continue;
            FloatRect r;
            rectangle->GetAttribute("Left", r.left);
            rectangle->GetAttribute("Top", r.top);
            rectangle->GetAttribute("Width", r.width);
            rectangle->GetAttribute("Height", r.height);
            // Overlapping rectangles are reduced here to the later one.
            AddRedEyeRegion(r);
        }
    }
    DropNonFiniteSettings(_offset_x, _offset_y, _scale, _image_flags, _regions);
    return true;
}

// ---- The image cache -----------------------------------------------------------------------------

void InitImageCache() {
    const uint64_t budget = GetMemoryStatus().total_physical / 5;
    GetImageCache().SetMaxSize(static_cast<uint32_t>(std::min<uint64_t>(budget, UINT32_MAX)));
    g_cache_set_up = true;
}

void ClearImageCache() {
    // Goes around Cache(), so clearing does not set up a cache that nobody has used.
    if (g_cache_set_up) GetImageCache().Clear();
}

void ReportImageCache() {
    if (!g_cache_set_up) return;
    ImageCache& cache = GetImageCache();
    TracePrintf("Count,       size,   max size, Image Cache Memory Usage:\n");
    // Sizes are shown in units of 1048576 bytes.
    TracePrintf("%5d, %7.3f MB, %7.3f MB\n", cache.GetCount(), cache.GetCurrentSize() / 1048576.0,
                cache.GetMaxSize() / 1048576.0);
}

}  // namespace fw
