#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/model/transitions/transition.h"

namespace fw {

// A transition of the transition-effects engine: one engine effect, named by its effect name,
// with its parameter data (empty: the engine's defaults). It renders through the engine bridge and
// lowers its quality while frames take long, unless the mixer asks for full quality.
class QfxTransition : public Transition {
    DECLARE_SERIAL(QfxTransition)
    FW_DECLARE_MEMCLASS()

public:
    QfxTransition();
    QfxTransition(int category_index, const std::string& category_name, int effect_index,
                  const std::string& effect_name);
    QfxTransition(const QfxTransition& other);

    RefObject* Clone() const override { return new QfxTransition(*this); }
    // The transition part, both indices, both names, then the data as a byte array.
    void Serialize(CArchive& ar) override;
    // Equal indices and data; the names are not compared.
    bool IsEqual(const Asset* other) const override;
    bool CreatePicon(Dib* target, Clip* clip) override;
    std::string GetDisplayName(const Clip* clip) const override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;
    // Only on the main video track.
    bool CanReverse(const Clip* clip) const override;
    std::string GetBaseName() const override { return GetTypeName(); }
    void RenderCustom(Dib* dest, const Dib* from, const Dib* to, int selector, double progress, Clip* clip,
                      int hint_a, int hint_b) override;

    // A copy of the block's bytes; a null handle empties the data.
    void SetEffectData(HGLOBAL handle);
    void SetEffectData(std::vector<uint8_t> data) { _effect_data = std::move(data); }
    const uint8_t* GetEffectData(size_t* size) const;
    void SetEffectName(const char* name);
    void SetCategory(int category_index, const std::string& category_name, int effect_index);
    const std::string& GetEffectName() const { return _effect_name; }
    const std::string& GetCategoryName() const { return _category_name; }
    int GetEffectIndex() const { return _effect_index; }

    // The engine's quality factor for the next frame, from the render hints and how long the last
    // frame took.
    static int NextQualityFactor(int hint_a, int hint_b, int last_render_ms, int height, int current);

    // The "Data" text: two upper-case digits a byte, the low digit first; and back.
    static std::string EncodeData(const std::vector<uint8_t>& data);
    static std::vector<uint8_t> DecodeData(const std::string& text);

private:
    int32_t _category_index = 0;
    int32_t _effect_index = 0;
    std::string _category_name;
    std::string _effect_name;
    std::vector<uint8_t> _effect_data;
    int32_t _last_render_ms = 0;
    int32_t _quality_factor = 1;
    int32_t _last_hint = 2;
};

}  // namespace fw
