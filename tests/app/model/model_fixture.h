#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/undoer.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "platform/system/registry.h"
#include "support/test_home.h"

namespace fw::test {

// An asset of any kind with a file, an in-point and a length, as the model sees one.
class KindAsset : public Asset {
    DECLARE_SERIAL(KindAsset)

public:
    KindAsset() = default;
    KindAsset(int type, const std::string& path, Timecode in_point, Timecode length)
        : Asset(path, in_point, length), _type(type) {}
    RefObject* Clone() const override { return new KindAsset(*this); }
    void Serialize(CArchive& ar) override;
    int GetType() const override { return _type; }
    bool HasSourceTimeline() const override { return _type != 1 && _type != 3; }
    bool IsEqual(const Asset* other) const override;

private:
    int _type = 2;
};

// A scene whose video has a frame rate, a picture size and a shape, as its media would tell.
class MediaAsset : public KindAsset {
    DECLARE_SERIAL(MediaAsset)

public:
    MediaAsset() = default;
    MediaAsset(const std::string& path, Timecode length, double rate, int width, int height, bool wide);
    RefObject* Clone() const override { return new MediaAsset(*this); }
    void Serialize(CArchive& ar) override;
    MediaFile* GetVideoMediaFile() override;
    bool IsWidescreen(bool* flag = nullptr) override;

private:
    double _rate = 25.0;
    int _width = 720, _height = 576;
    bool _wide = false;
    RefPtr<MediaFile> _media;
};

RefPtr<Clip> MakeClip(int type, Timecode position, Timecode length, int32_t track,
                      const std::string& path = "/media/scene.avi");
// A scene clip of a MediaAsset.
RefPtr<Clip> MediaScene(Timecode position, Timecode length, int32_t track, double rate, int width = 720,
                        int height = 576, bool wide = false, const std::string& path = "/media/scene.avi");

// Records what the model asked of the screen and answers its questions as a test wants.
class RecordingViewState : public ViewState {
public:
    Answer ShowMessage(const std::string& text, Buttons, bool) override {
        messages.push_back(text);
        return answers.empty() ? Answer::kNone : Next();
    }
    std::string AskForFile(const std::string&, const std::string&, const std::string&) override {
        ++file_questions;
        return chosen_file;
    }
    std::vector<std::string> GetShownMediaFiles() const override { return shown_files; }
    void SetMovieViewsWide(int aspect) override { views_aspect = aspect; }
    void ShowStatusMessage(const std::string& text) override { status_messages.push_back(text); }
    // What the Undo and Redo buttons would show after this refresh.
    void UpdateCommandStates() override {
        undo_shown = GetUndoer().CanUndo();
        redo_shown = GetUndoer().CanRedo();
    }
    Answer Next() {
        const Answer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    std::vector<std::string> messages;
    std::vector<std::string> status_messages;
    std::vector<Answer> answers;
    std::string chosen_file;
    std::vector<std::string> shown_files;  // what the albums show
    int file_questions = 0;
    int views_aspect = -1;
    bool undo_shown = false;
    bool redo_shown = false;
};

// A home of its own, the settings loaded in it, a movie and an empty undo history.
class ModelTest : public ::testing::Test {
protected:
    ModelTest();
    ~ModelTest() override;

    ClipList& List() { return *_movie->GetClipList(); }
    Movie& GetMovie() { return *_movie; }
    std::string HomePath(const std::string& name) const;

    TestHome _home;
    Settings _settings;
    RecordingViewState _view;
    std::unique_ptr<Movie> _movie;
};

}  // namespace fw::test
