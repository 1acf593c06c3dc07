/*
 * Runs the Thai shaping rules over a small in-memory text and checks both the codes to draw and
 * the edits made to the text. Text implements the letter interface that ThaiDisplayCode works
 * through, using the address of a list element as its Letter. Asking for a display code can
 * insert, remove or move letters, so Draw may leave the codes changed.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "titler/model/geometry/thai_shaping.h"

namespace fw::titler {
namespace {

// A text as a list of codes; letters are the list's nodes.
struct Text : ThaiLetters {
    // A std::list keeps the other elements' addresses when one is inserted or erased, so Letters
    // survive edits; a vector would break them.
    std::list<std::uint16_t> codes;

    explicit Text(std::initializer_list<std::uint16_t> c) : codes(c) {}
    using It = std::list<std::uint16_t>::iterator;
    static Letter Of(It it) { return &*it; }
    // Compares addresses and not codes, since the same code may occur twice.
    It Find(Letter l) {
        for (It it = codes.begin(); it != codes.end(); ++it)
            if (&*it == l)
                return it;
        return codes.end();
    }
    Letter At(int i) { auto it = codes.begin(); std::advance(it, i); return Of(it); }

    std::uint16_t Code(Letter l) const override { return *static_cast<std::uint16_t*>(l); }
    Letter Next(Letter l) const override {
        auto it = const_cast<Text*>(this)->Find(l);
        // The letter must be in the list, because the end() that Find gives otherwise cannot be
        // stepped forward.
        return ++it == codes.end() ? nullptr : Of(it);
    }
    Letter Previous(Letter l) const override {
        auto it = const_cast<Text*>(this)->Find(l);
        return it == codes.begin() ? nullptr : Of(--it);
    }
    void InsertAfter(Letter after, std::uint16_t code, Letter) override { codes.insert(std::next(Find(after)), code); }
    void Remove(Letter l) override { codes.erase(Find(l)); }
    // The code goes into a new element, so the old Letter is dead after this call, while the
    // address in before stays good.
    void MoveBefore(Letter l, Letter before) override {
        const std::uint16_t code = Code(l);
        codes.erase(Find(l));
        codes.insert(Find(before), code);
    }
    // Every letter's display code, in order.
    std::vector<std::uint16_t> Draw() {
        std::vector<std::uint16_t> shown;
        // Next runs after l has been shaped and so sees any edit. The text must not be empty, as
        // begin() is dereferenced.
        for (Letter l = Of(codes.begin()); l; l = Next(l))
            shown.push_back(ThaiDisplayCode(*this, l));
        return shown;
    }
};

constexpr std::uint16_t kKoKai = 0x0E01, kPoPla = 0x0E1B, kThoThan = 0x0E10, kYoYing = 0x0E0D;
constexpr std::uint16_t kSaraI = 0x0E34, kMaiEk = 0x0E48, kSaraU = 0x0E38, kSaraAm = 0x0E33;

TEST(ThaiShaping, PicksTheVariantForTheNeighbours) {
    struct Case { std::initializer_list<std::uint16_t> text; std::vector<std::uint16_t> shown; };
    // The same MAI EK draws as 0xF70A, 0xF705 or 0xF713 depending on what precedes it, while YO
    // YING changes its own shape before SARA U.
    const Case cases[] = {
        {{kPoPla, kSaraI}, {kPoPla, 0xF701}},
        {{kKoKai, kSaraI}, {kKoKai, kSaraI}},
        {{kKoKai, kMaiEk}, {kKoKai, 0xF70A}},
        {{kPoPla, kMaiEk}, {kPoPla, 0xF705}},
        {{kPoPla, kSaraI, kMaiEk}, {kPoPla, 0xF701, 0xF713}},
        {{kThoThan, kSaraU}, {kThoThan, 0xF718}},
        {{kYoYing, kSaraU}, {0xF70F, kSaraU}},
        {{'A', 'V'}, {'A', 'V'}},
    };
    for (const Case& c : cases) {
        Text text(c.text);
        EXPECT_EQ(text.Draw(), c.shown);
    }
}

TEST(ThaiShaping, SaraAmGainsAndLosesItsNikhahit) {
    Text text{kPoPla, kSaraAm};
    EXPECT_EQ(text.Draw(), (std::vector<std::uint16_t>{kPoPla, kInsertedNikhahit, 0x0E32}));
    // A second pass must not insert another nikhahit.
    EXPECT_EQ(text.Draw(), (std::vector<std::uint16_t>{kPoPla, kInsertedNikhahit, 0x0E32}));
    text.codes.pop_back();  // SARA AM deleted
    EXPECT_EQ(text.Draw(), (std::vector<std::uint16_t>{kPoPla}));

    Text moved{kKoKai, kSaraAm, kMaiEk};
    moved.Draw();
    // The tone mark that followed SARA AM now stands in front of it.
    EXPECT_EQ(moved.codes, (std::list<std::uint16_t>{kKoKai, kMaiEk, kSaraAm}));
}

}  // namespace
}  // namespace fw::titler
