/*
 * Connects a host program to the shared title editor: it takes a title as a private byte block,
 * opens the editor on it, hands back the edited block and draws the title into the host's bitmaps.
 * SetPrivateData reads a block into the module's preview document, StartCompose prepares that
 * document and opens the frame, and EndCompose writes it back into the stored block and text.
 * Render goes through PrepareRender, which copies a still title first, and then
 * RenderToHostBitmap. Initialize comes before most calls, and failures tend to leave a message for
 * GetErrorString. The layer and texture calls work on the active graphic document instead.
 */
#include "titler/control/kiro_ctrl.h"

#include "platform/ui/color_dialog.h"
#include "platform/ui/dialog.h"
#include "resources/dialog_ids.h"

#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/frame/layouts.h"
#include "titler/ui/view/kgen_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "titler/klang/utils.h"
#include "titler/control/control_module.h"
#include "titler/ui/kit/skin.h"
#include "titler/effects/effect.h"
#include "titler/effects/sequence.h"
#include "titler/klang/frame.h"
#include "titler/model/button_info.h"
#include "titler/model/button_manager.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/texture.h"
#include "titler/control/control_settings.h"
#include "titler/ui/frame/doc_template.h"
#include "platform/text/resource_library.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"
#include "titler/render/fbuf.h"
#include "titler/render/glyph.h"
#include "titler/render/renderer.h"
#include "titler/render/picture_file.h"
#include "platform/object/memory.h"

namespace fw::titler {

namespace {

constexpr std::size_t kMaxExtensionLength = 4;
// Serves both as the growth step of the memory file a title is read from and as the buffer size of
// the archive on top of it.
constexpr UINT kLoadBufferBytes = 512;
constexpr UINT kStoreGrowBytes = 32768;
constexpr int kCustomColourCount = 16;
// The creation tools of the views: a title with no layer starts with the text-field tool.
// The editor frame's resource.
constexpr UINT kFrameResource = 128;

// The colour dialog's custom colours, shared by every dialog of the process.

std::string ControlMessage(unsigned id, const char* argument = nullptr) {
    // The built-in English texts serve when the resource string cannot be loaded, so a caller gets
    // a message in either case. An id without a built-in text gives its number, as in "Error 12."
    // for 12.
    std::string format;
    if (!LoadStringRes(format, id)) {
        switch (id) {
        case kMsgTitleUnreadable: format = "%s cannot read this title: it is damaged or was made by a newer version."; break;
        case kMsgTitleNotSaved: format = "The title could not be saved."; break;
        default: format = "Error " + std::to_string(id) + "."; break;
        }
    }
    if (!argument)
        return format;
    const std::size_t at = format.find("%s");
    // Only the first "%s" is replaced, and the argument goes in as plain text, so percent signs
    // inside it have no effect.
    if (at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

// Writes the low byte first whatever the byte order of the machine: 0x01020304 is stored as 04 03
// 02 01. GetLe32 is its exact inverse, and the private data header depends on the pair staying so.
void PutLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}
std::uint32_t GetLe32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// The file type the host sees for an effect kind.
LONG FileTypeOf(int effect_kind) {
    // 0 stands for an effect kind the host has no type for; GetFileType turns it into a FALSE
    // result.
    switch (effect_kind) {
    case kEffectStill: return 1;
    case kEffectTypeRoll: return 2;
    case kEffectTypeCrawl: return 3;
    case kEffectTypeReveal: return 4;
    default: return 0;
    }
}

// The world box of a frame of the given aspect, at the current screen height.
DBOX ScreenBoxAt(double aspect) {
    // World coordinates are centred on the origin with y pointing up, so top is positive and
    // bottom negative. With a screen height of 480 and an aspect of 4:3 the box runs from -320 to
    // 320 across and from 240 down to -240.
    const double h = ScreenHeight();
    return DBOX{-h * aspect / 2, h / 2, h * aspect / 2, -h / 2};
}

// An aspect near 4:3 or 16:9 snaps to it; 0 stays 0.
double NormalizeAspect(double aspect) {
    // The tolerance is one percent of the known ratio. 1.33 differs from 4:3 by about 0.003,
    // within 0.013, and becomes exactly 4:3; 1.5 is near neither ratio and is returned as it came.
    constexpr double kNear = 0.01;
    for (double known : {4.0 / 3.0, 16.0 / 9.0})
        if (std::fabs(aspect - known) <= kNear * known)
            return known;
    return aspect;
}

// A view into a packed bitmap that the caller owns: header and bits point into the caller's block
// and are usable only as long as that block is.
struct HostBitmap {
    BITMAPINFOHEADER* header;
    int width, height;
    bool top_down;
    std::uint8_t* bits;
    std::size_t stride;
};

// Works out where the pixels of a packed bitmap start and how long its rows are. Uncompressed
// pictures of 8, 24 or 32 bits are accepted; a null block, a width of zero or less, or a zero
// height is refused, and then out is left untouched.
bool OpenHostBitmap(std::uint8_t* dib, HostBitmap* out) {
    if (!dib)
        return false;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib);
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0 ||
        header->biCompression != BI_RGB)
        return false;
    const int bpp = header->biBitCount;
    if (bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    // An 8-bit bitmap that gives no colour count has a full table of 256 entries. With a 40-byte
    // header its pixels then start at byte 40 + 256 * 4 = 1064.
    std::size_t colours = header->biClrUsed;
    if (bpp == 8 && colours == 0)
        colours = 256;
    out->header = header;
    out->width = header->biWidth;
    out->height = std::abs(header->biHeight);
    // A negative height marks a bitmap whose first stored row is the top one; the magnitude is
    // still the number of rows.
    out->top_down = header->biHeight < 0;
    out->bits = dib + header->biSize + colours * sizeof(RGBQUAD);
    // Rows are padded to whole 32-bit units. Five pixels of 24 bits take 120 bits, (120 + 31) / 32
    // gives 4 units, and so the stride is 16 bytes for 15 bytes of pixels.
    out->stride = ((std::size_t(out->width) * bpp + 31) / 32) * 4;
    return true;
}

// Copies the frame buffer into the host's bitmap; 8-bit bitmaps take the alpha alone.
void CopyToHost(const FBUF& picture, const HostBitmap& host) {
    // Only the area common to both pictures is copied; host pixels beyond the frame buffer keep
    // what they held.
    const int w = std::min(host.width, picture.Width());
    const int h = std::min(host.height, picture.Height());
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* source = picture.Row(y);
        // The frame buffer counts rows from the top, while an ordinary bitmap stores the bottom
        // row first. In a bottom-up bitmap 480 rows high, row 0 therefore goes to stored row 479.
        std::uint8_t* row = host.bits + host.stride * std::size_t(host.top_down ? y : host.height - 1 - y);
        switch (host.header->biBitCount) {
        case 8:
            for (int x = 0; x < w; ++x)
                row[x] = std::uint8_t(source[x] >> 24);
            break;
        case 24:
            for (int x = 0; x < w; ++x) {
                // The low three bytes of a pixel go out lowest first, which is the blue, green,
                // red order of a 24-bit bitmap; the alpha in the top byte is dropped.
                row[3 * x] = std::uint8_t(source[x]);
                row[3 * x + 1] = std::uint8_t(source[x] >> 8);
                row[3 * x + 2] = std::uint8_t(source[x] >> 16);
            }
            break;
        default:
            for (int x = 0; x < w; ++x)
                PutLe32(row + 4 * x, source[x]);
            break;
        }
    }
}

}  // namespace

// Lays the header out at fixed byte offsets, independent of the struct's padding. The array starts
// zeroed, so the gap from byte 12 to byte 23 is written as zeros. Read uses the same offsets, and
// stored titles depend on both keeping them.
std::array<std::uint8_t, PrivateDataHeader::kSize> PrivateDataHeader::Bytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    PutLe32(&bytes[0], total_size);
    PutLe32(&bytes[4], header_size);
    PutLe32(&bytes[8], kind);
    PutLe32(&bytes[24], data_offset);
    PutLe32(&bytes[28], data_length);
    return bytes;
}

// Checks only that the block is long enough to hold a header. The values are taken as they stand,
// so a caller has to test offset and length against the block before using them, as SetPrivateData
// does.
bool PrivateDataHeader::Read(const std::uint8_t* block, std::size_t size, PrivateDataHeader* header) {
    if (!block || size < kSize)
        return false;
    header->total_size = GetLe32(block);
    header->header_size = GetLe32(block + 4);
    header->kind = GetLe32(block + 8);
    header->data_offset = GetLe32(block + 24);
    header->data_length = GetLe32(block + 28);
    return true;
}

// The control's window: it keeps the editor frame at its own size.
class KiroWindow : public CWnd {
public:
    explicit KiroWindow(KiroCtrl* control) : _control(control) {}

protected:
    // The frame follows the size of this window at once. Being shown and attached to the control
    // comes after that, and only for a frame that is not parked.
    void OnSize(UINT type, int cx, int cy) override {
        CWnd::OnSize(type, cx, cy);
        FOLIO_FRAME* frame = FOLIO_FRAME::Get();
        if (!frame || !frame->m_hWnd)
            return;
        // A parked frame sizes nothing in its hidden window: it comes back first.
        if (cx > 0 && cy > 0 && frame->IsParked())
            frame->Park(FALSE);
        frame->MoveWindow(0, 0, cx, cy);
        // A frame still parked here, for instance after a resize to zero width, stays hidden and
        // is not attached to the control.
        if (frame->IsParked())
            return;
        frame->ShowWindow(SW_SHOW);
        frame->AttachToControl(_control, this);
    }

private:
    // Not owned: the control holds this window through its _window pointer, so the way back is a
    // plain pointer.
    KiroCtrl* _control;
};

// Registers with the module and remembers whether that worked. _editor_ready guards the other side
// as well: the destructor calls RemoveUser only for a successful AddUser, and PreviewDocument
// answers null without it. _effect_doc exists only when the editor is ready, hence the null tests
// on it elsewhere.
KiroCtrl::KiroCtrl() {
    _editor_ready = KiroModule::Get().AddUser();
    if (_editor_ready)
        _effect_doc = std::make_unique<EFFECT_DOC>();
}

// May be called again: with a live window it returns TRUE and changes nothing. On failure no
// window is left behind, so that a later call starts from the beginning.
BOOL KiroCtrl::CreateEditorWindow(CWnd* parent, const RECT& rect, UINT id) {
    if (_window && _window->m_hWnd)
        return TRUE;
    _window = std::make_unique<KiroWindow>(this);
    if (!_window->Create(WC_DEFAULT, "Kiro", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id)) {
        _window.reset();
        return FALSE;
    }
    // There is one editor frame, reached through FOLIO_FRAME::Get. An existing frame is taken over
    // by this control through AttachToControl below; a new one is loaded only when there is none.
    if (!FOLIO_FRAME::Get()) {
        auto* frame = new FOLIO_FRAME;  // deletes itself with its window
        if (!frame->LoadFrame(kFrameResource, WS_CHILD | WS_CLIPCHILDREN, _window.get())) {
            delete frame;
            _window->DestroyWindow();
            _window.reset();
            return FALSE;
        }
    }
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    KiroModule::AnswerExceptionsOf(_window->m_hWnd);
    // The frame lies in a hidden window of its own while it is parked.
    KiroModule::AnswerExceptionsOf(frame->m_hWnd);
    frame->AttachToControl(this, _window.get());
    frame->MoveWindow(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    frame->ShowWindow(SW_SHOW);
    frame->Setup(FALSE);
    return TRUE;
}

CWnd* KiroCtrl::ControlWindow() const { return _window.get(); }

// Answers the frame only while it is a child of this control's own window. While it is parked
// elsewhere or sits in another control's window, the result is null.
CWnd* KiroCtrl::EditorWindow() const {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    return _window && frame && frame->GetParent() == _window.get() ? frame : nullptr;
}

// Does nothing without both a frame and a control window, so CreateEditorWindow has to come first
// for the editor to appear. StartCompose calls this last, once the document is ready to be shown.
void KiroCtrl::OpenEditor() {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    if (!frame || !frame->m_hWnd || !_window)
        return;
    // Setup receives TRUE on this control's first compose and FALSE on later ones.
    frame->Setup(_composed_once ? FALSE : TRUE);
    _composed_once = true;
    KGEN_DOC* document = PreviewDocument();
    frame->Channels().NoteActiveDocument(document);
    // The layout the preferences name, and the preview's window shown as the editor starts.
    if (PREFERENCE* preference = PREFERENCE::Get())
        LAYOUT_LIST::Get()->SetCurrentFromPreference(preference->startup_layout);
    LAYOUT_LIST::ShowDocument(kKindPreview, 1, 0, kChannelA, 1, 0, 1);
    if (KGEN_VIEW* view = GetDocumentView(document)) {
        document->InvalidateBox(ScreenUnitBox());
        view->OnUpdate(nullptr, 0, nullptr);
        view->SetFocus();
    }
    frame->RequestIdle();
}

KiroCtrl::~KiroCtrl() {
    // A frame parked away from the control's window goes with the control.
    if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && frame->GetControl() == this && frame->m_hWnd &&
                                                 (!_window || !_window->m_hWnd || frame->GetParent() != _window.get()))
        frame->DestroyWindow();
    // The effect document was given the module's documents by SetDocuments, so it is released
    // before the module is told that this user has gone.
    _render_copy.reset();
    _effect_doc.reset();
    if (_editor_ready)
        KiroModule::Get().RemoveUser();
}

// The document belongs to the module, not to the control, and is null when the editor could not be
// built. Callers must test for null.
KGEN_DOC* KiroCtrl::PreviewDocument() const { return _editor_ready ? KiroModule::Get().PreviewDocument() : nullptr; }

// The four settings are stored before the check on the editor, so they are kept even when the
// result is FALSE. aspect_mode is not range-checked here; ApplyAspectMode treats 1 as 16:9 and
// other values as 4:3.
BOOL KiroCtrl::Initialize(const std::string& host_key_name, std::intptr_t host_window, LONG screen_size_class,
                          LONG aspect_mode) {
    _host_key_name = host_key_name;
    _host_window = host_window;
    _screen_size_class = screen_size_class;
    _aspect_mode = aspect_mode;
    SkinManager::SetScreenSizeClass(int(screen_size_class));
    // A control whose editor could not be built stays uninitialised.
    if (!_editor_ready) {
        _error_text = KiroModule::Get().SetUpError();
        return FALSE;
    }
    ApplyAspectMode();
    KiroModule::Get().FirstTimeSetUp(_host_key_name, false);
    return TRUE;
}

// Brings the skins, the screen, the current frame format and the preview document to the aspect of
// _aspect_mode. The skin is set even when there is no document; the rest needs one.
void KiroCtrl::ApplyAspectMode() {
    // The editor's skins follow the aspect: its main skin has a wide-screen form.
    SkinManager::SetAspect(_aspect_mode == 1 ? 1 : 0);
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return;
    // Replaces a ratio stored earlier by SetComposeSize, so a later SetComposeSize with that
    // earlier ratio no longer counts as unchanged and is applied again.
    _aspect_ratio = _aspect_mode == 1 ? 16.0 / 9.0 : 4.0 / 3.0;
    SetScreenAspect(_aspect_ratio);
    // The current format is read first and only its aspect replaced, which keeps the frame size
    // and the other settings.
    FRAME_FORMAT format = GetCurrentFrameFormat();
    format.aspect = _aspect_ratio;
    SetCurrentFrameFormat(format);
    document->SetFrameFormat(format);
    document->RequestRedraw(3);
}

BOOL KiroCtrl::SetFileExtension(const std::string& extension, const std::string& description) {
    // The length is counted in characters as given, with any dot included: four pass, five are
    // refused, and an empty extension is accepted.
    if (!IsInitialized() || extension.size() > kMaxExtensionLength)
        return FALSE;
    _file_extension = extension;
    _file_description = description;
    return TRUE;
}

BOOL KiroCtrl::SetFilename(const std::string& name) {
    if (!IsInitialized())
        return FALSE;
    _file_name = name;
    return TRUE;
}

BOOL KiroCtrl::SetAspect(LONG mode) {
    if (mode != 0 && mode != 1)
        return FALSE;
    // Setting the mode already in force succeeds without any work. A real change takes effect at
    // once and also raises _aspect_changed, which makes the next StartCompose run the module's
    // set-up again.
    if (mode != _aspect_mode) {
        _aspect_mode = mode;
        ApplyAspectMode();
        _aspect_changed = true;
    }
    return TRUE;
}

BOOL KiroCtrl::GetAspect(LONG* mode) {
    if (!mode)
        return FALSE;
    *mode = _aspect_mode;
    return TRUE;
}

// Type 1 turns the private block off, after which EndCompose answers FALSE and stores nothing.
// Type 0 turns it on again, and so does SetPrivateData when it is given a non-empty block.
BOOL KiroCtrl::SetDataType(LONG type) {
    if (!IsInitialized() || (type != 0 && type != 1))
        return FALSE;
    _private_data_off = type == 1;
    return TRUE;
}

namespace {

// The frame callback that pictures of video files reach, through the picture reader.
std::atomic<GetFrameCallback> g_picture_frames{nullptr};

// Asks the host for frame 0 of a file and copies it into packed. The callback returns a global
// memory handle that becomes this function's to free. The result is false without a callback, when
// the callback fails, or when the block is empty or cannot be locked.
bool FirstFrameFromHost(const std::string& path, std::vector<std::uint8_t>* packed) {
    const GetFrameCallback callback = g_picture_frames.load();
    void* out = nullptr;
    if (!callback || !callback(path.c_str(), 0, &out) || !out)
        return false;
    auto block = static_cast<HGLOBAL>(out);
    bool copied = false;
    if (const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block))) {
        // The copy takes the whole allocation as GlobalSize reports it, which may be somewhat
        // larger than the picture the host put there.
        packed->assign(bytes, bytes + GlobalSize(block));
        GlobalUnlock(block);
        copied = !packed->empty();
    }
    // Freed whether or not the lock succeeded, since the handle was handed over either way.
    GlobalFree(block);
    return copied;
}

}  // namespace

// Keeps the callback twice: in the control for GetFrame, and in the process-wide g_picture_frames
// for FirstFrameFromHost, which has no control to ask. With several controls, the last one to call
// this decides where pictures get their frames. Null removes both.
BOOL KiroCtrl::SetGetFrameCallback(GetFrameCallback callback) {
    _frame_callback = callback;
    g_picture_frames = callback;
    SetHostFrameCallback(callback ? &FirstFrameFromHost : nullptr);
    return TRUE;
}

// Without a callback the result is 0 and out is not written.
int KiroCtrl::GetFrame(const char* path, int frame, void** out) const {
    return _frame_callback ? _frame_callback(path, frame, out) : 0;
}

BOOL KiroCtrl::EnableRollAndCrawl() {
    if (!IsInitialized())
        return FALSE;
    _roll_and_crawl_enabled = true;
    return TRUE;
}

BOOL KiroCtrl::EnableMenuEditing() {
    if (!IsInitialized())
        return FALSE;
    _menu_editing_enabled = true;
    return TRUE;
}

// Bit 0 of the flags decides menu editing, so this call can also switch off what EnableMenuEditing
// switched on: 7 leaves it on, 6 turns it off. The whole value is kept in _advanced_menu_editing.
BOOL KiroCtrl::EnableAdvancedMenuEditing(LONG flags) {
    _advanced_menu_editing = flags;
    _menu_editing_enabled = flags & 1;
    return TRUE;
}

BOOL KiroCtrl::GetCustomColor(LONG index, LONG* colour) {
    if (index < 0 || index >= kCustomColourCount || !colour)
        return FALSE;
    *colour = LONG(CColorDialog::GetSavedCustomColors()[index]);
    return TRUE;
}

BOOL KiroCtrl::SetCustomColor(LONG index, LONG colour) {
    if (index < 0 || index >= kCustomColourCount)
        return FALSE;
    // The dialog class returns its live array, so the write takes effect for the next colour
    // dialog without a further call.
    CColorDialog::GetSavedCustomColors()[index] = COLORREF(colour);
    return TRUE;
}

// Looks for a layer among the direct children of the root and stops at the first one. It only
// records the choice in _creation_tool; StartCompose passes it on to the editor. The document must
// not be null.
void KiroCtrl::SetCreationToolFor(KGEN_DOC* document) {
    bool has_layer = false;
    for (KNODE* at = document->GetRoot()->FirstChild(); at && !has_layer; at = at->Next())
        has_layer = dynamic_cast<LAYER*>(at) != nullptr;
    _creation_tool = has_layer ? kToolSelect : kToolField;
}

// Replaces the title in the preview document by the one in the block. A null or empty block gives
// a new, blank title and counts as success. A block that cannot be read also leaves a blank title,
// but with FALSE and an error text.
BOOL KiroCtrl::SetPrivateData(const std::uint8_t* data, LONG size) {
    if (!IsInitialized())
        return FALSE;
    // The caller may hand back the address of the block held here: copy before letting go.
    if (data && size > 0) {
        std::vector<std::uint8_t> copy(data, data + size);
        _private_data = std::move(copy);
        _private_data_off = false;
    } else {
        _private_data.clear();
    }
    // The text of the previous title must not answer for this one, nor its movement.
    _text_string.clear();
    if (_effect_doc)
        _effect_doc->ResetCurrentEffect();
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return FALSE;

    bool read_failed = false;
    if (!_private_data.empty()) {
        PrivateDataHeader header;
        // The sum is made in 64 bits so that it cannot wrap. An offset of 0xFFFFFFF0 with a length
        // of 0x20 gives 0x100000010 and is refused; in 32 bits it would come to 0x10 and pass. An
        // image of length zero is refused too.
        const bool in_range = PrivateDataHeader::Read(_private_data.data(), _private_data.size(), &header) &&
                              std::uint64_t(header.data_offset) + header.data_length <= _private_data.size() &&
                              header.data_length > 0;
        if (!in_range) {
            read_failed = true;
        } else {
            MEMFILE file(kLoadBufferBytes, false, false, true);
            file.Write(_private_data.data() + header.data_offset, header.data_length);
            file.SeekToBegin();
            // The old contents go before reading, so that the serialized title is not added to
            // them.
            document->DeleteContents();
            try {
                // Declared after the memory file, so the archive is destroyed first and never
                // outlives the file it reads from.
                CArchive ar(&file, CArchive::load, kLoadBufferBytes);
                ar.m_pDocument = document;
                document->Serialize(ar);
                // Closed inside the try block, so an error raised while closing counts as a failed
                // read like any other.
                ar.Close();
            } catch (const std::exception& error) {
                TracePrintf("KiroCtrl::SetPrivateData - %s\n", error.what());
                read_failed = true;
            }
        }
        if (read_failed) {
            // Reading may have stopped halfway, so whatever arrived is thrown away and a blank
            // title put in its place. The block itself stays in _private_data, and GetPrivateData
            // still returns it.
            document->DeleteContents();
            document->OnNewDocument();
            _error_text = ControlMessage(kMsgTitleUnreadable, KiroModule::ApplicationName());
        }
        // Runs after a failed read as well, on the blank title, before the failure is reported.
        document->AfterSerialize();
        if (read_failed)
            return FALSE;
        // Typefaces and pictures the title names but this machine lacks: one warning each kind.
        document->load_report.ShowReport();
    } else {
        document->DeleteContents();
        document->OnNewDocument();
    }
    document->selection_count = 0;
    SetCreationToolFor(document);
    document->NumberNodes();
    document->Buttons().Reset();
    document->Buttons().Unfreeze();
    // Glyphs cached while the previous title was in use are dropped before the new one is drawn.
    GetGlyphCache().Clear();
    document->Buttons().SetButtonThumbnail(kButtonNone, nullptr, 0.0f);
    return TRUE;
}

// Prepares the preview document and opens the editor on it. Each step that can fail comes before
// OpenEditor, so a FALSE result means the editor was not opened by this call.
BOOL KiroCtrl::StartCompose() {
    if (!IsInitialized())
        return FALSE;
    // The title is about to change: the movement drawn for it so far is made again.
    if (_effect_doc)
        _effect_doc->ResetCurrentEffect();
    // An empty stored picture is passed as null, which removes the background of an earlier
    // compose. A stored picture that cannot be decoded ends the compose here.
    if (!ApplyHostBackground(_background_picture.empty() ? nullptr : _background_picture.data()))
        return FALSE;
    if (UNDOER* undoer = KiroModule::Get().Undoer()) {
        undoer->Disable();
        undoer->Enable();
    }
    // The flag is cleared as it is used, so one change of aspect leads to one repeated set-up,
    // however many composes follow.
    if (_aspect_changed) {
        _aspect_changed = false;
        KiroModule::Get().FirstTimeSetUp(_host_key_name, true);
    }
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return FALSE;
    // Comes after the set-up above and puts the control's own aspect in force again, replacing the
    // ratio of an earlier SetComposeSize.
    ApplyAspectMode();
    document->InvalidateBox(ScreenUnitBox());
    SetCreationToolFor(document);
    document->NumberNodes();
    // The buttons are numbered afresh and their numbers kept as those of this compose.
    document->Buttons().Unfreeze();
    if (KGEN_DOC* active = ActiveGraphicDoc())
        active->Buttons().SetButtonInUse(kButtonAny, 0);
    document->Buttons().Unfreeze();
    document->Buttons().SaveOrigNumbers();
    // Clears any mark the preparation left, so that IsModified answers for changes made from here
    // on.
    SetModified(0);
    SetCreationTool(_creation_tool);
    OpenEditor();
    return TRUE;
}

// Serializes the preview document into a memory file and stores header and image as one block. The
// old block is replaced only after the image was written successfully; on failure it stays and
// _error_text is set.
bool KiroCtrl::StorePrivateData() {
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return false;
    document->selection_count = 0;
    document->Buttons().Reset();
    MEMFILE file(kStoreGrowBytes, false, true, true);
    bool stored = false;
    try {
        stored = StoreDocumentImage(document, &file);
    } catch (const std::exception& error) {
        TracePrintf("KiroCtrl::StorePrivateData - %s\n", error.what());
    }
    if (!stored) {
        _error_text = ControlMessage(kMsgTitleNotSaved);
        return false;
    }
    const auto length = std::uint32_t(file.GetLength());
    _private_data.clear();
    // An empty image gives an empty block without a header. GetPrivateData then answers null,
    // which SetPrivateData in turn reads as a blank title.
    if (length > 0) {
        PrivateDataHeader header;
        header.data_length = length;
        // The total covers header and image together: an image of 1000 bytes gives 1000 + kSize.
        // The data offset keeps its default, which has to equal kSize because the image is
        // appended directly behind the header bytes.
        header.total_size = length + PrivateDataHeader::kSize;
        const auto bytes = header.Bytes();
        _private_data.assign(bytes.begin(), bytes.end());
        _private_data.insert(_private_data.end(), file.GetBuffer(), file.GetBuffer() + length);
    }
    return true;
}

// A title without a text field gives an empty string and still succeeds; false means there is no
// document.
bool KiroCtrl::RecomputeTextString() {
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return false;
    FIELD* field = document->GetTextField();
    _text_string = field ? field->GetPlainText() : std::string();
    return true;
}

// Stores the title first and then its text. With the private block turned off, or when storing
// fails, the text is not refreshed either and keeps its earlier value.
BOOL KiroCtrl::EndCompose() {
    if (_private_data_off || !StorePrivateData())
        return FALSE;
    return RecomputeTextString() ? TRUE : FALSE;
}

BOOL KiroCtrl::GetPrivateDataSize(LONG* size) {
    if (!IsInitialized() || !size)
        return FALSE;
    *size = LONG(_private_data.size());
    return TRUE;
}

// The address points into the control's own storage. It becomes stale when SetPrivateData replaces
// the block, when EndCompose stores a new one, or when the control goes; a host that needs the
// bytes longer must copy them. GetPrivateDataSize gives the matching length.
BOOL KiroCtrl::GetPrivateData(const std::uint8_t** address) {
    if (!IsInitialized() || !address)
        return FALSE;
    *address = _private_data.empty() ? nullptr : _private_data.data();
    return TRUE;
}

BOOL KiroCtrl::GetTextString(std::string* text) {
    if (!IsInitialized() || !text)
        return FALSE;
    // Empty means not yet worked out, so a title without text is looked up again on each call. A
    // text once found is kept until SetPrivateData or SetLayerText clears it or EndCompose
    // computes it anew.
    if (_text_string.empty())
        RecomputeTextString();
    *text = _text_string;
    return TRUE;
}

// Successful calls do not clear the text, so it may stem from an earlier failure. It is meaningful
// right after a call that failed and set one.
BOOL KiroCtrl::GetErrorString(std::string* text) {
    if (!IsInitialized() || !text)
        return FALSE;
    *text = _error_text;
    return TRUE;
}

BOOL KiroCtrl::SetMacro(const std::string& text) {
    if (!IsInitialized())
        return FALSE;
    std::string error;
    // The macro reports failure through the string, not through a result: any text in it counts as
    // an error and becomes the control's error text.
    k_execute_safe(text.c_str(), error);
    if (!error.empty()) {
        _error_text = error;
        return FALSE;
    }
    return TRUE;
}

void KiroCtrl::AboutBox() {
    CDialog about(ids::kDialogTitlerAbout, _window ? _window.get() : nullptr);
    about.DoModal();
}

BOOL KiroCtrl::GetMacro(std::string* text) {
    if (!IsInitialized() || !text)
        return FALSE;
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return FALSE;
    // The text starts by clearing, so that running it again rebuilds the title from nothing.
    try {
        *text = document->LearnGraphic(true);
    } catch (const std::exception& error) {
        // The caller still receives a text along with FALSE: the macro text the document already
        // holds, in place of the one that could not be made.
        _error_text = error.what();
        *text = document->macro_text;
        return FALSE;
    }
    return TRUE;
}

BOOL KiroCtrl::IsModified() {
    if (!IsInitialized())
        return FALSE;
    KGEN_DOC* document = PreviewDocument();
    return document && document->IsModified() ? TRUE : FALSE;
}

// Returns the previous state, not success: TRUE means the title was marked as modified before the
// call. FALSE can also mean that the control is not initialised or has no document.
BOOL KiroCtrl::SetModified(LONG flag) {
    if (!IsInitialized())
        return FALSE;
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return FALSE;
    const BOOL old = document->IsModified() ? TRUE : FALSE;
    document->SetModified(flag != 0);
    return old;
}

// The answer is in the flag; the result is FALSE only for a null pointer. A missing or disabled
// undoer gives 0. RedoPossible follows the same rule.
BOOL KiroCtrl::UndoPossible(LONG* flag) {
    if (!flag)
        return FALSE;
    UNDOER* undoer = KiroModule::Get().Undoer();
    *flag = undoer && undoer->IsEnabled() && undoer->CanUndo() ? 1 : 0;
    return TRUE;
}

BOOL KiroCtrl::RedoPossible(LONG* flag) {
    if (!flag)
        return FALSE;
    UNDOER* undoer = KiroModule::Get().Undoer();
    *flag = undoer && undoer->IsEnabled() && undoer->CanRedo() ? 1 : 0;
    return TRUE;
}

// ---- rendering

BOOL KiroCtrl::SetFrameType(LONG type) {
    if (!IsInitialized())
        return FALSE;
    _frame_type = type;
    return TRUE;
}

BOOL KiroCtrl::GetFileType(LONG* type) {
    if (!IsInitialized() || !type)
        return FALSE;
    KGEN_DOC* document = PreviewDocument();
    *type = document ? FileTypeOf(document->GetEffectKind()) : 0;
    return *type != 0 ? TRUE : FALSE;
}

// Measures a title in screens. Rolls and crawls are computed from the extent of their content,
// while other kinds count as exactly one page.
BOOL KiroCtrl::GetNumberOfPages(float* pages) {
    if (!IsInitialized() || !pages)
        return FALSE;
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return FALSE;
    *pages = 1.0f;
    const int kind = document->GetEffectKind();
    if (kind != kEffectTypeRoll && kind != kEffectTypeCrawl)
        return TRUE;
    const FRAME_FORMAT& frame = document->frame_format;
    const ScreenBox& screen = GetScreenBox();
    const DBOX extent = GraphicExtent(document);
    if (kind == kEffectTypeCrawl) {
        // The content's width is converted from world units to frame pixels. In a frame 720 wide,
        // content of 1800 pixels gives (1800 - 720) / 720 + 1 = 2.5 pages, and content narrower
        // than the frame gives 1.
        const double width_px = (extent.right - extent.left) * frame.Width() / (screen.right - screen.left);
        *pages = float(std::max(0.0, width_px - frame.Width()) / frame.Width() + 1.0);
        return TRUE;
    }
    const double screen_h = screen.Height();
    // Content exactly one screen high is one page; the small tolerance absorbs rounding in the
    // extent.
    if (std::fabs(extent.Height() - screen_h) < 1e-9)
        return TRUE;
    // The roll ends when its last line has left the top: one screen below the content's bottom.
    const double end = extent.bottom + screen_h;
    const int H = frame.Height();
    // The distance from the screen's top down to that end, rounded to a whole frame row. With a
    // screen from 240 to -240, 480 rows and content ending at -720, end is -240 and row is 480, so
    // the result is (480 + 480) / 480 = 2 pages.
    const double row = std::floor((screen.top - end) * H / screen_h + 0.5);
    *pages = float((H + row) / H);
    return TRUE;
}

BOOL KiroCtrl::SetComposeSize(LONG width, LONG height, float aspect) {
    if (!IsInitialized())
        return FALSE;
    // Compares with the aspect as the host gave it last time, which is why the raw value is stored
    // below while the document gets the normalised one. A host that repeats 1.33 is recognised
    // here, although the document works with 4:3.
    if (width == _compose_width && height == _compose_height && double(aspect) == _aspect_ratio)
        return TRUE;
    if (width <= 0 || height <= 0)
        return FALSE;
    if (KGEN_DOC* document = PreviewDocument()) {
        FRAME_FORMAT format;
        format.right = width;
        format.bottom = height;
        format.aspect = NormalizeAspect(aspect);
        document->SetFrameFormat(format);
        document->RequestRedraw(3);
    }
    _compose_width = width;
    _compose_height = height;
    _aspect_ratio = aspect;
    return TRUE;
}

// Makes the title ready for one picture. A still title is copied into _render_copy, so that
// deselecting, button texts and layer visibility do not touch the document being edited. Other
// kinds leave _render_copy null, which RenderLayer uses to tell them apart.
bool KiroCtrl::PrepareRender(bool button_texts) {
    if (!IsInitialized())
        return false;
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return false;
    // Dropped first, so that a failure below or a moving title cannot leave the copy of an earlier
    // picture behind.
    _render_copy.reset();
    if (document->GetEffectKind() == kEffectStill) {
        auto copy = std::make_unique<KGEN_DOC>();
        if (!CopyGraphicDocument(copy.get(), document))
            return false;
        _render_copy = std::move(copy);
        // The host shows the title as it will be: letters still selected in the editor, or in a
        // block stored while they were, would bring their highlight blocks into its pictures.
        _render_copy->RecountSelection();
        _render_copy->SelectAll(0);
        if (button_texts)
            _render_copy->Buttons().ApplyButtonTexts();
        // A copy read back from its image has its letters laid out only when something asks; a
        // page whose button numbers are settled never asks, so the copy lays them out here.
        _render_copy->RefreshNodes();
    } else {
        // Rolls and crawls are drawn from the document itself: the host's picture goes. A title
        // just read back from its block has its letters laid out only when something asks, so
        // they are laid out here, or every letter of a field would stand at its start.
        document->SetSubBackground(nullptr, true);
        document->RefreshNodes();
    }
    return true;
}

// Draws one picture into the host's bitmap, choosing the path by effect kind: the effect document
// for rolls, crawls and reveals, the prepared copy for a still title. PrepareRender has to run
// before each call, because the copy is released at the end.
bool KiroCtrl::RenderToHostBitmap(std::uint8_t* bitmap, float aspect, LONG part, LONG parts) {
    HostBitmap host;
    if (!OpenHostBitmap(bitmap, &host)) {
        _error_text = "The bitmap to draw into is not a 8, 24 or 32-bit picture.";
        return false;
    }
    // An aspect of exactly 0 asks for the control's own ratio; other values are snapped to 4:3 or
    // 16:9 when they are close.
    double frame_aspect = aspect == 0.0f ? _aspect_ratio : NormalizeAspect(aspect);
    const RECT frame{0, 0, host.width, host.height};
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return false;
    const int kind = document->GetEffectKind();
    KPTR<FBUF> picture;
    try {
        if (kind == kEffectTypeRoll || kind == kEffectTypeCrawl || kind == kEffectTypeReveal) {
            // Part 5 of 30 gives position 10 of length 30 by default and for frame types 1 and 2,
            // which change only the mode. Types 3 and 4 give position 5 of length 15, the same
            // third of the way through.
            int position = 2 * part, length = parts, mode = 3;
            if (_frame_type == 1 || _frame_type == 2) {
                mode = _frame_type;
            } else if (_frame_type == 3 || _frame_type == 4) {
                position = part;
                length = parts / 2;
            } else if (_frame_type != 0) {
                position = length = mode = parts;
            }
            _effect_doc->SetDocuments(KiroModule::Get().ProgramDocument(), document);
            picture = _effect_doc->RenderEffectFrame(kind, kScopeLayers, position, length, mode, frame, frame_aspect);
            if (!picture)
                _error_text = "The title's movement could not be drawn.";
        } else if (kind == kEffectStill) {
            if (!_render_copy) {
                _error_text = "The title could not be copied for drawing.";
                return false;
            }
            picture = RenderToBuffer(_render_copy.get(), ScreenBoxAt(frame_aspect), frame, kClientOutput, kRenderFull);
            if (!picture)
                _error_text = "Couldn't create frame buffer";
        } else {
            return false;
        }
    } catch (const std::exception& error) {
        // An exception ends in the same branch as a null picture: its text is kept for the host,
        // the copy is released and the result is false.
        _error_text = error.what();
        picture = nullptr;
    }
    if (!picture) {
        _render_copy.reset();
        return false;
    }
    CopyToHost(*picture, host);
    _render_copy.reset();
    return true;
}

BOOL KiroCtrl::Render(std::uint8_t* bitmap, float aspect, LONG part, LONG parts) {
    // With the button texts: a menu page shows its buttons' numbers where their texts hold "#", as
    // each button drawn alone does; the number signs themselves never reach the picture.
    return PrepareRender(true) && RenderToHostBitmap(bitmap, aspect, part, parts) ? TRUE : FALSE;
}

// Works for still titles only, as other kinds have no copy to draw from. The visibility is set on
// the copy, so the layers of the edited document stay as they are; the two zeros are the part
// numbers, which a still title does not use.
BOOL KiroCtrl::RenderLayer(LONG layer, std::uint8_t* bitmap, float aspect) {
    if (!PrepareRender(true) || !_render_copy)
        return FALSE;
    _render_copy->Buttons().SetLayerVisibility(std::int32_t(layer));
    return RenderToHostBitmap(bitmap, aspect, 0, 0) ? TRUE : FALSE;
}

// Puts the host's picture under the title in the preview document, or removes it when given null.
// The length passed to the decoder is that of _background_picture, so a non-null argument must be
// the data of that vector.
bool KiroCtrl::ApplyHostBackground(const std::uint8_t* picture) {
    KGEN_DOC* document = PreviewDocument();
    if (!document)
        return false;
    if (!picture) {
        document->SetSubBackground(nullptr, true);
        document->InvalidateBox(ScreenUnitBox());
        return true;
    }
    // The host's picture shows opaque under the title while it is edited; it is never saved
    // with the title nor rendered for the host.
    KPTR<FBUF> buffer = new FBUF;
    // When decoding fails, the background already in the document stays in place.
    if (!buffer->LoadDib(picture, _background_picture.size()))
        return false;
    buffer->FillAlpha(255);
    const RECT rect{0, 0, buffer->Width(), buffer->Height()};
    KPTR<TEXTURE> texture = new TEXTURE(buffer.get(), rect, 100, kGroupLetter, 1, 1, 0, 0, false, kAspectScale,
                                        kResolutionPreserveHeight, false, kAspectScale);
    document->SetSubBackground(texture.get(), false);
    document->InvalidateBox(ScreenUnitBox());
    return true;
}

// Only stores a copy of the picture, since the host's memory need not outlast the call;
// StartCompose is what shows it. The old picture is cleared first, so null or a refused header
// leaves none.
BOOL KiroCtrl::SetBackground(const std::uint8_t* bitmap) {
    if (!IsInitialized())
        return FALSE;
    _background_picture.clear();
    if (!bitmap)
        return TRUE;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap);
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0)
        return FALSE;
    // Up to 8 bits per pixel, a missing colour count means a full table: 16 entries for 4 bits,
    // 256 for 8.
    std::size_t colours = header->biClrUsed;
    if (header->biBitCount <= 8 && colours == 0)
        colours = std::size_t(1) << header->biBitCount;
    const std::size_t stride = ((std::size_t(header->biWidth) * header->biBitCount + 31) / 32) * 4;
    // The packed size follows from the header alone. A 24-bit picture of 720 by 480 with a 40-byte
    // header has a stride of 2160 and takes 40 + 2160 * 480 = 1036840 bytes.
    const std::size_t size =
        header->biSize + colours * sizeof(RGBQUAD) + stride * std::size_t(std::abs(header->biHeight));
    _background_picture.assign(bitmap, bitmap + size);
    return TRUE;
}

// Without an initialised control or an active document the background counts as hidden. Otherwise
// a background mode other than 0 means hidden.
BOOL KiroCtrl::IsBackgroundHidden() {
    if (!IsInitialized())
        return TRUE;
    KGEN_DOC* document = ActiveGraphicDoc();
    return !document || document->GetBackgroundMode() ? TRUE : FALSE;
}

BOOL KiroCtrl::HasBackgroundOnly() {
    KGEN_DOC* document = ActiveGraphicDoc();
    return !document || document->IsBlank() ? TRUE : FALSE;
}

BOOL KiroCtrl::SetBackgroundFilename(const std::string& path) {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        SetBackgroundPicture(document, path);
    return TRUE;
}

// Only a texture shown in background mode 0 has a name to give. In other cases path is set to an
// empty string and the result is FALSE.
BOOL KiroCtrl::GetBackgroundFilename(std::string* path) {
    KGEN_DOC* document = ActiveGraphicDoc();
    auto* texture = document && document->GetBackgroundMode() == 0
                        ? dynamic_cast<TEXTURE*>(document->GetBackgroundShader())
                        : nullptr;
    const std::string name = texture ? texture->Name() : std::string();
    if (path)
        *path = name;
    return name.empty() ? FALSE : TRUE;
}

// The answer is in the flag and the result is TRUE throughout. The picture file is opened on each
// call; with no background picture, or one of an unsupported type, the flag is 0.
BOOL KiroCtrl::BackgroundHasAlpha(LONG* flag) {
    std::string name;
    LONG alpha = 0;
    if (GetBackgroundFilename(&name)) {
        PICTURE_FILE picture;
        picture.Open(name, 0, false);
        alpha = picture.type != kPictureUnsupported && picture.has_alpha ? 1 : 0;
    }
    if (flag)
        *flag = alpha;
    return TRUE;
}

// ---- layers

namespace {

// Every node of the graphic, parents first.
template <class F>
void ForEachNode(KGEN_DOC* document, F&& visit) {
    // A null document or a missing root means no visits, so callers may pass ActiveGraphicDoc's
    // result untested. Nodes that are not a DNODE or lie outside the root's tree are passed over.
    ROOT* root = document ? document->GetRoot() : nullptr;
    for (KNODE* at = root ? root->FirstChild() : nullptr; at; at = KNODE::NextInOrder(at, false))
        if (auto* node = dynamic_cast<DNODE*>(at); node && KNODE::IsAncestorOrSelf(root, node))
            visit(node);
}

// The layers in document order, from 0.
LAYER* LayerAt(KGEN_DOC* document, LONG index) {
    LAYER* found = nullptr;
    LONG n = 0;
    ForEachNode(document, [&](DNODE* node) {
        // The counter advances only on layers, and only until one is found. With a layer, another
        // kind of node and a second layer in order, index 1 gives the third node. A negative index
        // or one past the end gives null.
        if (auto* layer = dynamic_cast<LAYER*>(node); layer && !found && n++ == index)
            found = layer;
    });
    return found;
}

// A text field exactly, not a kind derived from one.
FIELD* TextFieldAt(KGEN_DOC* document, LONG index) {
    LAYER* layer = LayerAt(document, index);
    return layer && typeid(*layer) == typeid(FIELD) ? static_cast<FIELD*>(layer) : nullptr;
}

// Pictures of the installed content: the program's own content and the content library.
bool IsInstalledContent(const std::string& name) {
    const std::string shipped = resources::Folder() + "/content";
    if (name.rfind(shipped, 0) == 0)
        return true;
    // An unset library path must be tested for, because each name begins with an empty string and
    // would count as installed.
    const std::string library = GetControlSettings().GetContentPath();
    return !library.empty() && name.rfind(library, 0) == 0;
}

}  // namespace

BOOL KiroCtrl::GetNumberOfLayers(LONG* count) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document || !count)
        return FALSE;
    LONG n = 0;
    ForEachNode(document, [&](DNODE* node) { n += dynamic_cast<LAYER*>(node) != nullptr; });
    *count = n;
    return TRUE;
}

// The result is TRUE even when there is no such layer or it has no button; the values then tell,
// with kButtonNone as the type and -1 for the two numbers. Null pointers are skipped.
BOOL KiroCtrl::GetLayerInfo(LONG layer, LONG* button_type, LONG* button_number, LONG* highlight_type) {
    LAYER* at = LayerAt(ActiveGraphicDoc(), layer);
    auto* info = at ? dynamic_cast<BUTTON_INFO*>(at->GetButtonInfo()) : nullptr;
    if (button_type)
        *button_type = info ? info->GetButtonType() : kButtonNone;
    if (button_number)
        *button_number = info ? info->GetButtonNumber() : -1;
    if (highlight_type)
        *highlight_type = info ? info->GetHighlightType() : -1;
    return TRUE;
}

// TRUE means that the layer exists, not that it is a text field. For another kind of layer, or
// none, the values are the defaults 1, 1, 0 and 1.
BOOL KiroCtrl::GetLayerTextJustifyInfo(LONG layer, LONG* horizontal, LONG* vertical, LONG* wordwrap,
                                       LONG* auto_size) {
    KGEN_DOC* document = ActiveGraphicDoc();
    FIELD* field = TextFieldAt(document, layer);
    const LONG values[4] = {field ? field->horizontal : 1, field ? field->vertical : 1, field ? field->wordwrap : 0,
                            field ? field->auto_size : 1};
    LONG* out[4] = {horizontal, vertical, wordwrap, auto_size};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = values[i];
    return LayerAt(document, layer) ? TRUE : FALSE;
}

// Lists the title's pictures one index at a time. Index 0 rebuilds the list and higher ones read
// it as it was then, so a host has to start at 0 and count up until the result is FALSE. A
// negative index throws.
BOOL KiroCtrl::GetTextureName(LONG index, std::string* name) {
    if (index < 0)
        throw std::invalid_argument("KiroCtrl::GetTextureName: negative index");
    if (index == 0) {
        _texture_names.clear();
        _texture_name_index.clear();
        KGEN_DOC* document = ActiveGraphicDoc();
        if (!document)
            return FALSE;
        auto add = [&](KOBJ* shader) {
            auto* texture = dynamic_cast<TEXTURE*>(shader);
            // Installed pictures are left out, and a picture used in several places is listed
            // once. The map serves only to find duplicates; the vector keeps the order, with the
            // background first.
            if (!texture || IsInstalledContent(texture->Name()) || _texture_name_index.count(texture->Name()))
                return;
            _texture_name_index.emplace(texture->Name(), 0);
            _texture_names.push_back(texture->Name());
        };
        if (document->GetBackgroundMode() == 0)
            add(document->GetBackgroundShader());
        ForEachNode(document, [&](DNODE* node) {
            LOOK* look = node->GetLook(false);
            for (int i = 0; look && i < look->GetDetailCount(); ++i)
                add(look->GetDetail(i)->shader.get());
        });
    }
    const bool known = std::size_t(index) < _texture_names.size();
    if (name)
        *name = known ? _texture_names[std::size_t(index)] : std::string();
    return known ? TRUE : FALSE;
}

// Renames each use of the picture, in the background and in the looks of the nodes. The list kept
// by GetTextureName is not changed and shows the new name only after index 0 is asked for again.
BOOL KiroCtrl::ReplaceTextureName(const std::string& old_name, const std::string& new_name) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (old_name == new_name || !document)
        return FALSE;
    BOOL result = FALSE;
    if (auto* background = dynamic_cast<TEXTURE*>(document->GetBackgroundShader());
        background && document->GetBackgroundMode() == 0 && background->Name() == old_name) {
        background->SetName(new_name);
        result = TRUE;
    }
    // TRUE only when a picture was renamed: the host takes it as a change to the title.
    ForEachNode(document, [&](DNODE* node) {
        LOOK* look = node->GetLook(false);
        for (int i = 0; look && i < look->GetDetailCount(); ++i)
            if (auto* texture = dynamic_cast<TEXTURE*>(look->GetDetail(i)->shader.get());
                texture && texture->Name() == old_name) {
                texture->SetName(new_name);
                // Tells the node that its look changed; the views are refreshed once at the end,
                // not for each picture.
                node->Changed();
                result = TRUE;
            }
    });
    if (result)
        document->RefreshViews();
    return result;
}

// Adds the folder to the template of the active document. A document without a template of its own
// gets the graphics template, but only if that template lists it; otherwise the result is FALSE
// and no folder is added.
BOOL KiroCtrl::AddImageSearchPath(const std::string& folder) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (folder.empty() || !document)
        return FALSE;
    auto* doc_template = dynamic_cast<DOC_TEMPLATE*>(document->GetDocTemplate());
    // The editor's own documents are adopted by the graphics template.
    if (!doc_template)
        if (DocRegistry* registry = GetDocTemplateList())
            if (DOC_TEMPLATE* graphics = registry->TemplateOfKind(1)) {
                const auto documents = graphics->Documents();
                if (std::find(documents.begin(), documents.end(), document) != documents.end())
                    doc_template = graphics;
            }
    if (!doc_template)
        return FALSE;
    doc_template->TemplateAddFolder(folder);
    return TRUE;
}

BOOL KiroCtrl::GetLayerText(LONG layer, std::string* text) {
    if (!text)
        return FALSE;
    KGEN_DOC* document = ActiveGraphicDoc();
    // The buttons are numbered before the text is read, as in SetLayerText, so both work on the
    // same numbering.
    if (document)
        document->Buttons().Number();
    FIELD* field = TextFieldAt(document, layer);
    *text = field ? field->GetPlainText() : std::string();
    return TRUE;
}

// Replaces the text of one text field. An index that names no layer, or a layer that is not
// exactly a text field, gives FALSE and changes no text.
BOOL KiroCtrl::SetLayerText(LONG layer, const std::string& text) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return FALSE;
    // Layer -1 asks for the texts' translation into the user's language; TRUE when any changed.
    if (layer == -1) {
        if (!document->TranslateLayerTexts())
            return FALSE;
        _text_string.clear();
        return TRUE;
    }
    document->Buttons().Number();
    FIELD* field = TextFieldAt(document, layer);
    if (!field)
        return FALSE;
    // Setting the text a field already has succeeds without marking the title as modified. A real
    // change also clears _text_string, so the next GetTextString reads the document again.
    if (field->GetPlainText() != text) {
        field->FillFromText(text);
        field->Reformat();
        document->SetModified(true);
        _text_string.clear();
    }
    return TRUE;
}

}  // namespace fw::titler
