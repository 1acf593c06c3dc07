/*
 * Turns Qt's application signals and volume changes into window messages. SystemEventWatch
 * connects to the signals and owns the volume watcher, while the free functions take a fresh list
 * of top-level handles and send to them one after another. Sending is synchronous, so a handler
 * may close windows further down the list; that is why handles are kept rather than records and
 * tested with IsWindow just before use.
 */
#include "platform/ui/system_events.h"

#include <QGuiApplication>
#include <QSessionManager>

#include <vector>

#include "platform/object/trace.h"
#include "platform/system/volume.h"
#include "platform/ui/app.h"
#include "platform/ui/window_record.h"

namespace fw::ui {

namespace {

// The top-level windows, in creation order, as handles: a window that goes while another one
// handles its message is skipped.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    for (const auto& record : AllWindows()) {
        if (!record->created || record->destroying) continue;
        // The lock is held just long enough to copy the style, and is free again before the caller
        // sends a message.
        DWORD style;
        {
            std::lock_guard guard(record->lock);
            style = record->style;
        }
        if (!(style & WS_CHILD)) windows.push_back(record->handle);
    }
    return windows;
}

}  // namespace

struct SystemEventWatch::Watch {
    QMetaObject::Connection activation;
    QMetaObject::Connection session;
    std::unique_ptr<VolumeWatcher> volumes;
    bool active = false;
};

SystemEventWatch::SystemEventWatch() : _watch(std::make_unique<Watch>()) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application) {
        // The lambda below keeps this raw pointer, so the connection must be cut before Watch is
        // freed; the destructor body does that ahead of the member's own destruction.
        Watch* watch = _watch.get();
        watch->active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        watch->activation = QObject::connect(application, &QGuiApplication::applicationStateChanged,
                                             [watch](Qt::ApplicationState state) {
                                                 // Qt has several states that are not active. Going
                                                 // from inactive to hidden gives false twice, and the
                                                 // second one sends nothing.
                                                 const bool active = state == Qt::ApplicationActive;
                                                 if (active == watch->active) return;
                                                 watch->active = active;
                                                 BroadcastActivateApp(active);
                                             });
        watch->session = QObject::connect(application, &QGuiApplication::commitDataRequest, [](QSessionManager& manager) {
            // The windows may ask to save; a refusal cancels the end of the session.
            const bool may_ask = manager.allowsInteraction();
            // QueryEndSession stands first so that the windows hear of the ending even when no
            // interaction is allowed; their refusal then has no effect.
            if (!QueryEndSession() && may_ask) manager.cancel();
            if (may_ask) manager.release();
        });
    }
    // Volume changes arrive on the watcher's thread and are handed to the UI thread.
    _watch->volumes = std::make_unique<VolumeWatcher>([](const VolumeChange& change) {
        // The change is captured by value because the reference need not outlive this callback.
        RunOnUiThread([change] { BroadcastVolumeChange(change); });
    });
}

SystemEventWatch::~SystemEventWatch() {
    // The watcher's thread ends first, so nothing is handed over after this.
    _watch->volumes.reset();
    QObject::disconnect(_watch->activation);
    QObject::disconnect(_watch->session);
}

void BroadcastActivateApp(bool active) {
    for (HWND hwnd : TopLevelWindows())
        if (::IsWindow(hwnd)) ::SendMessage(hwnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

bool QueryEndSession() {
    std::vector<HWND> asked;
    bool may_end = true;
    for (HWND hwnd : TopLevelWindows()) {
        if (!::IsWindow(hwnd)) continue;
        // Noted before the answer is known, so the refusing window also gets WM_ENDSESSION. If the
        // second of three windows refuses, the first two get FALSE and the third gets neither
        // message.
        asked.push_back(hwnd);
        if (!::SendMessage(hwnd, WM_QUERYENDSESSION, 0, 0)) {
            TracePrintf("QueryEndSession - a window keeps the session from ending\n");
            may_end = false;
            break;
        }
    }
    for (HWND hwnd : asked)
        if (::IsWindow(hwnd)) ::SendMessage(hwnd, WM_ENDSESSION, may_end ? TRUE : FALSE, 0);
    return may_end;
}

void BroadcastVolumeChange(const VolumeChange& change) {
    DEV_BROADCAST_VOLUME volume;
    if (change.volume.type == DriveType::kOptical || change.volume.type == DriveType::kRemovable) volume.dbcv_flags |= DBTF_MEDIA;
    if (change.volume.type == DriveType::kRemote) volume.dbcv_flags |= DBTF_NET;
    // Borrowed from `change`, which outlives the synchronous sends below; a window that needs the
    // path later must copy it.
    volume.dbcv_mount_point = change.volume.mount_point.c_str();
    const WPARAM event = change.kind == VolumeChange::Kind::kArrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    for (HWND hwnd : TopLevelWindows())
        if (::IsWindow(hwnd)) ::SendMessage(hwnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume));
}

}  // namespace fw::ui
