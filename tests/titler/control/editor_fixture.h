#pragma once

// The control with its editor window inside a host window, as the host has it while a title is
// edited.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/resource_library.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/klang/frame.h"
#include "titler/model/style_doc.h"
#include "titler/model/title_archive.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/skin.h"

namespace fw::titler::testing {

// The test interface with the resource libraries the editor reads: texts, dialogs, skins at the
// smallest screen size and the common bitmaps.
inline void StartEditorUi() {
    fw::test::StartTestUi();
    std::vector<std::shared_ptr<const ResourceLibrary>> chain;
    for (const char* name : {resources::kLanguageLibrary, "FaceRes1024", "FaceResBmp"})
        if (auto library = ResourceLibrary::Open(resources::LibraryPath(name)))
            chain.push_back(library);
    resources::SetChain(std::move(chain));
}

struct Editor : ::testing::Test {
    void SetUp() override {
        StartEditorUi();
        SetScreenBox(576, 4.0 / 3.0);
        // The editor starts from the default style, whatever an earlier test made current.
        SetStyleDoc(nullptr);
        GetSkinManager()->UseOwnSkinLibrary();
        control = std::make_unique<KiroCtrl>();
        ASSERT_TRUE(host.CreateEx(0, WC_DEFAULT, "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}, nullptr, 0));
        ASSERT_TRUE(control->Initialize("Test", reinterpret_cast<std::intptr_t>(host.m_hWnd), 2, 0));
        ASSERT_TRUE(control->SetPrivateData(nullptr, 0));
        ASSERT_TRUE(control->CreateEditorWindow(&host, RECT{0, 0, 800, 600}, 2657));
        control->StartCompose();
        fw::PumpPending();
    }
    void TearDown() override {
        host.DestroyWindow();
        control.reset();
        // The style the editor worked with goes with it.
        SetStyleDoc(nullptr);
    }

    // The error text of a K statement, empty when it ran.
    static std::string Run(const std::string& text) {
        std::string error;
        k_execute_safe(text.c_str(), error);
        return error;
    }

    CWnd host;
    std::unique_ptr<KiroCtrl> control;
};

// A host window that keeps a close for itself and notes what the editor sends it: WM_CLOSE for a
// close, the command's id for a command.
class EditorHost : public CWnd {
public:
    std::vector<UINT> messages;
    int Closes() const { return int(std::count(messages.begin(), messages.end(), UINT(WM_CLOSE))); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_CLOSE || message == WM_COMMAND)
            messages.push_back(message == WM_CLOSE ? WM_CLOSE : UINT(LOWORD(wparam)));
        if (message == WM_CLOSE)
            return 0;
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

// The editor's frame in the control's window inside a host of 600 x 300, from the editor's own
// skins and the default style, whatever earlier tests gave it.
struct EditorFrameInHost : ::testing::Test {
    void SetUp() override {
        StartEditorUi();
        GetSkinManager()->UseOwnSkinLibrary();
        SetStyleDoc(nullptr);
        BeforeControl();
        control = std::make_unique<KiroCtrl>();
        ASSERT_TRUE(host.CreateEx(0, WC_DEFAULT, "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 300}, nullptr, 0));
        ASSERT_TRUE(control->Initialize("Test", reinterpret_cast<std::intptr_t>(host.m_hWnd), 2, 0));
        ASSERT_TRUE(control->CreateEditorWindow(&host, RECT{0, 0, 600, 300}, 2657));
        frame = FOLIO_FRAME::Get();
        ASSERT_TRUE(frame);
        fw::PumpPending();
    }
    void TearDown() override {
        host.DestroyWindow();
        control.reset();
    }
    // What a test needs in place before the control is made.
    virtual void BeforeControl() {}

    EditorHost host;
    std::unique_ptr<KiroCtrl> control;
    FOLIO_FRAME* frame = nullptr;
};

}  // namespace fw::titler::testing
