// The tree through its client interfaces.

#include "disc/content/tree_interfaces.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "disc/content/data_track.h"
#include "platform/object/utf.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

// Converts a string returned by a getter and frees it, so one BSTR may pass through here once; the
// caller's pointer dangles afterwards and must be filled again before the next Take. Null reads as
// an empty string, and SysFreeString accepts null.
std::u16string Take(BSTR text) {
    std::u16string out = text != nullptr ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return out;
}

TEST(TreeInterfaces, ClientsBuildAndReadTheTree) {
    const auto dir = test::ProcessHome().MakeFolder("iface");
    // 2049 bytes is one more than a 2048-byte sector, so the sector count below has to round up to
    // 2.
    std::ofstream(dir / "pagefile.sys", std::ios::binary) << std::string(2049, 'p');
    TDataTrack track;
    IFileSystemFolder* root = FolderInterface(&track.Root());
    IFileSystemFolder *a = nullptr, *b = nullptr, *again = nullptr;
    ASSERT_EQ(root->AddFolder(u"a", &a), S_OK);
    ASSERT_EQ(a->AddFolder(u"b", &b), S_OK);
    // A second folder of the same name is not refused, nor is the first one handed back: the new
    // folder is renamed to "a (2)".
    ASSERT_EQ(root->AddFolder(u"a", &again), S_OK);
    BSTR text = nullptr;
    b->get_Path(&text);
    EXPECT_EQ(Take(text), u"\\a\\b");
    again->get_Name(&text);
    EXPECT_EQ(Take(text), u"a (2)");
    LONG index = 0;
    root->get_Index(&index);
    EXPECT_EQ(index, -1);
    // Starts from a non-null value so that the check proves get_Parent writes null itself for the
    // root.
    IFileSystemFolder* parent = reinterpret_cast<IFileSystemFolder*>(1);
    root->get_Parent(&parent);
    EXPECT_EQ(parent, nullptr);

    IFile* file = nullptr;
    ASSERT_EQ(b->AddFile(Utf8ToUtf16((dir / "pagefile.sys").string()).c_str(), &file), S_OK);
    ASSERT_NE(file, nullptr);
    LONG sectors = 0, checksum = 0;
    file->get_SectorCount(&sectors);
    file->get_Checksum(&checksum);
    EXPECT_EQ(sectors, 2);
    EXPECT_EQ(checksum, -1);
    VARIANT_BOOL excluded = VARIANT_FALSE;
    // The new track's own filter lists PAGEFILE.SYS, as the next test shows, so the lower-case
    // name is excluded without any pattern being added.
    file->get_Excluded(&excluded);
    EXPECT_EQ(excluded, VARIANT_TRUE);
    file->get_Path(&text);
    EXPECT_EQ(Take(text), u"\\a\\b\\pagefile.sys");
    ASSERT_EQ(file->put_Name(u"swap file.sys"), S_OK);
    // The short name follows the rename: the space is dropped and the rest put in upper case,
    // which leaves exactly eight characters before the dot.
    file->get_ShortName(&text);
    EXPECT_EQ(Take(text), u"SWAPFILE.SYS");

    IFileSystemFileList* files = nullptr;
    b->get_Files(&files);
    LONG count = 0;
    files->get_Count(&count);
    EXPECT_EQ(count, 1);
    IFile* none = nullptr;
    EXPECT_EQ(files->get_Item(5, &none), E_INVALIDARG);
    IFileSystemFolderList* folders = nullptr;
    root->get_Folders(&folders);
    IFileSystemFolder* found = nullptr;
    folders->Find(u"A", &found);
    EXPECT_EQ(found, a);  // names compare without regard to case
    VARIANT_BOOL moved = VARIANT_FALSE;
    ASSERT_EQ(again->MoveFolder(b, &moved), S_OK);
    EXPECT_EQ(moved, VARIANT_TRUE);
    TFolderInfoRecord info;
    // The totals cover the whole subtree: "a", "a (2)" and the moved "b" make 3 folders, though
    // the root holds two directly, and the excluded file still counts.
    root->GetInfo(&info);
    EXPECT_EQ(info.Files, 1);
    EXPECT_EQ(info.Folders, 3);
    EXPECT_EQ(info.Sectors, 2);
    IUnknown* data = nullptr;
    ASSERT_EQ(root->get_DataTrack(&data), S_OK);
    ASSERT_NE(data, nullptr);
    data->Release();
}

}  // namespace
}  // namespace fw::disc::content

namespace fw::disc::content {
namespace {

TEST(TreeInterfaces, FilterAndAutorunSettings) {
    TDataTrack track;
    IFileFilter* filter = FilterInterface(&track);
    LONG count = 0;
    filter->get_Count(&count);
    EXPECT_EQ(count, 11);
    BSTR text = nullptr;
    // The valid indexes are 0 to 10. Both neighbours of that range, -1 and 11, give an empty
    // string.
    filter->get_Pattern(-1, &text);
    EXPECT_EQ(Take(text), u"");
    filter->get_Pattern(count, &text);
    EXPECT_EQ(Take(text), u"");
    filter->get_Pattern(1, &text);
    EXPECT_EQ(Take(text), u"PAGEFILE.SYS");
    ASSERT_EQ(filter->AddPattern(u"*.TMP"), S_OK);
    EXPECT_EQ(filter->DeletePattern(99), E_INVALIDARG);
    TBaseFile* temp = track.Root().AddLink(u"x.tmp");
    EXPECT_TRUE(temp->Excluded());

    IAutorunSettings* autorun = AutorunInterface(&track);
    IFileSystemFolder* bin = nullptr;
    FolderInterface(&track.Root())->AddFolder(u"bin", &bin);
    IFile* setup = nullptr;
    bin->AddLink(u"setup.exe", &setup);
    IFile* icon = nullptr;
    FolderInterface(&track.Root())->AddLink(u"disc.ico", &icon);
    autorun->put_OpenFile(setup);
    autorun->put_IconFile(icon);
    autorun->put_Enabled(VARIANT_TRUE);
    // Autorun paths start at the root without a leading backslash, unlike those from get_Path.
    EXPECT_EQ(track.Autorun.OpenPath, u"bin\\setup.exe");
    EXPECT_EQ(track.Autorun.IconPath, u"disc.ico");
    IFile* held = nullptr;
    autorun->get_OpenFile(&held);
    EXPECT_EQ(held, setup);
}

}  // namespace
}  // namespace fw::disc::content
