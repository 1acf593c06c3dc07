// Skins: a skin is a page of elements, each with its reference key, drawn by this compiler into a
// layered Photoshop document for each of the four screen sizes, from the one theme.
//
//   library: FaceRes                 # the documents go to FaceRes800 ... FaceRes1600, section "RCDT"
//   skins:
//     theme: {...}                   # once, in theme.yaml: colours, metrics and fonts
//   skins:                           # -> header skin_ids.h
//     - name: kSkinDialogBitmaps
//       number: 6052
//       file: SkinDialogBitmaps.psd  # its loose file beside the program, drawn at 1024 x 768
//       size: [360, 200]             # at 1024 x 768; the other sizes scale from it
//       elements:
//         - { type: panel, key: 0x0000FF, rect: [0, 0, 360, 200] }
//         - { type: text button, key: 0xFF1400, rect: [260, 160, 88, 26], text: "OK" }
//     - { name: kSkinCamcorderSmall, number: 6034, file: SkinCamcorderSmall.psd, outside: true }
//                                    # a skin of the outside libraries: named, drawn by no library
//                                    # here, read only from its loose file
//
// Element types: panel, well, icon button, text button, toggle, slider, cell grid, bare reference,
// and picture: a drawing of the theme on an image layer of its own (`layer:`), marking no key, with
// `draw:` one of "reel" (a tape reel pair turned to `frame:` of 30), "disc" (a round face as wide as the
// rect's narrower side, at its centre, in `colour:`), "colour wheel",
// "colour wheel dimmed", "splash" (the start-up picture, with `text:` as its title), and the parts of a
// direction dial: "dial ring", "dial ring dimmed", "dial down" (the pressed face of a position) and
// "dial arrow" (an arrow from the centre towards `frame:` degrees clockwise from up); and "transition",
// a standard transition half done, `frame:` 0 to 13 choosing which: dissolve, fade through black, push
// up, left, down and right, slide up, right, down and left, then up and right, up and left, down and
// right, down and left.
// Keys are reference colours in 0xBBGGRR order; a panel, well, slider and bare reference mark the
// "Window reference" layer, the buttons and toggles "Button reference"; `reference:` names another
// reference layer, and `layer:` paints a panel or well on an image layer of its own instead of
// "Background"; a panel or well may carry a `text` or an `icon` too. Toggles also draw "Checked" and
// "Checked over", unless `captioned: true`: the program writes such a toggle's caption into its
// faces, and into none for "Checked over", so that face is left out and the checked one shows under
// the pointer too. Reference layers are drawn pixel-exact, never smoothed, and after drawing every
// key is looked for again in what was drawn: a key that is missing, cut, or overlapped by another
// element stops the build, as does a key used twice on one reference layer.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/text/resource_library_format.h"
#include "rc/compiler.h"
#include "rc/psd_writer.h"

namespace fw::rc {
namespace {

constexpr int kTransitionPictures = 14;

struct Theme {
    bool present = false;
    std::map<std::string, QColor> colours;
    std::map<std::string, double> metrics;
    std::string text_font = "Inter", icon_font = "Material Icons";
    std::vector<std::pair<int, int>> sizes;
};

struct Element {
    std::string type;
    uint32_t key = 0;
    std::string reference;
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;
    uint32_t icon = 0;
    std::string colour;  // a theme colour for panels, wells and the cells
    // Cell grid: columns, cell size and gap, and one key and colour for each cell.
    int columns = 1, cell_w = 0, cell_h = 0, cell_gap = 0;
    std::vector<uint32_t> cell_keys;
    std::vector<std::string> cell_colours;
    std::string colour_layer = "Colors";
    std::string layer = "Background";  // the image layer a panel, well or picture is painted on
    // A theme colour under a well or panel of a layer of its own, for a picture the program takes
    // without transparency: its rounded corners show that colour, not black.
    std::string ground;
    std::string draw;                  // a picture's drawing
    int frame = 0;
    bool speeds = false;     // a toggle that also shows 2x, 4x and 10x while checked
    bool captioned = false;  // a toggle whose caption the program writes, and that has no checked-over face
    int line = 0;
};

struct SkinSource {
    std::string name, file, library, source;
    uint32_t number = 0;
    int width = 0, height = 0;
    std::vector<Element> elements;
    int line = 0;
    bool drawn = true;  // false: a skin of the outside libraries, named and read only from its loose file
    // The theme colour of what the skin stands on, shown at its rounded corners: a control that lies
    // on a panel stands on the panel's colour, a window on the window's.
    std::string ground = "window";
};

Theme& TheTheme() {
    static Theme theme;
    return theme;
}
std::vector<SkinSource>& Skins() {
    static std::vector<SkinSource> skins;
    return skins;
}

std::string Hex(uint32_t key) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", key);
    return text;
}

std::vector<int> ReadInts(const std::string& file, const YAML::Node& item, const char* key, size_t count) {
    const auto node = item[key];
    if (!node || !node.IsSequence() || node.size() != count)
        throw SourceError(file, item, std::string("'") + key + "' must be a list of " + std::to_string(count) + " numbers");
    std::vector<int> values;
    for (const auto& v : node) {
        try {
            values.push_back(v.as<int>());
        } catch (const YAML::Exception&) {
            throw SourceError(file, v, std::string("'") + key + "' holds something that is not a whole number");
        }
    }
    return values;
}

void ReadTheme(const std::string& file, const YAML::Node& node) {
    auto& theme = TheTheme();
    if (theme.present) throw SourceError(file, node, "a second theme; the skins have one");
    theme.present = true;
    for (const auto& c : node["colours"]) {
        const auto value = c.second.as<std::string>();
        const QColor colour(QString::fromStdString(value));
        if (value.size() != 7 || value[0] != '#' || !colour.isValid())
            throw SourceError(file, c.second, "colour '" + value + "' is not #rrggbb");
        theme.colours[c.first.as<std::string>()] = colour;
    }
    for (const auto& m : node["metrics"]) theme.metrics[m.first.as<std::string>()] = m.second.as<double>();
    if (node["fonts"]) {
        theme.text_font = ReadText(file, node["fonts"], "text");
        theme.icon_font = ReadText(file, node["fonts"], "icons");
    }
    for (const auto& s : node["sizes"]) {
        if (!s.IsSequence() || s.size() != 2) throw SourceError(file, s, "a size is [width, height]");
        theme.sizes.emplace_back(s[0].as<int>(), s[1].as<int>());
    }
    if (theme.sizes.empty()) throw SourceError(file, node, "the theme names no screen sizes");
    for (const char* needed : {"window", "panel", "button", "hover", "line", "accent", "on-accent", "text", "disabled"})
        if (!theme.colours.count(needed)) throw SourceError(file, node, std::string("the theme has no colour '") + needed + "'");
}

const std::set<std::string>& ElementTypes() {
    static const std::set<std::string> types = {"panel",  "well",   "icon button", "text button",
                                                "toggle", "slider", "cell grid",   "bare reference", "picture"};
    return types;
}

Element ReadElement(const std::string& file, const YAML::Node& item) {
    static const std::set<std::string> keys = {"type", "key",  "rect", "reference", "text", "icon", "colour",
                                               "cells", "keys", "colours", "columns", "colour layer", "layer",
                                               "draw", "frame", "speeds", "captioned", "ground"};
    Element e;
    e.line = item.Mark().line + 1;
    e.type = ReadText(file, item, "type");
    if (!ElementTypes().count(e.type)) throw SourceError(file, item, "unknown element type '" + e.type + "'");
    for (const auto& it : item)
        if (!keys.count(it.first.as<std::string>()))
            throw SourceError(file, it.first, "unknown key '" + it.first.as<std::string>() + "' in a " + e.type);
    const auto rect = ReadInts(file, item, "rect", 4);
    e.x = rect[0], e.y = rect[1], e.w = rect[2], e.h = rect[3];
    if (e.w <= 0 || e.h <= 0) throw SourceError(file, item, "an element needs a width and a height");
    const bool button = e.type == "icon button" || e.type == "text button" || e.type == "toggle";
    e.reference = item["reference"] ? ReadText(file, item, "reference")
                                    : (button ? "Button reference" : e.type == "cell grid" ? "Color reference"
                                                                                             : "Window reference");
    // A wide-screen variant of a reference layer carries the aspect after the word.
    std::string reference_word = e.reference;
    if (reference_word.size() > 5 && reference_word.substr(reference_word.size() - 5) == " 16:9")
        reference_word.resize(reference_word.size() - 5);
    if (reference_word.size() < 9 || reference_word.substr(reference_word.size() - 9).substr(1) != "eference")
        throw SourceError(file, item, "a reference layer's name ends in 'reference' (or 'reference 16:9'): " + e.reference);
    if (item["text"]) e.text = ReadText(file, item, "text");
    if (item["icon"]) e.icon = ReadNumber(file, item, "icon");
    if (item["colour"]) e.colour = ReadText(file, item, "colour");
    if (item["layer"]) {
        if (e.type != "panel" && e.type != "well" && e.type != "picture")
            throw SourceError(file, item, "only panels, wells and pictures take a layer");
        e.layer = ReadText(file, item, "layer");
    }
    if (item["ground"]) {
        if (e.type != "panel" && e.type != "well")
            throw SourceError(file, item, "only panels and wells stand on a ground");
        e.ground = ReadText(file, item, "ground");
    }
    if (e.type == "picture") {
        e.draw = ReadText(file, item, "draw");
        static const std::set<std::string> kDrawings = {"reel",      "disc",             "colour wheel",
                                                        "colour wheel dimmed",
                                                        "splash",    "dial ring",        "dial ring dimmed",
                                                        "dial down", "dial arrow",       "transition"};
        if (!kDrawings.count(e.draw))
            throw SourceError(file, item,
                              "a picture draws 'reel', 'disc', 'colour wheel', 'colour wheel dimmed', 'splash', 'dial ring', "
                              "'dial ring dimmed', 'dial down', 'dial arrow' or 'transition': " + e.draw);
        if (e.draw == "transition" && (e.frame < 0 || e.frame >= kTransitionPictures))
            throw SourceError(file, item, "a transition picture's frame is its key's number, 0 to " +
                                              std::to_string(kTransitionPictures - 1));
        if (item["frame"]) e.frame = int(ReadNumber(file, item, "frame"));
        if (!item["layer"]) throw SourceError(file, item, "a picture needs its own layer");
        return e;
    }
    if (e.type == "cell grid") {
        const auto cells = ReadInts(file, item, "cells", 3);
        e.cell_w = cells[0], e.cell_h = cells[1], e.cell_gap = cells[2];
        if (item["columns"]) e.columns = int(ReadNumber(file, item, "columns"));
        if (e.cell_w <= 0 || e.cell_h <= 0 || e.cell_gap < 0 || e.columns <= 0)
            throw SourceError(file, item, "a cell grid needs cells [width, height, gap] and columns");
        for (const auto& k : item["keys"]) e.cell_keys.push_back(ReadNumber(file, YAML::Node(std::map<std::string, YAML::Node>{{"key", k}}), "key"));
        for (const auto& c : item["colours"]) e.cell_colours.push_back(c.as<std::string>());
        if (e.cell_keys.empty() || (!e.cell_colours.empty() && e.cell_colours.size() != e.cell_keys.size()))
            throw SourceError(file, item, "a cell grid needs keys, and as many colours as keys when it has colours");
        if (item["colour layer"]) e.colour_layer = ReadText(file, item, "colour layer");
    } else {
        e.key = ReadNumber(file, item, "key");
        if (e.key > 0xFFFFFF) throw SourceError(file, item, "a key is a 24-bit colour: " + Hex(e.key));
    }
    if (item["speeds"]) {
        if (e.type != "toggle") throw SourceError(file, item, "only toggles show speeds");
        e.speeds = item["speeds"].as<bool>();
    }
    if (item["captioned"]) {
        if (e.type != "toggle") throw SourceError(file, item, "only toggles are captioned by the program");
        e.captioned = item["captioned"].as<bool>();
        if (e.captioned && (!e.text.empty() || e.icon || e.speeds))
            throw SourceError(file, item, "a captioned toggle carries no text, icon or speeds of its own");
    }
    if (e.type == "icon button" && !e.icon) throw SourceError(file, item, "an icon button needs its icon");
    if (e.type == "text button" && e.text.empty()) throw SourceError(file, item, "a text button needs its text");
    return e;
}

// ---- drawing ------------------------------------------------------------------------------------

struct Canvas {
    QImage image;
    explicit Canvas(int w, int h) : image(w, h, QImage::Format_ARGB32_Premultiplied) { image.fill(Qt::transparent); }
};

// A reference layer: solid, unsmoothed rectangles, pixel by pixel.
struct ReferenceLayer {
    int width, height;
    std::vector<uint8_t> rgba;
    ReferenceLayer(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    void Mark(QRect r, uint32_t key) {
        r = r.intersected(QRect(0, 0, width, height));
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                p[0] = uint8_t(key), p[1] = uint8_t(key >> 8), p[2] = uint8_t(key >> 16), p[3] = 255;
            }
        }
    }
    // The bounding box of the key's pixels, as the program looks for it.
    QRect Find(uint32_t key) const {
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                if (p[3] == 0 || p[0] != uint8_t(key) || p[1] != uint8_t(key >> 8) || p[2] != uint8_t(key >> 16))
                    continue;
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            }
        }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }
};

std::vector<uint8_t> ToRgba(const QImage& premultiplied) {
    const QImage image = premultiplied.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> out(size_t(image.width()) * size_t(image.height()) * 4);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.data() + size_t(y) * image.width() * 4, image.constScanLine(y), size_t(image.width()) * 4);
    return out;
}

class Drawer {
public:
    Drawer(const SkinSource& skin, int screen_w, int screen_h)
        : _skin(skin), _sx(screen_w / 1024.0), _sy(screen_h / 768.0), _w(Sx(skin.width)), _h(Sy(skin.height)) {}

    int Width() const { return _w; }
    int Height() const { return _h; }

    std::vector<uint8_t> Draw() {
        const Theme& theme = TheTheme();
        std::map<std::string, Canvas> images;
        const char* order[] = {"Background", "Normal", "Over", "Down", "Disabled", "Checked", "Checked over", "Colors"};
        std::map<std::string, ReferenceLayer> references;
        std::vector<std::string> reference_order;
        auto image = [&](const std::string& name) -> QImage& {
            return images.try_emplace(name, _w, _h).first->second.image;
        };
        auto reference = [&](const std::string& name) -> ReferenceLayer& {
            if (!references.count(name)) reference_order.push_back(name);
            return references.try_emplace(name, _w, _h).first->second;
        };
        image("Background").fill(Colour(_skin.ground));
        std::map<std::string, std::map<uint32_t, int>> used;  // reference layer -> key -> line
        std::vector<std::tuple<std::string, uint32_t, QRect, int>> marks;
        auto mark = [&](const Element& e, uint32_t key, QRect r) {
            auto& seen = used[e.reference];
            if (auto found = seen.find(key); found != seen.end())
                throw SourceError(_skin.source, std::to_string(e.line) + ": key " + Hex(key) + " is already on '" +
                                                    e.reference + "' (line " + std::to_string(found->second) + ")");
            seen[key] = e.line;
            reference(e.reference).Mark(r, key);
            marks.emplace_back(e.reference, key, r, e.line);
        };
        for (const auto& e : _skin.elements) {
            const QRect r = Scale(e.x, e.y, e.w, e.h);
            const double panel_corner = Metric("panel-corner", 8) * _sy, button_corner = Metric("button-corner", 6) * _sy;
            if (!e.ground.empty()) {
                QPainter ground(&image(e.layer));
                ground.fillRect(r, Colour(e.ground));
            }
            if (e.type == "panel") {
                Fill(image(e.layer), r, Colour(e.colour.empty() ? "panel" : e.colour), panel_corner, Colour("line"));
                Label(image(e.layer), r, e, Colour("text"));
            } else if (e.type == "well") {
                Fill(image(e.layer), r, Colour(e.colour.empty() ? "window" : e.colour), button_corner / 2,
                     Colour("line"));
                Label(image(e.layer), r, e, Colour("text"));
            } else if (e.type == "slider") {
                // A slider taller than wide stands upright, its thumb drawn at the top.
                const bool upright = r.height() > r.width();
                const int track = std::max(2, int(std::lround(4 * (upright ? _sx : _sy))));
                const QRect bar = upright ? QRect(r.center().x() - track / 2, r.top(), track, r.height())
                                          : QRect(r.left(), r.center().y() - track / 2, r.width(), track);
                Fill(image("Background"), bar, Colour("line"), track / 2.0, QColor());
                const int thumb = upright ? std::min(r.width(), int(std::lround(14 * _sx)))
                                          : std::min(r.height(), int(std::lround(14 * _sy)));
                const QRect knob = upright ? QRect(r.center().x() - thumb / 2, r.top(), thumb, thumb)
                                           : QRect(r.left(), r.center().y() - thumb / 2, thumb, thumb);
                Fill(image("Normal"), knob, Colour("text"), thumb / 2.0, QColor());
                Fill(image("Over"), knob, Colour("accent"), thumb / 2.0, QColor());
                Fill(image("Down"), knob, Colour("accent"), thumb / 2.0, Colour("text"));
                Fill(image("Disabled"), knob, Colour("disabled"), thumb / 2.0, QColor());
            } else if (e.type == "icon button" || e.type == "text button" || e.type == "toggle") {
                struct State {
                    const char* layer;
                    const char* face;
                    const char* ink;
                };
                const State states[] = {{"Normal", "button", "text"},
                                        {"Over", "hover", "text"},
                                        {"Down", "line", "accent"},
                                        {"Disabled", "panel", "disabled"},
                                        {"Checked", "accent", "on-accent"},
                                        {"Checked over", "accent", "text"}};
                for (const auto& s : states) {
                    if (std::string(s.layer).rfind("Checked", 0) == 0 && e.type != "toggle") continue;
                    if (e.captioned && std::string(s.layer) == "Checked over") continue;
                    QImage& target = image(s.layer);
                    Fill(target, r, Colour(s.face), button_corner, QColor());
                    Label(target, r, e, Colour(s.ink));
                }
                if (e.speeds) {
                    for (const char* speed : {"2x", "4x", "10x"}) {
                        Element shown = e;
                        shown.icon = 0;
                        shown.text = speed;
                        for (const char* over : {"", " over"}) {
                            QImage& target = image(std::string("Checked") + over + " " + speed);
                            Fill(target, r, Colour("accent"), button_corner, QColor());
                            Label(target, r, shown, Colour(*over ? "text" : "on-accent"));
                        }
                    }
                }
            } else if (e.type == "picture") {
                Picture(image(e.layer), r, e);
                continue;
            } else if (e.type == "cell grid") {
                const int rows = int((e.cell_keys.size() + size_t(e.columns) - 1) / size_t(e.columns));
                if (e.x + e.columns * (e.cell_w + e.cell_gap) - e.cell_gap > e.x + e.w ||
                    rows * (e.cell_h + e.cell_gap) - e.cell_gap > e.h)
                    throw SourceError(_skin.source, std::to_string(e.line) + ": the cells do not fit the grid's rect");
                for (size_t i = 0; i < e.cell_keys.size(); ++i) {
                    const int col = int(i % size_t(e.columns)), row = int(i / size_t(e.columns));
                    const QRect cell = Scale(e.x + col * (e.cell_w + e.cell_gap), e.y + row * (e.cell_h + e.cell_gap),
                                             e.cell_w, e.cell_h);
                    mark(e, e.cell_keys[i], cell);
                    if (!e.cell_colours.empty()) {
                        QImage& colours = image(e.colour_layer);
                        for (int y = cell.top(); y <= cell.bottom(); ++y)
                            for (int x = cell.left(); x <= cell.right(); ++x)
                                colours.setPixelColor(x, y, Colour(e.cell_colours[i]));
                    }
                }
                continue;
            }
            mark(e, e.key, r);
        }
        // Every key must be found again where it was drawn.
        for (const auto& [layer, key, r, line] : marks) {
            const QRect found = references.at(layer).Find(key);
            const QRect wanted = r;
            if (wanted.isEmpty() || found != wanted)
                throw SourceError(_skin.source, std::to_string(line) + ": key " + Hex(key) + " on '" + layer +
                                                    "' is not found again as drawn at " + std::to_string(_w) + "x" +
                                                    std::to_string(_h) + " (cut, or covered by another element)");
        }
        std::vector<PsdLayer> layers;
        for (const char* name : order) {
            if (images.count(name)) layers.push_back({name, ToRgba(images.at(name).image)});
        }
        for (const auto& [name, canvas] : images) {
            if (std::find(std::begin(order), std::end(order), name) == std::end(order))
                layers.push_back({name, ToRgba(canvas.image)});
        }
        for (const auto& name : reference_order) layers.push_back({name, references.at(name).rgba});
        QImage composite = images.at("Background").image.copy();
        {
            QPainter p(&composite);
            if (images.count("Normal")) p.drawImage(0, 0, images.at("Normal").image);
        }
        (void)theme;
        return WritePsd(_w, _h, layers, ToRgba(composite));
    }

private:
    int Sx(int v) const { return int(std::lround(v * _sx)); }
    int Sy(int v) const { return int(std::lround(v * _sy)); }
    QRect Scale(int x, int y, int w, int h) const {
        const int left = Sx(x), top = Sy(y);
        return QRect(left, top, Sx(x + w) - left, Sy(y + h) - top);
    }
    double Metric(const char* name, double fallback) const {
        const auto& m = TheTheme().metrics;
        const auto found = m.find(name);
        return found == m.end() ? fallback : found->second;
    }
    QColor Colour(const std::string& role) const {
        const auto& colours = TheTheme().colours;
        const auto found = colours.find(role);
        if (found == colours.end()) throw SourceError(_skin.source, "the theme has no colour '" + role + "'");
        return found->second;
    }
    static void Fill(QImage& target, const QRect& r, const QColor& colour, double corner, const QColor& outline) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(outline.isValid() ? QPen(outline, 1) : Qt::NoPen);
        p.setBrush(colour);
        const QRectF area = outline.isValid() ? QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(r);
        p.drawRoundedRect(area, corner, corner);
    }
    void Picture(QImage& target, const QRect& r, const Element& e) const {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        if (e.draw == "reel") {
            // A cassette: its shell, a window and two reels whose three spokes turn with the frame.
            const double w = r.width(), h = r.height();
            p.setPen(QPen(Colour("line"), 1));
            p.setBrush(Colour("button"));
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), h * 0.08, h * 0.08);
            p.setBrush(Colour("window"));
            p.drawRoundedRect(QRectF(r.left() + w * 0.2, r.top() + h * 0.25, w * 0.6, h * 0.42), h * 0.1, h * 0.1);
            const double radius = h * 0.17;
            for (double fx : {0.33, 0.67}) {
                const QPointF centre(r.left() + w * fx, r.top() + h * 0.46);
                p.setPen(QPen(Colour("line"), 1));
                p.setBrush(Colour("scene"));
                p.drawEllipse(centre, radius * 1.15, radius * 1.15);
                p.setBrush(Colour("text"));
                p.drawEllipse(centre, radius * 0.55, radius * 0.55);
                p.setPen(QPen(Colour("window"), std::max(1.0, radius * 0.18), Qt::SolidLine, Qt::RoundCap));
                for (int spoke = 0; spoke < 3; ++spoke) {
                    const double a = (e.frame * 4.0 + spoke * 120.0) * 3.14159265358979 / 180.0;
                    p.drawLine(centre, centre + QPointF(std::cos(a), std::sin(a)) * radius * 0.5);
                }
            }
            return;
        }
        if (e.draw == "disc") {
            // Round at every size, also where the screen scales across and down apart.
            const QRectF area(r);
            const double side = std::min(area.width(), area.height());
            const QRectF face(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
            p.setPen(Qt::NoPen);
            p.setBrush(Colour(e.colour.empty() ? "accent" : e.colour));
            p.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));
            return;
        }
        if (e.draw == "splash") {
            // An evening over hills, as the album's pictures show, with the title above them.
            const QRectF area(r);
            QPainterPath frame;
            frame.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), Metric("panel-corner", 8) * _sy, Metric("panel-corner", 8) * _sy);
            p.setClipPath(frame);
            QLinearGradient sky(area.topLeft(), area.bottomLeft());
            sky.setColorAt(0.0, Colour("video"));
            sky.setColorAt(0.75, QColor("#e0955a"));
            p.fillRect(area, sky);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor("#f6e7d4"));
            const double sun = area.height() * 0.11;
            p.drawEllipse(QPointF(area.left() + area.width() * 0.72, area.top() + area.height() * 0.42), sun, sun);
            auto hills = [&](double base, double peak, double phase, const QColor& colour) {
                QPainterPath path(QPointF(area.left(), area.bottom()));
                for (int i = 0; i <= 8; ++i) {
                    const double x = area.left() + area.width() * i / 8.0;
                    const double up = ((i + int(phase)) % 2) ? peak : peak * 0.35;
                    path.lineTo(x, area.top() + area.height() * (base - up));
                }
                path.lineTo(area.right(), area.bottom());
                path.closeSubpath();
                p.setBrush(colour);
                p.drawPath(path);
            };
            hills(0.78, 0.16, 0, QColor("#5a3a3c"));
            hills(0.92, 0.10, 1, Colour("scene"));
            p.setClipping(false);
            p.setPen(QPen(Colour("line"), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(frame);
            if (!e.text.empty()) {
                QFont font(QString::fromStdString(TheTheme().text_font));
                font.setPixelSize(std::max(10, int(std::lround(40 * _sy))));
                font.setWeight(QFont::DemiBold);
                p.setFont(font);
                p.setPen(Colour("text"));
                p.drawText(QRectF(area.left(), area.top() + area.height() * 0.08, area.width(), area.height() * 0.25),
                           Qt::AlignCenter, QString::fromStdString(e.text));
            }
            return;
        }
        if (e.draw == "transition") {
            Transition(p, r, e.frame);
            return;
        }
        if (e.draw.rfind("dial", 0) == 0) {
            const QRectF area = QRectF(r).adjusted(1, 1, -1, -1);
            if (e.draw == "dial down") {
                p.setPen(Qt::NoPen);
                p.setBrush(Colour("accent"));
                p.drawEllipse(area);
            } else if (e.draw == "dial arrow") {
                p.translate(area.center());
                p.rotate(e.frame);
                const double length = std::min(area.width(), area.height()) / 2.0;
                p.setPen(QPen(Colour("text"), std::max(1.5, length * 0.18), Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(0, length * 0.2), QPointF(0, -length * 0.8));
                p.drawLine(QPointF(0, -length * 0.8), QPointF(-length * 0.35, -length * 0.4));
                p.drawLine(QPointF(0, -length * 0.8), QPointF(length * 0.35, -length * 0.4));
            } else {
                p.setPen(QPen(Colour(e.draw == "dial ring dimmed" ? "disabled" : "line"), 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(area.adjusted(2, 2, -2, -2));
            }
            return;
        }
        // A hue wheel: hue counter-clockwise from the right, full colour at the rim, white at the centre.
        const bool dimmed = e.draw == "colour wheel dimmed";
        const QPointF c = QRectF(r).center();
        const double radius = std::min(r.width(), r.height()) / 2.0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const double dx = x + 0.5 - c.x(), dy = c.y() - (y + 0.5);
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d > radius) continue;
                double hue = std::atan2(dy, dx) * 180.0 / 3.14159265358979;
                if (hue < 0) hue += 360.0;
                QColor colour = QColor::fromHsvF(hue / 360.0, std::min(1.0, d / radius), 1.0);
                if (dimmed) {
                    const QColor base = Colour("window");
                    colour = QColor((colour.red() * 35 + base.red() * 65) / 100, (colour.green() * 35 + base.green() * 65) / 100,
                                    (colour.blue() * 35 + base.blue() * 65) / 100);
                }
                target.setPixelColor(x, y, colour);
            }
        }
    }
    // A transition half done: the outgoing picture A and the incoming picture B, each a scene with a
    // letter, placed as the transition places them, with an arrow where things move. The frame is the
    // low byte of the key the program looks the transition up by.
    void Transition(QPainter& p, const QRect& r, int which) const {
        const QRectF area(r);
        const double w = area.width(), h = area.height();
        auto scene = [&](const QRectF& at, const QColor& sky, const QColor& ground, const char* letter) {
            p.save();
            p.setClipRect(area);
            p.fillRect(at, sky);
            p.fillRect(QRectF(at.left(), at.top() + at.height() * 0.7, at.width(), at.height() * 0.3), ground);
            QFont font(QString::fromStdString(TheTheme().text_font));
            font.setPixelSize(std::max(8, int(std::lround(at.height() * 0.5))));
            font.setWeight(QFont::Bold);
            p.setFont(font);
            p.setPen(QColor("#f4f6f8"));
            p.drawText(at, Qt::AlignCenter, letter);
            p.restore();
        };
        auto a = [&](QPointF shift) { scene(area.translated(shift), Colour("video"), Colour("scene"), "A"); };
        auto b = [&](QPointF shift) { scene(area.translated(shift), QColor("#e0955a"), QColor("#5a3a3c"), "B"); };
        auto arrow = [&](double dx, double dy) {
            const QPointF c = area.center(), d(dx * w * 0.18, dy * h * 0.18);
            p.setPen(QPen(Colour("text"), std::max(1.5, h * 0.05), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c - d, c + d);
            const double len = std::hypot(d.x(), d.y()), ux = d.x() / len, uy = d.y() / len, head = h * 0.1;
            p.drawLine(c + d, c + d - QPointF(ux * head - uy * head * 0.6, uy * head + ux * head * 0.6));
            p.drawLine(c + d, c + d - QPointF(ux * head + uy * head * 0.6, uy * head - ux * head * 0.6));
        };
        p.setRenderHint(QPainter::Antialiasing);
        // Directions a push or a slide moves in: up, left, down, right; then up-right, up-left,
        // down-right, down-left.
        static const int kPush[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
        static const int kSlide[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        static const int kDiagonal[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
        if (which == 0) {  // dissolve
            a({0, 0});
            p.setOpacity(0.5);
            b({0, 0});
            p.setOpacity(1.0);
        } else if (which == 1) {  // fade through black
            a({0, 0});
            p.fillRect(area, QColor(0, 0, 0, 150));
        } else if (which <= 5) {  // push: both pictures move
            const auto& d = kPush[which - 2];
            a({d[0] * w / 2, d[1] * h / 2});
            b({d[0] * w / 2 - d[0] * w, d[1] * h / 2 - d[1] * h});
            arrow(d[0], d[1]);
        } else {  // slide: the incoming picture moves over the outgoing one
            const auto& d = which <= 9 ? kSlide[which - 6] : kDiagonal[which - 10];
            a({0, 0});
            b({-d[0] * w / 2, -d[1] * h / 2});
            arrow(d[0], d[1]);
        }
        p.setPen(QPen(Colour("line"), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The program's button captions are set in a font of a 16-pixel cell (ascent and descent);
    // its letters' size in pixels follows from the face's proportions.
    static int CaptionPixels() {
        constexpr double kCaptionCell = 16;
        QFont probe(QString::fromStdString(TheTheme().text_font));
        probe.setPixelSize(100);
        const QFontMetricsF metrics(probe);
        const double cell = (metrics.ascent() + metrics.descent()) / 100.0;
        return int(std::lround(kCaptionCell / (cell > 0 ? cell : 1.2)));
    }
    void Label(QImage& target, const QRect& r, const Element& e, const QColor& ink) const {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(ink);
        if (e.icon) {
            QFont font(QString::fromStdString(TheTheme().icon_font));
            font.setPixelSize(std::max(8, int(std::lround(Metric("icon", 18) * _sy))));
            p.setFont(font);
            p.drawText(r, Qt::AlignCenter, QString(QChar(char16_t(e.icon))));
        } else if (!e.text.empty()) {
            // The same size as the captions the program writes into its buttons at run time, on every
            // screen size, so that a panel never mixes two; smaller only where the text would not fit.
            QFont font(QString::fromStdString(TheTheme().text_font));
            const QString text = QString::fromStdString(e.text);
            for (int pixels = CaptionPixels(); pixels >= 8; --pixels) {
                font.setPixelSize(pixels);
                if (QFontMetricsF(font).horizontalAdvance(text) <= r.width() - 4) break;
            }
            p.setFont(font);
            p.drawText(r, Qt::AlignCenter, text);
        }
    }

    const SkinSource& _skin;
    double _sx, _sy;
    int _w, _h;
};

}  // namespace

bool ThemeColour(const std::string& role, uint32_t* argb) {
    const auto& colours = TheTheme().colours;
    const auto found = colours.find(role);
    if (found == colours.end()) return false;
    *argb = found->second.rgba();
    return true;
}

double ThemeMetric(const std::string& name, double fallback) {
    const auto& metrics = TheTheme().metrics;
    const auto found = metrics.find(name);
    return found == metrics.end() ? fallback : found->second;
}

std::string ThemeFont(bool icons) { return icons ? TheTheme().icon_font : TheTheme().text_font; }

void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // Text and icons are drawn with the system's fonts; no screen is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fw-rc";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

void CollectSkins(Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    if (node.IsMap()) {
        for (const auto& it : node)
            if (it.first.as<std::string>() != "theme")
                throw SourceError(file, it.first, "'skins' is a list of skins, or holds the theme");
        ReadTheme(file, node["theme"]);
        return;
    }
    if (!node.IsSequence()) throw SourceError(file, node, "'skins' must be a list of skins");
    static const std::set<std::string> keys = {"name", "number", "file", "size", "elements", "outside", "ground"};
    for (const auto& item : node) {
        SkinSource skin;
        skin.source = file;
        skin.library = library;
        skin.line = item.Mark().line + 1;
        skin.name = ReadText(file, item, "name");
        CheckConstantName(file, item, skin.name);
        skin.number = ReadNumber(file, item, "number");
        if (skin.number == 0 || skin.number > 0xFFFF) throw SourceError(file, item, "a skin number is from 1 to 65535");
        skin.file = ReadText(file, item, "file");
        if (skin.file.find('/') != std::string::npos || skin.file.size() < 5 ||
            skin.file.substr(skin.file.size() - 4) != ".psd")
            throw SourceError(file, item, "a skin's file is a plain name ending in .psd: " + skin.file);
        for (const auto& it : item)
            if (!keys.count(it.first.as<std::string>()))
                throw SourceError(file, it.first, "unknown key '" + it.first.as<std::string>() + "' in skin " + skin.name);
        if (const auto outside = item["outside"]) {
            if (!outside.IsScalar() || outside.Scalar() != "true")
                throw SourceError(file, outside, "'outside' is true or left out, in skin " + skin.name);
            if (item["size"] || item["elements"])
                throw SourceError(file, item,
                                  "skin " + skin.name + " lies outside: it has no size or elements here");
            skin.drawn = false;
        } else {
            if (item["ground"]) skin.ground = ReadText(file, item, "ground");
            const auto size = ReadInts(file, item, "size", 2);
            skin.width = size[0], skin.height = size[1];
            if (skin.width <= 0 || skin.height <= 0 || skin.width > 4096 || skin.height > 4096)
                throw SourceError(file, item, "a skin's size is from 1 to 4096 each way");
            if (!item["elements"] || !item["elements"].IsSequence())
                throw SourceError(file, item, "skin " + skin.name + " has no elements");
            for (const auto& e : item["elements"])
                skin.elements.push_back(ReadElement(file, e));
        }
        for (const auto& known : Skins()) {
            if (known.library == library && known.number == skin.number)
                throw SourceError(file, item, "skin number " + std::to_string(skin.number) + " (" + skin.name +
                                                  ") is already " + known.name + " in " + known.source + ":" +
                                                  std::to_string(known.line));
            if (known.file == skin.file)
                throw SourceError(file, item, "skin file " + skin.file + " is already " + known.name);
        }
        build.AddId("skin_ids.h", NamedId{skin.name, skin.number, file, skin.line});
        Skins().push_back(std::move(skin));
    }
}

void FinishSkins(Build& build) {
    if (Skins().empty()) return;
    const Theme& theme = TheTheme();
    if (!theme.present) throw SourceError(Skins().front().source, "there are skins but no theme");
    EnsureGuiApplication();
    // library -> skin number -> document; the directory is sorted by number.
    std::map<std::string, std::map<uint32_t, std::vector<uint8_t>>> blocks;
    for (const auto& [w, h] : theme.sizes) {
        for (const auto& skin : Skins()) {
            if (!skin.drawn)
                continue;
            Drawer drawer(skin, w, h);
            auto& psd = blocks[skin.library + std::to_string(w)][skin.number];
            psd = drawer.Draw();
            // The developer mode reads loose documents from the program's folder.
            if (w == 1024 && !build.program_folder.empty()) {
                std::filesystem::create_directories(build.program_folder);
                const auto path = std::filesystem::path(build.program_folder) / skin.file;
                std::string old;
                if (std::ifstream in{path, std::ios::binary})
                    old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                if (old.size() != psd.size() || std::memcmp(old.data(), psd.data(), psd.size()) != 0) {
                    std::ofstream out(path, std::ios::binary | std::ios::trunc);
                    out.write(reinterpret_cast<const char*>(psd.data()), std::streamsize(psd.size()));
                    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
                }
            }
        }
    }
    for (const auto& [library, numbered] : blocks) {
        build.LibraryNamed(library).sections[resfmt::kRawData] =
            NumberedSection(numbered, [](const std::vector<uint8_t>& bytes) -> const auto& { return bytes; });
    }
}

}  // namespace fw::rc
