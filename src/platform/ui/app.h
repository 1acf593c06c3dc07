#pragma once

// The UI thread and its loops. The application object starts the windowing system (offscreen
// when there is no display, or when QT_QPA_PLATFORM asks for it), owns the main window and
// runs the message loop. Modal dialogs, drag and drop and trackers run nested loops of the
// same kind.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/command.h"
#include "platform/ui/messages.h"

class CDocument;
class CWnd;
namespace fw::ui {
class SystemEventWatch;
}

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* app_name = nullptr);
    ~CWinApp() override;

    std::string m_pszAppName;
    CWnd* m_pMainWnd = nullptr;
    // The command line's words after the program name.
    std::vector<std::string> m_args;

    // Starts the windowing system on the calling thread, which becomes the UI thread, and
    // calls InitInstance; false when either fails.
    BOOL Start(int argc, char** argv);
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop: runs until WM_QUIT; the result is ExitInstance's.
    virtual int Run();
    // Called when the queue is empty; `count` counts the calls since the last message. True
    // asks for another call before waiting.
    virtual BOOL OnIdle(long count);
    virtual BOOL PreTranslateMessage(MSG* msg);
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    // Opens a file as the File menu's Open and its recent-file entries do: by default through the
    // document manager. An application with a document of its own opens the file there instead.
    virtual CDocument* OpenDocumentFile(const std::string& path);

    // Recent files, kept under the application's registry key.
    virtual void AddToRecentFileList(const std::string& path);
    // Takes a file that could not be opened off the list, so that its entry does not lead there again.
    void RemoveFromRecentFileList(const std::string& path);

private:
    // Passes the system's activation, end-of-session and volume events to the windows while the
    // application runs.
    std::unique_ptr<fw::ui::SystemEventWatch> m_systemEvents;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

namespace fw {

// Starts the windowing system on the calling thread if it is not running; the thread becomes
// the UI thread. Afterwards LC_NUMERIC is "C" again. Safe to call more than once.
bool StartUi(int argc = 0, char** argv = nullptr);
// True once StartUi has run on some thread.
bool UiStarted();
bool IsUiThread();
// Processes everything that is pending (posted messages, timers that are due, paints, the
// windowing system's events) and returns; false on WM_QUIT, which stays queued.
bool PumpPending();
// Runs one message of the UI thread's loop, waiting for one; false on WM_QUIT.
bool PumpMessage();
// Runs the loop until `done` answers true or WM_QUIT arrives; false on WM_QUIT, which stays
// queued for the outer loop. `idle` (may be empty) is called when the queue runs dry.
bool RunLoopUntil(const std::function<bool()>& done, const std::function<void()>& idle = {});
// Runs a function on the UI thread as soon as its loop turns; callable from any thread.
void RunOnUiThread(std::function<void()> task);

}  // namespace fw
