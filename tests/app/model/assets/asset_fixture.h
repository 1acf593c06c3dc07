/*
 * Gives an asset test its own settings, message screen and folder on disk, with helpers to write
 * and read whole files. SetUp publishes the settings and the view program-wide and then drops the
 * asset manager, so that the first Manager() call in a test starts one from these settings.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "support/test_home.h"

namespace fw::test {

// A screen that records what the program tells the user and answers its questions.
class RecordingView : public ViewState {
public:
    Answer ShowMessage(const std::string& text, Buttons, bool) override {
        messages.push_back(text);
        return answer;
    }
    std::vector<std::string> messages;
    // No is the default, so a question about deleting is declined until a test sets another
    // answer.
    Answer answer = Answer::kNo;
};

// Settings, a screen and a fresh asset manager whose auxiliary folder lies in a folder of the test's
// own.
class AssetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        _settings.Load();
        SetSettings(&_settings);
        SetViewState(&view);
        root = ProcessHome().MakeFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        _settings.SetAuxiliaryPath(root.string() + "/Auxiliary Files/");
        _settings.SetMovieFile("");
        DestroyAssetManager();
    }
    void TearDown() override {
        // The manager goes while settings and view are still published. The pointers are cleared
        // afterwards because they name members of this fixture, which die with it.
        DestroyAssetManager();
        SetViewState(nullptr);
        SetSettings(nullptr);
    }

    AssetManager& Manager() { return GetAssetManager(); }

    static void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<char> ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<char> Pattern(std::size_t size, int seed) {
        std::vector<char> bytes(size);
        // Another seed below 256 changes every byte, so files of different seeds cannot be
        // mistaken for each other: seed 5 starts 5, 36, 67.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
        return bytes;
    }

    Settings _settings;
    RecordingView view;
    std::filesystem::path root;
};

}  // namespace fw::test
