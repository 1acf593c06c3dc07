#pragma once

// The base of everything that fills a look's detail or a document's background: solid colours,
// ramps, pictures, video, clip and keyhole shaders. Never made by itself.

#include <cstdint>
#include <functional>

#include "titler/klang/kobj.h"

namespace fw::titler {

class DETAIL;
class DNODE;
class KOBJ;
class PIXARR;

// Spans over which one shader is spread (the `group` enumeration).
enum : std::uint8_t { kGroupLetter = 21, kGroupWord = 23, kGroupRow = 24, kGroupPage = 39 };

class SHADER : public KOBJ {
    DECLARE_DYNAMIC(SHADER)
    KOBJ_DECLARE_REGISTRATION
public:
    // A group of 0 becomes letter.
    SHADER(KREGISTRATION* registration, int group);
    // Registered as the other's class, with its group.
    explicit SHADER(SHADER* other);

    // Takes the group of another shader; 0 (nothing changes) when `other` is none or no shader.
    int EditInPlace(KOBJ* other) override;

    // What the renderer prepares for the shader (a glyph descriptor), or none.
    virtual KOBJ* PrepareForRenderer(KOBJ* renderer) { (void)renderer; return nullptr; }
    // Spreads the shader over the nodes of its group; a plain shader does nothing.
    virtual void ApplyHook(DNODE* node, DETAIL* detail) { (void)node, (void)detail; }

    // The pixel array of the shader's prepared fill for the renderer when its glyph is ready,
    // else none; it renders nothing itself.
    static PIXARR* GetFillPixelsIfReady(SHADER* shader, KOBJ* renderer);

    std::uint8_t Group() const { return _group; }
    void SetGroup(std::uint8_t group) { _group = group ? group : std::uint8_t(kGroupLetter); }

    // The newest geometry serial of the nodes the fill was last laid on: it is laid again only
    // when that changes. 0 in a new or duplicated shader.
    std::uint32_t PlacementStamp() const { return _placement_stamp; }
    void SetPlacementStamp(std::uint32_t stamp) { _placement_stamp = stamp; }
    // The nodes that a fill of `group` is laid on from `node`: the node alone, or for words and
    // rows the span of `detail` around it; the newest geometry serial among them; and the group
    // they are laid as (a roll's page is laid letter by letter).
    struct Span {
        DNODE* first;
        DNODE* last;
        std::uint32_t newest;
        int group;
    };
    static Span GroupSpan(DNODE* node, DETAIL* detail, int group);
    // Each node of the span, in order.
    static void ForEachNode(const Span& span, const std::function<void(DNODE*)>& visit);

private:
    std::uint8_t _group = kGroupLetter;
    std::uint32_t _placement_stamp = 0;
};

void SerializeShaderPtr(KPTR<SHADER>& slot, CArchive& ar);

}  // namespace fw::titler
