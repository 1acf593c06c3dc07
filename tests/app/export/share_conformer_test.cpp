/*
 * Runs ShareConformer through whole shares against HTTP and FTP servers on the local machine. A
 * share asks the service for a video ID and login, makes the movie file, uploads it with two
 * pictures, reports completion and opens a web page. The fixture scripts the servers' answers,
 * records the message boxes and steps the panel until it leaves its working states. Most tests
 * swap the renderer for a job that writes fixed bytes, then check from the servers' records how
 * far the share got.
 */
#include "app/export/share_conformer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../model/model_fixture.h"
#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/trace_log.h"
#include "platform/object/trace.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"
#include "support/file_bytes.h"
#include "support/loopback_servers.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

// The ID answer hands out this word, the FTP server expects it, and the first test searches the
// written files for it. It has to stay a string that would not turn up in a file by chance.
constexpr const char* kPassword = "pw-9f3e1c";

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

std::string ReadFile(const std::string& path) {
    return fw::test::ReadFileBytes(path);
}

// The size a JPEG file's frame header gives; 0 x 0 for anything else.
std::pair<int, int> JpegSize(const std::string& bytes) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return {0, 0};
    size_t at = 2;
    // Each turn stands on a marker. The bound keeps byte at + 8, the furthest one read below,
    // inside the data.
    while (at + 9 < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
        const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
        const size_t length = static_cast<unsigned char>(bytes[at + 2]) * 256u + static_cast<unsigned char>(bytes[at + 3]);
        // In these frame headers the marker, length and one precision byte take five bytes, then
        // come the height and the width, high byte first. A width stored as 0 and 240 gives 0 *
        // 256 + 240 = 240. The pair is returned with the width first, the reverse of the file's
        // order.
        if (marker >= 0xC0 && marker <= 0xC2) {
            const auto byte = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[at + i])); };
            return {byte(7) * 256 + byte(8), byte(5) * 256 + byte(6)};
        }
        // The length counts its own two bytes but not the marker's two. A segment of length 16 at
        // offset 2 therefore puts the next marker at 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    return {0, 0};
}

// A file maker that writes a known file at once, for the tests that are about the upload.
class WritingJob : public FileJob {
public:
    // The counter belongs to the panel and is held by reference, so it must outlive the job.
    WritingJob(std::string bytes, int& starts) : _bytes(std::move(bytes)), _starts(starts) {}
    bool Initialize(const MovieFormat& format, ClipList*) override {
        _path = format.GetName();
        return true;
    }
    bool Start() override {
        ++_starts;
        // The stream is a temporary, so the file is flushed and closed when this statement ends
        // and is complete before Start returns.
        std::ofstream(_path, std::ios::binary) << _bytes;
        _done = false;
        return true;
    }
    void Stop() override {}
    bool IsRunning() override { return !_done; }
    Timecode GetDuration() override { return 25; }
    // The first call after Start returns 0 and marks the job done; later calls return -1. The
    // panel thus sees the job running once before it ends, as with a real render, although the
    // file is already on disk.
    Timecode GetPositionValue() override {
        const bool was_done = _done;
        _done = true;
        return was_done ? -1 : 0;
    }
    bool HasFailed() override { return false; }

private:
    std::string _bytes;
    int& _starts;
    std::string _path;
    // True until Start, so a job that was not started does not count as running.
    bool _done = true;
};

// Replaces the points where the panel reaches outside: the movie, the FTP port, the web browser
// and the file maker. The rest of the share runs the real code.
class TestSharePanel : public ShareConformer {
public:
    TestSharePanel(Movie& movie, int ftp_port) : _movie(movie), _ftp_port(ftp_port) {}
    // Shutdown has to run here, while the overrides and members of this class still exist. From
    // the base destructor, virtual calls would no longer reach them.
    ~TestSharePanel() override { Shutdown(); }

    // The addresses that would have gone to the browser, in order.
    std::vector<std::string> opened;
    // When set, the file maker writes these bytes instead of rendering.
    std::optional<std::string> written;
    // Counts the starts of WritingJob alone; a real render leaves it at 0.
    int job_starts = 0;

protected:
    Movie* GetMovie() override { return &_movie; }
    int GetFtpPort() override { return _ftp_port; }
    bool OpenWebAddress(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::unique_ptr<FileJob> CreateFileMaker() override {
        if (written) return std::make_unique<WritingJob>(*written, job_starts);
        return ShareConformer::CreateFileMaker();
    }
    // The writing stand-in never reads the movie's sources; the real file maker does.
    std::string UnreadableSources(const ClipList& clips) override {
        return written ? std::string() : ShareConformer::UnreadableSources(clips);
    }

private:
    Movie& _movie;
    int _ftp_port;
};

TEST(ShareAnswers, KeysAreCutAtTagsAndLineEndsAndOnlyTheWordSuccessCounts) {
    // The values end in different ways: at a tag, at a carriage return and at a line feed, with
    // blanks and a tab around the first. An empty value and a missing key both give an empty
    // string, so a caller cannot tell them apart.
    const std::string answer =
        "<html>FTPServer: \t ftp.example.org  <br>Video ID: 123\r\nUserID:alice\nPassword: pw<br>Max Space:</html>";
    EXPECT_EQ(ParseShareAnswer(answer, "FTPServer:"), "ftp.example.org");
    EXPECT_EQ(ParseShareAnswer(answer, "Video ID:"), "123");
    EXPECT_EQ(ParseShareAnswer(answer, "UserID:"), "alice");
    EXPECT_EQ(ParseShareAnswer(answer, "Password:"), "pw");
    EXPECT_EQ(ParseShareAnswer(answer, "Max Space:"), "");
    EXPECT_EQ(ParseShareAnswer(answer, "Missing:"), "");

    // Letter case and punctuation do not matter, but the word has to stand alone. "unsuccessful;
    // success" counts because its second word does, although the first one only contains it.
    const struct {
        const char* answer;
        bool success;
    } cases[] = {{"SUCCESS", true},          {"Upload: success.", true}, {"<b>Success</b>", true},
                 {"unsuccessful", false},    {"successful", false},      {"", false},
                 {"no such video", false},   {"unsuccessful; success", true}};
    for (const auto& c : cases) EXPECT_EQ(ShareAnswerReportsSuccess(c.answer), c.success) << c.answer;

    // The default 10240 KB take 292 seconds.
    EXPECT_EQ(ShareAllowedSeconds(10240), 292);
    // An account with no space at all is still allowed 30 seconds.
    EXPECT_EQ(ShareAllowedSeconds(0), 30);
}

class ShareConformerTest : public test::ModelTest {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        StartModules(_settings);
        // At 25 frames a second the 25-frame clip lasts one second, which the length in the ID
        // request relies on.
        Timecode::SetStandardRate(true);
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.with_audio = true;
        spec.frames = 25;
        RefPtr<Clip> clip = Scene::CreateClipForFile(test::MakeNumberedVideo(spec).string(), track::kVideo1);
        ASSERT_TRUE(clip);
        List().AddTail(clip.Get());
        List().UpdateTimes();
        // The apostrophe and the space test the quoting in the web request and the naming of the
        // made file.
        GetMovie().SetTitle("Tom's trip");
        // The loopback servers speak plain HTTP and FTP: as for a user who allowed plain transfers.
        share_settings::SetServiceAddress(_settings, _http.Address());
        share_settings::SetPlainTransfers(_settings, true);
        // No one is there to press a button, so each message box is recorded and answered at once
        // with the current value of answer.
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            asked.push_back(request.text);
            return answer;
        });
    }
    void TearDown() override {
        // The answerer holds a pointer to this fixture and must be gone before the fixture is.
        SetMessageBoxAnswerer({});
        DeleteCompressors();
    }

    // Presses create and steps the panel until the make and the upload have ended.
    void Share(TestSharePanel& panel) {
        panel.OnCreate();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        // The deadline turns a share that hangs into a failure, and the check after the loop names
        // the state it was stuck in.
        while (Conformer::IsWorkingState(panel.GetState()) && std::chrono::steady_clock::now() < deadline) {
            panel.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(Conformer::IsWorkingState(panel.GetState())) << Conformer::GetStateName(panel.GetState());
    }

    // The service hears of a finished upload only through this request, so tests of failed shares
    // expect the list to be empty.
    std::vector<std::string> CompletionRequests() {
        std::vector<std::string> found;
        for (const std::string& target : _http.Targets())
            if (target.rfind("/MyVideos/UploadComplete.asp", 0) == 0) found.push_back(target);
        return found;
    }

    // The server reads both answers when a request arrives, so a test may change them until it
    // shares. They are declared before the server, so they are built before it and destroyed after
    // it.
    std::string id_answer = std::string("FTPServer: 127.0.0.1<br>Video ID: 123<br>UserID: alice<br>Password: ") +
                            kPassword + "<br>Max Space: 20480<br>";
    std::string complete_answer = "success";
    // Any request other than the one for an ID gets the completion answer.
    test::LoopbackHttpServer _http{[this](const std::string& target) {
        return target.rfind("/MyVideos/VideoIDRequest.asp", 0) == 0 ? id_answer : complete_answer;
    }};
    test::LoopbackFtpServer _ftp{"alice", kPassword};
    std::vector<std::string> asked;
    int answer = IDNO;
};

TEST_F(ShareConformerTest, SharesTheMadeMovieAndItsPicturesByteForByteAndNoFileHoldsThePassword) {
    const std::string log_folder = HomePath("log");
    std::filesystem::create_directories(log_folder);
    {
        // The log and the panel live only in this block, so both have ended before the files are
        // searched below.
        TraceLog log(log_folder + "/Message.log", TraceLogSettings{});
        TestSharePanel panel(GetMovie(), _ftp.Port());
        panel.Activate(true);
        Share(panel);
        EXPECT_EQ(panel.GetStatusText(), Text(ids::kShareComplete));
        // The message is evaluated only when the check fails, and then asked has a first entry.
        EXPECT_TRUE(asked.empty()) << asked.front();

        const std::string output = panel.GetOutputFileName();
        EXPECT_EQ(std::filesystem::path(output).filename(), "Tom's trip.mpg");
        EXPECT_EQ(test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_name,width,height", "-of", "csv=p=0", output})
                      .output,
                  "mpeg1video,240,180\n");
        auto files = _ftp.Files();
        // Asserted first, because looking up a missing name with [] would quietly add an empty
        // file.
        ASSERT_EQ(files.size(), 3u);
        // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary files.
        EXPECT_TRUE(files["123_2.mpg"] == ReadFile(output));
        // Cuts the four characters of ".mpg"; the pictures lie beside the movie under the same
        // name.
        const std::string stem = output.substr(0, output.size() - 4);
        EXPECT_TRUE(files["123.jpg"] == ReadFile(stem + ".jpg"));
        EXPECT_TRUE(files["123_T.jpg"] == ReadFile(stem + "_T.jpg"));
        EXPECT_EQ(JpegSize(files["123.jpg"]), std::make_pair(240, 180));
        // The small picture keeps the shape of the large one: 240 / 180 and 100 / 75 are both 4 /
        // 3.
        EXPECT_EQ(JpegSize(files["123_T.jpg"]), std::make_pair(100, 75));

        const std::vector<std::string> targets = _http.Targets();
        ASSERT_EQ(targets.size(), 2u);
        // The title's apostrophe is doubled for the quoted value and then percent-encoded, giving
        // %27%27.
        EXPECT_NE(targets[0].find("?sVideoName='Tom%27%27s%20trip'&sVideoDescription=''&iVideoFileSize="),
                  std::string::npos)
            << targets[0];
        EXPECT_NE(targets[0].find("&fVideoSeconds=1.00&Language="), std::string::npos) << targets[0];
        // A result of 0 means the request starts with this text. What follows Language= is left
        // open.
        EXPECT_EQ(targets[1].find("/MyVideos/UploadComplete.asp?iVideoId=123&sThumbnailFile='123.jpg'"
                                  "&sMpegFile='123_2.mpg'&sRealMediaFile=''&sWindowsMediaFile=''&Language="),
                  0u)
            << targets[1];
        ASSERT_EQ(panel.opened.size(), 1u);
        EXPECT_EQ(panel.opened[0].find(_http.Address() + "/MyVideos/Personalize.asp?iVideoId=123&Language="), 0u);

        // A second share of the unchanged movie sends the file made before without rendering it again.
        const auto made = std::filesystem::last_write_time(output);
        const std::string first = ReadFile(output);
        Share(panel);
        EXPECT_EQ(panel.GetStatusText(), Text(ids::kShareComplete));
        EXPECT_EQ(std::filesystem::last_write_time(output), made);
        EXPECT_TRUE(_ftp.Files()["123_2.mpg"] == first);
        // The second share reuses the file but still reports its own completion.
        EXPECT_EQ(CompletionRequests().size(), 2u);
    }
    trace::Close();
    const std::string trace = ReadFile(log_folder + "/Message.log");
    EXPECT_NE(trace.find("Video Name = \"Tom's trip\", Video ID = \"123\", Max Space in KB = \"20480\""),
              std::string::npos);
    // The search covers the whole test home, not just the log, so a settings or temporary file
    // holding the password would fail the test too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(HomePath(""))) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadFile(entry.path().string()).find(kPassword), std::string::npos) << entry.path();
        }
    }
}

TEST_F(ShareConformerTest, ARefusedLoginOffersARetryAndSendsNothing) {
    // The service still hands out kPassword, so this server is reached but refuses the login.
    test::LoopbackFtpServer strict("alice", "another password");
    TestSharePanel panel(GetMovie(), strict.Port());
    panel.written = std::string(10000, 'm');
    panel.Activate(true);
    answer = IDYES;
    int questions = 0;
    // Takes the place of the fixture's answerer, since one fixed answer could not show both the
    // retry and the giving up.
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        asked.push_back(request.text);
        // Yes once (try again), then No.
        return ++questions == 1 ? IDYES : IDNO;
    });
    Share(panel);
    // One question for the first attempt and one for the retry.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], Text(ids::kShareConnectFailed));
    EXPECT_EQ(asked[1], Text(ids::kShareConnectFailed));
    EXPECT_EQ(panel.GetState(), IDLE);
    EXPECT_TRUE(strict.Files().empty());
    EXPECT_EQ(strict.Logins(), 0);
    EXPECT_TRUE(CompletionRequests().empty());
    EXPECT_TRUE(panel.opened.empty());
}

// By default the service is asked over HTTPS only: a plain address is refused with a message that
// names the server, before any request, and nothing is made or sent.
TEST_F(ShareConformerTest, WithoutPlainTransfersAPlainServiceIsRefusedAndAsksNothing) {
    share_settings::SetPlainTransfers(_settings, false);
    TestSharePanel panel(GetMovie(), _ftp.Port());
    panel.written = std::string(10000, 'm');
    panel.Activate(true);
    answer = IDYES;
    Share(panel);
    ASSERT_EQ(asked.size(), 1u);
    std::string refused = Text(ids::kShareNotSecure);
    // The message names the host without its port. The text must contain "%s", or replace throws.
    refused.replace(refused.find("%s"), 2, "127.0.0.1");
    EXPECT_EQ(asked[0], refused);
    EXPECT_EQ(panel.GetState(), IDLE);
    // No request at all reached the service, so the refusal came before the ID was asked for.
    EXPECT_TRUE(_http.Targets().empty());
    EXPECT_EQ(_ftp.Logins(), 0);
    EXPECT_TRUE(_ftp.Files().empty());
}

TEST_F(ShareConformerTest, ADroppedConnectionShowsTheFailureAndCompletesNothing) {
    // The connection breaks after 8192 of the 300000 bytes, well inside the movie file.
    _ftp.DropAfter("123_2.mpg", 8192);
    TestSharePanel panel(GetMovie(), _ftp.Port());
    panel.written = std::string(300000, 'm');
    panel.Activate(true);
    Share(panel);
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kShareTransferFailed));
    EXPECT_TRUE(panel.IsStatusHighlighted());
    EXPECT_TRUE(CompletionRequests().empty());
    // The movie goes first and its failure ends the upload, so the picture is not sent.
    EXPECT_EQ(_ftp.Files().count("123.jpg"), 0u);
    EXPECT_TRUE(panel.GetVideoId().empty());
}

TEST_F(ShareConformerTest, StoppingDuringTheLastBlockDeletesThatFileAndSaysSo) {
    // The server keeps back its confirmation of this file, which holds the upload at the point
    // where the data has gone out but the file is not yet confirmed.
    _ftp.HoldConfirmation("123_2.mpg");
    TestSharePanel panel(GetMovie(), _ftp.Port());
    panel.written = std::string(3000, 'm');  // one block, the last
    panel.Activate(true);
    panel.OnCreate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    // Also ends when the panel gives up or time runs out; the check after the loop tells these
    // from a started upload.
    while (!panel.IsUploading() && Conformer::IsWorkingState(panel.GetState()) &&
           std::chrono::steady_clock::now() < deadline) {
        panel.Step();
    }
    ASSERT_TRUE(panel.IsUploading());
    // Without this wait, Stop could come before the server has the file, and there would be
    // nothing to delete.
    ASSERT_TRUE(_ftp.WaitUntilHeld(60000));
    // The state is checked right after the call, so Stop must have ended the upload by the time it
    // returns.
    panel.Stop();
    EXPECT_FALSE(panel.IsUploading());
    EXPECT_EQ(panel.GetState(), IDLE);
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kShareCancelled));
    EXPECT_EQ(_ftp.Deleted(), std::vector<std::string>{"123_2.mpg"});
    EXPECT_TRUE(_ftp.Files().empty());
    EXPECT_TRUE(CompletionRequests().empty());
    // Released only now, so the deletion above took place with the confirmation still held back.
    _ftp.Release();
}

TEST_F(ShareConformerTest, AMovieTooLongForTheAccountIsRefusedBeforeAnythingIsMade) {
    // The space is left empty, so the panel must fall back on its default, as the last check
    // confirms.
    id_answer = std::string("FTPServer: 127.0.0.1<br>Video ID: 123<br>UserID: alice<br>Password: ") + kPassword +
                "<br>Max Space: <br>";
    // 293 seconds: one more than the default space takes.
    List().AddTail(test::MakeClip(2, 25, 292 * 25, track::kVideo1).Get());
    List().UpdateTimes();
    // 25 + 292 * 25 = 7325 frames, which is 293 seconds at 25 a second, against the 292 that the
    // default space allows.
    ASSERT_EQ(List().GetDuration().GetTotalSeconds(), 293);
    TestSharePanel panel(GetMovie(), _ftp.Port());
    panel.written = std::string(100, 'm');
    panel.Activate(true);
    Share(panel);
    ASSERT_EQ(asked.size(), 1u);
    // 292 seconds are 4 minutes and 52 seconds, and 293 also hold 4 whole minutes.
    EXPECT_NE(asked[0].find("4 minutes"), std::string::npos) << asked[0];
    EXPECT_EQ(panel.GetStatusText(), Text(ids::kShareNoVideoId));
    EXPECT_TRUE(panel.IsStatusHighlighted());
    // Means something only because written is set: the counter belongs to the writing job.
    EXPECT_EQ(panel.job_starts, 0);
    EXPECT_EQ(_ftp.Logins(), 0);
    EXPECT_EQ(panel.GetMaxSpaceKb(), ShareConformer::kDefaultMaxSpaceKb);
}

}  // namespace
}  // namespace fw
