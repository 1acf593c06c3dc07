#pragma once

#include <optional>
#include <string>

namespace fw {

class Settings;

// The modes of the application: capturing, editing and making a movie.
enum class AppMode { kCapture = 1, kEdit = 2, kMakeMovie = 3 };

// What the window-free code asks of the application: the shell implements it and installs it at
// start-up. While none is installed (before start-up, after exit, and in a test with no shell) each
// question below answers as if there were no application.
class AppServices {
public:
    virtual ~AppServices() = default;
    virtual bool ShowHelpTopic(unsigned topic_id) = 0;
    virtual void CloseSplashScreen() = 0;
    virtual bool FocusMainView() = 0;
    virtual std::optional<AppMode> Mode() const = 0;
    virtual void AddToRecentFiles(const std::string& path) = 0;
    virtual void RemoveFromRecentFiles(const std::string& path) = 0;
    virtual bool CaptureWindowIsCapturing() = 0;
    virtual bool SendToCaptureWindow(unsigned command) = 0;
    virtual bool PostToWindow(void* window, unsigned message) = 0;
    virtual bool ShowNotice(const std::string& text, const std::string& caption) = 0;
    virtual bool AltKeyIsDown() const = 0;
};

// The shell installs its services; null takes them back. The object stays the caller's.
void InstallAppServices(AppServices* services);
AppServices* GetAppServices();

// The application object's settings: the one Settings object of the process, made and loaded by
// the application at start-up; none before that or after it is taken back at exit. Read on the UI
// thread.
Settings* GetSettings();
// The application (or a test) installs its settings; null takes them back. The object stays the
// caller's.
void SetSettings(Settings* settings);
// Opens the program's help at a context, or at its start page when the context is unknown; false
// when no help could be opened.
bool ShowHelpTopic(unsigned topic_id);
// Closes the splash screen when it is shown.
void CloseSplashScreen();
// Gives the keyboard focus back to the main view so that the program's keys work again; false
// while there is no main view.
bool FocusMainView();
// The application's mode; none while there is no application object.
std::optional<AppMode> ApplicationMode();
// Puts a file at the head of the application's list of recent files, or takes it out of the
// list; nothing without an application.
void AddToRecentFiles(const std::string& path);
void RemoveFromRecentFiles(const std::string& path);
// Whether the capture window is capturing, and a command handed to it (it takes some of the scenes
// album's while it captures); false, and the command not carried out, while there is none.
bool CaptureWindowIsCapturing();
bool SendToCaptureWindow(unsigned command);
// Posts a message with no parameters to a window of the program, given as the opaque pointer the
// window handed out; false, and nothing posted, while there is no application. Any thread.
bool PostToWindow(void* window, unsigned message);
// Shows the user a text under a caption, with one button to close it, and returns when it is
// closed; false, and nothing shown, while there is no application.
bool ShowNotice(const std::string& text, const std::string& caption);
// Whether the user holds the Alt key down at this moment; false while there is no application.
bool AltKeyIsDown();

}  // namespace fw
