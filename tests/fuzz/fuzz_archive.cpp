// Feeds arbitrary bytes to the archive reader: objects with shared references and versioned
// classes, counted strings, counts, variants (converted and computed with) and string arrays, in an
// order the input chooses.
// Every malformed input must end in an archive or file exception, never in a crash or a leak.
// With FW_ARCHIVE_SEEDS set to a folder, the target first writes archives there with the archive's
// own writer: objects shared and nested, both classes, every kind of step.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/archive/variant_archive.h"
#include "platform/system/file.h"

namespace {

// Every object alive; objects never own each other, so the arena frees each once.
std::set<CObject*>& Arena() {
    static std::set<CObject*> arena;
    return arena;
}

class Node : public CObject {
    DECLARE_SERIAL(Node)
public:
    Node() { Arena().insert(this); }
    ~Node() override { Arena().erase(this); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << name << next << any;
            return;
        }
        const UINT schema = ar.GetObjectSchema();
        ar >> name;
        if (schema >= 2)
            ar >> next;
        ar >> any;
    }
    std::string name;
    Node* next = nullptr;
    CObject* any = nullptr;
};
IMPLEMENT_SERIAL(Node, CObject, VERSIONABLE_SCHEMA | 2)

class Leaf : public CObject {
    DECLARE_SERIAL(Leaf)
public:
    Leaf() { Arena().insert(this); }
    ~Leaf() override { Arena().erase(this); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            fw::SerializeDwordArray(ar, values);
            ar << value << title;
            return;
        }
        fw::SerializeDwordArray(ar, values);
        ar >> value >> title;
    }
    std::vector<DWORD> values;
    COleVariant value;
    std::u16string title;
};
IMPLEMENT_SERIAL(Leaf, CObject, 1)

void ReadAll(CArchive& ar) {
    for (int step = 0; step < 64; ++step) {
        BYTE op;
        ar >> op;
        switch (op % 8) {
            case 0:
                ar.ReadObject(nullptr);
                break;
            case 1:
                ar.ReadObject(RUNTIME_CLASS(Node));
                break;
            case 2: {
                std::string text;
                ar >> text;
                break;
            }
            case 3:
                ar.ReadCount();
                break;
            case 4: {
                // A stored value, put through every conversion and the arithmetic with the last one.
                static COleVariant previous;
                COleVariant value;
                ar >> value;
                for (VARTYPE type : {VT_EMPTY, VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8,
                                     VT_R4, VT_R8, VT_BOOL, VT_BSTR, VT_CY, VT_DATE, VT_ERROR}) {
                    COleVariant converted;
                    VariantChangeType(&converted, &value, 0, type);
                }
                COleVariant result;
                VarAdd(&previous, &value, &result);
                VarSub(&previous, &value, &result);
                VarMul(&previous, &value, &result);
                VarDiv(&previous, &value, &result);
                VarNeg(&value, &result);
                VarCmp(&previous, &value, LOCALE_USER_DEFAULT, NORM_IGNORECASE);
                previous = value;
                break;
            }
            case 5: {
                std::vector<std::string> strings;
                fw::SerializeStringArray(ar, strings);
                break;
            }
            case 6:
                ar.ReadClass(nullptr, nullptr, nullptr);
                break;
            case 7: {
                Leaf* leaf;
                ar >> leaf;
                break;
            }
        }
    }
}

// Class names hide behind a hash look-up that coverage cannot see through, so the first input
// byte may start the archive with ready-made class records for the rest of the input to use.
std::vector<std::uint8_t> Prelude(std::uint8_t choice) {
    const std::vector<std::uint8_t> node{1, 0xFF, 0xFF, 2, 0, 4, 0, 'N', 'o', 'd', 'e'};
    const std::vector<std::uint8_t> leaf{0xFF, 0xFF, 1, 0, 4, 0, 'L', 'e', 'a', 'f'};
    std::vector<std::uint8_t> out;
    switch (choice % 4) {
        case 1:
            out = node;
            break;
        case 2:
            out = {0};
            out.insert(out.end(), leaf.begin(), leaf.end());
            break;
        case 3:
            // A node named "" with no next node, whose other object is a new leaf.
            out = node;
            out.insert(out.end(), {0, 0, 0});
            out.insert(out.end(), leaf.begin(), leaf.end());
            break;
        default:
            break;
    }
    return out;
}

// Stores the steps that ReadAll reads: each step's byte, then what the step reads.
void WriteSeed(const std::string& path, const std::vector<std::uint8_t>& prelude,
               void (*steps)(CArchive& ar, Node* first, Leaf* leaf)) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        Node* second = new Node;
        second->name = "second";
        Leaf* leaf = new Leaf;
        leaf->values = {1, 0xFFFFFFFF, 42};
        leaf->value = COleVariant(3.25);
        leaf->title = u"Holiday \u00e9t\u00e9";
        second->any = leaf;
        Node* first = new Node;
        first->name = "first";
        first->next = second;
        first->any = first;  // refers to itself: a shared reference back to an object being read
        steps(ar, first, leaf);
        ar.Close();
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::fwrite(prelude.data(), 1, prelude.size(), out);
    std::fwrite(file.GetBuffer(), 1, static_cast<size_t>(file.GetLength()), out);
    std::fclose(out);
    while (!Arena().empty())
        delete *Arena().begin();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* seeds = std::getenv("FW_ARCHIVE_SEEDS");
    if (!seeds)
        return 0;
    const std::string folder = seeds;
    // Objects: a chain of nodes that shares a leaf, then the leaf by itself and as any object.
    WriteSeed(folder + "/objects", {0}, [](CArchive& ar, Node* first, Leaf* leaf) {
        ar << BYTE(1);
        ar.WriteObject(first);
        ar << BYTE(7) << leaf;
        ar << BYTE(0);
        ar.WriteObject(leaf);
        ar << BYTE(6);
        ar.WriteClass(RUNTIME_CLASS(Node));
    });
    // Values: text, counts small and large, variants of several kinds, and a string array.
    WriteSeed(folder + "/values", {0}, [](CArchive& ar, Node*, Leaf*) {
        ar << BYTE(2) << std::string("a line of text");
        ar << BYTE(3);
        ar.WriteCount(7);
        ar << BYTE(3);
        ar.WriteCount(0x12345678);
        ar << BYTE(4) << COleVariant(LONG(12));
        ar << BYTE(4) << COleVariant(2.5);
        ar << BYTE(4) << COleVariant(u"9.75");
        std::vector<std::string> strings{"one", "", "three"};
        ar << BYTE(5);
        fw::SerializeStringArray(ar, strings);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> bytes = Prelude(data[0]);
    bytes.insert(bytes.end(), data + 1, data + size);
    const auto length = static_cast<uint32_t>(bytes.size());
    // One spare byte, so that even an empty archive has a buffer to attach.
    bytes.push_back(0);
    CMemFile file(bytes.data(), length);
    try {
        CArchive ar(&file, CArchive::load, 64);
        ReadAll(ar);
        ar.Close();
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    while (!Arena().empty())
        delete *Arena().begin();
    return 0;
}
