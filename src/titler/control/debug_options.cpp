#include "titler/control/debug_options.h"

#include <vector>

#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/param_routines.h"
#include "titler/klang/perform.h"
#include "titler/klang/sysvar.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/marker.h"
#include "titler/render/glyph.h"
#include "titler/render/renderer.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(DEBUG_OPTIONS, "debg")
IMPLEMENT_SERIAL(DEBUG_OPTIONS, KOBJ, 1)

namespace {

KPTR<DEBUG_OPTIONS> g_current;

// The fields in the command's parameter order.
constexpr std::int32_t DEBUG_OPTIONS::*kFields[] = {
    &DEBUG_OPTIONS::ugly,          &DEBUG_OPTIONS::wire_over,
    &DEBUG_OPTIONS::idle_slice,    &DEBUG_OPTIONS::read_timeout,
    &DEBUG_OPTIONS::mix2__compositing, &DEBUG_OPTIONS::mj,
    &DEBUG_OPTIONS::gm_trace,      &DEBUG_OPTIONS::gm_sanity,
    &DEBUG_OPTIONS::fastread,      &DEBUG_OPTIONS::tvres,
    &DEBUG_OPTIONS::double_buffer, &DEBUG_OPTIONS::render_onboard,
    &DEBUG_OPTIONS::alpha,         &DEBUG_OPTIONS::desktop,
    &DEBUG_OPTIONS::wire,          &DEBUG_OPTIONS::cache_size,
    &DEBUG_OPTIONS::markers,       &DEBUG_OPTIONS::prompt_if_converting,
    &DEBUG_OPTIONS::netkiro_wait,  &DEBUG_OPTIONS::netkiro_verbose,
    &DEBUG_OPTIONS::netkiro_trace,
};
constexpr int kFieldCount = int(sizeof kFields / sizeof kFields[0]);

void CopyFields(const DEBUG_OPTIONS& from, DEBUG_OPTIONS* to) {
    for (auto field : kFields)
        to->*field = from.*field;
}

// The views of every graphic document draw again.
void RedrawGraphicViews() {
    DocRegistry* registry = GetDocTemplateList();
    DOC_TEMPLATE* graphics = registry ? registry->TemplateOfKind(kDocGraphic) : nullptr;
    if (!graphics)
        return;
    for (FOLIO_DOC* document : graphics->Documents())
        if (auto* graphic = dynamic_cast<KGEN_DOC*>(document))
            graphic->RefreshViews();
}

}  // namespace

DEBUG_OPTIONS::DEBUG_OPTIONS() : KOBJ(&DEBUG_OPTIONS::registration) {}

ACTION* DEBUG_OPTIONS::MakeAction() {
    std::vector<KVAL> arguments;
    arguments.reserve(kFieldCount);
    for (auto field : kFields)
        arguments.emplace_back(this->*field);
    KCOMMAND* command = FindCommand("debug_options");
    return command ? k_action_from_c_args(0, command, arguments) : nullptr;
}

KOBJ* DEBUG_OPTIONS::Duplicate() {
    auto* copy = new DEBUG_OPTIONS;
    CopyFields(*this, copy);
    return copy;
}

int DEBUG_OPTIONS::EditInPlace(KOBJ* other) {
    auto* from = dynamic_cast<DEBUG_OPTIONS*>(other);
    if (!from)
        return 0;
    CopyFields(*from, this);
    return 1;
}

void DEBUG_OPTIONS::BeforeEdit(KOBJ* other) {
    if (this == g_current.get())
        if (auto* edited = dynamic_cast<DEBUG_OPTIONS*>(other))
            Apply(*edited);
}

int DEBUG_OPTIONS::IdleSlice() const { return this == g_current.get() ? RenderIdleSlice() : idle_slice; }

void DEBUG_OPTIONS::SetIdleSlice(int milliseconds) {
    idle_slice = milliseconds;
    if (this == g_current.get())
        SetRenderIdleSlice(milliseconds);
}

void DEBUG_OPTIONS::Apply(const DEBUG_OPTIONS& next) const {
    // The new values are in force while the editor follows them.
    KPTR<DEBUG_OPTIONS> previous = g_current;
    g_current = const_cast<DEBUG_OPTIONS*>(&next);
    SetRenderIdleSlice(next.idle_slice);
    GetGlyphCache().SetCacheSizeOption(next.cache_size);
    SetMarkersEnabled(next.markers != 0);
    if (next.wire_over != wire_over || next.wire != wire)
        RedrawGraphicViews();
    if (next.tvres != tvres || next.double_buffer != double_buffer || next.render_onboard != render_onboard ||
        next.alpha != alpha)
        if (FOLIO_FRAME* frame = FOLIO_FRAME::Get(); frame && frame->m_hWnd)
            frame->Channels().Refresh();
    g_current = previous;
}

DEBUG_OPTIONS& DEBUG_OPTIONS::Get() {
    if (!g_current) {
        // The defaults, with the slice the renderer was given before the editor asked.
        g_current = new DEBUG_OPTIONS;
        g_current->idle_slice = RenderIdleSlice();
    }
    return *g_current;
}

void DEBUG_OPTIONS::MakeCurrent(DEBUG_OPTIONS* options) {
    if (!options || options == g_current.get())
        return;
    KPTR<DEBUG_OPTIONS> keep = options;
    Get().Apply(*options);
    g_current = options;
}

// ---- Command and system variable ---------------------------------------------------------------

namespace kdebug {

constexpr EnumChoice kWireChoices[] = {{"sometimes", kWireSometimes, "Show wire frame if timeout elapses", 0, 0},
                                       {"always", kWireAlways, "Show wire frame only", 0, 0},
                                       {"never", kWireNever, "Never show wire frame", kChoiceLast, 0}};

constexpr std::uint32_t kSwitch = kTypeInt | kParSwitch | kParConstantDefault;
constexpr std::uint32_t kNumber = kTypeInt | kParConstantDefault;

#define DEBUG_PARAM(name, flags, value) {name, nullptr, flags, nullptr, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
constexpr ParamRecord kParams[] = {
    DEBUG_PARAM("ugly", kSwitch, 0),
    DEBUG_PARAM("wire_over", kSwitch, 0),
    DEBUG_PARAM("idle_slice", kNumber, 50),
    DEBUG_PARAM("read_timeout", kNumber, 1000),
    DEBUG_PARAM("mix2__compositing", kSwitch, 0),
    DEBUG_PARAM("mj", kSwitch, 0),
    DEBUG_PARAM("gm_trace", kSwitch, 0),
    DEBUG_PARAM("gm_sanity", kSwitch, 0),
    DEBUG_PARAM("fastread", kSwitch, 0),
    DEBUG_PARAM("tvres", kSwitch, 0),
    DEBUG_PARAM("double_buffer", kSwitch, 1),
    DEBUG_PARAM("render_onboard", kSwitch, 0),
    DEBUG_PARAM("alpha", kSwitch, 1),
    DEBUG_PARAM("desktop", kSwitch, 1),
    {"wire", nullptr, kTypeChoice | kParConstantDefault, nullptr, kWireChoices, nullptr, kWireSometimes, nullptr, 0,
     nullptr, 0},
    DEBUG_PARAM("cache_size", kNumber, 0),
    DEBUG_PARAM("markers", kSwitch, 1),
    DEBUG_PARAM("prompt_if_converting", kSwitch, 0),
    DEBUG_PARAM("netkiro_wait", kNumber, 30000),
    DEBUG_PARAM("netkiro_verbose", kSwitch, 0),
    DEBUG_PARAM("netkiro_trace", kSwitch | kParLast, 0),
};
#undef DEBUG_PARAM

DEBUG_OPTIONS* debug_options(std::int32_t ugly, std::int32_t wire_over, std::int32_t idle_slice,
                             std::int32_t read_timeout, std::int32_t mix2__compositing, std::int32_t mj,
                             std::int32_t gm_trace, std::int32_t gm_sanity, std::int32_t fastread, std::int32_t tvres,
                             std::int32_t double_buffer, std::int32_t render_onboard, std::int32_t alpha,
                             std::int32_t desktop, std::int32_t wire, std::int32_t cache_size, std::int32_t markers,
                             std::int32_t prompt_if_converting, std::int32_t netkiro_wait,
                             std::int32_t netkiro_verbose, std::int32_t netkiro_trace) {
    auto* made = new DEBUG_OPTIONS;
    const std::int32_t values[] = {ugly,         wire_over,      idle_slice, read_timeout, mix2__compositing,
                                   mj,           gm_trace,       gm_sanity,  fastread,     tvres,
                                   double_buffer, render_onboard, alpha,     desktop,      wire,
                                   cache_size,   markers,        prompt_if_converting,     netkiro_wait,
                                   netkiro_verbose, netkiro_trace};
    static_assert(sizeof values / sizeof values[0] == kFieldCount);
    for (int i = 0; i < kFieldCount; ++i)
        made->*kFields[i] = values[i];
    return made;
}

void get_debug_options(KVAL* destination, SYSVAR*) { k_set_object(&DEBUG_OPTIONS::Get(), destination); }

int set_debug_options(KVAL* value, SYSVAR*) {
    auto* options = dynamic_cast<DEBUG_OPTIONS*>(k_object_or_null(value));
    if (!options)
        return 0;
    DEBUG_OPTIONS::MakeCurrent(options);
    return 1;
}

}  // namespace kdebug

void InstallDebugOptionsCommands() {
    InstallHandler<&kdebug::debug_options>("debug_options", kdebug::kParams);
    SetSysvarRoutines("debug_options", kdebug::get_debug_options, kdebug::set_debug_options);
}

}  // namespace fw::titler
