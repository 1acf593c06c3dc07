/*
 * Turns `look` commands into LOOK objects and generates the texts of the built-in looks. A text is
 * put together by Recipe from a page's colours, run by the K interpreter, which calls back into
 * look(), and the resulting object is stored at its index. Apart from a few fixed texts, page and
 * slot decide what an entry looks like, together with a texture counter that has to advance in
 * entry order. Lookups by index, equality or shape read the vector that the constructor fills and
 * Release empties, while names come from string resources.
 */
#include "titler/model/look_table.h"

#include <array>
#include <cstdio>
#include <memory>

#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/utils.h"
#include "titler/model/texture.h"

namespace fw::titler {

namespace {

// One parameter takes the whole list and accepts any type, so checking that the items are details
// is left to look() itself.
constexpr ParamRecord kLookParams[] = {
    {"details", nullptr, kTypeAny | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

// Walks the arguments twice: the first pass checks every item, the second builds. With the checks
// done before the LOOK is allocated, a bad item is reported while there is no half-filled object
// to dispose of.
KOBJ* look(KListCount list) {
    const KRoutine routine = KRoutineOf<&look>;
    if (list.count <= 0)
        k_param_error(routine, 0, "no details");
    for (int i = 0; i < list.count; ++i) {
        KVAL* item = k_next_item();
        if (item->kind != kObject || !dynamic_cast<DETAIL*>(k_object_or_null(item)))
            k_param_error(routine, 0, "Not a detail");
    }
    // The first pass used up the arguments, so without this rewind the second pass would not see
    // the details again.
    k_restart_items();
    // A new object floats until someone holds it.
    auto* made = new LOOK;
    for (int i = 0; i < list.count; ++i) {
        // The unchecked cast relies on the first pass having accepted this same item with
        // dynamic_cast.
        auto* detail = static_cast<DETAIL*>(k_object_or_null(k_next_item()));
        made->InsertDetail(static_cast<DETAIL*>(KOBJ::Dup(detail)), i);
    }
    // Both steps work on the look as a whole, so they come after the last insertion, with the
    // priorities settled before the analysis.
    NormaliseLookPriorities(*made);
    made->Analyse();
    return made;
}

// ---- the built-in looks ----

struct Hsv { double h, s, v; };

// Six hues and two neutral colourings per page; each page turns the wheel a little.
constexpr std::array<Hsv, 6> kHues{{{353.3, 99.1, 75.0}, {28.0, 92.0, 96.0}, {52.0, 88.0, 98.0},
                                    {138.0, 72.0, 62.0}, {205.0, 85.0, 80.0}, {272.0, 60.0, 70.0}}};
// These fill slots 6 and 7 after the six hues. They are not turned from page to page, so their
// base colours are the same throughout the table.
constexpr std::array<Hsv, 2> kNeutrals{{{0.0, 0.0, 97.0}, {210.0, 8.0, 22.0}}};
constexpr std::array<const char*, 8> kTextures{"paint.jpg", "brick.jpg", "cloud.jpg", "storm.jpg",
                                               "light.jpg", "wood.jpg",  "stucco.jpg", "marble.jpg"};

// Full opacity is left out of the text: Colour(kBlack, 55) gives "(hsv 0.0 0.0 0.0 55.0)",
// Colour(kBlack) just "(hsv 0.0 0.0 0.0)".
std::string Colour(const Hsv& c, double opacity = 100) {
    char text[96];
    if (opacity < 100)
        std::snprintf(text, sizeof text, "(hsv %.1f %.1f %.1f %.1f)", c.h, c.s, c.v, opacity);
    else
        std::snprintf(text, sizeof text, "(hsv %.1f %.1f %.1f)", c.h, c.s, c.v);
    return text;
}

// Fades the saturation and lifts the value, capped at 100. With by = 0.45, a value of 75 becomes
// 75 + 11.25 + 4.5 = 90.75.
Hsv Lighter(Hsv c, double by) { return {c.h, c.s * (1 - by), std::min(100.0, c.v + (100 - c.v) * by + 10 * by)}; }
// Scales the value down and moves the saturation part of the way to 100. With by = 0.55, a value
// of 75 becomes 33.75, and a saturation of 0 becomes 27.5, so even the neutrals' dark shade
// carries some of their hue.
Hsv Darker(Hsv c, double by) { return {c.h, std::min(100.0, c.s + (100 - c.s) * by * 0.5), c.v * (1 - by)}; }
// Keeps the hue in 0 up to but not including 360, whichever way it is turned.
Hsv Turned(Hsv c, double degrees) {
    double h = c.h + degrees;
    while (h >= 360)
        h -= 360;
    while (h < 0)
        h += 360;
    return {h, c.s, c.v};
}

// Equal colours along the top and along the bottom make the ramp run vertically. `extra` lands
// just before the closing parenthesis, so it must bring its own leading space.
std::string Ramp(const Hsv& top, const Hsv& bottom, const char* extra = "") {
    return "(ramp top_left=" + Colour(top) + " top_right=" + Colour(top) + " bottom_left=" + Colour(bottom) +
           " bottom_right=" + Colour(bottom) + extra + ")";
}

// Any non-negative count will do as `use`, since it wraps around the eight pictures.
std::string Texture(int use) {
    return std::string("(texture ") + kTextures[use % 8] +
           " group=row nonnative_aspect=scale unknown_resolution=scale_full_screen how_to_scale_to_target=scale)";
}

const Hsv kBlack{0, 0, 0};
const Hsv kWhite{0, 0, 100};

// The colour of entry `slot` (0..7) on page `page` (0-based).
Hsv PageColour(int page, int slot) {
    if (slot >= 6)
        return kNeutrals[slot - 6];
    Hsv c = kHues[slot];
    // Seven turns from -15 to +15 degrees, repeating every seven pages. Page 0 takes hue 353.3 to
    // 338.3, page 3 leaves it alone, and page 6 reaches 368.3, which wraps to 8.3.
    return Turned(c, (page % 7) * 5.0 - 15.0);
}

// Returns the K text for one entry. The page picks the recipe and the slot its colour.
// `texture_use` counts the pictures handed out so far and moves on only for entries with textures,
// so the result depends on the entries before this one.
std::string Recipe(int page, int slot, int* texture_use) {
    const Hsv c = PageColour(page, slot);
    const Hsv light = Lighter(c, 0.45), dark = Darker(c, 0.55);
    // Half a turn would leave a neutral nearly as grey as before, so slots 6 and 7 borrow one of
    // the hues as their contrast colour: page 13, slot 6 takes 19 % 6 = 1, the hue at 28 degrees.
    const Hsv other = slot >= 6 ? Turned(kHues[(page + slot) % 6], 0) : Turned(c, 180);
    const std::string face = "(face " + Colour(c) + ")";
    const std::string ramp_face = "(face " + Ramp(light, dark) + ")";
    const std::string outer = "(edge " + Colour(dark) + " type=outer size=2.)";
    const std::string drop = "(shadow " + Colour(kBlack, 55) + " distance=6. import=face)";
    // Each page of pictures shows all eight, starting one further along.
    auto tex = [&] { return Texture((*texture_use)++ + page); };
    // From here on pages are counted from 1, while `page` itself stays 0-based in the sums.
    const int p = page + 1;
    if (p <= 4) {
        // The first four pages differ in strength alone: edge sizes 1 to 4 with shadow distances
        // 4, 6, 8 and 10.
        const double size = 1 + page;
        char e[64], s[80];
        std::snprintf(e, sizeof e, "(edge %s type=outer size=%.1f)", Colour(dark).c_str(), size);
        std::snprintf(s, sizeof s, "(shadow %s distance=%.1f import=face)", Colour(kBlack, 60).c_str(), 4.0 + 2 * page);
        return "look " + face + " " + e + " " + s;
    }
    if (p == 5)
        return "look " + face + " (edge " + Colour(light) + " size=4.) (shadow " + Colour(dark) + " type=deep distance=8.)";
    if (p == 6)
        return "look " + ramp_face + " (edge " + Colour(kWhite) + " size=3.) " + drop;
    if (p == 7)
        return "look " + ramp_face + " (edge " + Colour(dark) + " size=3.) (edge " + Colour(light) +
               " type=outer size=6. priority=31.) (edge " + Colour(kBlack) + " type=outer size=2. priority=32.)" +
               " (shadow " + Ramp(dark, kBlack) + " distance=10.)";
    if (p == 8)
        return "look " + ramp_face + " (edge " + Ramp(kWhite, c) + " size=5.) (edge " + Colour(dark) +
               " type=outer size=3. priority=31.) (edge " + Colour(light) + " type=inner size=2. priority=32.)" +
               " (shadow " + Ramp(c, kBlack) + " type=deep distance=12.) " + drop;
    if (p == 9)
        return "look (edge " + Colour(c) + " type=outer size=4.) (edge " + Colour(light) + " type=inner size=3.)";
    if (p == 10)
        return "look (face " + Colour(c, 25) + ") (edge " + Colour(c) + " type=border size=3.) (edge " + Colour(light) +
               " type=outer size=1.5 priority=31.)";
    // Three pages share a face, an edge and two shadows, and differ in what follows. An extra
    // detail of a kind already present is given its own priority, such as 42 after 41 for a third
    // shadow.
    if (p >= 11 && p <= 13) {
        std::string text = "look " + face + " (edge " + Colour(dark) + " size=3.) (shadow " + Ramp(dark, kBlack) +
                           " distance=8.) (shadow " + Colour(kBlack, 40) + " distance=16. priority=41.)";
        if (p == 11)
            return text + " " + drop;
        if (p == 12)
            return text + " (shadow " + Colour(light, 50) + " type=deep distance=4. priority=42.)";
        return text + " (shadow " + Colour(other, 35) + " distance=24. priority=42.) (edge " + Colour(kWhite) +
               " type=outer size=1. priority=31.)";
    }
    if (p == 14 || p == 15) {
        const std::string edge = p == 14 ? "" : " (edge " + Colour(kWhite) + " type=outer size=1.5)";
        return "look " + face + " (underline " + Colour(other) + ")" + edge + " (shadow " + Colour(kBlack, 50) +
               " distance=6.) (shadow " + Colour(dark, 40) + " distance=14. priority=41.) (frame " + Ramp(light, dark) +
               " shape=round height=140.)";
    }
    if (p >= 16 && p <= 18) {
        std::string text = "look " + ramp_face + " (edge " + Colour(kWhite) + " size=2.)";
        if (p >= 17)
            text += " (edge " + Colour(dark) + " type=outer size=3. priority=31.)";
        text += " (shadow " + Colour(kBlack, 55) + " distance=7.) (shadow " + Colour(dark, 35) +
                " type=deep distance=10. priority=41.) (frame " + Colour(dark, 70) + " shape=square height=130.)";
        return p == 18 ? text + " (frame " + Colour(light) + " 20. round priority=52.)" : text;
    }
    if (p >= 19 && p <= 24) {
        // The extras go in among the details of their kind: one written after a frame would be
        // pushed behind it when the priorities are normalised.
        const int extra = (p == 19) ? 0 : (p == 20) ? 1 : (p == 21 || p == 24) ? 2 : (p == 22) ? 3 : 4;
        const int first = p == 24 ? 2 : 0;
        // Indices stand for 0 a second frame, 1 an outer edge, 2 a deep shadow, 3 an inner edge.
        // Pages 19 to 23 switch on the first 0 to 4 of them; page 24 starts at 2 and so gets the
        // deep shadow and the inner edge.
        bool has[4] = {};
        for (int i = 0; i < extra; ++i)
            has[(first + i) % 4] = true;
        std::string text = "look " + face + " (edge " + Colour(dark) + " size=3.)";
        if (has[1])
            text += " (edge " + Colour(kWhite) + " type=outer size=1. priority=31.)";
        if (has[3])
            text += " (edge " + Colour(other) + " type=inner size=2. priority=32.)";
        text += " (shadow " + Colour(kBlack, 50) + " distance=8.)";
        if (has[2])
            text += " (shadow " + Ramp(dark, kBlack) + " type=deep distance=6. priority=41.)";
        text += " (frame " + Ramp(light, dark) + " shape=round height=120.)";
        if (has[0])
            text += " (frame " + Ramp(c, kBlack, " group=row") + " shape=square height=160. priority=53.)";
        return text;
    }
    if (p == 25)
        return "look " + face + " (frame " + Colour(dark) + " shape=round height=140.)";
    if (p == 26) {
        if (slot == 0)
            return "look (face (hsv 198.5 79.4 .9)) (frame (hsv 353.3 79.4 84.1) 61. round) (edge size=10. "
                   "priority=51.) (frame (hsv 67.3 52.3 92.) 20. round priority=52.)";
        return "look " + face + " (frame " + Colour(other) + " 61. round) (edge size=10. priority=51.) (frame " +
               Colour(light) + " 20. round priority=52.)";
    }
    if (p == 27)
        return "look " + face + " (edge " + Colour(kWhite) + " size=2.) (edge " + Colour(light) +
               " type=outer size=1. priority=31.) (shadow " + Ramp(c, kBlack) + " distance=6.) (shadow " +
               Colour(kBlack, 50) + " distance=4. priority=41.) (shadow " + Colour(dark, 30) +
               " distance=12. priority=42.) (frame " + Colour(dark) + " shape=round height=150.) (frame " +
               Ramp(light, c) + " 30. round priority=53.)";
    if (p == 28)
        return "look " + face + " (edge " + Colour(kWhite) + " size=2.) (edge " + Colour(dark) +
               " type=outer size=3. priority=31.) (frame " + Colour(dark, 80) + " shape=round height=130.)";
    if (p == 29) {
        std::string text = "look " + face;
        // Five outer edges in alternating shades, dark first, with sizes 2, 4, 6, 8, 10 and
        // priorities 30 to 34.
        for (int i = 0; i < 5; ++i) {
            char e[96];
            const Hsv ring = i % 2 ? light : dark;
            std::snprintf(e, sizeof e, " (edge %s type=outer size=%.1f priority=%d.)", Colour(ring).c_str(),
                          2.0 + 2 * i, 30 + i);
            text += e;
        }
        return text;
    }
    if (p >= 30 && p <= 38) {
        if (p == 36 && slot == 0) {
            // This fixed text names its picture itself but still counts as one use, so the counter
            // keeps gaining 8 per page and later entries get the same pictures as without the
            // exception.
            ++*texture_use;
            return "look (face (texture brick.jpg group=row nonnative_aspect=scale "
                   "unknown_resolution=scale_full_screen how_to_scale_to_target=scale)) (frame (hsv 6.7 86.9 38.3 50.))";
        }
        // Each of these pages uses eight pictures, so the counter is a multiple of 8 when a page
        // begins. Page 30 opens with 0 + 29, and 29 % 8 = 5 is "wood.jpg"; page 31 opens with 8 +
        // 30, which gives "stucco.jpg".
        const std::string t = "(face " + tex() + ")";
        switch (p) {
        case 30: case 33: case 35: case 36:
            return "look " + t + (p == 36 ? " (frame " + Colour(dark, 50) + ")" : " (edge " + Colour(dark) + " type=outer size=2.)");
        case 31: case 32: case 34: case 37:
            return "look " + t + " (edge " + Colour(c) + " size=3.) " + (p % 2 ? drop : "(shadow " + Colour(dark) + " type=deep distance=8.)");
        // Page 38 is the one page left for this case.
        default:
            return "look " + t + " (edge " + Colour(c) + " size=3.) (edge " + Colour(kBlack) +
                   " type=outer size=2. priority=31.) " + drop + " (frame " + Colour(dark, 60) + " shape=round height=130.)";
        }
    }
    // Built before the edge, so on page 40, where an entry takes two pictures, the frame gets the
    // first. Its opening entry has uses 80 and 81; with 39 added they give "marble.jpg" for the
    // frame and "paint.jpg" for the edge.
    const std::string textured_frame = "(frame " + tex() + " shape=round height=140.)";
    if (p == 39)
        return "look " + face + " " + drop + " " + textured_frame;
    const std::string textured_edge = "(edge " + tex() + " type=outer size=3.)";
    return "look " + face + " " + textured_edge + " (edge " + Colour(kWhite) + " size=1.5) " + drop + " " +
           textured_frame;
}

}  // namespace

// Replays every recipe up to `index` to bring the texture counter to the right place, so the cost
// grows with the index. Out of range gives an empty string.
std::string LOOK_TABLE::EntryText(int index) {
    if (index < 0 || index >= kCount)
        return {};
    if (index == 0)
        return "look (face (hsv 353.3 99.1 75.)) (edge type=outer size=0.) (shadow  distance=0. import=face)";
    // Texture uses run in entry order, so each picture gets its share.
    int texture_use = 0;
    std::string text;
    for (int i = 0; i <= index; ++i)
        text = Recipe(i / kPageSize, i % kPageSize, &texture_use);
    return text;
}

LOOK_TABLE::LOOK_TABLE() {
    // Both handlers must be in place before the first text runs, because the texts use the `look`
    // and `texture` commands.
    InstallLookHandler();
    InstallTextureHandlers();
    _looks.resize(kCount);
    // One counter runs through the whole loop, which spares the replay in EntryText. Skipping
    // Recipe for entry 0 does not upset it, as the first page uses no textures.
    int texture_use = 0;
    for (int i = 0; i < kCount; ++i) {
        const std::string text =
            i == 0 ? EntryText(0) : Recipe(i / kPageSize, i % kPageSize, &texture_use);
        std::string error;
        KVAL made = k_execute_safe(text.c_str(), error);
        // An entry that fails or yields something other than a LOOK stays null, and the entries
        // after it keep their indices.
        if (auto* look = dynamic_cast<LOOK*>(k_object_or_null(&made)); look && error.empty())
            _looks[i] = look;
    }
}

LOOK_TABLE::~LOOK_TABLE() = default;

LOOK* LOOK_TABLE::GetLook(int index) const {
    return index >= 0 && index < int(_looks.size()) ? _looks[index].get() : nullptr;
}

// Hands out a duplicate, so a caller can change it without touching the table's own look. A null
// entry or a bad index gives null.
KPTR<LOOK> LOOK_TABLE::CopyLook(int index) const {
    LOOK* look = GetLook(index);
    return look ? static_cast<LOOK*>(look->Duplicate()) : nullptr;
}

std::string LOOK_TABLE::GetName(int index) const {
    if (index < 0 || index >= kCount)
        return {};
    // The editor's language library holds the names; without it a look has none.
    std::string name;
    LoadStringRes(name, unsigned(StringId(index)));
    return name;
}

// The lowest matching index wins. A null look, or a table after Release, gives -1, since empty
// entries are skipped.
int LOOK_TABLE::IndexOfEqual(LOOK* look) const {
    for (int i = 0; look && i < kCount; ++i)
        if (_looks[i] && _looks[i]->IsEqual(look))
            return i;
    return -1;
}

int LOOK_TABLE::IndexOfSameShape(LOOK* look) const {
    for (int i = 0; look && i < kCount; ++i)
        if (_looks[i] && _looks[i]->Matches(look))
            return i;
    return -1;
}

// Compares exactly, loading the names one after another until one fits, so a duplicate name finds
// its first entry.
int LOOK_TABLE::IndexOfName(const std::string& name) const {
    for (int i = 0; i < kCount; ++i)
        if (GetName(i) == name)
            return i;
    return -1;
}

// An unknown name passes -1 on to CopyLook, which answers null.
KPTR<LOOK> LOOK_TABLE::FindByName(const std::string& name) const { return CopyLook(IndexOfName(name)); }

// The vector keeps its length, so every index then reads as null. The looks are not built again,
// because that happens in the constructor alone.
void LOOK_TABLE::Release() {
    for (auto& look : _looks)
        look = nullptr;
}

// The first call pays for running all the texts. Code reached from the constructor must not call
// this, as re-entering the initialisation of a static is undefined.
LOOK_TABLE& GetLookTable() {
    static LOOK_TABLE table;
    return table;
}

// The static initialiser makes repeated calls harmless: the handler is installed by the first one.
void InstallLookHandler() {
    static const bool installed = [] {
        InstallHandler<&look>("look", kLookParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
