/*
 * Turns two lists of command names into typed function declarations. The source file expands the
 * same lists again to produce the definitions, so a name added here gets both. The spelling of a
 * name is also the key that finds the built-in at run time, so a misspelt entry still compiles.
 */
#pragma once

// Typed entries for the editor's code: call_<command> performs a built-in command through the
// command entry with the given options and arguments (in parameter order, as `command` takes
// them); action_<command> builds the command's action without performing it (it becomes the
// current frame's pending action).

#include <cstdint>
#include <span>

#include "titler/klang/perform.h"

namespace fw::titler {

// Each name may stand once in the list, since a repeat would define the same function twice. Names
// are pasted after a prefix or turned into a string, which is why the keyword case can be an
// entry: it gives call_case and "case".
#define FW_K_ISSUED_COMMANDS(X) \
    X(rectangle) \
    X(ellipse) \
    X(field) \
    X(letter) \
    X(text_control) \
    X(newline) \
    X(text_cursor) \
    X(select) \
    X(text_delete) \
    X(case) \
    X(leading) \
    X(row_exchange) \
    X(text_find) \
    X(text_replace) \
    X(shift_row) \
    X(face_shader) \
    X(edge_shader) \
    X(shadow_shader) \
    X(frame_shader) \
    X(underline_shader) \
    X(layer_select) \
    X(layer_position) \
    X(layer_delete) \
    X(tab_set) \
    X(tab_clear) \
    X(justify_text) \
    X(justify_layer) \
    X(field_size) \
    X(align) \
    X(even_space) \
    X(make_same) \
    X(origin) \
    X(translate) \
    X(move) \
    X(position) \
    X(scale) \
    X(full_screen) \
    X(size) \
    X(width) \
    X(height) \
    X(rotate) \
    X(skew) \
    X(kern) \
    X(background_shader) \
    X(subbackground_shader) \
    X(unshape) \
    X(duplicate_line) \
    X(motion_suppress) \
    X(mask_key_luma) \
    X(mask_key_color) \
    X(grab) \
    X(insert) \
    X(bold) \
    X(italic) \
    X(small_cap) \
    X(center_row) \
    X(wordwrap) \
    X(scroll) \
    X(text_to_field) \
    X(file_open) \
    X(file_save) \
    X(file_save_as) \
    X(file_info) \
    X(file_new) \
    X(file_close) \
    X(clear) \
    X(view_show) \
    X(view_hide) \
    X(window) \
    X(replace_background) \
    X(channel) \
    X(cut) \
    X(copy) \
    X(paste) \
    X(replace_texture) \
    X(undo_enable) \
    X(undo_disable) \
    X(undo) \
    X(redo) \
    X(set_style_preset) \
    X(select_style_preset) \
    X(pick_style) \
    X(pick_font) \
    X(pick_look) \
    X(pick_presets) \
    X(layer_edit) \
    X(font_change) \
    X(font_edit) \
    X(look_replace) \
    X(look_edit) \
    X(detail_set) \
    X(detail_edit) \
    X(detail_insert) \
    X(detail_delete) \
    X(button_replace) \
    X(set_button_select) \
    X(set_button_active) \
    X(group) \
    X(ungroup)

// Eight names, from rectangle to text_replace, are in the other list too; the differing prefixes
// keep call_field and action_field apart.
#define FW_K_ACTION_COMMANDS(X) \
    X(root) \
    X(rectangle) \
    X(ellipse) \
    X(field) \
    X(letter) \
    X(text_control) \
    X(newline) \
    X(text_find) \
    X(text_replace) \
    X(debug_options) \
    X(tablist) \
    X(fbuf_to_texture) \
    X(texture) \
    X(ramp) \
    X(edit) \
    X(scope) \
    X(tree) \
    X(unique) \
    X(dup) \
    X(settings) \
    X(files) \
    X(windows) \
    X(toolbars) \
    X(styles) \
    X(yuv) \
    X(hsv) \
    X(rgb) \
    X(box) \
    X(font) \
    X(look) \
    X(face) \
    X(underline) \
    X(frame) \
    X(edge) \
    X(shadow) \
    X(button_info)

// The default arguments stand here alone, because C++ does not let the definitions repeat them.
#define FW_K_DECLARE_CALL(name) \
    CommandResult call_##name(std::uint32_t options, std::span<const KVAL> arguments = {}, std::string* text = nullptr);
#define FW_K_DECLARE_ACTION(name) ACTION* action_##name(std::span<const KVAL> arguments = {});
// The helper macros are dropped after use, while the two lists stay defined for the source file to
// expand.
FW_K_ISSUED_COMMANDS(FW_K_DECLARE_CALL)
FW_K_ACTION_COMMANDS(FW_K_DECLARE_ACTION)
#undef FW_K_DECLARE_CALL
#undef FW_K_DECLARE_ACTION

}  // namespace fw::titler
