#pragma once

// The titler control: the host's only way into the titler. The host initialises it once, hands
// it a title as a private-data block (a 64-byte header and a complete title image), lets the user
// edit it, asks it to render pages and layers into packed bitmaps that the host owns, and takes
// the edited title back as a private-data block. Every method answers TRUE or FALSE as the
// dispatch interface does. The control takes no lock: the host serialises its calls under its
// titler lock, and a render touches no window, so any thread that holds that lock may call it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/object/gdi_types.h"
#include "platform/object/types.h"

class CWnd;

namespace fw {
class Dib;
}

namespace fw::titler {

class EFFECT_DOC;
class KGEN_DOC;
class KiroWindow;

// Texts of the language library that the control reports.
enum : unsigned {
    kMsgTitleUnreadable = 2396,  // the module's application name
    kMsgTitleNotSaved = 2399,
};

// The header in front of a title image in a private-data block, little-endian 32-bit fields.
struct PrivateDataHeader {
    static constexpr std::uint32_t kSize = 64;
    static constexpr std::uint32_t kKind = 17;
    std::uint32_t total_size = 0;
    std::uint32_t header_size = kSize;
    std::uint32_t kind = kKind;
    std::uint32_t data_offset = kSize;
    std::uint32_t data_length = 0;

    // The 64 bytes, reserved ones zero.
    std::array<std::uint8_t, kSize> Bytes() const;
    // Reads the fields of a block of `size` bytes; false when it is shorter than a header.
    static bool Read(const std::uint8_t* block, std::size_t size, PrivateDataHeader* header);
};

// The host's frame callback: a video file and frame number to a packed bitmap in `out`, a
// movable global memory block that the caller frees. Non-zero on success.
using GetFrameCallback = int (*)(const char* path, int frame, void** out);

class KiroCtrl {
public:
    KiroCtrl();
    ~KiroCtrl();
    KiroCtrl(const KiroCtrl&) = delete;
    KiroCtrl& operator=(const KiroCtrl&) = delete;

    // Set-up and the host contract.
    BOOL Initialize(const std::string& host_key_name, std::intptr_t host_window, LONG screen_size_class,
                    LONG aspect_mode);
    // The document that draws moving titles; none when the editor could not be built.
    EFFECT_DOC* GetEffectDoc() const { return _effect_doc.get(); }
    bool IsInitialized() const { return _host_window != 0 && !_host_key_name.empty() && _editor_ready; }
    BOOL SetFileExtension(const std::string& extension, const std::string& description);
    BOOL SetFilename(const std::string& name);
    BOOL SetAspect(LONG mode);
    BOOL GetAspect(LONG* mode);
    BOOL SetDataType(LONG type);
    BOOL SetGetFrameCallback(GetFrameCallback callback);
    int GetFrame(const char* path, int frame, void** out) const;
    BOOL EnableRollAndCrawl();
    BOOL EnableMenuEditing();
    BOOL EnableAdvancedMenuEditing(LONG flags);
    BOOL GetCustomColor(LONG index, LONG* colour);
    BOOL SetCustomColor(LONG index, LONG colour);

    // The title as private data. The block stays valid until the next `SetPrivateData` or
    // `EndCompose`; `data` may point into the block the control holds.
    BOOL SetPrivateData(const std::uint8_t* data, LONG size);
    BOOL StartCompose();
    BOOL EndCompose();
    BOOL GetPrivateDataSize(LONG* size);
    BOOL GetPrivateData(const std::uint8_t** address);
    BOOL GetTextString(std::string* text);
    BOOL GetErrorString(std::string* text);
    BOOL SetMacro(const std::string& text);
    // The control's about box, modal over the host's window.
    void AboutBox();
    BOOL GetMacro(std::string* text);
    BOOL IsModified();
    BOOL SetModified(LONG flag);
    BOOL UndoPossible(LONG* flag);
    BOOL RedoPossible(LONG* flag);

    // Rendering into a packed bitmap (a BITMAPINFOHEADER, its colour table, then the pixels),
    // written in place; 32 bits take colour and alpha, 8 bits the coverage alone.
    BOOL SetFrameType(LONG type);
    BOOL GetFileType(LONG* type);
    BOOL GetNumberOfPages(float* pages);
    BOOL SetComposeSize(LONG width, LONG height, float aspect);
    BOOL Render(std::uint8_t* bitmap, float aspect, LONG part, LONG parts);
    BOOL RenderLayer(LONG layer, std::uint8_t* bitmap, float aspect);
    BOOL SetBackground(const std::uint8_t* bitmap);
    BOOL IsBackgroundHidden();
    BOOL HasBackgroundOnly();
    // A picture or video file as the title's background, shown under its layers; an empty path
    // removes it.
    BOOL SetBackgroundFilename(const std::string& path);
    // The background file of the title; FALSE and an empty name when its background is none or
    // a colour.
    BOOL GetBackgroundFilename(std::string* path);
    // Whether that background picture carries alpha; 0 without one.
    BOOL BackgroundHasAlpha(LONG* flag);

    // Disc-menu buttons of the active graphic (identifiers as the menu-button manager's:
    // numbers from 0, -1 previous page, -2 next page, -7 root, -3 all). Rectangles are frame
    // pixels from the top left: the frame goes in, the button's rectangle comes out.
    BOOL GetNumberOfButtons(LONG* count);
    BOOL RenderButton(LONG button, std::uint8_t* bitmap, float aspect);
    BOOL RenderMask(LONG button, std::uint8_t* bitmap, float aspect);
    BOOL RenderHighlight(LONG button, std::uint8_t* bitmap, float aspect, LONG colour_set);
    BOOL GetHighlightRect(LONG button, LONG* left, LONG* top, LONG* right, LONG* bottom);
    BOOL GetHighlightColor(LONG button, LONG* select, LONG* active);
    BOOL SetButtonInUse(LONG button, LONG in_use);
    BOOL GetButtonNeighbors(LONG button, LONG* left, LONG* up, LONG* right, LONG* down);
    BOOL SetButtonThumbnail(LONG button, const std::uint8_t* bitmap, float aspect);
    BOOL GetThumbnailEnabled(LONG button, LONG* flag);
    BOOL SetButtonText(LONG button, const std::string& text);
    BOOL GetButtonText(LONG button, std::string* text);
    BOOL SetPage(LONG page);
    BOOL GetPage(LONG* page);
    BOOL GetButtonOrigId(LONG button, LONG* id);
    BOOL GetThumbnailRect(LONG button, LONG* left, LONG* top, LONG* right, LONG* bottom);

    // Layers and their texts.
    BOOL GetNumberOfLayers(LONG* count);
    // The layer's button record: -3, -1, -1 for a layer without one or no layer.
    BOOL GetLayerInfo(LONG layer, LONG* button_type, LONG* button_number, LONG* highlight_type);
    // A text field's justification, word wrap and auto size; 1, 1, 0, 1 for other layers.
    BOOL GetLayerTextJustifyInfo(LONG layer, LONG* horizontal, LONG* vertical, LONG* wordwrap, LONG* auto_size);
    BOOL GetLayerText(LONG layer, std::string* text);
    BOOL SetLayerText(LONG layer, const std::string& text);

    // The pictures the title uses, but the installed content's: index 0 lists them again.
    BOOL GetTextureName(LONG index, std::string* name);
    // Every use of a picture by another; TRUE only when one was renamed.
    BOOL ReplaceTextureName(const std::string& old_name, const std::string& new_name);
    // A folder more on the path where the title's pictures are looked for.
    BOOL AddImageSearchPath(const std::string& folder);

    // The control's window inside the host's, which holds the editor frame and keeps it at its
    // own size; made once. False when the window or the frame cannot be made.
    BOOL CreateEditorWindow(CWnd* parent, const RECT& rect, UINT id);
    CWnd* ControlWindow() const;
    // The editor: the first child of the control's window, or none.
    CWnd* EditorWindow() const;

    // What the editor reads of the control.
    double AspectRatio() const { return _aspect_ratio; }
    // The window the host named in Initialize.
    std::intptr_t HostWindow() const { return _host_window; }
    LONG ScreenSizeClass() const { return _screen_size_class; }
    bool RollAndCrawlEnabled() const { return _roll_and_crawl_enabled; }
    bool MenuEditingEnabled() const { return _menu_editing_enabled; }
    LONG AdvancedMenuEditing() const { return _advanced_menu_editing; }
    // For the editor view's overlay: the highlights of every button rendered into `picture` (the
    // view's size, in colour set `colour_set`), and the highlight rectangle of `button` in it.
    bool RenderViewHighlight(std::int32_t button, Dib* picture, LONG colour_set, RECT* highlight);

private:
    KGEN_DOC* PreviewDocument() const;
    void ApplyAspectMode();
    bool StorePrivateData();
    bool RecomputeTextString();
    bool PrepareRender(bool button_texts);
    bool RenderToHostBitmap(std::uint8_t* bitmap, float aspect, LONG part, LONG parts);
    bool ApplyHostBackground(const std::uint8_t* picture);
    // The graphic that the button methods work on: the active one, else the preview.
    KGEN_DOC* ButtonDocument() const;
    // Renders only the layers of button `id` into a new 32-bit picture of the rectangle's size.
    bool RenderButtonLayers(LONG id, const RECT& rect, std::vector<std::uint8_t>* dib, bool without_thumbnails);
    // The rectangle becomes the bounds of what button `id` shows; false leaves it unchanged.
    bool MeasureButton(LONG id, RECT* rect);
    bool MeasureThumbnail(LONG id, RECT* rect);
    void SetCreationToolFor(KGEN_DOC* document);
    // Shows the editor on the preview document with the keyboard focus in its view.
    void OpenEditor();

    std::string _host_key_name;
    std::string _error_text;
    std::string _text_string;
    std::string _file_name;
    std::string _file_description;
    std::string _file_extension;
    bool _aspect_changed = false;
    std::intptr_t _host_window = 0;
    LONG _screen_size_class = 2;
    LONG _aspect_mode = 0;
    double _aspect_ratio = 4.0 / 3.0;
    LONG _compose_width = 640, _compose_height = 480;
    std::vector<std::uint8_t> _private_data;
    std::vector<std::uint8_t> _background_picture;
    LONG _frame_type = 0;
    bool _private_data_off = false;
    GetFrameCallback _frame_callback = nullptr;
    bool _roll_and_crawl_enabled = false;
    bool _menu_editing_enabled = false;
    LONG _advanced_menu_editing = 0;
    std::unique_ptr<KGEN_DOC> _render_copy;
    // Draws rolls, crawls and reveals for the host; keeps the effect between frames.
    std::unique_ptr<EFFECT_DOC> _effect_doc;
    std::map<std::string, LONG> _texture_name_index;
    std::vector<std::string> _texture_names;
    bool _editor_ready = false;
    std::unique_ptr<KiroWindow> _window;
    bool _composed_once = false;
    int _creation_tool = 0;
};

}  // namespace fw::titler
