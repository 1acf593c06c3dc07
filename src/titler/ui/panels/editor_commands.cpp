/*
 * Wraps plain C++ values as KVAL arguments and performs named commands inside their own error
 * boundary frame, so that a failing command unwinds only the frames it pushed.
 */
#include "titler/ui/panels/editor_commands.h"

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/kobj.h"
#include "titler/klang/perform.h"

namespace fw::titler {

KVAL IntArgument(std::int32_t value) {
    KVAL v;
    k_set_int(value, &v);
    return v;
}

KVAL RealArgument(double value) {
    KVAL v;
    k_set_real(value, &v);
    return v;
}

KVAL TextArgument(const std::string& text) {
    KVAL v;
    k_set_string(text.c_str(), &v);
    return v;
}

KVAL ObjectArgument(KOBJ* object) {
    KVAL v;
    k_set_object_ref(object, &v);
    return v;
}

KVAL IssueCommand(const char* name, const std::vector<KVAL>& arguments, std::string* error) {
    KVAL result;
    if (error)
        error->clear();
    KCOMMAND* found = k_find_command(name);
    if (!found) {
        if (error)
            *error = std::string("'") + name + "' not available";
        return result;
    }
    KFRAME* boundary = k_push_frame();
    boundary->flags |= kFrameErrorBoundary;
    // Holds a reference to the frame, so comparing with it below stays valid even if unwinding has
    // already popped it.
    KPTR<KFRAME> keep(boundary);
    try {
        command(kPerformNow, found, arguments);
        // The result lies in the current frame, so it is copied out before that frame is popped.
        k_copy_val(&k_current_frame()->result, &result);
    } catch (const FOLIO_EXCEPTION& exception) {
        if (error)
            *error = exception.Message();
        if (MessageServices* services = GetMessageServices())
            services->ShowMessage(exception.Message(), false);
        k_pop_to_frame(boundary);
    }
    // Popped only while still on top, so a frame of the caller is never taken.
    if (k_current_frame() == boundary)
        k_pop_frame();
    return result;
}

}  // namespace fw::titler
