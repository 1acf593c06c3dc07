/*
 * Exercises XmlDocument and its node, element and list wrappers through real files, streams and
 * strings. Most tests build or parse a tree, change it through the root wrapper, save it and
 * compare the bytes or load them again. Failure paths matter as much as results: a failed load
 * must keep the earlier root, a failed save must keep the earlier file, and a failed lookup must
 * leave its out argument alone. Malformed XPath, illegal names and illegal characters are reported
 * by throwing XmlError, while ordinary misses return false. Later tests cover list walking,
 * indentation, fragments and the reference count of wrappers.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "common/xml/xml_document.h"
#include "common/xml/xml_error.h"
#include "common/xml/xml_values.h"
#include "platform/object/hresult.h"
#include "platform/object/stream.h"
#include "platform/ui/win_types.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

using fw::test::ReadFileBytes;

// The temporary stream is closed at the end of the statement, so the file is complete on return.
// Binary mode keeps the bytes as given, which the UTF-16 test relies on.
void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The folder takes the name of the running test, so this must be called from inside a test;
// current_test_info() is null elsewhere.
fs::path Folder() {
    return test::ProcessHome().MakeFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
}

// xmllint, an independent parser, accepts the file.
bool XmllintAccepts(const fs::path& path) {
    // The single quotes keep spaces in the path together, so the path itself must not contain a
    // single quote. A machine without xmllint gives a nonzero status too, and the check then
    // fails.
    const std::string command = "xmllint --noout --nonet '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(XmlDocument, SavesANewDocumentThatAnotherParserAccepts) {
    const auto folder = Folder();
    XmlDocument empty;
    // A document without a root has nothing to write: Save returns E_POINTER and must not leave an
    // empty file behind.
    EXPECT_EQ(empty.Save((folder / "none.xml").string()), E_POINTER);
    EXPECT_FALSE(fs::exists(folder / "none.xml"));

    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Movie"), S_OK);
    ASSERT_TRUE(document.root);
    document.root->SetAttribute("Version", 9);
    document.root->AppendChild("Title", std::string("Caf\xC3\xA9 & <friends>"));
    // Puts the closing tag of the root on its own line, as the expected bytes below show.
    document.root->AppendLineBreak();
    const auto path = folder / "movie.xml";
    ASSERT_EQ(document.Save(path.string()), S_OK);
    EXPECT_EQ(ReadFileBytes(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Movie xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" Version=\"9\">\n"
              "<Title>Caf\xC3\xA9 &amp; &lt;friends&gt;</Title>\n</Movie>\n");
    EXPECT_TRUE(XmllintAccepts(path));

    XmlDocument again;
    ASSERT_TRUE(again.Load(path.string()));
    std::string text, xsi;
    EXPECT_TRUE(again.root->GetChildText("Title", text));
    EXPECT_EQ(text, "Caf\xC3\xA9 & <friends>");
    EXPECT_TRUE(again.root->GetAttribute("xmlns:xsi", xsi));
    EXPECT_EQ(xsi, kXmlSchemaInstanceNamespace);

    // Attribute values and texts come back exactly, white space and markup characters included.
    const std::string awkward = "say \"hi\" & <go>\n\tnow ";
    // A parser turns a literal tab or line feed inside an attribute value into a space, so this
    // value survives only if those characters are written as character references.
    again.root->SetAttribute("Note", awkward);
    again.root->AppendChild("Spaces", std::string("  two  "));
    ASSERT_EQ(again.Save(path.string()), S_OK);
    EXPECT_TRUE(XmllintAccepts(path));
    XmlDocument third;
    ASSERT_TRUE(third.Load(path.string()));
    std::string note, spaces;
    EXPECT_TRUE(third.root->GetAttribute("Note", note));
    EXPECT_EQ(note, awkward);
    EXPECT_TRUE(third.root->GetChildText("Spaces", spaces));
    EXPECT_EQ(spaces, "  two  ");

    // Stored 8-bit text that is not UTF-8 is taken as Windows-1252.
    third.root->AppendChild("Old", std::string("caf\xE9 \x80"));
    std::string old;
    EXPECT_TRUE(third.root->GetChildText("Old", old));
    // Byte E9 becomes C3 A9, and byte 80, the euro sign in Windows-1252, becomes E2 82 AC.
    EXPECT_EQ(old, "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(XmlDocument, WritesAndReadsTheEncodingItsDeclarationNames) {
    const auto folder = Folder();
    XmlDocument document;
    document.encoding = "ISO-8859-1";
    ASSERT_EQ(document.CreateNew("Album"), S_OK);
    // Text is handed over as UTF-8 whatever the document's encoding is; Save converts it, so C3 BC
    // ends up in the file as the single byte FC.
    document.root->AppendChild("Name", std::string("M\xC3\xBCller"));
    const auto path = folder / "latin.xml";
    ASSERT_EQ(document.Save(path.string()), S_OK);
    const auto bytes = ReadFileBytes(path);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("M\xFCller"), std::string::npos);
    EXPECT_TRUE(XmllintAccepts(path));

    // An encoding nobody knows writes no file at all.
    XmlDocument unknown;
    unknown.encoding = "no-such-encoding";
    // The encoding name is not checked when the document is created; the failure shows up at Save.
    ASSERT_EQ(unknown.CreateNew("Album"), S_OK);
    EXPECT_TRUE(FAILED(unknown.Save((folder / "unknown.xml").string())));
    EXPECT_FALSE(fs::exists(folder / "unknown.xml"));

    // A declared UTF-16 document is read as well.
    XmlDocument loaded;
    // FF FE is the little-endian byte order mark. Each ASCII character then follows as its own
    // byte and a zero byte.
    std::string utf16 = {'\xFF', '\xFE'};
    for (const char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><A>z</A>")) utf16 += {c, '\0'};
    WriteFile(folder / "wide.xml", utf16);
    ASSERT_TRUE(loaded.Load((folder / "wide.xml").string()));
    std::string text;
    EXPECT_TRUE(loaded.root->GetText(text));
    EXPECT_EQ(text, "z");
}

TEST(XmlDocument, ReportsWhyALoadFailedAndKeepsWhatItHad) {
    const auto folder = Folder();
    XmlDocument document;
    EXPECT_FALSE(document.Load((folder / "missing.xml").string()));
    EXPECT_FALSE(document.root);
    EXPECT_NE(document.GetParseErrorCode(), 0);
    EXPECT_FALSE(document.GetParseErrorReason().empty());

    ASSERT_TRUE(document.LoadXml("<First><A>1</A></First>"));
    // Holds a second reference to the first root, used to show that a failed load keeps the very
    // same wrapper and that a later successful load does not destroy it.
    RefPtr<XmlElement> old_root = document.root;
    // A successful load also clears the error code left by the missing file.
    EXPECT_EQ(document.GetParseErrorCode(), 0);
    EXPECT_FALSE(document.LoadXml("<Broken><A></Broken>"));
    EXPECT_NE(document.GetParseErrorCode(), 0);
    EXPECT_EQ(document.root, old_root);

    ASSERT_TRUE(document.LoadXml("<Second/>"));
    EXPECT_EQ(document.root->GetName(), "Second");
    // The old root's nodes live on while a wrapper holds them.
    int value = 0;
    EXPECT_TRUE(old_root->GetChildInt("A", value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(old_root->GetName(), "First");

    // Every cut of a document fails cleanly, short of the whole.
    const std::string whole = "<?xml version=\"1.0\"?>\n<Movie V=\"9\"><Track Id='a'>\n\t<Clip>&amp;</Clip></Track></Movie>";
    // Runs from the empty text up to the document without its final '>', so each prefix is tried
    // and the complete text is left out.
    for (size_t size = 0; size < whole.size(); ++size) {
        XmlDocument cut;
        EXPECT_FALSE(cut.LoadXml(whole.substr(0, size))) << size;
        EXPECT_NE(cut.GetParseErrorCode(), 0);
    }
}

TEST(XmlDocument, WritesALoadedDocumentBackWithItsWhiteSpaceAsItStood) {
    // Indentation of every kind, blank lines, a comment and mixed content: nothing is re-indented
    // and no blank text node is dropped.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Movie Version=\"9\">\n\t<Clip>  x </Clip>\n\n    <!-- kept -->\n\t<Empty/>\n"
        "  <Mixed>a<b/> c &amp; d</Mixed>\t \n<Deep>\n\t\t<In/>\n</Deep>\n</Movie>\n";
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml(text));
    RefPtr<XmlNodeList> children;
    // node() selects text and comment nodes as well as elements, so blank text lost in parsing
    // would lower the count.
    ASSERT_TRUE(document.SelectNodes("/Movie/node()", children));
    EXPECT_EQ(children->GetLength(), 11);  // six blank text nodes around five others
    const auto path = Folder() / "kept.xml";
    ASSERT_EQ(document.Save(path.string()), S_OK);
    EXPECT_EQ(ReadFileBytes(path), text);
}

TEST(XmlDocument, AFailedSaveLeavesTheOldFileWhole) {
    const auto folder = Folder();
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("A"), S_OK);
    // Save does not create missing parent folders.
    EXPECT_TRUE(FAILED(document.Save((folder / "no such folder" / "a.xml").string())));
    const auto path = folder / "a.xml";
    WriteFile(path, "<Old/>");
    // Without write permission on the folder no file can be created or renamed in it, although the
    // old file itself stays writable. A save that opened and truncated the old file in place would
    // therefore be noticed.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const HRESULT status = document.Save(path.string());
    // Restored before any check, so the folder can be written and removed again whatever the
    // outcome.
    fs::permissions(folder, fs::perms::owner_all);
    // Root is not bound by permission bits, so its save may succeed; the contents are compared
    // only when the save failed.
    if (getuid() != 0) {
        EXPECT_TRUE(FAILED(status));
    }
    if (FAILED(status)) {
        EXPECT_EQ(ReadFileBytes(path), "<Old/>");
    }
}

TEST(XmlDocument, SavesToAndLoadsFromStreams) {
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Preset"), S_OK);
    document.root->AppendChild("Rate", 25);
    IStream* stream = nullptr;
    // With a null handle the stream allocates its own memory, and TRUE makes the last Release free
    // it.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(document.SaveToStream(stream), S_OK);
    // Writing leaves the stream position at the end, so it has to go back to 0 before the document
    // can be read.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    XmlDocument loaded;
    ASSERT_TRUE(loaded.LoadFromStream(stream));
    stream->Release();
    int rate = 0;
    EXPECT_TRUE(loaded.root->GetChildInt("Rate", rate));
    EXPECT_EQ(rate, 25);
    // A null stream is an ordinary failed load, not a crash or an exception.
    EXPECT_FALSE(loaded.LoadFromStream(nullptr));
}

TEST(XmlDocument, CreatesElementsOutsideTheTree) {
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Root"), S_OK);
    // The second argument is the depth: 2 gives an indentation of a line feed and two tabs.
    const auto element = document.CreateElement("Loose", 2);
    ASSERT_TRUE(element->GetDomNode());
    EXPECT_EQ(element->Indentation(), "\n\t\t");
    RefPtr<XmlNodeList> list;
    ASSERT_TRUE(document.SelectNodes("//Loose", list));
    // The element belongs to the document but not yet to its tree, so XPath cannot see it. The
    // selection itself still succeeds, with an empty list.
    EXPECT_EQ(list->GetLength(), 0);
    document.root->AppendChild(element);
    ASSERT_TRUE(document.SelectNodes("//Loose", list));
    EXPECT_EQ(list->GetLength(), 1);
    // Elements made and never attached are freed with the document.
    for (int i = 0; i < 100; ++i) document.CreateElement("Dropped", 0);
}

TEST(XmlDocument, NeverReadsAnExternalEntity) {
    const auto folder = Folder();
    WriteFile(folder / "secret.txt", "top secret");
    const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE A [<!ENTITY s SYSTEM \"file://" +
                             (folder / "secret.txt").string() +
                             "\">]>\n<A>&s;</A>";
    XmlDocument document;
    // Two outcomes are accepted: the load is refused, or it succeeds with the entity's content
    // left out.
    if (document.LoadXml(text)) {
        std::string content;
        document.root->GetText(content);
        EXPECT_EQ(content.find("secret"), std::string::npos);
    }
    const auto saved = folder / "saved.xml";
    if (document.root) {
        ASSERT_EQ(document.Save(saved.string()), S_OK);
        // Searches for the whole phrase, because the saved DOCTYPE may still carry the file name
        // "secret.txt".
        EXPECT_EQ(ReadFileBytes(saved).find("top secret"), std::string::npos);
    }
}

TEST(XmlDocument, SelectsWithXPath) {
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml(
        "<Movie>\n\t<Track Id='a'><Clip/></Track>\n\t<Track Id='x'><Transition/><Clip/><Menu/></Track>\n"
        "\t<Count>42</Count>\n</Movie>"));
    RefPtr<XmlElement> element;
    RefPtr<XmlNode> node;
    EXPECT_TRUE(document.FindElement("/Movie/Count", element));
    // The expression matches a text node. FindElement accepts elements only and returns false,
    // while SelectSingleNode hands out a node of any kind.
    EXPECT_FALSE(document.FindElement("/Movie/Count/text()", element));
    EXPECT_TRUE(document.SelectSingleNode("/Movie/Count/text()", node));
    std::string text;
    EXPECT_TRUE(node->GetText(text));
    EXPECT_EQ(text, "42");

    RefPtr<XmlNodeList> list;
    ASSERT_TRUE(document.SelectNodes("/Movie/*", list));
    EXPECT_EQ(list->GetLength(), 3);

    RefPtr<XmlElement> track;
    // The argument is an XPath expression relative to this node, so a predicate works as well as a
    // plain name.
    ASSERT_TRUE(document.root->FindChildElement("Track[@Id = 'x']", track));
    // A union comes back in document order, not in the order of its terms: Transition stands
    // before Clip in the track.
    ASSERT_TRUE(track->SelectNodes("Clip | Transition | Menu", list));
    std::string names;
    while (list->NextElement(element)) names += element->GetName() + " ";
    EXPECT_EQ(names, "Transition Clip Menu ");
    // The first of two children of one name.
    ASSERT_TRUE(document.root->FindChildElement("Track", track));
    std::string id;
    EXPECT_TRUE(track->GetAttribute("Id", id));
    EXPECT_EQ(id, "a");

    EXPECT_THROW(document.root->FindChildElement("Track[", track), XmlError);
    // This expression is valid but yields a number instead of nodes, which is treated as an error
    // like the malformed one above.
    EXPECT_THROW(document.root->SelectNodes("count(Track)", list), XmlError);
}

TEST(XmlNodeList, WalksElementsOnlyAndStartsAgainAfterReset) {
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<R>a<B/>b<C/>c</R>"));
    RefPtr<XmlNodeList> list;
    ASSERT_TRUE(document.root->SelectNodes("node()", list));
    // Three texts and two elements; NextElement steps over the texts without returning them.
    EXPECT_EQ(list->GetLength(), 5);
    RefPtr<XmlElement> element;
    ASSERT_TRUE(list->NextElement(element));
    EXPECT_EQ(element->GetName(), "B");
    ASSERT_TRUE(list->NextElement(element));
    EXPECT_EQ(element->GetName(), "C");
    EXPECT_FALSE(list->NextElement(element));
    EXPECT_EQ(element->GetName(), "C");  // untouched at the end
    list->Reset();
    RefPtr<XmlNode> node;
    // The first node after Reset is the text "a", which shows that the walk restarts at the very
    // beginning and that NextNode does not skip texts.
    ASSERT_TRUE(list->NextNode(node));
    EXPECT_EQ(node->GetName(), "#text");
    // Indexes start at 0, so 4 is the last of five; an index outside the range returns false.
    EXPECT_TRUE(list->GetItem(4, node));
    EXPECT_FALSE(list->GetItem(5, node));
    EXPECT_FALSE(list->GetItem(-1, node));
}

TEST(XmlNode, IndentsEachChildByItsParentsDepth) {
    // The flag given to AppendChildElement decides how the new element's own children are
    // indented. With true, C and D start after "\n\t"; with false, after "\n" alone. B itself
    // starts after a plain line feed in both rounds.
    for (const bool indent : {true, false}) {
        SCOPED_TRACE(indent);
        XmlDocument document;
        ASSERT_EQ(document.CreateNew("Root"), S_OK);
        document.root->AppendChild("A", std::string("1"));
        RefPtr<XmlElement> child;
        ASSERT_TRUE(document.root->AppendChildElement("B", &child, indent));
        child->AppendChild("C", 2);
        child->AppendChild("D", true);
        child->AppendLineBreak();
        document.root->AppendLineBreak();
        std::string saved;
        const auto folder = Folder();
        ASSERT_EQ(document.Save((folder / "x.xml").string()), S_OK);
        saved = ReadFileBytes(folder / "x.xml");
        const std::string inner = indent ? "\n\t" : "\n";
        EXPECT_NE(saved.find(">\n<A>1</A>\n<B>" + inner + "<C>2</C>" + inner + "<D>true</D>\n</B>\n</Root>"),
                  std::string::npos)
            << saved;
    }
}

TEST(XmlNode, AppendsBuiltElementsAndFragments) {
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Root"), S_OK);
    // The wrapper has no DOM node until CreateElement is called. Until then appending fails, the
    // name is empty and GetText leaves its argument unchanged.
    XmlElement unattached(&document, 0);
    EXPECT_FALSE(unattached.AppendChild(nullptr));
    EXPECT_EQ(unattached.GetName(), "");
    EXPECT_FALSE(unattached.HasChildNodes());
    std::string text = "kept";
    EXPECT_FALSE(unattached.GetText(text));
    EXPECT_EQ(text, "kept");

    ASSERT_TRUE(unattached.CreateElement("Built"));
    unattached.SetAttribute("Name", "one");
    // Setting an attribute a second time replaces its value instead of adding another.
    unattached.SetAttribute("Name", "two");
    // With a node behind the wrapper, a null child means there is nothing to append and counts as
    // success, unlike the same call on the empty wrapper above.
    EXPECT_TRUE(document.root->AppendChild(nullptr));
    EXPECT_TRUE(document.root->AppendChild(&unattached));
    std::string name;
    RefPtr<XmlElement> built;
    ASSERT_TRUE(document.root->FindChildElement("Built", built));
    EXPECT_TRUE(built->GetAttribute("Name", name));
    EXPECT_EQ(name, "two");
    // A missing attribute returns false and leaves the earlier "two" in place.
    EXPECT_FALSE(built->GetAttribute("Other", name));
    EXPECT_EQ(name, "two");

    XmlNode fragment(&document, 0);
    ASSERT_TRUE(fragment.CreateFragment());
    fragment.AppendChild("F1", 1);
    fragment.AppendChild("F2", 2);
    RefPtr<XmlElement> holder;
    ASSERT_TRUE(document.root->AppendChild("Holder", &fragment, &holder));
    RefPtr<XmlNodeList> list;
    ASSERT_TRUE(holder->SelectNodes("*", list));
    EXPECT_EQ(list->GetLength(), 2);
    // Appending a fragment moves its children into Holder and does not copy them, so the fragment
    // is empty afterwards.
    EXPECT_FALSE(fragment.HasChildNodes());

    // A node cannot go inside itself; a name must be an XML name.
    EXPECT_THROW(built->AppendChild(document.root), XmlError);
    EXPECT_THROW(document.root->AppendChildElement("1st"), XmlError);
    // The control character 0x01 is not allowed in XML 1.0, not even as a character reference, so
    // it cannot be stored.
    EXPECT_THROW(document.root->AppendChild("Bad", std::string("\x01")), XmlError);
}

TEST(XmlNode, ReleasingTheLastReferenceDeletesTheWrapper) {
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<R><A/><B/></R>"));
    RefPtr<XmlElement> out;
    ASSERT_TRUE(document.root->FindChildElement("A", out));
    XmlElement* first = out.Get();
    // One reference belongs to out and one is added here. Handing out to the next search drops the
    // count from 2 to 1, and the explicit Release brings it to 0; first must not be used after
    // that.
    EXPECT_EQ(first->AddRef(), 2);
    ASSERT_TRUE(document.root->FindChildElement("B", out));  // the out argument lets the old one go
    EXPECT_EQ(first->Release(), 0);                          // so this was the last reference
}

}  // namespace
}  // namespace fw
