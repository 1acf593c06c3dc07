// The content library as its clients see it: the root object, the process's project list, projects
// with their tracks, observers and summary, and projects saved and opened again.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/access/disc_base.h"
#include "disc/access/disc_copier.h"
#include "disc/access/image_disc.h"
#include "disc/content/content_module.h"
#include "disc/content/data_track.h"
#include "disc/content/disc_project.h"
#include "disc/content/image_track.h"
#include "platform/object/utf.h"
#include "platform/system/registry.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;

// Drives the content library through its COM interfaces, from the root object to the project list,
// its projects and their tracks, and on to saving, opening, copying and importing. Ownership runs
// down the same path: a list frees its projects and a project frees its tracks, whatever
// references a client holds. That is why tests call Detach on pointers whose owner goes first or
// does the freeing, which drops them without a Release. The two copy tests have outside tools
// judge the written image and are skipped when a required tool is missing.
template <class I>
ComPtr<I> As(IUnknown* from) {
    ComPtr<I> to;
    // A failed query is recorded without ending the test, and the result is then empty. Callers
    // often use the result as a temporary, which holds its reference until the end of the full
    // statement.
    EXPECT_EQ(from->QueryInterface(I::kIid, reinterpret_cast<void**>(to.ReleaseAndGetAddressOf())), S_OK);
    return to;
}

// Creates the root by class id through the content module, as a client would, with a null outer
// object and so without aggregation.
ComPtr<IDiscContentAPI> NewRoot() {
    ComPtr<IDiscContentAPI> root;
    EXPECT_EQ(CreateInstance(&ContentModule(), CLSID_APIRoot, nullptr, IDiscContentAPI::kIid,
                             reinterpret_cast<void**>(root.ReleaseAndGetAddressOf())),
              S_OK);
    return root;
}

// Asks the root anew each time. The root hands out the list that exists in the process, or a new
// empty one if the last was destroyed.
ComPtr<IDiscProjects> ProjectsOf(IDiscContentAPI* root) {
    ComPtr<IDiscProjects> projects;
    EXPECT_EQ(root->GetProjects(projects.ReleaseAndGetAddressOf()), S_OK);
    return projects;
}

// Records what it is told.
class Observer : public ComObject<IProjectItemObserver> {
public:
    // Keeps the codes in the order of arrival and ignores the sender and the value, so tests can
    // compare the exact sequence.
    HRESULT Changed(IUnknown*, LONG, LONG code) override {
        codes.push_back(code);
        return S_OK;
    }
    // Reports success and leaves the out parameters as the caller set them.
    HRESULT Query(IUnknown*, LONG, LONG, const VARIANT&, VARIANT*, VARIANT_BOOL*, LONG*) override { return S_OK; }
    std::vector<LONG> codes;
};

// The list and the settings object differ in lifetime: the list goes when a root is released,
// while the settings outlive their last client pointer.
TEST(ContentRoot, OneProjectListAndOneSettingsObjectPerProcess) {
    auto root = NewRoot();
    auto projects = ProjectsOf(root.Get());
    ComPtr<IDiscProject> project;
    ASSERT_EQ(projects->NewProject(3, project.ReleaseAndGetAddressOf()), S_OK);
    // Compares addresses, so this must be the same object and not merely an equal list.
    EXPECT_EQ(ProjectsOf(root.Get()).Get(), projects.Get());
    // A second root reaches the same list.
    auto other = NewRoot();
    LONG count = 0;
    ProjectsOf(other.Get())->Count(&count);
    EXPECT_EQ(count, 1);
    // Releasing a root destroys the list with its projects; the next one is new and empty.
    project.Detach();
    projects.Detach();
    other.Reset();
    // The first root is still usable after the second is gone, and its next request produces a new
    // list.
    ProjectsOf(root.Get())->Count(&count);
    EXPECT_EQ(count, 0);
    root.Reset();

    auto fresh = NewRoot();
    ComPtr<IRuvolaSettings> settings, again;
    ASSERT_EQ(fresh->GetSettings(settings.ReleaseAndGetAddressOf()), S_OK);
    // The address is kept as a raw pointer, which holds no reference. A new object could happen to
    // land at the same address, so the option value 7 is checked as well to show that the state
    // survived.
    IRuvolaSettings* first = settings.Get();
    settings->SetOption(7);
    settings.Reset();
    ASSERT_EQ(fresh->GetSettings(again.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(again.Get(), first);
    SHORT option = 0;
    again->GetOption(&option);
    EXPECT_EQ(option, 7);
    BSTR path = nullptr;
    // The flag selects between two answers: with true the path is empty here, with false it is an
    // existing folder.
    again->GetTempPath(VARIANT_TRUE, &path);
    EXPECT_EQ(TakeBstr(path), u"");
    again->GetTempPath(VARIANT_FALSE, &path);
    const std::u16string temp = TakeBstr(path);
    EXPECT_TRUE(fs::is_directory(fs::path(Utf16ToUtf8(temp))));
    // Together with the next check this asks for exactly one closing slash: /tmp/ passes, /tmp
    // fails here and /tmp// fails below.
    EXPECT_EQ(temp.back(), u'/');
    EXPECT_NE(temp.substr(temp.size() - 2), u"//");
    // The call is accepted without effect: the path read afterwards is still the earlier one.
    again->SetTempPath(VARIANT_FALSE, u"/elsewhere/");
    again->GetTempPath(VARIANT_FALSE, &path);
    EXPECT_EQ(TakeBstr(path), temp);
}

// A null value name reads the key's default value. A missing key, a missing value and a text too
// long for the buffer all come back as "(none)", so a caller cannot tell them apart.
std::string RegistryText(const std::string& path, const char* value) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
    // Zero-filled, so a stored text shorter than the buffer is terminated even if its stored form
    // has no terminator.
    char text[512] = {};
    DWORD size = sizeof text, type = 0;
    const LONG result = RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    // Closed before the result is looked at, so the handle is released on success and on failure
    // alike.
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(text) : "(none)";
}

// Checks the registry in both directions, from class id to ProgID and back, since a client that
// knows just the name has to find the class id. Unregistering must remove the name again.
TEST(ContentRoot, RegistersItsTwoRootClassesAsInProcessServers) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    for (const auto& [clsid, name] : {std::pair{CLSID_DiscContentAPI, "DiscContentAPI"}, std::pair{CLSID_APIRoot, "APIRoot"}}) {
        const std::string key = "CLSID\\" + GuidToString(clsid);
        EXPECT_EQ(RegistryText(key + "\\InprocServer32", "ThreadingModel"), "Both");
        EXPECT_EQ(RegistryText(key + "\\ProgID", nullptr), std::string("DiscContentKit.") + name);
        EXPECT_EQ(RegistryText(std::string("DiscContentKit.") + name + "\\CLSID", nullptr), GuidToString(clsid));
    }
    // The settings class is reached through the root's GetSettings and must have no entry of its
    // own.
    EXPECT_EQ(RegistryText("CLSID\\" + GuidToString(CLSID_RuvolaSettings), nullptr), "(none)");  // internal
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(RegistryText("DiscContentKit.APIRoot\\CLSID", nullptr), "(none)");
}

// Follows one project through adding, moving, resizing and deleting tracks up to its removal. The
// steps build on each other, because the numbers and codes expected later depend on the order
// reached earlier.
TEST(DiscProject, TracksTheirKindsNumbersAndNotifications) {
    auto root = NewRoot();
    auto projects = ProjectsOf(root.Get());
    ComPtr<IDiscProject> project;
    ASSERT_EQ(projects->NewProject(1, project.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IDiscProject> none;
    // With one project in the list, index 1 is just past the end. That gives success and a null
    // pointer, whereas a negative index is an error, so callers must check the pointer as well as
    // the result.
    EXPECT_EQ(projects->Item(1, none.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(none);
    EXPECT_TRUE(FAILED(projects->Item(-1, none.ReleaseAndGetAddressOf())));

    // Starts at 9, so the 0 expected for an empty project must have been written by the call. The
    // value becomes 2 with an audio track and 4 once a data track joins it.
    BYTE kind = 9;
    project->GetContentKind(&kind);
    EXPECT_EQ(kind, 0);
    ComPtr<IProjectTrack> audio, data, image;
    ASSERT_EQ(project->AddTrack(tkAudio, audio.ReleaseAndGetAddressOf()), S_OK);
    project->GetContentKind(&kind);
    EXPECT_EQ(kind, 2);
    ASSERT_EQ(project->AddTrack(tkData, data.ReleaseAndGetAddressOf()), S_OK);
    project->GetContentKind(&kind);
    EXPECT_EQ(kind, 4);
    ComPtr<IProjectTrack> unknown;
    // A kind that the project does not know is no error either: the call succeeds and gives no
    // track.
    EXPECT_EQ(project->AddTrack(3, unknown.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(unknown);
    ASSERT_EQ(project->AddTrack(tkImage, image.ReleaseAndGetAddressOf()), S_OK);

    // The observers are attached after the tracks were added, so those additions are not among the
    // recorded codes.
    ComPtr<Observer> project_watch(new Observer), track_watch(new Observer);
    As<IProjectItem>(project.Get())->Advise(project_watch.Get());
    // Had this second registration counted, the move below would be recorded twice.
    As<IProjectItem>(project.Get())->Advise(project_watch.Get());  // once only
    As<IProjectItem>(audio.Get())->Advise(track_watch.Get());

    // Track 3 to number 1: the others move down; the project hears 21.
    ASSERT_EQ(image->SetNumber(1), S_OK);
    LONG number = 0;
    image->GetNumber(&number);
    EXPECT_EQ(number, 1);
    audio->GetNumber(&number);
    EXPECT_EQ(number, 2);
    // One code for the whole move, although three numbers change: image from 3 to 1, audio from 1
    // to 2 and data from 2 to 3.
    EXPECT_EQ(project_watch->codes, std::vector<LONG>{kNotifyTrackMoved});
    image->SetNumber(1);  // its own number: nothing
    EXPECT_EQ(project_watch->codes.size(), 1u);
    // What this move sends is not checked; the project's codes are cleared before the next
    // comparison.
    image->SetNumber(10);  // beyond the count: to the end
    image->GetNumber(&number);
    EXPECT_EQ(number, 3);

    // Size changes inside an update notify once.
    auto* audio_track = static_cast<TTrack*>(TProjectItem::ObjectOf(audio.Get()));
    audio_track->BeginUpdate();
    // Neither change is reported until EndUpdate, which sends one code for both. The later
    // SetSize(20) repeats the current value and sends nothing.
    audio_track->SetSize(10);
    audio_track->SetSize(20);
    audio_track->EndUpdate();
    audio_track->SetSize(20);
    // The audio track was renumbered twice above, yet its own observer holds no code for that:
    // moves are reported to the project's observers.
    EXPECT_EQ(track_watch->codes, std::vector<LONG>{kNotifySize});

    // Deleting number 1 renumbers; the project hears 20 and the track 40.
    project_watch->codes.clear();
    // The moves left audio at 1, data at 2 and image at 3, so this deletes the audio track.
    // DeleteTrack takes a number counted from 1, unlike GetTrack, which takes an index from 0.
    ASSERT_EQ(project->DeleteTrack(1), S_OK);
    // The deletion destroyed the track, so the pointer must not release it again.
    audio.Detach();
    data->GetNumber(&number);
    EXPECT_EQ(number, 1);
    image->GetNumber(&number);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(project_watch->codes, std::vector<LONG>{kNotifyTrackList});
    EXPECT_EQ(track_watch->codes.back(), kNotifyDestroyed);

    // The summary counts additions, not the tracks present.
    auto info = As<IDiscProjectInfo>(project.Get());
    LONG audio_count = 0, data_count = 0, other_count = 0;
    info->GetAudioTrackCount(&audio_count);
    info->GetDataTrackCount(&data_count);
    info->GetOtherTrackCount(&other_count);
    // Still 1 although the audio track is gone. The request for kind 3 added nothing, so the image
    // alone makes up the other count.
    EXPECT_EQ(audio_count, 1);
    EXPECT_EQ(data_count, 1);
    EXPECT_EQ(other_count, 1);
    VARIANT_BOOL complete = VARIANT_FALSE;
    info->GetIsComplete(&complete);
    EXPECT_EQ(complete, VARIANT_TRUE);

    // At most 100 tracks.
    LONG count = 0;
    project->GetTrackCount(&count);
    // Begins at the 2 tracks left and adds 98. Each pointer is released at the end of its round
    // without destroying the track, which stays with the project.
    for (; count < 100; ++count) {
        ComPtr<IProjectTrack> t;
        ASSERT_EQ(project->AddTrack(tkReserved, t.ReleaseAndGetAddressOf()), S_OK);
    }
    ComPtr<IProjectTrack> too_many;
    // The 101st track is refused with an error code, the pointer stays empty and the count does
    // not move.
    EXPECT_EQ(project->AddTrack(tkReserved, too_many.ReleaseAndGetAddressOf()), HRESULT(0x85202501u));
    EXPECT_FALSE(too_many);
    project->GetTrackCount(&count);
    EXPECT_EQ(count, 100);

    // Removing the project empties the caller's variable.
    info.Reset();
    // RemoveProject takes the address of a raw pointer and sets it to null, so the reference is
    // first taken out of the smart pointer.
    IDiscProject* going = project.Detach();
    // Removing the project frees its tracks, so the client's pointers to them are dropped
    // beforehand.
    data.Detach();
    image.Detach();
    ASSERT_EQ(projects->RemoveProject(&going), S_OK);
    EXPECT_EQ(going, nullptr);
    projects->Count(&count);
    EXPECT_EQ(count, 0);
    // The observer is held by the test and outlives the project, so the project's last code can
    // still be read here.
    EXPECT_EQ(project_watch->codes.back(), kNotifyDestroyed);
}

// Saves a project, opens it beside the original and compares what came back. Later parts reuse
// both, so the list holds two projects until the last save is opened as a third.
TEST(DiscProject, SavedProjectsOpenWithTheirTracksAndSummary) {
    const fs::path dir = test::ProcessHome().MakeFolder("projects");
    // Four raw sectors, 9408 bytes in all; the size and length checks below rest on this number.
    std::ofstream(dir / "track.bin", std::ios::binary) << std::string(2352 * 4, 'a');
    std::ofstream(dir / "note.txt") << "note";
    auto root = NewRoot();
    auto projects = ProjectsOf(root.Get());
    ComPtr<IDiscProject> project;
    ASSERT_EQ(projects->NewProject(5, project.ReleaseAndGetAddressOf()), S_OK);
    auto cd_text = As<ICDTextInfo>(project.Get());
    cd_text->put_Title(u"Holiday");
    cd_text->put_Performer(u"Family");
    ComPtr<IProjectTrack> data, image, custom;
    project->AddTrack(tkData, data.ReleaseAndGetAddressOf());
    auto data_track = As<IDataTrack>(data.Get());
    data_track->put_VolumeIdentifier(u"HOLIDAY");
    ComPtr<IFileSystemFolder> folder;
    data_track->get_RootFolder(folder.ReleaseAndGetAddressOf());
    ComPtr<IFile> file;
    const std::u16string note = Utf8ToUtf16((dir / "note.txt").string());
    ASSERT_EQ(folder->AddFile(note.c_str(), file.ReleaseAndGetAddressOf()), S_OK);
    project->AddTrack(tkImage, image.ReleaseAndGetAddressOf());
    auto image_track = As<IProjectImageTrack>(image.Get());
    const std::u16string bin = Utf8ToUtf16((dir / "track.bin").string());
    image_track->SetSectorMode(smCDDA_RAW);
    // Also takes the data size from the file: nothing here sets a size, yet the next check finds
    // 9408.
    ASSERT_EQ(image_track->SetFileName(bin.c_str()), S_OK);
    LONGLONG size = 0;
    image_track->GetDataSize(&size);
    EXPECT_EQ(size, 2352 * 4);
    image_track->SetISRCText(u"DEA123456789");
    image_track->SetIndices({0, 75});
    image_track->SetFlagC(VARIANT_TRUE);
    image_track->SetUserValue(42);
    As<ICDTextInfo>(image.Get())->put_Title(u"Intro");
    project->AddTrack(tkCustom, custom.ReleaseAndGetAddressOf());
    // GetISRC copies the text's characters over the caller's bytes and reports them not valid.
    BYTE isrc[16];
    // The marks show which bytes the call wrote. The code has 12 characters, so 12 marks are
    // replaced and the last 4 remain, which also shows that no terminator is added.
    std::fill(std::begin(isrc), std::end(isrc), BYTE('#'));
    VARIANT_BOOL valid = VARIANT_TRUE;
    As<IDiscTrack>(image.Get())->GetISRC(isrc, &valid);
    EXPECT_EQ(valid, VARIANT_FALSE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(isrc), 16), "DEA123456789####");

    const std::u16string path = Utf8ToUtf16((dir / "Holiday.vcd").string());
    ASSERT_EQ(project->Save(path.c_str()), S_OK);
    BSTR name = nullptr;
    project->GetName(&name);
    EXPECT_EQ(TakeBstr(name), u"");  // no title, and the project was never opened from a file

    ComPtr<IDiscProject> opened;
    ASSERT_EQ(projects->OpenProject(path.c_str(), opened.ReleaseAndGetAddressOf()), S_OK);
    opened->GetName(&name);
    EXPECT_EQ(TakeBstr(name), u"Holiday");  // the CD-Text title fills the empty one
    // With the name and the title both emptied, the path is what remains to take a name from:
    // Holiday.vcd without its folder and extension.
    opened->SetName(u"");
    auto* project_object = static_cast<TDiscProject*>(TProjectItem::ObjectOf(opened.Get()));
    project_object->Title.clear();
    opened->GetName(&name);
    EXPECT_EQ(TakeBstr(name), u"Holiday");  // from the file name
    LONG count = 0;
    opened->GetTrackCount(&count);
    EXPECT_EQ(count, 2);  // the custom track is not saved
    BYTE type = 0;
    opened->GetProjectType(&type);
    EXPECT_EQ(type, 5);
    ComPtr<IProjectTrack> read_data, read_image;
    // Indices count from 0 and follow the order in which the tracks were added before saving.
    opened->GetTrack(0, read_data.ReleaseAndGetAddressOf());
    opened->GetTrack(1, read_image.ReleaseAndGetAddressOf());
    BSTR label = nullptr;
    // The text was stored through put_VolumeIdentifier and comes back through the label, so the
    // two calls give access to the same name.
    As<IDataTrack>(read_data.Get())->get_VolumeLabel(&label);
    EXPECT_EQ(TakeBstr(label), u"HOLIDAY");
    auto read_image_track = As<IProjectImageTrack>(read_image.Get());
    LONG mode = 0, user = 0;
    read_image_track->GetSectorMode(&mode);
    read_image_track->GetUserValue(&user);
    EXPECT_EQ(mode, smCDDA_RAW);
    EXPECT_EQ(user, 42);
    std::vector<LONG> indices;
    read_image_track->GetIndices(&indices);
    EXPECT_EQ(indices, (std::vector<LONG>{0, 75}));
    VARIANT_BOOL flag = VARIANT_FALSE;
    read_image_track->GetFlagC(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    BSTR title = nullptr;
    As<ICDTextInfo>(read_image.Get())->get_Title(&title);
    EXPECT_EQ(TakeBstr(title), u"Intro");
    LONG length = 0;
    As<IDiscTrack>(read_image.Get())->get_Length(&length);
    // 9408 / 2352 = 4. Counting in sectors of 2048 bytes would not come out even, at about 4.6.
    EXPECT_EQ(length, 4);  // sectors of its own size, 2352

    // The record alone: a summary that is not in the list.
    ComPtr<IDiscProjectInfo> info;
    // Reads the summary without opening the project, so the list still holds just the two projects
    // counted below.
    ASSERT_EQ(projects->ReadProjectInfo(path.c_str(), info.ReleaseAndGetAddressOf()), S_OK);
    // Starts as true, so the call must write false. A summary read from a file reports itself as
    // incomplete, while that of the live project in the earlier test was complete.
    VARIANT_BOOL complete = VARIANT_TRUE;
    info->GetIsComplete(&complete);
    EXPECT_EQ(complete, VARIANT_FALSE);
    LONG data_count = 0, other_count = 0;
    info->GetDataTrackCount(&data_count);
    info->GetOtherTrackCount(&other_count);
    EXPECT_EQ(data_count, 1);
    // The image and the custom track. The summary counts what was added, so it includes the custom
    // track although that was not saved as a track.
    EXPECT_EQ(other_count, 2);
    projects->Count(&count);
    EXPECT_EQ(count, 2);
    // This summary is not owned by the list, so the client releases it normally instead of
    // detaching it.
    info.Reset();

    // Not a project, and no file at all.
    ComPtr<IDiscProject> bad;
    const std::u16string note_path = note;
    // The file exists but is no project, and the result is still the file-not-found code. For the
    // file that is really missing, any failure is accepted.
    EXPECT_EQ(projects->OpenProject(note_path.c_str(), bad.ReleaseAndGetAddressOf()), STG_E_FILENOTFOUND);
    const std::u16string missing = Utf8ToUtf16((dir / "missing.vcd").string());
    EXPECT_TRUE(FAILED(projects->OpenProject(missing.c_str(), bad.ReleaseAndGetAddressOf())));
    EXPECT_FALSE(bad);
    // Neither failed attempt left an entry in the list.
    projects->Count(&count);
    EXPECT_EQ(count, 2);

    // An image track saved with a data size of 0 reads back with its file's size.
    As<IProjectImageTrack>(read_image.Get())->SetDataSize(0);
    const std::u16string again = Utf8ToUtf16((dir / "again.vcd").string());
    ASSERT_EQ(opened->Save(again.c_str()), S_OK);
    ComPtr<IDiscProject> third;
    ASSERT_EQ(projects->OpenProject(again.c_str(), third.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IProjectTrack> third_image;
    third->GetTrack(1, third_image.ReleaseAndGetAddressOf());
    As<IProjectImageTrack>(third_image.Get())->GetDataSize(&size);
    // A stored 0 is not taken as an empty track: on opening, the size comes from the file again, 4
    // sectors of 2352 bytes.
    EXPECT_EQ(size, 2352 * 4);
    // The root frees them all.
    for (ComPtr<IDiscProject>* p : {std::addressof(project), std::addressof(opened), std::addressof(third)}) p->Detach();
    for (ComPtr<IProjectTrack>* t : {std::addressof(data), std::addressof(image), std::addressof(custom),
                                     std::addressof(read_data), std::addressof(read_image), std::addressof(third_image)})
        t->Detach();
}

}  // namespace
}  // namespace fw::disc::content

namespace fw::disc::content {
namespace {

// A project written through the access layer's copier into a cue sheet and its bin file, the way a
// client hands a project over as the source disc; outside readers judge what came out, and the
// image comes back as a project of image tracks.
TEST(DiscProject, AProjectIsCopiedToAnImageAsADiscAndImportedBack) {
    // Checked before anything is written. GTEST_SKIP returns from the test, so nothing below runs
    // without both tools.
    if (!test::HaveTool("ffmpeg") || !test::HaveTool("isoinfo")) GTEST_SKIP() << "ffmpeg or isoinfo is missing";
    const fs::path dir = test::ProcessHome().MakeFolder("copied");
    // 5000 bytes fill two sectors of 2048 and part of a third, so extracting the exact length
    // shows that the volume records the size and not just whole sectors.
    std::ofstream(dir / "notes.txt") << std::string(5000, 'n');
    // Two seconds of stereo at 44,100 Hz with 16-bit samples are 352,800 bytes, exactly 150
    // sectors of 2352.
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100", "-t", "2", "-ac", "2",
                                     (dir / "song.wav").string()});
    ASSERT_TRUE(made.ok()) << made.output;

    auto root = NewRoot();
    auto projects = ProjectsOf(root.Get());
    ComPtr<IDiscProject> project;
    ASSERT_EQ(projects->NewProject(0, project.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IProjectTrack> data, song;
    project->AddTrack(tkData, data.ReleaseAndGetAddressOf());
    ComPtr<IFileSystemFolder> folder;
    As<IDataTrack>(data.Get())->put_VolumeIdentifier(u"COPIED");
    As<IDataTrack>(data.Get())->get_RootFolder(folder.ReleaseAndGetAddressOf());
    ComPtr<IFile> file;
    ASSERT_EQ(folder->AddFile(Utf8ToUtf16((dir / "notes.txt").string()).c_str(), file.ReleaseAndGetAddressOf()), S_OK);
    // Added after the data track, so it becomes track 02 in the sheet.
    project->AddTrack(tkAudio, song.ReleaseAndGetAddressOf());
    ASSERT_EQ(As<IProjectAudioTrack>(song.Get())->SetFileName(Utf8ToUtf16((dir / "song.wav").string()).c_str()), S_OK);

    ComPtr<TImageDisc> target(new TImageDisc);
    // File name and format are set before the copier starts, because they decide where and in what
    // form the target is written.
    target->FileName = (dir / "out.cue").string();
    target->Format = difCUE_BIN;
    ComPtr<IDiscCopier2> copier;
    ASSERT_EQ(CreateDiscCopier(nullptr, IDiscCopier2::kIid, reinterpret_cast<void**>(copier.ReleaseAndGetAddressOf())),
              S_OK);
    // The temporary interface pointer goes at the end of the statement, while the project itself
    // stays alive through the copy.
    copier->put_SrcDisc(As<IDisc>(project.Get()).Get());
    copier->put_DstDisc(target.Get());
    ASSERT_EQ(copier->Start(), S_OK);
    // Copier and target are let go before the files are read, so nothing they hold open stands
    // between the test and the finished output.
    copier.Reset();
    target.Reset();

    // The data track's sectors are an ISO 9660 volume with the file; the audio track's bytes are
    // the song's samples.
    const std::string bin = test::ReadFileBytes(dir / "out.bin");
    const std::string sheet = test::ReadFileBytes(dir / "out.cue");
    EXPECT_NE(sheet.find("TRACK 01 MODE1/2048"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("TRACK 02 AUDIO"), std::string::npos) << sheet;
    // The bin begins with the data track.
    const auto listed = test::RunTool({"isoinfo", "-d", "-i", (dir / "out.bin").string()});
    EXPECT_NE(listed.output.find("Volume id: COPIED"), std::string::npos) << listed.output;
    // ISO 9660 stores the name in capitals with a version number, so notes.txt is asked for as
    // NOTES.TXT;1.
    const auto extracted = test::RunTool({"isoinfo", "-i", (dir / "out.bin").string(), "-x", "/NOTES.TXT;1"});
    // Compared inside EXPECT_TRUE with a shortened message, so a failure does not print all 5000
    // characters twice.
    EXPECT_TRUE(extracted.output == std::string(5000, 'n')) << extracted.output.substr(0, 200);
    // Decodes the song to bare 16-bit little-endian samples without a header, the form in which
    // the audio track is expected in the bin file.
    const auto raw = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (dir / "song.wav").string(),
                                    "-f", "s16le", (dir / "song.raw").string()});
    ASSERT_TRUE(raw.ok()) << raw.output;
    const std::string samples = test::ReadFileBytes(dir / "song.raw");
    // The search starts after the 16 sectors that an ISO 9660 volume reserves at its beginning.
    // Finding the first 4096 bytes gives the place; the comparison below then covers the entire
    // song from there.
    const size_t audio_at = bin.find(samples.substr(0, 4096), 16 * 2048);
    ASSERT_NE(audio_at, std::string::npos);
    // compare uses no more bytes than the bin file still has, so a track that was cut short counts
    // as a difference.
    EXPECT_TRUE(bin.compare(audio_at, samples.size(), samples) == 0);
    // Not required for this test, so its absence drops these two checks without skipping the rest.
    if (test::HaveTool("cdrdao")) {
        // Runs inside the output folder, so a bare file name in the sheet is found.
        const auto toc = test::RunTool({"sh", "-c", "cd '" + dir.string() + "' && cdrdao show-toc out.cue"});
        EXPECT_NE(toc.output.find("AUDIO"), std::string::npos) << toc.output;
        EXPECT_NE(toc.output.find("MODE1"), std::string::npos) << toc.output;
    }

    // The image as a source disc gives a project of image tracks over the bin file.
    ComPtr<TImageDisc> source(new TImageDisc);
    // Only the file name is given this time, and the import works without a format being set.
    source->FileName = (dir / "out.cue").string();
    ComPtr<IDiscProject> imported;
    ASSERT_EQ(projects->ImportDisc(source.Get(), imported.ReleaseAndGetAddressOf()), S_OK);
    LONG count = 0;
    imported->GetTrackCount(&count);
    ASSERT_EQ(count, 2);
    ComPtr<IProjectTrack> first, second;
    imported->GetTrack(0, first.ReleaseAndGetAddressOf());
    imported->GetTrack(1, second.ReleaseAndGetAddressOf());
    LONG mode = 0, length = 0;
    LONGLONG size = 0, offset = 0;
    As<IProjectImageTrack>(first.Get())->GetDataSize(&size);
    LONG first_mode = 0;
    As<IProjectImageTrack>(first.Get())->GetSectorMode(&first_mode);
    EXPECT_EQ(first_mode, smMode1_ISO);
    // A volume must be longer than its 16 reserved sectors. The upper bound is not an equality,
    // because gap sectors may lie between the data and the song.
    EXPECT_GT(size, 16 * 2048);
    EXPECT_LE(size, LONGLONG(audio_at));
    As<IProjectImageTrack>(second.Get())->GetSectorMode(&mode);
    As<IProjectImageTrack>(second.Get())->GetStartOffset(&offset);
    As<IDiscTrack>(second.Get())->get_Length(&length);
    EXPECT_EQ(mode, smCDDA_RAW);
    // The track starts at the song's first sample, so a gap stored before it is not part of the
    // imported track.
    EXPECT_EQ(offset, LONGLONG(audio_at));
    // Rounds up to whole sectors: 352,800 bytes give 150, and a single byte more would give 151.
    EXPECT_EQ(length, LONG((samples.size() + 2351) / 2352));
    auto* imported_object = static_cast<TDiscProject*>(TProjectItem::ObjectOf(imported.Get()));
    // The new project takes its path from the imported sheet with the extension changed, out.cue
    // to out.vcd.
    EXPECT_EQ(imported_object->FileName, (dir / "out.vcd").string());
    for (ComPtr<IProjectTrack>* t : {std::addressof(data), std::addressof(song), std::addressof(first),
                                     std::addressof(second)})
        t->Detach();
    project.Detach();
    imported.Detach();
}

}  // namespace
}  // namespace fw::disc::content

namespace fw::disc::content {
namespace {

// A video CD track of an MPEG-1 program stream, copied through the access layer into a cue sheet
// and its bin file: cdrdao reads the sheet, and every sector of the track carries its subheader
// twice, the last pack's with the end-of-file bit, and only empty sectors after it.
TEST(DiscProject, AnMpegTrackIsCopiedAsFormTwoSectorsThatCdrdaoReads) {
    // Here cdrdao is required and not optional, since its reading of the sheet is the main check.
    if (!test::HaveTool("ffmpeg") || !test::HaveTool("cdrdao")) GTEST_SKIP() << "ffmpeg or cdrdao is missing";
    const fs::path dir = test::ProcessHome().MakeFolder("vcd-copied");
    // The pal-vcd target makes ffmpeg produce a video CD stream with both picture and sound, so
    // both kinds of sector occur in the track.
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=352x288:rate=25", "-f", "lavfi", "-i", "sine=r=44100", "-t", "2",
                                     "-target", "pal-vcd", (dir / "clip.mpg").string()});
    ASSERT_TRUE(made.ok()) << made.output;

    auto root = NewRoot();
    auto projects = ProjectsOf(root.Get());
    ComPtr<IDiscProject> project;
    ASSERT_EQ(projects->NewProject(0, project.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IProjectTrack> track;
    ASSERT_EQ(project->AddTrack(tkImage, track.ReleaseAndGetAddressOf()), S_OK);
    auto image = As<IProjectImageTrack>(track.Get());
    ASSERT_EQ(image->SetFileName(Utf8ToUtf16((dir / "clip.mpg").string()).c_str()), S_OK);
    ASSERT_EQ(image->SetVideoMode(1), S_OK);
    ASSERT_EQ(image->SetSectorMode(smMode2_XA12_sh), S_OK);

    ComPtr<TImageDisc> target(new TImageDisc);
    target->FileName = (dir / "out.cue").string();
    target->Format = difCUE_BIN;
    ComPtr<IDiscCopier2> copier;
    ASSERT_EQ(CreateDiscCopier(nullptr, IDiscCopier2::kIid, reinterpret_cast<void**>(copier.ReleaseAndGetAddressOf())),
              S_OK);
    copier->put_SrcDisc(As<IDisc>(project.Get()).Get());
    copier->put_DstDisc(target.Get());
    ASSERT_EQ(copier->Start(), S_OK);
    copier.Reset();
    target.Reset();

    const std::string sheet = test::ReadFileBytes(dir / "out.cue");
    const auto toc = test::RunTool({"sh", "-c", "cd '" + dir.string() + "' && cdrdao show-toc out.cue"});
    EXPECT_TRUE(toc.ok()) << toc.output;
    EXPECT_NE(toc.output.find("MODE2"), std::string::npos) << sheet << toc.output;
    const std::string bin = test::ReadFileBytes(dir / "out.bin");
    // Raw sectors of 2352 bytes: sync, header with mode 2, then the 2336 bytes of the track.
    const size_t size = sheet.find("/2336") != std::string::npos ? 2336 : 2352;
    const size_t skip = size == 2352 ? 16 : 0;
    // The offsets in the loop assume whole sectors, so a remainder ends the test here.
    ASSERT_EQ(bin.size() % size, 0u) << sheet;
    const size_t sectors = bin.size() / size;
    size_t video = 0, audio = 0, last = 0, ends = 0;
    for (size_t i = 0; i < sectors; ++i) {
        const char* sector = bin.data() + i * size + skip;
        if (skip != 0) {
            // Byte 15 is the last of the header and holds the sector mode; the shorter form has no
            // header to check.
            EXPECT_EQ(uint8_t(bin[i * size + 15]), 2) << i;
        }
        // The subheader is four bytes, stored twice in a row, so bytes 0 to 3 must equal bytes 4
        // to 7.
        ASSERT_EQ(std::string(sector, 4), std::string(sector + 4, 4)) << i;
        // The third subheader byte is a set of bits: 0x02 marks video, 0x04 audio and 0x80 the end
        // of the file.
        const uint8_t submode = uint8_t(sector[2]);
        if (submode & 0x02) ++video;
        if (submode & 0x04) ++audio;
        if (submode & 0x80) {
            last = i;
            ++ends;
        }
    }
    // Lower bounds, since the exact number of packs depends on the encoder.
    EXPECT_GT(video, 10u);
    EXPECT_GT(audio, 10u);
    // Exactly one sector ends the file, which makes the index in last meaningful for the checks
    // below.
    EXPECT_EQ(ends, 1u);
    // The marked sector must still hold a pack, which begins with 00 00 01 BA right after the 8
    // subheader bytes. The length 4 is given because the text starts with a zero byte and would
    // otherwise be taken as empty.
    EXPECT_EQ(std::string(bin.data() + last * size + skip + 8, 4), std::string("\x00\x00\x01\xBA", 4));
    // 0x60 is the form 2 bit 0x20 with the real-time bit 0x40, and no video, audio or end-of-file
    // bit. Sectors after the end therefore carry no content of the stream.
    for (size_t i = last + 1; i < sectors; ++i) EXPECT_EQ(uint8_t(bin[i * size + skip + 2]), 0x60) << i;
    track.Detach();
    project.Detach();
}

}  // namespace
}  // namespace fw::disc::content
