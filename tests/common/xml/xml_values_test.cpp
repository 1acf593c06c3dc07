/*
 * Pins the text forms in which typed values are stored as XML and the rules for reading them back.
 * Values go through a small document: a typed writer stores them, then the raw text or the
 * matching typed reader is checked. The number forms are compared once more in a child process
 * under a comma-decimal locale, where they must not change. Readers that fail must leave their out
 * argument untouched, so many checks start from a marker value. The remaining tests cover GUIDs,
 * lists, rectangles, VARIANT values and hex strings of bytes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "common/xml/xml_document.h"
#include "common/xml/xml_values.h"
#include "platform/ui/win_types.h"
#include "support/test_home.h"

namespace fw {
namespace {

// The text a child writer stores, read back through the DOM.
template <class T>
std::string Written(const T& value) {
    XmlDocument document;
    // These are EXPECT checks because the ASSERT macros return without a value and cannot be used
    // in a function that returns a string.
    EXPECT_EQ(document.CreateNew("R"), S_OK);
    RefPtr<XmlElement> child;
    EXPECT_TRUE(document.root->AppendChild("V", value, &child));
    std::string text;
    EXPECT_TRUE(child->GetText(text));
    return text;
}

void ExpectLocaleFreeForms() {
    // A DWORD is written as lowercase hex with a 0x prefix, padded on the left with spaces to
    // eight characters. 0xff gets four spaces, zero has no prefix, and 0x80000000 takes ten
    // characters and is not cut.
    EXPECT_EQ(Written(DWORD(255)), "    0xff");
    EXPECT_EQ(Written(DWORD(0x1234)), "  0x1234");
    EXPECT_EQ(Written(DWORD(0)), "       0");
    EXPECT_EQ(Written(DWORD(0x80000000)), "0x80000000");
    EXPECT_EQ(Written(0.1f), "0.100000");
    EXPECT_EQ(Written(1.5), "1.500000");
    // Six decimals are kept. The value rounds to zero, but its minus sign stays.
    EXPECT_EQ(Written(-0.0000004), "-0.000000");
    EXPECT_EQ(Written(0.0000004f), "0.000000");
    EXPECT_EQ(Written(-42), "-42");
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<R><F>2.75</F><A X='-1.25'/></R>"));
    double value = 0;
    EXPECT_TRUE(document.root->GetChildDouble("F", value));
    // 2.75 and -1.25 are exact in binary, so comparing with == is sound here.
    EXPECT_EQ(value, 2.75);
    RefPtr<XmlElement> a;
    ASSERT_TRUE(document.root->FindChildElement("A", a));
    float single = 0;
    EXPECT_TRUE(a->GetAttribute("X", single));
    EXPECT_EQ(single, -1.25f);
}

TEST(TypedXmlValues, HaveExactTextForms) { ExpectLocaleFreeForms(); }

// Every locale-sensitive form, written and read back, as one text.
std::string Forms() {
    XmlDocument document;
    document.CreateNew("R");
    document.root->AppendChild("F", 0.1f);
    document.root->AppendChild("D", -1234.5678);
    document.root->SetAttribute("A", 2.75);
    document.root->AppendChild("H", DWORD(255));
    std::string text = Written(0.1f) + "|" + Written(-1234.5678) + "|" + Written(DWORD(255));
    double d = 0;
    float f = 0;
    document.root->GetChildDouble("D", d);
    document.root->GetAttribute("A", f);
    // The two comparisons become the digits 1 or 0, so an ending of "11" means that both the
    // double and the float were read back exactly.
    return text + "|" + std::to_string(d == -1234.5678) + std::to_string(f == 2.75f);
}

TEST(TypedXmlValues, KeepTheirFormsUnderACommaDecimalLocale) {
    // A German locale compiled into the test's home, so the test needs no installed locale. The
    // locale is used in a child process: the C library keeps a little memory for good once a
    // locale has been loaded from a path of one's own.
    const auto folder = test::ProcessHome().MakeFolder("locales");
    const std::string make = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // The result is not looked at here: if no locale was built, setlocale fails in the child,
    // which then exits with code 2.
    std::system(make.c_str());
    // Computed before the child switches its locale, so it serves as the reference the child
    // compares with.
    const std::string expected = Forms();
    EXPECT_EQ(expected, "0.100000|-1234.567800|    0xff|11");
    // The child sets LOCPATH and the locale, which leaves this process unchanged. It also prints
    // 0.5 with snprintf: only "0,500000" proves that the comma locale is really active, since
    // otherwise equal forms would show nothing. Exit code 0 needs both that probe and unchanged
    // forms.
    EXPECT_EXIT(
        {
            setenv("LOCPATH", folder.c_str(), 1);
            if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
                std::fprintf(stderr, "localedef could not build de_DE\n");
                _exit(2);
            }
            char probe[32];
            std::snprintf(probe, sizeof probe, "%f", 0.5);
            const std::string got = Forms();
            std::fprintf(stderr, "[%s] [%s]\n", probe, got.c_str());
            _exit(std::string(probe) == "0,500000" && got == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "\\[0,500000\\]");
}

TEST(TypedXmlValues, ReadersFollowTheirRules) {
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml(
        "<R><H>    0xff</H><U>0XaB</U><N>zz</N><E/><I> -17abc</I><J>x</J>"
        "<b1>true</b1><b2>TRUE</b2><b3>True</b3><b4>1</b4><b5>yes</b5><b6>0</b6></R>"));
    const auto& root = document.root;
    DWORD word = 7;
    // Leading spaces and the 0x prefix are accepted, so the padded form that the writer produces
    // can be read back. The next case shows that the prefix and the digits may be in either case.
    EXPECT_TRUE(root->GetChildHex("H", word));
    EXPECT_EQ(word, 255u);
    EXPECT_TRUE(root->GetChildHex("U", word));
    EXPECT_EQ(word, 0xABu);
    word = 7;
    // Text without hex digits, an empty element and a missing element all return false, and word
    // keeps its 7.
    EXPECT_FALSE(root->GetChildHex("N", word));
    EXPECT_FALSE(root->GetChildHex("E", word));
    EXPECT_FALSE(root->GetChildHex("Missing", word));
    EXPECT_EQ(word, 7u);
    int number = 5;
    // Integer reading skips leading white space and stops at the first character that is not a
    // digit, so " -17abc" gives -17.
    EXPECT_TRUE(root->GetChildInt("I", number));
    EXPECT_EQ(number, -17);
    // Unlike the hex reader, this one succeeds on text without digits and gives 0.
    EXPECT_TRUE(root->GetChildInt("J", number));
    EXPECT_EQ(number, 0);
    for (const auto& [name, expected] : std::vector<std::pair<std::string, bool>>{
             {"b1", true}, {"b2", true}, {"b3", true}, {"b4", true}, {"b5", false}, {"b6", false}}) {
        // Starts as the opposite of the expected value, so a reader that returned true without
        // writing would be caught. An unknown word such as "yes" is read as false, not reported as
        // a failure.
        bool flag = !expected;
        EXPECT_TRUE(root->GetChildBool(name, flag)) << name;
        EXPECT_EQ(flag, expected) << name;
    }
    bool flag = true;
    EXPECT_FALSE(root->GetChildBool("Missing", flag));
    EXPECT_TRUE(flag);
}

TEST(TypedXmlValues, CompositesAndGuidsRoundTrip) {
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("R"), S_OK);
    const auto& root = document.root;
    constexpr GUID kId = MakeGuid("{88D969C0-F192-11D4-A65F-0040963251E5}");
    ASSERT_TRUE(root->SetAttribute("Id", kId));
    root->SetAttribute("Bad", "{not a guid}");
    // Each item becomes a DWORD child of Words, which the XPath below walks.
    root->AppendChild("Words", std::vector<DWORD>{1, 0xFFFFFFFF, 7});
    root->AppendChild("Box", RECT{-1, 2, 30, 40});
    // Half has no Bottom, so reading it as a rectangle must fail as a whole and not fill in the
    // three known sides.
    XmlElement partial(&document, 0);
    partial.CreateElement("Half");
    partial.SetAttribute("Left", 1);
    partial.SetAttribute("Top", 1);
    partial.SetAttribute("Right", 1);
    root->AppendChild(&partial);

    std::string text;
    ASSERT_TRUE(root->GetAttribute("Id", text));
    EXPECT_EQ(text, "{88D969C0-F192-11D4-A65F-0040963251E5}");
    GUID id{};
    EXPECT_TRUE(root->GetAttribute("Id", id));
    EXPECT_EQ(id, kId);
    GUID untouched = kId;
    EXPECT_FALSE(root->GetAttribute("Bad", untouched));
    EXPECT_EQ(untouched, kId);

    RefPtr<XmlNodeList> items;
    ASSERT_TRUE(document.SelectNodes("/R/Words/DWORD", items));
    std::string texts;
    RefPtr<XmlElement> item;
    while (items->NextElement(item)) {
        item->GetText(text);
        texts += text + ",";
    }
    // List items are written as signed decimal numbers, not in the hex form of a single DWORD:
    // 0xFFFFFFFF becomes -1 and is read back as 0xFFFFFFFF.
    EXPECT_EQ(texts, "1,-1,7,");
    // The reader appends to the vector and does not clear it, so the 99 stays in front.
    std::vector<DWORD> words{99};
    EXPECT_TRUE(root->GetChildDWordList("Words", words));
    EXPECT_EQ(words, (std::vector<DWORD>{99, 1, 0xFFFFFFFF, 7}));

    RECT box{};
    ASSERT_TRUE(root->GetChildRect("Box", box));
    EXPECT_EQ(box.left, -1);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.bottom, 40);
    RECT kept{9, 9, 9, 9};
    EXPECT_FALSE(root->GetChildRect("Half", kept));
    EXPECT_EQ(kept.left, 9);
}

TEST(TypedXmlValues, NameVariantTypesWithSchemaTypeNames) {
    // One row per type: set fills the union member that belongs to type, and name and text are the
    // expected results. The name must also lead back to the same type.
    struct Case {
        VARTYPE type;
        void (*set)(VARIANT&);
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }, "boolean", "true"},
        {VT_I1, [](VARIANT& v) { v.cVal = -5; }, "byte", "-5"},
        {VT_UI1, [](VARIANT& v) { v.bVal = 200; }, "unsignedByte", "200"},
        {VT_I2, [](VARIANT& v) { v.iVal = -300; }, "short", "-300"},
        {VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }, "unsignedShort", "65535"},
        {VT_I4, [](VARIANT& v) { v.lVal = -7; }, "int", "-7"},
        {VT_UI4, [](VARIANT& v) { v.ulVal = 0xFFFFFFFF; }, "unsignedInt", "4294967295"},
        {VT_I8, [](VARIANT& v) { v.llVal = -5000000000; }, "long", "-5000000000"},
        {VT_UI8, [](VARIANT& v) { v.ullVal = 18446744073709551615ull; }, "unsignedLong", "18446744073709551615"},
        {VT_R4, [](VARIANT& v) { v.fltVal = 0.25f; }, "float", "0.250000"},
        {VT_R8, [](VARIANT& v) { v.dblVal = -2.5; }, "double", "-2.500000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT value;
        VariantInit(&value);
        value.vt = c.type;
        c.set(value);
        std::string name, text;
        ASSERT_TRUE(VariantToXmlText(value, name, text));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(XmlTypeNameToVarType(c.name), c.type);
    }
    VARIANT words;
    VariantInit(&words);
    words.vt = VT_BSTR;
    // The variant owns this string, and VariantClear below frees it. The UTF-16 text comes out as
    // UTF-8.
    words.bstrVal = SysAllocString(u"Gr\u00FC\u00DFe");
    std::string name, text;
    ASSERT_TRUE(VariantToXmlText(words, name, text));
    VariantClear(&words);
    EXPECT_EQ(name, "string");
    // The literal is split because "e" is a hex digit and would otherwise be taken into the \x9F
    // escape.
    EXPECT_EQ(text, "Gr\xC3\xBC\xC3\x9F" "e");

    VARIANT empty;
    VariantInit(&empty);
    name = "n", text = "t";
    // An empty variant has no text form; both strings keep their earlier values.
    EXPECT_FALSE(VariantToXmlText(empty, name, text));
    EXPECT_EQ(name + text, "nt");
    // Type names are matched with regard to case, and an unknown name falls back to VT_BSTR.
    EXPECT_EQ(XmlTypeNameToVarType("Boolean"), VT_BSTR);
    EXPECT_EQ(XmlTypeNameToVarType("decimal"), VT_BSTR);
}

TEST(TypedXmlValues, EncodeByteStringsLowDigitFirst) {
    const uint8_t bytes[] = {0x00, 0x0F, 0xF0};
    // The low digit of each byte comes first: 0x0F becomes "F0" and 0xF0 becomes "0F", which gives
    // "00F00F" after the "00" of the first byte.
    EXPECT_EQ(HexEncodeBytes(bytes, 3), "00F00F");
    const uint8_t pair[] = {0x12, 0xAB};
    EXPECT_EQ(HexEncodeBytes(pair, 2), "21BA");
    for (const char* text : {"00F00F", "00f00f"}) {
        uint8_t out[4] = {9, 9, 9, 9};
        // Returns the number of bytes written. Six digits fill three bytes, and the fourth keeps
        // its 9.
        EXPECT_EQ(HexDecodeBytes(text, out, 4), 3u);
        EXPECT_EQ(0, std::memcmp(out, bytes, 3));
        EXPECT_EQ(out[3], 9);
    }
    uint8_t two[2];
    // The last argument is the capacity of the buffer; decoding stops there even if more digits
    // follow.
    EXPECT_EQ(HexDecodeBytes("00F00F", two, 2), 2u);
    uint8_t one = 0;
    // A single leftover digit still makes a byte and fills its low half.
    EXPECT_EQ(HexDecodeBytes("A", &one, 1), 1u);
    EXPECT_EQ(one, 0x0A);
    // Characters that are not hex digits count as 0, so "zz" yields one byte of zero and replaces
    // the earlier 0x0A.
    EXPECT_EQ(HexDecodeBytes("zz", &one, 1), 1u);
    EXPECT_EQ(one, 0);
}

}  // namespace
}  // namespace fw
