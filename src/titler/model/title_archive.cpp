/*
 * Holds the ground that title records stand on while they are stored and loaded. The archive
 * helpers read an archive's options from the kind of file under it and find the document it
 * serves, and SerializeSchema uses that document to decide how a record's version is read. The
 * screen box, frame format and cap-size preference are process-wide values: the unit conversions
 * combine the first two, and AdjustOnLoad compares the third with the loaded document. Objects
 * with coordinates sit on one locked ring, so a change of resolution or cap size can be carried to
 * them all. Setting one of the global values does not touch those objects; the walk over the ring
 * is a separate call.
 */
#include "titler/model/title_archive.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "titler/klang/kerror.h"
#include "titler/klang/utils.h"
#include "titler/model/folio_doc.h"
#include "titler/model/geometry/video_format.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/load_report.h"
#include "titler/model/style_doc.h"

namespace fw::titler {
namespace {

// Fallback wording, used when the language library has no text for the id. The conversions in each
// text must agree in type and order with the arguments passed to ModelMessage. An id without a
// case gives an empty text.
const char* BuiltInMessage(unsigned id) {
    switch (id) {
    case kMsgUndoOff: return "Undo is switched off.";
    case kMsgOutOfMemory:
        return "There was not enough memory to go on with this title. It has been cleared, so that you can go on "
               "working.";
    case kMsgTypefaceMissing:
        return "The typeface \"%s\" cannot be used. Text that asks for it is drawn in another typeface.";
    case kMsgGraphicDocName: return "graphic document";
    case kMsgUndoWriteFailed: return "The last step could not be kept for undo.";
    case kMsgUndoReadFailed: return "The step to undo could not be read back.";
    case kMsgUnnamedRecord: return "record";
    case kMsgNewerRecord: return "This %s was made by a newer version (%s, build %d) and cannot be read.";
    case kMsgNothingToUndo: return "There is nothing to undo.";
    case kMsgNothingToRedo: return "There is nothing to redo.";
    case kMsgUndoLost: return "The undo history was damaged and has been cleared.";
    case kMsgTooManyLayers: return "Too many layers!";
    case kMsgNotATitle: return "This is not a %s file.";
    case kMsgFindNotFound: return "\"%s\" was not found in the title.";
    case kMsgFindNoText: return "There is no text to search.";
    case kMsgReplaceNoField: return "The selection is not in a text field.";
    case kMsgReplaceNotText: return "The selection is not text.";
    case kMsgReplaceTwoFields: return "The selection spans more than one text field.";
    case kMsgLiteralSourceMissing: return "The picture taken from the frame buffer is no longer available.";
    case kMsgTextureMapFailed: return "The picture %s could not be fitted to the frame.";
    case kMsgPictureNotFound: return "The picture file %s was not found.";
    case kMsgPictureUnusable: return "The file %s is not a picture that can be used.";
    case kMsgPictureRefersToItself: return "The picture %s shows itself and cannot be drawn.";
    case kMsgReportReplacedHeading:
        return "These typefaces are not installed; each is drawn in the one named after it:";
    case kMsgReportReplacedClosing: return "Install them to see the title as it was made.";
    case kMsgReportMissingFilesHeading: return "These picture files were not found:";
    case kMsgReportMissingFilesClosing: return "What shows them stays empty until the files are put back.";
    case kMsgReportStylesHeading:
        return "These typeface styles are not installed; the typeface's nearest style is drawn:";
    case kMsgPresetStored: return "Style %d now holds the current font and look.";
    case kMsgPresetSelected: return "Style %d selected.";
    case kMsgPresetToSelection: return "Giving style %d to the selection.";
    case kMsgPickedStyle: return "The style now has the font and look of the text.";
    case kMsgPickedFont: return "The style now has the font of the text.";
    case kMsgPickedLook: return "The style now has the look of the text.";
    default: return "";
    }
}

// Equals SetScreenBox(576, 4.0 / 3.0): the width is 576 * 4 / 3 = 768, so the sides lie at -384
// and 384. The origin is the centre, and y grows upwards.
ScreenBox g_screen_box{-384, 288, 384, -288, 4.0 / 3.0};
FRAME_FORMAT g_frame_format;
bool g_cap_size = false;

}  // namespace

// The arguments pass through C varargs unchecked, so strings must be given as c_str() and a
// translated text must keep the conversions of the built-in one. The result is cut at 2047
// characters.
std::string ModelMessage(unsigned id, ...) {
    std::string format;
    if (!LoadStringRes(format, id))
        format = BuiltInMessage(id);
    va_list args;
    va_start(args, id);
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, format.c_str(), args);
    va_end(args);
    return buffer;
}

bool ArchiveIsFile(const CArchive& ar) {
    CFile* file = ar.GetFile();
    // MEMFILE is itself a CMemFile, so it has to be tested first; the plain test below would
    // answer false even for one that holds a file image.
    if (auto* memory = dynamic_cast<MEMFILE*>(file))
        return memory->IsFileImage();
    return dynamic_cast<CMemFile*>(file) == nullptr;
}

bool ArchiveIsMemory(const CArchive& ar) { return dynamic_cast<CMemFile*>(ar.GetFile()) != nullptr; }

int ArchiveMemoryKind(const CArchive& ar) {
    CFile* file = ar.GetFile();
    if (auto* memory = dynamic_cast<MEMFILE*>(file))
        return memory->SharesObjects() ? 1 : 0;
    return dynamic_cast<CMemFile*>(file) == nullptr ? 1 : 0;
}

int ArchiveMemorySetting(const CArchive& ar) {
    CFile* file = ar.GetFile();
    if (auto* memory = dynamic_cast<MEMFILE*>(file))
        return memory->EmbedsPictures() ? 1 : 0;
    return dynamic_cast<CMemFile*>(file) == nullptr ? 1 : 0;
}

// Only a MEMFILE can change. For other files the value is ignored and the fixed answer comes back,
// so a caller can pass the answer back later to restore the setting without knowing the kind of
// file.
int ArchiveSetMemorySetting(CArchive& ar, int value) {
    CFile* file = ar.GetFile();
    if (auto* memory = dynamic_cast<MEMFILE*>(file)) {
        const int previous = memory->EmbedsPictures() ? 1 : 0;
        memory->SetEmbedPictures(value != 0);
        return previous;
    }
    return dynamic_cast<CMemFile*>(file) == nullptr ? 1 : 0;
}

bool ArchiveFileStatus(const CArchive& ar, CFileStatus* status) {
    CFile* file = ar.GetFile();
    return file && status && file->GetStatus(*status);
}

// The archive is asked only while storing and only about a real object; the order of the tests
// keeps the other cases away from IsStored.
bool ArchiveHasStored(const CArchive& ar, const CObject* object) {
    return ar.IsStoring() && object && ar.IsStored(object);
}

// A failure to write the last bytes ends here without a sign to the caller. Code that must know
// whether they arrived has to close the archive itself.
void ArchiveCloseSafely(CArchive& ar) {
    // An archive whose file is gone, or that cannot write out what it holds, only lets go of it.
    if (!ar.GetFile()) {
        ar.Abort();
        return;
    }
    try {
        ar.Close();
    } catch (const std::exception&) {
        ar.Abort();
    }
}

std::unique_ptr<CArchive> ArchiveWithContext(CDocument* context, CFile* file, UINT mode, int buffer_size) {
    auto archive = std::make_unique<CArchive>(file, mode, buffer_size);
    archive->m_pDocument = context;
    return archive;
}

// These three answer null both when the archive serves no document and when it serves one of
// another type, so callers must test the result.
FOLIO_DOC* GetArchiveDoc(const CArchive& ar) { return dynamic_cast<FOLIO_DOC*>(ar.m_pDocument); }
KGEN_DOC* GetArchiveGraphicDoc(const CArchive& ar) { return dynamic_cast<KGEN_DOC*>(ar.m_pDocument); }
STYLE_DOC* GetArchiveStyleDoc(const CArchive& ar) { return dynamic_cast<STYLE_DOC*>(ar.m_pDocument); }

CObject* AsKindOf(const CRuntimeClass* run_time_class, CObject* object) {
    return object && object->IsKindOf(run_time_class) ? object : nullptr;
}

// The caller branches on the answer to choose a record layout. With newest 3, a stored 2 is
// returned and the older layout can be read, while a stored 4 throws before any of the record's
// fields are read. The object serves only to name the record in the message and may be null.
WORD SerializeSchema(CArchive& ar, const CObject* object, WORD newest) {
    FOLIO_DOC* document = GetArchiveDoc(ar);
    if (ar.IsStoring()) {
        ar << newest;
        return newest;
    }
    // Must come before the read: taking a word here would shift everything that follows in the
    // image by two bytes.
    if (document && document->IsOldFormat())
        return 1;
    WORD schema = 0;
    ar >> schema;
    if (schema > newest) {
        std::string name;
        if (!object)
            name = ModelMessage(kMsgUnnamedRecord);
        else if (dynamic_cast<const KGEN_DOC*>(object))
            name = ModelMessage(kMsgGraphicDocName);
        else
            name = object->GetRuntimeClass()->m_lpszClassName;
        const std::string version = document ? document->version_text : std::string();
        const int build = document ? int(document->build) : 0;
        throw FOLIO_EXCEPTION(ModelMessage(kMsgNewerRecord, name.c_str(), version.c_str(), build), kErrorShown);
    }
    return schema;
}

const ScreenBox& GetScreenBox() { return g_screen_box; }

// Height 486 at 4:3 gives a top of 243 and a right side of 324. Coordinates already held by
// objects keep their old scale until RescaleAll is run with the matching factor.
void SetScreenBox(double height, double aspect) {
    g_screen_box = {-height * aspect / 2, height / 2, height * aspect / 2, -height / 2, aspect};
}

void SetScreenBoxFrom(const DBOX& box, double aspect) { SetScreenBox(box.top - box.bottom, aspect); }

void SetScreenAspect(double aspect) { SetScreenBox(ScreenHeight(), aspect); }

double DefaultNodeSize() { return ScreenHeight() / 6; }

// Converts a distance, not a position: no origin is added. With the starting values 720 dots span
// 768 units, so 3 dots make 3.2 units. A frame without width gives 0 instead of a division by
// zero.
double DotsToUnits(double x) {
    const FRAME_FORMAT& frame = GetCurrentFrameFormat();
    return frame.Width() ? (g_screen_box.right - g_screen_box.left) * x / frame.Width() : 0.0;
}

double LinesToUnits(double y) {
    const FRAME_FORMAT& frame = GetCurrentFrameFormat();
    return frame.Height() ? (g_screen_box.top - g_screen_box.bottom) * y / frame.Height() : 0.0;
}

namespace {

constexpr double kAspectTolerance = 1e-6;

// Absolute tolerance: 1.3333333 counts as 4:3, while 1.333 is off by about 0.0003 and does not.
bool Near(double a, double b) { return std::fabs(a - b) <= kAspectTolerance; }

// Frame sizes of 4:3 pictures.
constexpr std::int32_t kKnown43Sizes[][2] = {
    {720, 486}, {720, 480}, {360, 240}, {180, 120}, {720, 576}, {360, 288}, {180, 144}, {352, 240}, {176, 122},
    {160, 122}, {384, 288}, {352, 288}, {192, 144}, {176, 144}, {640, 480}, {480, 480}, {352, 480}, {480, 576},
    {352, 576}, {640, 480}, {640, 240}, {608, 464}, {608, 232}, {320, 480}, {320, 240}, {304, 464}, {304, 232},
    {768, 576}, {768, 288}, {720, 540}, {720, 270}, {384, 576}, {384, 288}, {360, 540}, {360, 270}, {0, 0},
};

}  // namespace

void FRAME_FORMAT::Set(std::int32_t width, std::int32_t height, double display_aspect) {
    left = top = 0;
    right = width, bottom = height;
    aspect = display_aspect;
}

void FRAME_FORMAT::RectOfSize(const FRAME_FORMAT& other) { Set(other.Width(), other.Height(), other.aspect); }

void FRAME_FORMAT::ClearRectRecord() {
    left = top = right = bottom = 0;
    aspect = 0;
}

// Compares sizes, not positions, and allows for rounding in the aspect. The == operator instead
// compares all four sides and the aspect exactly.
bool FRAME_FORMAT::RectEquals(const FRAME_FORMAT& other) const {
    return Width() == other.Width() && Height() == other.Height() && Near(aspect, other.aspect);
}

bool FRAME_FORMAT::IsDegenerate() const { return Width() == 0 || Height() == 0 || aspect == 0; }

// 720x576 and 360x288 at the same aspect match, both having the ratio 1.25; 720x480, with 1.5,
// does not. The height tests stand before the divisions they protect.
bool FRAME_FORMAT::SamePixelShape(const FRAME_FORMAT& other) const {
    return Near(aspect, other.aspect) && Height() != 0 && other.Height() != 0 &&
           Near(double(Width()) / Height(), double(other.Width()) / other.Height());
}

// Replaces a rounded aspect by an exact value, which matters because FindStandard and == compare
// aspects without tolerance. The current format comes first, so a near match takes precisely its
// value.
void FRAME_FORMAT::NormalizeAspect() {
    if (aspect == 0)
        return;
    const double current = GetCurrentFrameFormat().aspect;
    if (Near(aspect, current)) {
        aspect = current;
        return;
    }
    for (double known : {4.0 / 3.0, 16.0 / 9.0})
        if (Near(aspect, known)) {
            aspect = known;
            return;
        }
    // Reached only by aspects near none of the values above. The size alone then decides: 720x576
    // with an aspect of 1.5 becomes 4:3, whereas 720x576 at 16:9 has already returned.
    for (const auto& size : kKnown43Sizes) {
        // The {0, 0} entry ends the table, and stopping here keeps an empty frame from matching
        // it.
        if (size[0] == 0)
            break;
        if (size[0] == Width() && size[1] == Height()) {
            aspect = 4.0 / 3.0;
            return;
        }
    }
}

FRAME_FORMAT FRAME_FORMAT::OfStandard(int standard) {
    FRAME_FORMAT format;
    format.Set(StandardWidth(standard), StandardHeight(standard), StandardAspect(standard));
    return format;
}

FRAME_FORMAT FRAME_FORMAT::OfVideoFormat(const VIDEO_FORMAT& video) {
    FRAME_FORMAT format;
    format.Set(video.width, video.height, video.aspect);
    return format;
}

// The exact search runs over all standards before the shape search starts, so an earlier standard
// of merely the same shape cannot hide a later exact one.
int FRAME_FORMAT::FindStandard() const {
    for (int n = 1; n <= kVideoStandardCount; ++n) {
        const FRAME_FORMAT standard = OfStandard(n);
        if (standard.Width() == Width() && standard.Height() == Height() && standard.aspect == aspect)
            return n;
    }
    for (int n = 1; n <= kVideoStandardCount; ++n)
        if (OfStandard(n).SamePixelShape(*this))
            return n;
    return 0;
}

bool FRAME_FORMAT::IsTvStandard() const {
    for (int n = 1; n <= kVideoStandardCount; ++n) {
        const FRAME_FORMAT standard = OfStandard(n);
        // The first exact match decides, and later standards are not consulted. Number 5 and those
        // above 16 answer false.
        if (standard.Width() == Width() && standard.Height() == Height() && standard.aspect == aspect)
            return (n >= 1 && n <= 4) || (n >= 6 && n <= 16);
    }
    return false;
}

// Uses ==, so a frame that does not start at the origin fails even when its size and aspect agree.
bool FRAME_FORMAT::IsStandard1() const { return *this == OfStandard(1); }
bool FRAME_FORMAT::IsStandard2() const { return *this == OfStandard(2); }

int FindStandardOfSize(std::int32_t width, std::int32_t height) {
    for (int n = 1; n <= kVideoStandardCount; ++n)
        if (StandardWidth(n) == width && StandardHeight(n) == height)
            return n;
    return 0;
}

// The quotient must agree within 1e-6: 16 and 9 find a 16:9 standard, 1.78 and 1 do not.
int FindStandardOfRatio(double numerator, double denominator) {
    if (denominator == 0)
        return -1;
    for (int n = 1; n <= kVideoStandardCount; ++n)
        if (Near(StandardAspect(n), numerator / denominator))
            return n;
    return 0;
}

// The position is not stored: a frame from 100 to 820 comes back as 0 to 720. The order width,
// height, aspect is the stored layout and must stay the same on both sides.
void FRAME_FORMAT::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(Width()) << static_cast<LONG>(Height()) << aspect;
        return;
    }
    LONG width = 0, height = 0;
    ar >> width >> height >> aspect;
    left = 0, top = 0, right = width, bottom = height;
}

// The reference is to the live global, so a later SetCurrentFrameFormat shows through it; copy the
// format to keep an earlier one.
const FRAME_FORMAT& GetCurrentFrameFormat() { return g_frame_format; }
void SetCurrentFrameFormat(const FRAME_FORMAT& format) { g_frame_format = format; }

bool CapSizePreference() { return g_cap_size; }
void SetCapSizePreference(bool on) { g_cap_size = on; }

namespace {

// The ring's head links to itself while the ring is empty. Objects with coordinates may be made
// wherever titles are rendered, so the links are kept under a lock; a walk works on a list of
// the members taken at its start, from which members that go meanwhile are struck.
struct ScalableRing {
    // Recursive because ForEach holds it while its step runs, and a step may make or destroy
    // members on the same thread.
    std::recursive_mutex lock;
    SCALABLE* head = nullptr;
    // Lists of the walks now running, innermost last. They are locals of ForEach, so an entry must
    // be gone before its call returns.
    std::vector<std::vector<SCALABLE*>*> walks;
};

// Made on first use and not deleted, so objects with static lifetime can join early and still
// unlink at program end.
ScalableRing& Ring() {
    static ScalableRing* ring = new ScalableRing;
    return *ring;
}

}  // namespace

// Joins at the tail, just before the head, which keeps walks in order of construction. With A and
// B on the ring, C goes between B and A, and A stays the head.
SCALABLE::SCALABLE() {
    ScalableRing& ring = Ring();
    std::lock_guard<std::recursive_mutex> hold(ring.lock);
    if (!ring.head) {
        ring.head = this;
        _next = _previous = this;
        return;
    }
    SCALABLE* last = ring.head->_previous;
    _previous = last;
    _next = ring.head;
    last->_next = this;
    ring.head->_previous = this;
}

// The links must not be copied: a copy holding its source's links would not be on the ring itself,
// yet would unlink the source's neighbours when destroyed.
SCALABLE::SCALABLE(const SCALABLE&) : SCALABLE() {}

SCALABLE::~SCALABLE() {
    ScalableRing& ring = Ring();
    std::lock_guard<std::recursive_mutex> hold(ring.lock);
    // The entry is nulled, not erased, so the index of a walk in progress still points at the
    // right place.
    for (std::vector<SCALABLE*>* walk : ring.walks)
        std::replace(walk->begin(), walk->end(), this, static_cast<SCALABLE*>(nullptr));
    if (_next == this) {
        ring.head = nullptr;
    } else {
        _previous->_next = _next;
        _next->_previous = _previous;
        if (ring.head == this)
            ring.head = _next;
    }
    _next = _previous = nullptr;
}

int ScalableCount() {
    ScalableRing& ring = Ring();
    std::lock_guard<std::recursive_mutex> hold(ring.lock);
    int n = 0;
    // The ring has no null end, so the loop counts first and stops on returning to the head; an
    // empty ring skips it.
    if (SCALABLE* at = ring.head)
        do {
            ++n;
            at = at->_next;
        } while (at != ring.head);
    return n;
}

// The lock is held throughout, steps included. A step must not wait for another thread that makes
// or destroys members, since that thread would be waiting for this lock.
void SCALABLE::ForEach(const std::function<void(SCALABLE*)>& step) {
    ScalableRing& ring = Ring();
    std::lock_guard<std::recursive_mutex> hold(ring.lock);
    std::vector<SCALABLE*> members;
    if (SCALABLE* at = ring.head)
        do {
            members.push_back(at);
            at = at->_next;
        } while (at != ring.head);
    ring.walks.push_back(&members);
    // Takes the list off again even when a step throws. Popping the last entry is right because
    // nested walks end innermost first, and this runs before the lock is released.
    struct Done {
        ScalableRing& ring;
        ~Done() { ring.walks.pop_back(); }
    } done{ring};
    // Each entry is read only when its turn comes, so a member destroyed by an earlier step is
    // seen as null and left out.
    for (std::size_t i = 0; i < members.size(); ++i)
        if (SCALABLE* member = members[i])
            step(member);
}

// Changes the members only, not the screen box. Going from a height of 576 to 486 takes the factor
// 486 / 576 = 0.84375.
void RescaleAll(double factor) {
    SCALABLE::ForEach([factor](SCALABLE* member) { member->Rescale(factor); });
}

void CapSizeChangedAll(bool on) {
    SCALABLE::ForEach([on](SCALABLE* member) { member->CapSizeChanged(on); });
}

// Acts on this object alone, not the ring. It must run once, after the coordinates have been read:
// a second call would apply the load scale again.
void SCALABLE::AdjustOnLoad(CArchive& ar) {
    if (ar.IsStoring())
        return;
    FOLIO_DOC* document = GetArchiveDoc(ar);
    if (!document)
        return;
    if (document->load_scale != 1.0)
        Rescale(document->load_scale);
    // Objects are converted only when the document's mode and the preference differ, and always
    // towards the preference. The mode is a number, so it is reduced to a truth value before
    // comparing.
    if ((document->cap_size_mode != 0) != CapSizePreference())
        CapSizeChanged(CapSizePreference());
}

}  // namespace fw::titler
