#include "app/uikit/program_messages.h"

#include "platform/ui/messages.h"

namespace fw {

UINT QueryCancelAutoPlayMessage() {
    static const UINT message = RegisterWindowMessage(kQueryCancelAutoPlayName);
    return message;
}

namespace {
// Registered during static initialisation, before anything can send it.
[[maybe_unused]] const UINT g_query_cancel_auto_play = QueryCancelAutoPlayMessage();
}  // namespace

}  // namespace fw
