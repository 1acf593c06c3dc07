#include "platform/system/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "platform/system/atomic_file.h"
#include "platform/system/atomic_folder.h"
#include "platform/system/file.h"
#include "platform/system/file_search.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

using fw::test::ReadFileBytes;

// Runs `hold` in a child process, which says through the function it is given whether it holds what
// it made, and then keeps it until Kill ends the child with SIGKILL, as a crash would.
class HoldingChild {
public:
    explicit HoldingChild(const std::function<void(const std::function<void(bool)>&)>& hold) {
        int fds[2];
        if (pipe(fds) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            hold([&](bool held) {
                const char said = held ? 'y' : 'n';
                (void)!write(fds[1], &said, 1);
                pause();
                _exit(0);
            });
            _exit(1);
        }
        char said = 0;
        _holds = read(fds[0], &said, 1) == 1 && said == 'y';
        close(fds[0]);
        close(fds[1]);
    }
    ~HoldingChild() { Kill(); }
    bool Holds() const { return _holds; }
    void Kill() {
        if (_pid <= 0) return;
        kill(_pid, SIGKILL);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
    }

private:
    pid_t _pid = -1;
    bool _holds = false;
};

TEST(Files, InfoReadOnlyAndTimes) {
    const auto folder = fw::test::ProcessHome().MakeFolder("info");
    std::ofstream(folder / "clip.avi") << "12345";
    std::ofstream(folder / ".hidden") << "";
    const auto info = fw::GetFileInfo((folder / "clip.avi").string());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "clip.avi");
    EXPECT_EQ(info->size, 5u);
    EXPECT_FALSE(info->is_folder || info->is_hidden || info->is_read_only);
    const auto now = std::chrono::system_clock::now();
    EXPECT_LT(std::chrono::abs(now - info->created), std::chrono::minutes(1));
    EXPECT_LE(info->created, info->modified + std::chrono::seconds(1));
    EXPECT_TRUE(fw::GetFileInfo((folder / ".hidden").string())->is_hidden);
    EXPECT_TRUE(fw::GetFileInfo(folder.string())->is_folder);
    EXPECT_FALSE(fw::GetFileInfo((folder / "absent").string()));

    ASSERT_TRUE(fw::SetReadOnly((folder / "clip.avi").string(), true));
    EXPECT_TRUE(fw::GetFileInfo((folder / "clip.avi").string())->is_read_only);
    ASSERT_TRUE(fw::SetReadOnly((folder / "clip.avi").string(), false));
    EXPECT_FALSE(fw::GetFileInfo((folder / "clip.avi").string())->is_read_only);
    EXPECT_FALSE(fw::SetReadOnly((folder / "absent").string(), true));
}

TEST(Files, RemovingNeverFollowsALink) {
    const auto root = fw::test::ProcessHome().MakeFolder("remove");
    const auto outside = root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious.txt") << "keep";
    const auto tree = root / "tree";
    fs::create_directories(tree / "sub");
    std::ofstream(tree / "sub" / "f.txt") << "x";
    fs::create_directory_symlink(outside, tree / "sub" / "link-to-outside");
    fs::create_symlink(outside / "precious.txt", tree / "file-link");

    EXPECT_TRUE(fw::RemoveTree(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep");

    fs::create_symlink(outside / "precious.txt", root / "alias");
    EXPECT_TRUE(fw::RemoveFile((root / "alias").string()));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_FALSE(fw::RemoveFile(outside.string()));  // a folder is not a file
    EXPECT_FALSE(fw::RemoveTree((root / "absent").string()));
}

TEST(Files, MoveNeverReplacesAndCopyKeepsAnExistingTargetWhenAsked) {
    const auto root = fw::test::ProcessHome().MakeFolder("move");
    std::ofstream(root / "a") << "A";
    std::ofstream(root / "b") << "B";
    EXPECT_FALSE(fw::MoveFile((root / "a").string(), (root / "b").string()));
    EXPECT_EQ(ReadFileBytes(root / "b"), "B");
    EXPECT_TRUE(fw::MoveFile((root / "a").string(), (root / "c").string()));
    EXPECT_EQ(ReadFileBytes(root / "c"), "A");
    EXPECT_FALSE(fw::CopyFile((root / "c").string(), (root / "b").string(), true));
    EXPECT_EQ(ReadFileBytes(root / "b"), "B");
    EXPECT_TRUE(fw::CopyFile((root / "c").string(), (root / "b").string(), false));
    EXPECT_EQ(ReadFileBytes(root / "b"), "A");
}

// An output is told from an input by what the names lead to, never by their text.
TEST(Files, SameFileIsToldByIdentityWhateverNamesIt) {
    const auto root = fw::test::ProcessHome().MakeFolder("same-file");
    fs::create_directories(root / "real" / "sub");
    std::ofstream(root / "real" / "src.avi") << "video";
    std::ofstream(root / "real" / "other.avi") << "video";
    fs::create_directory_symlink(root / "real", root / "link");
    fs::create_symlink(root / "real" / "src.avi", root / "alias.avi");
    fs::create_symlink(root / "real" / "gone.avi", root / "dangling.avi");
    fs::create_hard_link(root / "real" / "src.avi", root / "hard.avi");
    const std::string src = (root / "real" / "src.avi").string();
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {src, src, true},
        {(root / "link" / "src.avi").string(), src, true},
        {(root / "alias.avi").string(), src, true},
        {(root / "hard.avi").string(), src, true},
        {(root / "real" / "sub" / ".." / "src.avi").string(), src, true},
        {(root / "real" / "other.avi").string(), src, false},
        // Names of nothing yet: one place only when both would make the same entry.
        {(root / "link" / "new.avi").string(), (root / "real" / "new.avi").string(), true},
        {(root / "dangling.avi").string(), (root / "real" / "gone.avi").string(), true},
        {(root / "real" / "new.avi").string(), (root / "real" / "new2.avi").string(), false},
        {(root / "absent" / "x.avi").string(), (root / "absent" / "x.avi").string(), false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(fw::IsSameFile(c.a, c.b), c.same);
        EXPECT_EQ(fw::IsSameFile(c.b, c.a), c.same);
    }
}

TEST(FileSearch, MatchesWildcardsLikeUsersExpect) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.avi", "clip.AVI", true},
        {"*.avi", "clip.avi.bak", false},
        {"title_*.avi", "title_0001.avi", true},
        {"clip?.mpg", "clip1.mpg", true},
        {"clip?.mpg", "clip12.mpg", false},
        {"*.*", "README", true},
        {"*", ".hidden", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"name.*", "name", true},
        {"", "x", false},
        {"*x", "x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

TEST(FileSearch, ListsRecursivelyWithoutFollowingLinks) {
    const auto root = fw::test::ProcessHome().MakeFolder("search");
    fs::create_directories(root / "b" / "deep");
    std::ofstream(root / "one.avi") << "1";
    std::ofstream(root / "Two.AVI") << "22";
    std::ofstream(root / "note.txt") << "";
    std::ofstream(root / "b" / "deep" / "three.avi") << "333";
    fs::create_directory_symlink(root, root / "b" / "loop");  // would recurse forever if followed
    const auto cwd = fs::current_path();

    fw::FileSearch search((root / "*.avi").string());
    ASSERT_TRUE(search.IsValid());
    std::vector<std::string> names;
    fw::FileInfo info;
    while (search.Next(info))
        names.push_back(info.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Two.AVI", "one.avi"}));

    fw::SearchOptions options;
    options.recursive = true;
    const auto found = fw::FindFiles(root.string(), "*.avi", options);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].path, (root / "b" / "deep" / "three.avi").string());
    EXPECT_EQ(found[2].info.size, 3u);
    EXPECT_EQ(fs::current_path(), cwd);

    fw::FileSearch all(root.string());
    int count = 0;
    bool saw_folder = false;
    while (all.Next(info)) {
        ++count;
        saw_folder |= info.name == "b" && info.is_folder;
    }
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(saw_folder);
    EXPECT_FALSE(fw::FileSearch((root / "absent" / "*").string()).IsValid());
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
    const auto root = fw::test::ProcessHome().MakeFolder("atomic");
    const auto target = root / "movie.fwp";
    std::ofstream(target) << "old contents";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        fw::AtomicFile file(target.string());
        ASSERT_TRUE(file.IsReady());
        file.Write("new", 3);
        EXPECT_EQ(ReadFileBytes(target), "old contents");  // nothing shows before Commit
    }
    EXPECT_EQ(ReadFileBytes(target), "old contents");  // dropped without Commit
    {
        fw::AtomicFile file(target.string());
        file.Write("new", 3);
        ASSERT_TRUE(file.Commit()) << file.LastError();
    }
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);

    // Through a link: the link stays and its file changes.
    const auto link = root / "link.fwp";
    fs::create_symlink(target, link);
    {
        fw::AtomicFile file(link.string());
        file.Write("via link", 8);
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "via link");

    // A read-only target stays as it is.
    const auto locked = root / "locked.fwp";
    std::ofstream(locked) << "protected";
    fw::SetReadOnly(locked.string(), true);
    fw::AtomicFile refused(locked.string());
    EXPECT_FALSE(refused.IsReady());
    EXPECT_THROW(refused.Write("x", 1), CFileException);
    EXPECT_FALSE(refused.Commit());
    EXPECT_EQ(ReadFileBytes(locked), "protected");

    fw::AtomicFile nowhere((root / "missing" / "x").string());
    EXPECT_FALSE(nowhere.IsReady());
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_FALSE(nowhere.LastError().empty());
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFile) {
    const auto root = fw::test::ProcessHome().MakeFolder("atomic-limit");
    const auto target = root / "big.xml";
    std::ofstream(target) << "the old, complete file";
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        fw::AtomicFile file(target.string());
        std::string block(600, 'n');
        bool threw = false;
        try {
            file.Write(block.data(), 600);
            file.Write(block.data(), 600);
        } catch (const CFileException&) {
            threw = true;
        }
        _exit(threw && !file.Commit() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileBytes(target), "the old, complete file");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST(AtomicFolder, ReplacesTheWholeSetOrNothing) {
    const auto root = fw::test::ProcessHome().MakeFolder("atomic-folder");
    const auto target = root / "VIDEO_TS";
    fs::create_directory(target);
    std::ofstream(target / "VIDEO_TS.IFO") << "old ifo";
    std::ofstream(target / "VTS_01_1.VOB") << "old vob";
    auto entries = [&](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    };
    {
        fw::AtomicFolder folder(target.string());
        ASSERT_TRUE(folder.IsReady()) << folder.LastError();
        fs::create_directory(folder.NewFolder());
        std::ofstream(fs::path(folder.NewFolder()) / "VIDEO_TS.IFO") << "half";
        std::ofstream(fs::path(folder.WorkFolder()) / "work.tmp") << "work";
    }
    // Dropped: the old set as it was, and nothing beside it.
    EXPECT_EQ(entries(target), (std::set<std::string>{"VIDEO_TS.IFO", "VTS_01_1.VOB"}));
    EXPECT_EQ(ReadFileBytes(target / "VTS_01_1.VOB"), "old vob");
    EXPECT_EQ(entries(root), std::set<std::string>{"VIDEO_TS"});

    {
        fw::AtomicFolder folder(target.string());
        fs::create_directory(folder.NewFolder());
        std::ofstream(fs::path(folder.NewFolder()) / "VIDEO_TS.IFO") << "new ifo";
        std::ofstream(fs::path(folder.WorkFolder()) / "work.tmp") << "work";
        ASSERT_TRUE(folder.Commit()) << folder.LastError();
    }
    // The new set alone: no old VOB, no work file, no work folder.
    EXPECT_EQ(entries(target), std::set<std::string>{"VIDEO_TS.IFO"});
    EXPECT_EQ(ReadFileBytes(target / "VIDEO_TS.IFO"), "new ifo");
    EXPECT_EQ(entries(root), std::set<std::string>{"VIDEO_TS"});

    // Into a place where nothing was, and a file in the way is not replaced.
    const auto fresh = root / "DVD";
    {
        fw::AtomicFolder folder(fresh.string());
        ASSERT_TRUE(folder.Commit()) << folder.LastError();
    }
    EXPECT_TRUE(fs::is_directory(fresh));
    std::ofstream(root / "plain") << "a file";
    fw::AtomicFolder blocked((root / "plain").string());
    EXPECT_FALSE(blocked.Commit());
    EXPECT_EQ(ReadFileBytes(root / "plain"), "a file");
}

// A make killed midway leaves its temporary beside the target, never under the target's name; the
// next make of that target clears it, but not what a make still running holds, nor anything else.
TEST(AtomicFolder, TheNextMakeClearsWhatKilledMakesLeft) {
    const auto root = fw::test::ProcessHome().MakeFolder("atomic-leftovers");
    const auto folder_target = root / "DVD";
    const auto file_target = root / "disc.iso";
    const auto named_target = root / "Capture.avi";
    // Each make kills itself midway, its objects alive.
    auto killed_make = [&](auto make) {
        const pid_t child = fork();
        if (child == 0) {
            make();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status);
    };
    ASSERT_TRUE(killed_make([&] {
        fw::AtomicFolder folder(folder_target.string());
        fs::create_directory(folder.NewFolder());
        std::ofstream(fs::path(folder.NewFolder()) / "disc.iso") << "partial";
        raise(SIGKILL);
    }));
    ASSERT_TRUE(killed_make([&] {
        fw::AtomicFile file(file_target.string());
        file.Write("partial", 7);
        raise(SIGKILL);
    }));
    ASSERT_TRUE(killed_make([&] {
        std::string error;
        std::ofstream(fw::MakeTemporaryBeside(named_target.string(), &error)) << "partial";
        raise(SIGKILL);
    }));
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(root)) found.insert(entry.path().filename().string());
        return found;
    };
    ASSERT_EQ(names().size(), 3u);
    for (const char* name : {"DVD", "disc.iso", "Capture.avi"}) EXPECT_FALSE(names().count(name)) << name;
    std::ofstream(root / ".DVD.keep") << "not a work folder";
    std::ofstream(root / ".disc.iso.mine00.txt") << "not a temporary";

    // Live makes of the same targets are left alone by each other's clearing.
    std::string error;
    fw::AtomicFolder live_folder(folder_target.string());
    fw::AtomicFile live_file(file_target.string());
    const std::string live_named = fw::MakeTemporaryBeside(named_target.string(), &error);
    ASSERT_TRUE(live_folder.IsReady() && live_file.IsReady() && !live_named.empty());
    fw::AtomicFolder second_folder(folder_target.string());
    fw::AtomicFile second_file(file_target.string());
    const std::string second_named = fw::MakeTemporaryBeside(named_target.string(), &error);
    EXPECT_TRUE(fs::is_directory(live_folder.WorkFolder()));
    EXPECT_TRUE(fs::exists(live_named));
    EXPECT_EQ(names().size(), 2u + 6u);  // the two that are no temporaries, and six live ones

    fw::DropTemporary(live_named);
    fw::DropTemporary(second_named);
    live_folder.Discard();
    second_folder.Discard();
    live_file.Discard();
    second_file.Discard();
    EXPECT_EQ(names(), (std::set<std::string>{".DVD.keep", ".disc.iso.mine00.txt"}));
}

// Two makes of one file never share a working file: the second, in this process or another, is
// told that the file is in use while the first runs, even where a writer has replaced the working
// file; a killed make's working file goes with the next make.
TEST(WorkingFile, OneMakeOfAFileAtATimeUnderANameOfItsOwn) {
    const auto root = fw::test::ProcessHome().MakeFolder("working-file");
    const std::string target = (root / "same.avi").string();
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(root)) found.insert(entry.path().filename().string());
        return found;
    };
    {
        fw::WorkingFile first(target);
        ASSERT_TRUE(first.IsReady()) << first.LastError();
        // The target's own name, in a hidden folder of this make's beside it.
        EXPECT_EQ(fs::path(first.Path()).filename(), "same.avi");
        EXPECT_EQ(fs::path(first.Path()).parent_path().parent_path(), root);
        EXPECT_EQ(fs::path(first.Path()).parent_path().filename().string().rfind(".same.avi.", 0), 0u);
        fw::WorkingFile second(target);
        EXPECT_FALSE(second.IsReady());
        EXPECT_TRUE(second.InUse());
        EXPECT_NE(second.LastError().find("in use"), std::string::npos);
        EXPECT_EQ(names().size(), 1u);  // the second made nothing
        // A writer that puts a new file in the working file's place keeps the make's hold.
        std::ofstream(first.Path() + ".new") << "made";
        fs::rename(first.Path() + ".new", first.Path());
        EXPECT_TRUE(fw::WorkingFile(target).InUse());
        ASSERT_TRUE(first.Commit()) << first.LastError();
    }
    EXPECT_EQ(ReadFileBytes(root / "same.avi"), "made");
    EXPECT_EQ(names(), std::set<std::string>{"same.avi"});

    // Another process's live make, then the same make killed.
    HoldingChild other([&](const auto& tell) {
        fw::WorkingFile held(target);
        if (held.IsReady()) std::ofstream(held.Path()) << "partial";
        tell(held.IsReady());
    });
    ASSERT_TRUE(other.Holds());
    EXPECT_TRUE(fw::WorkingFile(target).InUse());
    EXPECT_EQ(names().size(), 2u);
    other.Kill();
    {
        fw::WorkingFile next(target);
        ASSERT_TRUE(next.IsReady()) << next.LastError();
        EXPECT_EQ(names().size(), 2u);  // the killed make's file is gone, this one's is there
        // Dropped, it leaves the target as it was.
    }
    EXPECT_EQ(names(), std::set<std::string>{"same.avi"});
    EXPECT_EQ(ReadFileBytes(root / "same.avi"), "made");
    EXPECT_FALSE(fw::WorkingFile((root / "absent" / "x.avi").string()).IsReady());
}

TEST(FolderLock, OneMakeAtATimeAndADeadOneDoesNotBlock) {
    const auto root = fw::test::ProcessHome().MakeFolder("folder-lock");
    {
        fw::FolderLock first(root.string());
        ASSERT_TRUE(first.IsHeld()) << first.LastError();
        fw::FolderLock second(root.string());
        EXPECT_FALSE(second.IsHeld());
        EXPECT_TRUE(second.InUse());
        EXPECT_NE(second.LastError().find("in use"), std::string::npos);
    }
    HoldingChild other([&](const auto& tell) {
        fw::FolderLock held(root.string());
        tell(held.IsHeld());
    });
    ASSERT_TRUE(other.Holds());
    EXPECT_TRUE(fw::FolderLock(root.string()).InUse());  // another process's make
    other.Kill();
    EXPECT_TRUE(fw::FolderLock(root.string()).IsHeld());
    EXPECT_FALSE(fw::FolderLock((root / "absent").string()).IsHeld());
}

}  // namespace

namespace {

// Whether `open` answers within a few seconds, run in a child so that an open that waits forever
// fails the test instead of holding it; `open` itself says whether it refused as it should.
bool AnswersAtOnce(const std::function<bool()>& open) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(5);
        _exit(open() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A user's file that is a named pipe or a socket, with nobody at its other end, is refused at once
// by every open for reading; a regular file still reads, with reads that wait as they always do.
TEST(Files, AReadOfAPipeOrASocketIsRefusedAtOnce) {
    const auto root = fw::test::ProcessHome().MakeFolder("pipes");
    const std::string pipe = (root / "photo.jpg").string(), plain = (root / "plain.jpg").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string socket = (root / "sound.wav").string();
    ASSERT_EQ(std::system(("python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " + socket).c_str()),
              0);
    std::ofstream(plain) << "bytes";
    for (const std::string& path : {pipe, socket}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(AnswersAtOnce([&] { return fw::OpenFileForReading(path) < 0 && errno == ENXIO; }));
        EXPECT_TRUE(AnswersAtOnce([&] { return fw::OpenFileStreamForReading(path) == nullptr; }));
        EXPECT_TRUE(AnswersAtOnce([&] {
            std::ifstream in;
            return !fw::OpenFileStreamForReading(in, path) && !in.is_open();
        }));
        // Asked before a capture replaces a file of that name.
        EXPECT_TRUE(AnswersAtOnce([&] { return !fw::IsHeldByAnother(path); }));
        EXPECT_TRUE(AnswersAtOnce([&] {
            CFile file;
            CFileException error(CFileException::none, 0, "");
            return !file.Open(path, CFile::modeRead | CFile::shareDenyNone, &error) && error.m_lOsError == ENXIO;
        }));
    }
    const int fd = fw::OpenFileForReading(plain);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    char got[5] = {};
    EXPECT_EQ(read(fd, got, sizeof got), 5);
    close(fd);
    CFile file;
    ASSERT_TRUE(file.Open(plain, CFile::modeRead));
    EXPECT_EQ(fcntl(file.m_hFile, F_GETFL) & O_NONBLOCK, 0);
    std::ifstream in;
    ASSERT_TRUE(fw::OpenFileStreamForReading(in, plain));
    std::string text;
    EXPECT_TRUE(std::getline(in, text));
    EXPECT_EQ(text, "bytes");
}
