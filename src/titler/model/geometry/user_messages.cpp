/*
 * Formats each message into one static buffer and shows it from there, so a new message replaces
 * the last. The chain of K frames decides between status line and box, except in ThrowErrorBox,
 * which calls Show directly. The throwing forms show their text first and raise afterwards.
 */
#include "titler/model/geometry/user_messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/object/trace.h"
#include "titler/klang/frame.h"

namespace fw::titler {

namespace {

char g_buffer[kMessageBufferSize];

void FormatInto(const char* format, va_list args) {
    // vsnprintf cuts at the buffer's end and always terminates.
    std::vsnprintf(g_buffer, sizeof g_buffer, format, args);
}

// A frame runs quietly when it, or a frame it was called from, is an error boundary.
bool RunsQuietly() {
    for (KNODE* node = k_current_frame(); node; node = node->Parent()) {
        auto* frame = dynamic_cast<KFRAME*>(node);
        // A parent that is no KFRAME ends the walk, so a boundary beyond it does not count.
        if (!frame)
            break;
        if (frame->flags & kFrameErrorBoundary)
            return true;
    }
    return false;
}

void Show(bool as_box) {
    if (MessageServices* services = GetMessageServices())
        services->ShowMessage(g_buffer, as_box);
    else
        TracePrintf("%s: %s\n", as_box ? "warning" : "status", g_buffer);
}

}  // namespace

const char* MessageBuffer() { return g_buffer; }

int ShowBufferedMessage() {
    const bool as_box = !RunsQuietly();
    Show(as_box);
    return as_box ? 1 : 0;
}

void ReportMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(format, args);
    va_end(args);
    ShowBufferedMessage();
}

void ReportText(const char* text) {
    // The "%s" keeps percent signs in the text from being read as conversions; null becomes an
    // empty message.
    std::snprintf(g_buffer, sizeof g_buffer, "%s", text ? text : "");
    ShowBufferedMessage();
}

void ThrowError(const char* format, ...) {
    if (format && *format) {
        va_list args;
        va_start(args, format);
        FormatInto(format, args);
        va_end(args);
        ShowBufferedMessage();
    }
    throw FOLIO_EXCEPTION(g_buffer, kErrorShown);
}

void ThrowErrorBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(format ? format : "", args);
    va_end(args);
    Show(true);
    throw FOLIO_EXCEPTION(g_buffer, kErrorFatal);
}

}  // namespace fw::titler
