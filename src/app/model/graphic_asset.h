#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/model/assets/asset.h"
#include "app/media/images/redeye_reduction.h"
#include "platform/object/gdi_types.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class Dib;

// Red-eye regions overlap when their spans cross on both axes; equal regions overlap too, while
// regions that only start at the same place do not.
bool Overlaps(const FloatRect& a, const FloatRect& b);
bool operator==(const FloatRect& a, const FloatRect& b);

// 16/9 for a 16:9 movie, else 4/3: the frame that stills are fitted into, asked afresh each time.
double GetMovieAspectRatio();

// The asset of a still picture, of a title file, or of a built-in skin picture. It hands out the
// picture at any size, depth and display aspect, decoded once into the process's image cache; on
// top of the file it keeps the photo tool's settings: quarter turns, pan and zoom, a border colour
// and red-eye regions (fractions of the picture's natural frame, see GetNaturalSize).
//
// Pictures are asked for from the UI thread, the thumbnail renderer and the still source's
// streaming thread: the operations that load or draw hold the asset's own (recursive) lock. The
// setters take no lock and run on the UI thread.
class GraphicAsset : public Asset {
    DECLARE_SERIAL(GraphicAsset)
    FW_DECLARE_MEMCLASS()

public:
    // Bits of the image flags.
    enum ImageFlag : uint32_t {
        kOffsetSet = 1u << 0,
        kScaleSet = 1u << 1,
        kBorderColorSet = 1u << 2,
        kRedEyeRegions = 1u << 3,
    };
    // Title states.
    enum TitleState : int32_t { kUnknown = 0, kPicture = 1, kTitleNotLoaded = 2, kTitle = 3, kMenuTitle = 4 };
    static constexpr uint32_t kLayoutWord = 0x80000000u;
    static constexpr uint32_t kTitleBlock = 1u << 0;
    static constexpr uint32_t kImageSettingsBlock = 1u << 1;

    GraphicAsset();
    explicit GraphicAsset(const std::string& path);
    // A built-in picture of the skin, by element name (kept, not copied: a constant string).
    static RefPtr<GraphicAsset> FromSkinElement(const char* element);
    // Copies every setting; the load error starts at 0 and the pan-zoom clip is not shared.
    GraphicAsset(const GraphicAsset& other);
    ~GraphicAsset() override;

    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;
    // Same kind, points and class; files that differ in path are compared by content, the same
    // file by its image settings.
    bool IsEqual(const Asset* other) const override;
    void SetWorkingFile(const std::string& path) override;
    bool CreatePicon(Dib* target, Clip* clip) override;
    void ResetPreviewSize();
    Dib* GetSelectedSnapshotImage() override;
    Dib* GetSnapshotImage() override;
    bool HasSourceTimeline() const override { return false; }
    // Bit count 0 means 24. Null for a title that cannot be drawn; a black picture for a file that
    // cannot be read (GetLoadError tells why).
    RefPtr<Dib> GetImage(int width, int height, int bit_count, double aspect_ratio) override;
    // Small requests scale the preview-size picture; 0 x 0 gives only what is cached already.
    RefPtr<Dib> Render(int width, int height, int bit_count, double aspect_ratio, bool exact) override;
    // Whether the movie is 16:9; `flag` is set false.
    bool IsWidescreen(bool* flag = nullptr) override;
    int GetType() const override { return asset_type::kGraphic; }
    int GetDefaultTrack() const override { return asset_track::kGraphic; }
    std::string GetKindText(const Clip* clip) const override;
    std::string GetListLine(const Clip* clip) const override;
    bool NeedsAuxiliaryCopy() const override { return false; }
    bool HasLimitedLength() const override { return false; }
    // A title's own name, else the path; worked out once.
    std::string GetDisplayName(const Clip* clip) const override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;

    bool IsTitle();
    bool IsMenuTitle();
    bool HasVideoBackground();
    std::string GetBackgroundFilename();
    // The whole picture scaled into `target`; `source` receives the loaded picture's rectangle.
    bool RenderThumbnail(Dib* target, RECT* source);
    // Sorts a title file from a picture on first use; true for a title.
    bool Load();

    // ---- Image settings --------------------------------------------------------------------------
    bool GetOffset(double& x, double& y) const;
    void SetOffset(double x, double y);
    void ClearOffset();
    bool GetScale(double& scale) const;
    void SetScale(double scale);
    void ClearScale();
    void ClearOffsetAndScale();
    bool HasOffsetOrScale() const { return (_image_flags & (kOffsetSet | kScaleSet)) != 0; }
    bool HasImageSettings() const { return HasOffsetOrScale() || _rotation != 0; }
    int32_t GetRotation() const { return _rotation; }
    // Turns the regions with the picture and drops the cached pictures of the old turn.
    void SetRotation(int32_t degrees);
    // Replaces the regions it overlaps.
    void AddRedEyeRegion(const FloatRect& region);
    void ClearRedEyeRegions();
    bool HasRedEyeRegions() const { return !_regions.empty(); }
    int GetRedEyeRegionCount() const { return static_cast<int>(_regions.size()); }
    const FloatRect& GetRedEyeRegion(int index) const { return _regions.at(static_cast<size_t>(index)); }
    uint32_t GetBorderColor() const { return _border_color; }
    void SetBorderColor(uint32_t color);
    void SetBorderColorFlag(bool on);
    uint32_t GetImageFlags() const { return _image_flags; }
    int32_t GetChangeCount() const { return _change_count; }
    // Held while a player reads the picture, so that a change waits for the frame.
    std::recursive_mutex& GetLock() { return _lock; }
    // The error id of the last load that failed, 0 after one that read the picture. Any thread: a
    // make reads it while its workers load the pictures.
    int32_t GetLoadError() const { return _load_error.load(); }

    // The file's size in pixels, read from its header when unknown or when asked to.
    void GetPixelSize(int& width, int& height, bool refresh);
    // The smallest frame of the movie's aspect that holds the picture at square pixels.
    void GetNaturalSize(int& width, int& height);
    RefPtr<Dib> GetNaturalDib(int bit_count);
    // The sum that names the pixel-changing settings, as older callers know it.
    int32_t GetCacheKey() const;
    // The name under which the picture is cached: the path, with the exact red-eye regions when
    // there are any, so that two region sets never share a cached picture.
    virtual std::string GetCacheName() const;

    // Maps a region through a quarter turn of `turn` degrees of a picture that is upright or
    // sideways now, in a movie of aspect `aspect`.
    static FloatRect RotateRegion(const FloatRect& region, int32_t turn, bool sideways, double aspect);
    // A picture or title file by its extension.
    static bool IsGraphicExtension(const std::string& extension);

protected:
    // Draws the title into `title` at the movie's aspect; a disc menu first sets up its page.
    virtual bool RenderImage(Dib& title, float aspect);
    void RemoveCachedPictures();

private:
    RefPtr<Dib> RenderPanZoom(int width, int height, int bit_count);
    RefPtr<Dib> RotateDib(Dib* picture);
    RefPtr<Dib> ApplyRedEye(Dib* picture);
    RefPtr<Dib> FindCached(int width, int height, int bit_count);
    void FillPreviewSize();

    const char* _skin_element = nullptr;
    int32_t _preview_width = 0;
    int32_t _preview_height = 0;
    int32_t _video_background = -1;
    std::string _background_file;
    std::recursive_mutex _lock;
    int32_t _title_state = kUnknown;
    std::atomic<int32_t> _load_error{0};
    bool _display_name_known = false;
    std::string _display_name;
    uint32_t _image_flags = 0;
    int32_t _rotation = 0;
    uint32_t _border_color = 0;
    double _offset_x = 0;
    double _offset_y = 0;
    double _scale = 0;
    int32_t _pixel_width = 0;
    int32_t _pixel_height = 0;
    std::vector<FloatRect> _regions;
    int32_t _change_count = 2;
    RefPtr<Clip> _pan_zoom_clip;
};

// The one image cache's budget (a fifth of physical memory), emptying and report.
void InitImageCache();
void ClearImageCache();
void ReportImageCache();

}  // namespace fw
