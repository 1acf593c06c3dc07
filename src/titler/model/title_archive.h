#pragma once

// What every record of a title image shares: the schema word in front of each record, the three
// archive options (complete file image, sharing of equal objects, embedding of in-memory
// pictures), the memory file that carries them, the screen units that coordinates are kept in,
// and the mixin through which objects with coordinates follow a rescaling.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/archive/archive.h"
#include "platform/system/file.h"
#include "titler/model/geometry/dbox.h"

namespace fw::titler {

class FOLIO_DOC;
class KGEN_DOC;
class STYLE_DOC;

// Texts of the language library that the title model raises or shows.
enum : unsigned {
    kMsgGraphicDocName = 1613,   // the graphic document, as a record name
    kMsgUndoOff = 1602,          // undo is off or the editor is closing
    kMsgUndoWriteFailed = 1627,
    kMsgUndoReadFailed = 1628,
    kMsgUnnamedRecord = 1629,    // a record without a name
    kMsgNewerRecord = 2098,      // record name, version text, build
    kMsgNothingToUndo = 2332,
    kMsgNothingToRedo = 2333,
    kMsgUndoLost = 2374,
    kMsgTooManyLayers = 2375,
    kMsgNotATitle = 2700,        // document type name
    kMsgFindNotFound = 2086,     // the search text
    kMsgFindNoText = 2423,
    kMsgReplaceNoField = 2424,
    kMsgReplaceNotText = 2425,
    kMsgReplaceTwoFields = 2426,
    kMsgLiteralSourceMissing = 2306,  // a picture taken from a frame buffer is no longer held
    kMsgTextureMapFailed = 2703,      // the texture's name
    kMsgPictureNotFound = 2428,       // the file name
    kMsgPictureUnusable = 2431,       // the file name
    kMsgPictureRefersToItself = 2457, // the file name
    kMsgPresetStored = 2218,          // the preset's number
    kMsgPresetSelected = 2219,        // the preset's number
    kMsgPresetToSelection = 2220,     // the preset's number
    kMsgPickedStyle = 2324,
    kMsgPickedFont = 2325,
    kMsgPickedLook = 2326,
    kMsgOutOfMemory = 2190,           // the title was cleared after an allocation failed
    kMsgTypefaceMissing = 2191,       // the typeface's name
};
// The text of a message of the language library, formatted; the built-in wording without one.
std::string ModelMessage(unsigned id, ...);

// A memory file with the three options of a title archive written into it.
class MEMFILE : public CMemFile {
public:
    explicit MEMFILE(std::uint32_t grow_bytes = 1024, bool share = false, bool embed = false, bool image = false)
        : CMemFile(grow_bytes), _share(share), _embed(embed), _image(image) {}

    bool SharesObjects() const { return _share; }
    void SetShareObjects(bool on) { _share = on; }
    bool EmbedsPictures() const { return _embed; }
    void SetEmbedPictures(bool on) { _embed = on; }
    // The file holds a complete title file (the host's private data).
    bool IsFileImage() const { return _image; }
    void SetFileImage(bool on) { _image = on; }
    // Empties the file, keeping its options.
    void Empty() { SetLength(0); SeekToBegin(); }

private:
    bool _share, _embed, _image;
};

// What an archive serves and where it writes. A real file answers 1 to each question about the
// memory file's options; a memory file of another kind answers 0.
// A real file, or a memory file holding a file image.
bool ArchiveIsFile(const CArchive& ar);
bool ArchiveIsMemory(const CArchive& ar);
// Equal objects are shared while storing.
int ArchiveMemoryKind(const CArchive& ar);
// In-memory pictures and glyphs are kept in the image.
int ArchiveMemorySetting(const CArchive& ar);
// Sets that option of a memory file and answers the previous one.
int ArchiveSetMemorySetting(CArchive& ar, int value);
bool ArchiveFileStatus(const CArchive& ar, CFileStatus* status);
// While storing, whether the object was already written into this archive; never while loading.
bool ArchiveHasStored(const CArchive& ar, const CObject* object);
// Closes the archive; one whose file is gone or refuses the last bytes is only detached.
void ArchiveCloseSafely(CArchive& ar);
// An archive on `file` that serves `context`.
std::unique_ptr<CArchive> ArchiveWithContext(CDocument* context, CFile* file, UINT mode, int buffer_size = 4096);
// The title document that the archive reads or writes, or none; and the same when it is a
// graphic or the style document.
FOLIO_DOC* GetArchiveDoc(const CArchive& ar);
KGEN_DOC* GetArchiveGraphicDoc(const CArchive& ar);
STYLE_DOC* GetArchiveStyleDoc(const CArchive& ar);
// The object when it is of the class or derived from it, else null.
CObject* AsKindOf(const CRuntimeClass* run_time_class, CObject* object);

// Writes `schema` as a WORD, or reads one. A read schema above `newest` is refused with message
// 2098 (FOLIO_EXCEPTION) naming `object`; while an old-format image is read nothing is read and
// the answer is 1.
WORD SerializeSchema(CArchive& ar, const CObject* object, WORD newest);

// The screen box: left = -h*a/2, top = h/2, right = h*a/2, bottom = -h/2.
struct ScreenBox {
    double left, top, right, bottom, aspect;
    double Height() const { return top - bottom; }
};
const ScreenBox& GetScreenBox();
// Rebuilds the screen box for a resolution (its height) and display aspect.
void SetScreenBox(double height, double aspect);
// The height of `box` with the aspect.
void SetScreenBoxFrom(const DBOX& box, double aspect);
// Keeps the height.
void SetScreenAspect(double aspect);
inline double ScreenHeight() { return GetScreenBox().Height(); }
// A sixth of the height: the size of new geometry.
double DefaultNodeSize();
// Pixels of the current frame format in screen units, across and down.
double DotsToUnits(double x);
double LinesToUnits(double y);

struct VIDEO_FORMAT;

// The pixel size and display aspect of frames.
struct FRAME_FORMAT {
    std::int32_t left = 0, top = 0, right = 720, bottom = 576;
    double aspect = 4.0 / 3.0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const FRAME_FORMAT&) const = default;
    // Width, height (32-bit) and aspect; loading sets left and top to 0.
    void Serialize(CArchive& ar);

    // From the origin.
    void Set(std::int32_t width, std::int32_t height, double display_aspect);
    // The size and aspect of `other`, from the origin.
    void RectOfSize(const FRAME_FORMAT& other);
    void ClearRectRecord();
    // Equal sizes and aspects within 1e-6.
    bool RectEquals(const FRAME_FORMAT& other) const;
    bool IsDegenerate() const;
    // Equal aspects and the same ratio of width to height.
    bool SamePixelShape(const FRAME_FORMAT& other) const;
    // An aspect close to the current format's, to 4:3 or to 16:9 takes it exactly; a known 4:3
    // frame size takes 4:3. An aspect of 0 stays.
    void NormalizeAspect();
    // The first video standard of exactly this size and aspect, else the first of the same pixel
    // shape; 0 when none.
    int FindStandard() const;
    // The exact standard is a television one (1 to 4, 6 to 16).
    bool IsTvStandard() const;
    bool IsStandard1() const;
    bool IsStandard2() const;
    static FRAME_FORMAT OfStandard(int standard);
    static FRAME_FORMAT OfVideoFormat(const VIDEO_FORMAT& format);
};

// The first video standard of that size, 0 when none.
int FindStandardOfSize(std::int32_t width, std::int32_t height);
// The first video standard whose aspect is numerator / denominator, 0 when none, -1 when the
// denominator is 0.
int FindStandardOfRatio(double numerator, double denominator);
const FRAME_FORMAT& GetCurrentFrameFormat();
void SetCurrentFrameFormat(const FRAME_FORMAT& format);

// The user's cap-size preference, copied into every document header.
bool CapSizePreference();
void SetCapSizePreference(bool on);

// Embedded by every object with coordinates, so that a loaded title of another resolution is
// brought to the current one.
// Every such object is on one ring from its construction to its destruction, so that a change
// of resolution reaches all of them.
class SCALABLE {
public:
    SCALABLE();
    // A copy is a new member of the ring.
    SCALABLE(const SCALABLE&);
    SCALABLE& operator=(const SCALABLE&) { return *this; }
    virtual ~SCALABLE();
    // Multiplies every coordinate and size by the factor.
    virtual void Rescale(double factor) { (void)factor; }
    virtual void CapSizeChanged(bool on) { (void)on; }
    // At the end of a load: rescales by the document's load scale and converts to the current
    // cap-size mode when the image was written in the other. Nothing when storing.
    void AdjustOnLoad(CArchive& ar);

    // Runs the step on every member, first to last, leaving out members made meanwhile and
    // those that go before their turn.
    static void ForEach(const std::function<void(SCALABLE*)>& step);

private:
    friend int ScalableCount();
    SCALABLE* _next = nullptr;
    SCALABLE* _previous = nullptr;
};

// Rescale on every member of the ring, first to last; members made meanwhile are left out.
void RescaleAll(double factor);
void CapSizeChangedAll(bool on);
// The members of the ring.
int ScalableCount();

}  // namespace fw::titler
