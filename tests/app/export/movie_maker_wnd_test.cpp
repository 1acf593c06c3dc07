#include "app/export/movie_maker_wnd.h"
#include "app/export/disc_conformer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <vector>

#include "../model/model_fixture.h"
#include "app/export/avi_conformer.h"
#include "app/export/conformer.h"
#include "app/export/mpg2_conformer.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/model/track_info.h"
#include "app/model/undoer.h"
#include "components/mtvexport/mtv_export.h"
#include "support/file_bytes.h"
#include "support/test_home.h"
#include "app/foundation/astring.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/drawn_button.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/x_static.h"
#include "platform/system/user_folders.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// Sends the output-kind command to the make-movie window, as the program's view state does.
class MakerViewState : public test::RecordingViewState {
public:
    int GetOutputType() const override {
        MovieMakerWnd* window = GetMovieMakerWnd(false);
        return window ? window->GetKind() : 0;
    }
    void SetOutputType(int type) override {
        if (MovieMakerWnd* window = GetMovieMakerWnd(true)) window->SelectConformer(type);
    }
};

class MovieMakerWndTest : public test::ModelTest {
protected:
    MovieMakerWndTest() {
        SetViewState(&_maker_view);
        SetMovieMakerWnd(&_window);
    }
    ~MovieMakerWndTest() override {
        SetMovieMakerWnd(nullptr);
        SetViewState(&_view);
    }

    MakerViewState _maker_view;
    MovieMakerWnd _window;
};

TEST(MovieMakerBar, ButtonsStandForTheirKindsWithCaptionsAndTips) {
    const int kinds[] = {kOutputTape, kOutputAvi, kOutputMpeg, kOutputWindowsMedia, kOutputShare, kOutputDisc};
    for (int i = 0; i < MovieMakerBar::kButtons; ++i) {
        EXPECT_EQ(MovieMakerBar::TypeOfButton(i), kinds[i]) << i;
        EXPECT_FALSE(MovieMakerBar::GetButtonText(i).empty()) << i;
        EXPECT_FALSE(MovieMakerBar::GetToolTipText(kinds[i]).empty()) << i;
        EXPECT_LE(MovieMakerBar::GetToolTipText(kinds[i]).size(), 80u);
    }
    EXPECT_EQ(MovieMakerBar::TypeOfButton(6), 0);
    EXPECT_EQ(MovieMakerBar::TypeOfButton(-1), 0);
    EXPECT_TRUE(MovieMakerBar::GetToolTipText(0).empty());
}

TEST_F(MovieMakerWndTest, ShowingOpensThePanelOfTheStoredKind) {
    _settings.SetConformer(kOutputAvi);
    _window.Show(true);
    ASSERT_NE(_window.GetConformer(), nullptr);
    EXPECT_NE(dynamic_cast<AviConformer*>(_window.GetConformer()), nullptr);
    EXPECT_EQ(_window.GetConformer()->GetState(), IDLE);
    EXPECT_EQ(GetCurrentConformer(false), _window.GetConformer());
    _window.Show(false);
    EXPECT_EQ(_window.GetConformer(), nullptr);
}

TEST_F(MovieMakerWndTest, SwitchingKindsIsOneUndoStepAndTheCurrentKindRecordsNone) {
    _window.Show(true);
    MovieMakerBar& bar = *_window.GetBar(true);
    Conformer* avi = _window.GetConformer();
    ASSERT_NE(avi, nullptr);

    GetUndoer().Clear();
    bar.OnKindButton(1);  // AVI, already current
    EXPECT_FALSE(GetUndoer().CanUndo());

    bar.OnKindButton(2);  // MPEG
    EXPECT_EQ(_window.GetKind(), kOutputMpeg);
    EXPECT_EQ(_settings.GetConformer(), kOutputMpeg);
    EXPECT_EQ(avi->GetState(), OFF);
    EXPECT_TRUE(bar.IsButtonChecked(2));
    EXPECT_FALSE(bar.IsButtonChecked(1));
    ASSERT_TRUE(GetUndoer().CanUndo());

    GetUndoer().UndoOneCommand();
    EXPECT_EQ(_window.GetKind(), kOutputAvi);
    EXPECT_EQ(_settings.GetConformer(), kOutputAvi);
    EXPECT_EQ(_window.GetConformer(), avi);
    EXPECT_EQ(avi->GetState(), IDLE);
    EXPECT_TRUE(bar.IsButtonChecked(1));
}

// A kind without a panel of its own shows no other kind's panel under its button: it says what it
// lacks, and the make menu's create command has nothing to make.
TEST_F(MovieMakerWndTest, KindsWithoutAPanelSayWhatTheyLackInsteadOfShowingTheLastPanel) {
    // Tape output without its panel, as before the main view installs it (an earlier test's view
    // may have).
    SetTapePanelMaker(nullptr);
    _window.SelectConformer(kOutputMpeg);
    Conformer* mpeg = _window.GetConformer();
    ASSERT_NE(mpeg, nullptr);
    EXPECT_TRUE(_window.ShownNotice().empty());
    for (const int kind : {kOutputTape}) {
        SCOPED_TRACE(kind);
        _window.SelectConformer(kind);
        EXPECT_EQ(_window.GetKind(), kind);
        EXPECT_EQ(_window.GetConformer(), nullptr);
        EXPECT_EQ(mpeg->GetState(), OFF);
        EXPECT_EQ(_window.ShownNotice(), MovieMakerWnd::MissingPanelText(kind));
        EXPECT_GT(_window.ShownNotice().size(), 20u);
    }
    _window.SelectConformer(kOutputDisc);
    EXPECT_NE(dynamic_cast<DiscConformer*>(_window.GetConformer()), nullptr) << "discs have their panel";
    EXPECT_TRUE(_window.ShownNotice().empty());
    _window.SelectConformer(kOutputAvi);
    EXPECT_NE(dynamic_cast<AviConformer*>(_window.GetConformer()), nullptr);
    EXPECT_TRUE(_window.ShownNotice().empty());
}

TEST_F(MovieMakerWndTest, WebSharingHasNoButtonInJapanese) {
    _settings.SetLanguage("JP");
    EXPECT_TRUE(MovieMakerBar::GetButtonText(4).empty());
    _window.SelectConformer(kOutputAvi);
    Conformer* avi = _window.GetConformer();
    _window.SelectConformer(kOutputShare);
    EXPECT_EQ(_window.GetConformer(), avi);
}

// A made movie goes to the user's videos while the movie was never saved, and beside its project
// once it was; never to the program's own data or working folders.
TEST_F(MovieMakerWndTest, MadeMoviesGoToTheVideosFolderOrBesideTheProject) {
    _window.SelectConformer(kOutputAvi);
    Conformer* avi = _window.GetConformer();
    ASSERT_NE(avi, nullptr);
    const std::string videos = GetUserFolder(UserFolder::kVideos);
    ASSERT_FALSE(videos.empty());
    EXPECT_EQ(std::filesystem::path(avi->GetOutputFileName()).parent_path(), std::filesystem::path(videos))
        << avi->GetOutputFileName();

    const std::string project = HomePath("Holidays/trip.fwm");
    std::filesystem::create_directories(HomePath("Holidays"));
    GetMovie().SetPathName(project, FALSE);
    _window.SelectConformer(kOutputMpeg);
    _window.SelectConformer(kOutputAvi);
    EXPECT_EQ(avi->GetOutputFileName(), HomePath("Holidays/trip.avi"));
}

TEST_F(MovieMakerWndTest, AviPanelKeepsItsOutputFileInTheSettings) {
    _window.SelectConformer(kOutputAvi);
    auto* avi = dynamic_cast<AviConformer*>(_window.GetConformer());
    ASSERT_NE(avi, nullptr);
    const std::string path = HomePath("Videos/trip.avi");
    avi->SetOutputFileName(path);
    EXPECT_EQ(_settings.GetMovieOutputFile(), path);
    EXPECT_EQ(avi->GetFileExtension(), ".avi");
    int id = 2180;
    avi->MapTooltipId(id);
    EXPECT_EQ(id, 50592);
}

// With no capture device the first use seeds DV, the format of camcorder movies, at its full picture
// size with 48 kHz stereo sound (the plain defaults' quarter picture, uncompressed, with 16 kHz mono
// sound fit no movie); from then on the panel offers what is stored, so a format chosen later is
// never seeded over.
TEST_F(MovieMakerWndTest, AviPanelOffersDvOnFirstUseAndTheStoredFormatAfter) {
    struct Case {
        int standard;
        int height;
    };
    // The program's DV encoder, as the filter category offers it.
    if (!GetCompressors().FindDv()) GetCompressors().Add(new DvCompressor("DV Video Encoder"));
    for (const Case& c : {Case{1, 576}, Case{0, 480}}) {
        SCOPED_TRACE(c.standard);
        _settings.SetVideoStandard(c.standard);
        _settings.SetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), "Make file initialized", 0);
        _window.SelectConformer(kOutputAvi);
        auto* avi = dynamic_cast<AviConformer*>(_window.GetConformer());
        ASSERT_NE(avi, nullptr);
        avi->Refresh();
        const MovieFormat& offer = avi->GetFormat();
        ASSERT_NE(offer.GetVideoCompressor(), nullptr);
        EXPECT_TRUE(offer.GetVideoCompressor()->IsDv());
        EXPECT_EQ(offer.GetWidth(), 720);
        EXPECT_EQ(offer.GetHeight(), c.height);
        EXPECT_EQ(offer.GetAudioCompression(), GetCompressors().GetDefaultAudioCompression());
        EXPECT_EQ(offer.GetSampleRate(), 48000);
        EXPECT_EQ(offer.GetBitsPerSample(), 16);
        EXPECT_EQ(offer.GetChannels(), 2);
        EXPECT_EQ(_settings.GetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), "Make file initialized", 0,
                                   false),
                  1);
        EXPECT_NE(avi->GetVideoDescription().find("720x" + std::to_string(c.height)), std::string::npos)
            << avi->GetVideoDescription();
        EXPECT_NE(avi->GetAudioDescription().find("48 kHz"), std::string::npos) << avi->GetAudioDescription();

        MovieFormat chosen = offer;
        chosen.SetVideoCompression("DV Video Encoder");
        chosen.SetPcm(32000, 16, 2);
        _settings.SaveMakeMovieFormat(chosen);
        avi->Refresh();
        EXPECT_EQ(avi->GetFormat().GetVideoCompression(false), "DV Video Encoder");
        EXPECT_EQ(avi->GetFormat().GetSampleRate(), 32000);
        EXPECT_EQ(avi->GetFormat().GetChannels(), 2);
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A new user's MPEG panel starts at the DVD preset: full-size MPEG-2 pictures with 48 kHz sound.
TEST_F(MovieMakerWndTest, MpegPanelFirstOffersTheDvdPreset) {
    for (const int standard : {1, 0}) {
        SCOPED_TRACE(standard);
        _settings.SetVideoStandard(standard);
        _settings.SetMakeMpegInitialized(0);
        _window.SelectConformer(kOutputMpeg);
        auto* mpeg = dynamic_cast<Mpg2Conformer*>(_window.GetConformer());
        ASSERT_NE(mpeg, nullptr);
        mpeg->Refresh();
        const MovieFormat& offer = mpeg->GetFormat();
        EXPECT_EQ(offer.GetMpegType(), MovieFormat::kMpeg2);
        EXPECT_EQ(offer.GetWidth(), 720);
        EXPECT_EQ(offer.GetHeight(), standard ? 576 : 480);
        EXPECT_EQ(offer.GetSampleRate(), 48000);
        _window.SelectConformer(kOutputAvi);
    }
}

TEST_F(MovieMakerWndTest, MpegPanelNamesItsFileByItsStreams) {
    _window.SelectConformer(kOutputMpeg);
    auto* mpeg = dynamic_cast<Mpg2Conformer*>(_window.GetConformer());
    ASSERT_NE(mpeg, nullptr);
    EXPECT_TRUE(mpeg->IsMpegPanel());
    struct Case { bool video, audio; int32_t type; const char* ext; };
    for (const auto& c : {Case{true, false, MovieFormat::kMpeg2, ".m2v"}, Case{true, false, MovieFormat::kMpeg1, ".m1v"},
                          Case{false, true, MovieFormat::kMpeg2, ".mpa"}, Case{true, true, MovieFormat::kMpeg4, ".mp4"},
                          Case{true, true, MovieFormat::kMpeg2, ".mpg"}}) {
        SCOPED_TRACE(c.ext);
        mpeg->GetFormat().SetVideoEnabled(c.video);
        mpeg->GetFormat().SetAudioEnabled(c.audio);
        mpeg->GetFormat().SetMpegType(c.type);
        EXPECT_EQ(mpeg->GetFileExtension(), c.ext);
        EXPECT_EQ(mpeg->FixExtension("/videos/trip.mpg"), std::string("/videos/trip") + c.ext);
    }
    // The format lines: the preset, size and rate of the video; MPEG sound by channels, rate and bit rate.
    MovieFormat& format = mpeg->GetFormat();
    format.SetVideoEnabled(true);
    format.SetAudioEnabled(true);
    format.SetMpegType(MovieFormat::kMpeg1);
    format.SetFrameSize(352, 288);
    format.SetVideoDataRate(1150000 / 8);
    format.SetPcm(44100, 16, 2);
    format.SetAudioDataRate(224000 / 8);
    const std::string kbits = AString::LoadResourceString(ids::kKilobitsPerSecond);
    EXPECT_EQ(mpeg->GetVideoDescription(), format.GetMpegPresetName() + "\n352 x 288, 1150 " + kbits);
    EXPECT_EQ(mpeg->GetAudioDescription(), "MPEG, " + MovieFormat::ChannelsText(2, -1) + ", " +
                                               MovieFormat::SampleRateText(44100) + ", 224 " + kbits);
    format.SetMpegType(MovieFormat::kMpeg4);
    EXPECT_EQ(mpeg->GetAudioDescription().rfind("MPEG4, ", 0), 0u);
    format.SetVideoEnabled(false);
    EXPECT_EQ(mpeg->GetVideoDescription(), AString::LoadResourceString(ids::kStreamOffSummary));
    mpeg->GetFormat().SetVideoEnabled(false);
    mpeg->GetFormat().SetAudioEnabled(true);
    EXPECT_EQ(mpeg->GetDoneText(), AString::LoadResourceString(ids::kMpegAudioDone));
    const std::string path = HomePath("trip.mpg");
    mpeg->SetOutputFileName(path);
    EXPECT_EQ(_settings.GetMpegOutputFile(), path);
}

TEST(Mpg2Conformer, FieldOrderFollowsTheClipsUnlessTheUserChose) {
    struct Case { int predominant; bool user, progressive; int32_t order; };
    for (const auto& c : {Case{2, false, false, 2}, Case{0, false, true, 0}, Case{2, true, true, 0},
                          Case{0, true, false, 1}, Case{2, true, false, 2}}) {
        EXPECT_EQ(Mpg2Conformer::FieldOrder(c.predominant, c.user, c.progressive), c.order);
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

MovieFormat MtvFormat() {
    MovieFormat format;
    format.SetDefaults();
    format.SetVideoEnabled(true);
    format.SetAudioEnabled(true);
    format.SetMpegType(MovieFormat::kMpeg2);
    format.SetVideoStandard(MovieFormat::kPal);
    format.SetFrameSize(720, 576);
    format.SetPcm(44100, 16, 2);
    format.SetAudioDataRate(224000 / 8);
    return format;
}

TEST(Mpg2Conformer, FillsTheCompanionRecordAtItsOffsets) {
    std::vector<uint8_t> record(0x400, 0xEE);
    struct tm written {};
    written.tm_year = 126;
    written.tm_mon = 11;
    written.tm_mday = 29;
    written.tm_hour = 5;
    written.tm_min = 4;
    written.tm_sec = 3;
    const MovieFormat format = MtvFormat();
    EXPECT_EQ(Mpg2Conformer::FillMtvRecord(record.data(), format, 123456789.0, &written), 568);
    EXPECT_EQ(record[0x208], 1);     // MPEG-2
    EXPECT_EQ(record[0x209], 1);     // PAL
    EXPECT_EQ(record[0x20E], 127);   // 720 x 576 has no code
    EXPECT_EQ(record[0x21F], 1);     // two channels
    EXPECT_EQ(record[0x220], 8);     // 224 kbit/s
    EXPECT_EQ(record[0x224], 1);     // 44.1 kHz
    EXPECT_EQ(record[0x130] | record[0x131] << 8 | record[0x132] << 16 | record[0x133] << 24, 123456789);
    EXPECT_EQ(record[0x138] | record[0x139] << 8, 2026);
    EXPECT_EQ(record[0x13A], 12);
    EXPECT_EQ(record[0x140 + 2], 0x07);  // 0x40000 + audio + video
    EXPECT_EQ(record[0x20B], 0xEE);      // unlisted bytes stay as allocated

    MovieFormat audio_only = format;
    audio_only.SetVideoEnabled(false);
    std::vector<uint8_t> other(0x400, 0);
    EXPECT_EQ(Mpg2Conformer::FillMtvRecord(other.data(), audio_only, 1, nullptr), 548);
    EXPECT_EQ(other[0x138], 0);
    EXPECT_EQ(other[0x200], 0);
}

TEST(Mpg2Conformer, WritesTheCompanionFileBesideTheMovieOnlyWithTheLibrary) {
    test::TestHome home;
    const std::string movie = (home.Root() / "trip.mpg").string();
    std::ofstream(movie) << "mpeg";
    const std::string mtv = (home.Root() / "trip.mtv").string();
    UnregisterModule(mtvexport::MtvExportModule());
    EXPECT_FALSE(Mpg2Conformer::ExportMtv(movie, MtvFormat(), 4));
    EXPECT_FALSE(std::filesystem::exists(mtv));
    RegisterModule(mtvexport::MtvExportModule());
    ASSERT_TRUE(Mpg2Conformer::ExportMtv(movie, MtvFormat(), 4));
    std::string bytes = fw::test::ReadFileBytes(mtv);
    ASSERT_GT(bytes.size(), 0x400u);
    EXPECT_EQ(bytes.substr(0, 4), "MTVX");
    EXPECT_NE(bytes.find("Talverne FRAMEWELL-8"), std::string::npos);
    EXPECT_NE(bytes.find(movie), std::string::npos);
}

// The make-movie window as the program shows it on a screen of a size: the resources drawn for
// that size, a main window that fills the screen and the window in it, shown and current. The
// fixture's window is current again when it goes.
struct MakerOnScreen {
    explicit MakerOnScreen(MovieMakerWnd* fixture_window) : previous(fixture_window) {}
    ~MakerOnScreen() {
        SetMovieMakerWnd(previous);
        window.DestroyWindow();
        parent.DestroyWindow();
    }
    void Open(SIZE screen) {
        modules.SetScreenSizeForTest(screen);
        ASSERT_TRUE(modules.Load());
        GetSkinCache()->Flush();
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, screen.cx, screen.cy},
                                    nullptr, 0));
        SetMovieMakerWnd(&window);
        ASSERT_TRUE(window.SkinnedWnd::Create("MovieMakerWnd", MovieMakerWnd::kWindowId, "", &parent, 10, 80,
                                              WS_CHILD | WS_CLIPCHILDREN));
        window.Show(true);
    }

    MovieMakerWnd* previous;
    ResourceModules modules;
    CWnd parent;
    MovieMakerWnd window;
};

// Runs `check` on the make-movie window as the program shows it on a 1024 x 768 and on a 1920 x 1080
// screen.
void OnEachScreen(MovieMakerWnd* fixture_window, const std::function<void(MovieMakerWnd&)>& check) {
    test::StartTestUi();
    for (const SIZE screen : {SIZE{1024, 768}, SIZE{1920, 1080}}) {
        SCOPED_TRACE(screen.cx);
        MakerOnScreen shown(fixture_window);
        ASSERT_NO_FATAL_FAILURE(shown.Open(screen));
        check(shown.window);
    }
}

TEST_F(MovieMakerWndTest, EveryPanelIsAsWideAsTheBarAboveIt) {
    OnEachScreen(&_window, [&](MovieMakerWnd& window) {
        MovieMakerBar* bar = window.GetBar(false);
        ASSERT_TRUE(bar && bar->m_hWnd);
        RECT bar_rect{}, client{};
        bar->GetWindowRect(&bar_rect);
        window.GetClientRect(&client);
        window.ClientToScreen(&client);
        for (const int kind : {kOutputAvi, kOutputMpeg, kOutputShare, kOutputDisc}) {
            SCOPED_TRACE(kind);
            window.SelectConformer(kind);
            Conformer* panel = window.GetConformer();
            ASSERT_TRUE(panel && panel->m_hWnd);
            RECT r{};
            panel->GetWindowRect(&r);
            EXPECT_EQ(r.left, bar_rect.left);
            EXPECT_EQ(r.right, bar_rect.right) << "a strip of the window stays empty beside the panel";
            EXPECT_LE(r.bottom, client.bottom);
        }
    });
}

// The longest status the make-disc panel tells, a working folder that cannot be used named with
// the advice after it, is shown in its place and that place lies clear of the disc's figures below
// it: whole where it fits there, in a smaller font where that lets it fit, and otherwise with the
// middle of the folder's path left out, its start, its end and the advice in view. The panel's
// status itself stays whole.
TEST_F(MovieMakerWndTest, TheDiscPanelsStatusIsShownInItsPlaceClearOfTheDiscsFigures) {
    const std::string deep = "/home/someone/" + std::string(6, 'x') + "/a-rather-long-folder-name-for-the-videos-" +
                             "of-the-summer/and-another-deep-level-of-folders-holding-working-files";
    std::string deeper = "/home/someone";
    for (int i = 0; i < 12; ++i) deeper += "/a folder with a name of some length " + std::to_string(i);
    const struct {
        std::string auxiliary;
        bool whole;
    } cases[] = {{"/home/someone/Documents/Talverne Framewell", true}, {deep, false}, {deeper, false}};
    const std::string advice = AString::LoadResourceString(ids::kDiscFolderReadOnly);
    OnEachScreen(&_window, [&](MovieMakerWnd& window) {
        window.SelectConformer(kOutputDisc);
        Conformer* panel = window.GetConformer();
        ASSERT_TRUE(panel && panel->m_hWnd);
        auto* status = dynamic_cast<XStatic*>(panel->GetDlgItem(Conformer::kStatusLabel));
        ASSERT_NE(status, nullptr);
        CRect place;
        status->GetWindowRect(&place);
        panel->ScreenToClient(&place);
        for (UINT i = 0; i < 6; ++i) {
            CWnd* label = panel->GetDlgItem(DiscConformer::kFirstInfoLabel + i);
            ASSERT_NE(label, nullptr) << i;
            CRect figure, overlap;
            label->GetWindowRect(&figure);
            panel->ScreenToClient(&figure);
            EXPECT_FALSE(overlap.IntersectRect(place, figure)) << "label " << i;
        }
        for (const auto& c : cases) {
            AString text;
            text.FormatResource(ids::kDiscFolderRefused, (c.auxiliary + "/Auxiliary Files/Untitled").c_str(),
                                advice.c_str());
            panel->SetStatus(text, true, true);
            EXPECT_EQ(panel->GetStatusText(), text);
            const std::string shown = status->GetWindowText();
            SCOPED_TRACE(shown);
            if (c.whole) {
                EXPECT_EQ(shown, text);
            }
            // Measured in the status line's own font, wrapped at its width.
            CClientDC dc(status);
            CFont* old = dc.SelectObject(status->TextFont());
            CRect needed(0, 0, place.Width(), 10 * place.Height());
            dc.DrawText(shown, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            dc.SelectObject(old);
            EXPECT_LE(needed.Height(), place.Height());
            EXPECT_LE(needed.Width(), place.Width());
            const std::string start = text.substr(0, text.find('/') + 14), end = text.substr(text.find("/Untitled"));
            EXPECT_EQ(shown.substr(0, start.size()), start);
            ASSERT_GE(shown.size(), end.size());
            EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
        }
    });
}

// The create button waits while the result of a make plays, on every panel, and answers again as
// soon as the panel rests, whether or not a file was made.
TEST_F(MovieMakerWndTest, TheCreateButtonWaitsWhileTheResultPlaysAndAnswersAgainAfter) {
    List().AddTail(test::MakeClip(2, 100, 50, track::kVideo1).Get());
    OnEachScreen(&_window, [&](MovieMakerWnd& window) {
        for (const int kind : {kOutputAvi, kOutputMpeg, kOutputDisc}) {
            SCOPED_TRACE(kind);
            window.SelectConformer(kind);
            Conformer* panel = window.GetConformer();
            ASSERT_TRUE(panel && panel->m_hWnd);
            CWnd* create = panel->GetDlgItem(static_cast<int>(Conformer::kCreateCommand));
            ASSERT_TRUE(create);
            panel->SetState(IDLE);
            panel->Step();
            ASSERT_TRUE(create->IsWindowEnabled());
            for (const int32_t state : {START_PLAYING_VIDEO, PLAYING_VIDEO}) {
                panel->SetState(state);
                EXPECT_TRUE(create->IsWindowVisible()) << state;
                EXPECT_FALSE(create->IsWindowEnabled()) << state;
                EXPECT_FALSE(panel->IsCreateEnabled()) << state;
            }
            panel->SetState(IDLE);
            EXPECT_TRUE(create->IsWindowEnabled());
            EXPECT_TRUE(panel->IsCreateEnabled());
            // A make that ends without playing its result rests at once too.
            panel->SetState(RENDER_FILE);
            panel->SetState(START_PLAYING_VIDEO);
            panel->SetState(IDLE);
            EXPECT_TRUE(create->IsWindowEnabled());
        }
    });
}

// While a movie is made the abort button stands in the create button's place. Beside its caption
// it shows the create button's face and nothing of the controls drawn near its own mark in the skin.
TEST_F(MovieMakerWndTest, TheCancelButtonShowsOnlyTheFaceOfTheButtonWhosePlaceItTakes) {
    OnEachScreen(&_window, [&](MovieMakerWnd& window) {
        for (const int kind : {kOutputAvi, kOutputMpeg, kOutputWindowsMedia, kOutputShare, kOutputDisc}) {
            SCOPED_TRACE(kind);
            window.SelectConformer(kind);
            Conformer* panel = window.GetConformer();
            ASSERT_TRUE(panel && panel->m_hWnd);
            auto* create = dynamic_cast<DibButton*>(panel->GetDlgItem(static_cast<int>(Conformer::kCreateCommand)));
            auto* abort = dynamic_cast<DibButton*>(panel->GetDlgItem(static_cast<int>(Conformer::kAbortCommand)));
            ASSERT_TRUE(create && abort);
            CRect create_rect, abort_rect;
            create->GetClientRect(&create_rect);
            abort->GetClientRect(&abort_rect);
            ASSERT_EQ(abort_rect.Height(), create_rect.Height());
            // Both as a make shows them: the create button is grey while the movie is empty.
            create->EnableWindow(TRUE);
            abort->EnableWindow(TRUE);
            const std::vector<COLORREF> create_face = test::DrawnButton(*create), abort_face = test::DrawnButton(*abort);
            // The captions are centred: the sides of each button beside its caption hold none.
            const int strip = std::min(create_rect.Width() - create->CaptionWidth(),
                                       abort_rect.Width() - abort->CaptionWidth()) / 2 - 2;
            ASSERT_GE(strip, 8);
            int differing = 0;
            for (int y = 0; y < create_rect.Height(); ++y) {
                for (int x = 0; x < strip; ++x) {
                    differing += create_face[y * create_rect.Width() + x] != abort_face[y * abort_rect.Width() + x];
                    differing += create_face[y * create_rect.Width() + create_rect.Width() - 1 - x] !=
                                 abort_face[y * abort_rect.Width() + abort_rect.Width() - 1 - x];
                }
            }
            EXPECT_EQ(differing, 0);
        }
    });
}

TEST_F(MovieMakerWndTest, TheBarLaysItsKindButtonsSideBySideAndThePanelItsControls) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    GetSkinCache()->Flush();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
    MovieMakerWnd window;
    SetMovieMakerWnd(&window);
    ASSERT_TRUE(window.SkinnedWnd::Create("MovieMakerWnd", MovieMakerWnd::kWindowId, "", &parent, 10, 80,
                                          WS_CHILD | WS_CLIPCHILDREN));
    window.Show(true);
    MovieMakerBar* bar = window.GetBar(false);
    ASSERT_TRUE(bar && bar->m_hWnd);
    int last_right = -1;
    for (UINT id : MovieMakerBar::kCommands) {
        CWnd* button = bar->GetDlgItem(static_cast<int>(id));
        ASSERT_TRUE(button && button->m_hWnd) << id;
        RECT r{};
        button->GetWindowRect(&r);
        EXPECT_GT(r.right - r.left, 0) << id;
        EXPECT_GE(r.left, last_right) << id << " overlaps the button before it";
        last_right = r.right;
    }
    // A button's tool tip names its kind while the preferences want tool tips.
    NMTTDISPINFO tip{};
    tip.hdr.code = TTN_NEEDTEXT;
    tip.hdr.idFrom = reinterpret_cast<UINT_PTR>(bar->GetDlgItem(static_cast<int>(MovieMakerBar::kCommands[1]))->m_hWnd);
    tip.uFlags = TTF_IDISHWND;
    LRESULT result = 0;
    GetSettings()->SetToolTips(1);
    ASSERT_TRUE(bar->OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result));
    EXPECT_EQ(std::string(tip.lpszText), MovieMakerBar::GetToolTipText(kOutputAvi));
    GetSettings()->SetToolTips(0);
    EXPECT_FALSE(bar->OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result));
    // The AVI panel's own controls: the create button, and the abort button hidden in its place.
    Conformer* panel = window.GetConformer();
    ASSERT_TRUE(panel && panel->m_hWnd);
    CWnd* create = panel->GetDlgItem(static_cast<int>(Conformer::kCreateCommand));
    CWnd* abort = panel->GetDlgItem(static_cast<int>(Conformer::kAbortCommand));
    ASSERT_TRUE(create && abort);
    EXPECT_TRUE(create->IsWindowVisible());
    EXPECT_FALSE(abort->IsWindowVisible());
    RECT create_rect{}, abort_rect{};
    create->GetWindowRect(&create_rect);
    abort->GetWindowRect(&abort_rect);
    EXPECT_EQ(abort_rect.left, create_rect.left);
    EXPECT_EQ(abort_rect.top, create_rect.top);
    panel->SetStatus("Rendering the movie", false, true);
    CWnd* status = panel->GetDlgItem(Conformer::kStatusLabel);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetWindowText(), "Rendering the movie");
    // While a make works only the abort button answers; the player button waits for the result.
    CWnd* player = panel->GetDlgItem(static_cast<int>(Conformer::kMediaPlayerCommand));
    CWnd* options = panel->GetDlgItem(static_cast<int>(Conformer::kOptionsCommand));
    ASSERT_TRUE(player && options);
    EXPECT_TRUE(player->IsWindowEnabled());
    // The make menu's stop is there while a make works, and neither entry without a panel.
    auto menu_enabled = [&window](UINT id) {
        struct Query : CCmdUI {
            bool enabled = true;
            void Enable(BOOL on) override {
                CCmdUI::Enable(on);
                enabled = on != FALSE;
            }
        } query;
        query.m_nID = id;
        EXPECT_TRUE(window.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &query)) << id;
        return query.enabled;
    };
    EXPECT_FALSE(menu_enabled(MovieMakerWnd::kAbortCommand));
    EXPECT_EQ(menu_enabled(MovieMakerWnd::kCreateCommand), panel->IsCreateEnabled());
    panel->SetState(INITIALIZE);
    EXPECT_TRUE(menu_enabled(MovieMakerWnd::kAbortCommand));
    EXPECT_TRUE(abort->IsWindowVisible());
    EXPECT_FALSE(create->IsWindowVisible());
    EXPECT_FALSE(player->IsWindowEnabled());
    EXPECT_FALSE(options->IsWindowEnabled());
    EXPECT_FALSE(bar->IsWindowEnabled()) << "the output kind stays while a make works";
    panel->SetState(IDLE);
    EXPECT_TRUE(bar->IsWindowEnabled());
    EXPECT_TRUE(player->IsWindowEnabled());
    EXPECT_TRUE(options->IsWindowEnabled());
    // The play-back volume slider is made, hidden, since the panel plays to no device.
    CWnd* volume = panel->GetDlgItem(static_cast<int>(Conformer::kVolumeSlider));
    ASSERT_TRUE(volume && volume->m_hWnd);
    EXPECT_FALSE(volume->IsWindowVisible());
    // The RealMedia panel names the two stream kinds where the others describe their format.
    window.SelectConformer(kOutputRealMedia);
    Conformer* real_media = window.GetConformer();
    ASSERT_TRUE(real_media && real_media != panel && real_media->m_hWnd);
    for (const auto& [id, text] : {std::pair{Conformer::kWindowsMediaTitle, ids::kWindowsMediaLabel},
                                   std::pair{Conformer::kRealMediaTitle, ids::kRealMediaLabel}}) {
        CWnd* title = real_media->GetDlgItem(static_cast<int>(id));
        ASSERT_TRUE(title) << id;
        EXPECT_TRUE(title->IsWindowVisible()) << id;
        EXPECT_EQ(title->GetWindowText(), AString::LoadResourceString(text));
    }
    EXPECT_EQ(real_media->GetDlgItem(static_cast<int>(Conformer::kVideoDescription)), nullptr);
    window.Show(false);
    EXPECT_FALSE(menu_enabled(MovieMakerWnd::kCreateCommand));
    EXPECT_FALSE(menu_enabled(MovieMakerWnd::kAbortCommand));
    window.DestroyWindow();
    SetMovieMakerWnd(&_window);
}

}  // namespace
}  // namespace fw
