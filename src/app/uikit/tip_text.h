#pragma once

// Tool tip texts: the answer to a tool tip's request for the text of a window's child control,
// and the buffers a text is handed back in.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/tooltip.h"

namespace fw {

// Puts a tool tip's text into the notification's own buffer: at most 79 bytes and the terminator,
// cut before a character that would not fit whole.
void SetTipText(NMTTDISPINFO* tip, std::string_view text);
// The same for a long tip: at most 299 bytes, in one buffer that every long tip shares (the
// tool tip reads it before it asks again).
void SetLongTipText(NMTTDISPINFO* tip, std::string_view text);

// The tip of a control whose id is also the id of its tip's string; empty for none.
std::string ControlIdTip(HWND control);

// The tool hit test of a window whose tools are its child controls: the first child under the
// point (in the owner's client coordinates) becomes a window tool whose text is asked for, centred
// unless it is a button. With shown_only, hidden and transparent children are passed over. The
// child's id, or -1 when there is none under the point.
INT_PTR ChildToolHitTest(const CWnd& owner, CPoint point, TOOLINFO* info, bool shown_only);

// Answers TTN_NEEDTEXT for a tool that is a child control (TTF_IDISHWND): text_of gives the
// control's tip, empty for none. While the user has turned tool tips off, and for a tool that is
// not a window, there is no text. The text is cut to 79 bytes, or with long_tip to 299. TRUE when
// a text was given.
BOOL AnswerToolTip(LPARAM lparam, const std::function<std::string(HWND control)>& text_of, bool long_tip = false);

}  // namespace fw
