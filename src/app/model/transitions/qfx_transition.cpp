/*
 * Renders one effect of the transition engine as a Transition and carries its indices, names and
 * parameter bytes through copies, archives and XML. RenderCustom puts the two pictures in order,
 * picks a quality factor, hands effect name, bytes and timing to the QfxManager and stores the
 * render time that steers the next frame's factor. The album picture is asked for by index and a
 * frame by name, so indices and name have to describe the same effect. The time of the last frame
 * is shared between transitions, while factor, render time and last hint belong to one object.
 */
#include "app/model/transitions/qfx_transition.h"

#include <algorithm>
#include <cstring>

#include "app/model/clip.h"
#include "app/model/transitions/qfx_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/memory.h"
#include "platform/system/clock.h"

namespace fw {

IMPLEMENT_SERIAL(QfxTransition, Transition, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(QfxTransition, "QfxTransition")

namespace {

// Render times that move the quality factor, in milliseconds.
constexpr int kSlowRenderMs = 12;
// Limits how coarse a picture may get: 480 rows allow raising the factor to 480 / 80 = 6.
constexpr int kRowsPerFactor = 80;
constexpr int kFullQuality = 2;

// The time of the previous engine frame of any transition.
DWORD g_last_call = 0;

// A character that is no hexadecimal digit counts as 0, so DecodeData has no failure result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

QfxTransition::QfxTransition() : Transition(kEngine, 0, 0) {
    // The base constructor looks both ids up when it gets name id 0. Clearing them afterwards
    // leaves an engine effect without table ids, the same state ReadFromXml sets.
    _name_id = 0;
    _picon_id = 0;
}

QfxTransition::QfxTransition(int category_index, const std::string& category_name, int effect_index,
                             const std::string& effect_name)
    : QfxTransition() {
    _category_index = category_index;
    _category_name = category_name;
    _effect_index = effect_index;
    _effect_name = effect_name;
}

// The render time, quality factor and last hint are left out, so a copy starts again from their
// defaults.
QfxTransition::QfxTransition(const QfxTransition& other)
    : Transition(other),
      _category_index(other._category_index),
      _effect_index(other._effect_index),
      _category_name(other._category_name),
      _effect_name(other._effect_name),
      _effect_data(other._effect_data) {}

void QfxTransition::SetEffectData(HGLOBAL handle) {
    _effect_data.clear();
    if (!handle) return;
    // GlobalSize may report more than was asked for at allocation. Such trailing bytes are copied
    // too and then count in IsEqual.
    const SIZE_T size = GlobalSize(handle);
    const auto* memory = static_cast<const uint8_t*>(GlobalLock(handle));
    if (memory) _effect_data.assign(memory, memory + size);
    GlobalUnlock(handle);
}

// Returns null with size 0 when there is no data. The pointer refers to the member's own storage
// and holds only until the data is changed or the object goes.
const uint8_t* QfxTransition::GetEffectData(size_t* size) const {
    if (size) *size = _effect_data.size();
    return _effect_data.empty() ? nullptr : _effect_data.data();
}

void QfxTransition::SetEffectName(const char* name) {
    if (name) _effect_name = name;
}

// Leaves the effect name as it is. Rendering goes by that name, so a change of effect needs
// SetEffectName as well.
void QfxTransition::SetCategory(int category_index, const std::string& category_name, int effect_index) {
    _category_index = category_index;
    _category_name = category_name;
    _effect_index = effect_index;
}

std::string QfxTransition::GetDisplayName(const Clip*) const {
    AString name(_effect_name);
    name.Translate();
    return name;
}

bool QfxTransition::CanReverse(const Clip* clip) const {
    return clip && clip->GetTrack() == asset_track::kVideo1;
}

bool QfxTransition::IsEqual(const Asset* other) const {
    if (!Transition::IsEqual(other)) return false;
    const auto* engine = dynamic_cast<const QfxTransition*>(other);
    return engine && engine->_category_index == _category_index && engine->_effect_index == _effect_index &&
           engine->_effect_data == _effect_data;
}

bool QfxTransition::CreatePicon(Dib* target, Clip*) {
    QfxManager* manager = GetQfxManager(true);
    return manager && manager->CreatePicon(_category_index, _effect_index, target);
}

// ---- Stored forms ------------------------------------------------------------------------------

void QfxTransition::Serialize(CArchive& ar) {
    // The base part comes first in both directions, and the fields below are read in the order
    // they are written.
    Transition::Serialize(ar);
    if (ar.IsStoring()) {
        ar << LONG(_category_index) << LONG(_effect_index) << _category_name << _effect_name;
        ar.WriteCount(_effect_data.size());
        if (!_effect_data.empty()) ar.Write(_effect_data.data(), static_cast<UINT>(_effect_data.size()));
    } else {
        LONG category = 0, effect = 0;
        ar >> category >> effect >> _category_name >> _effect_name;
        _category_index = category;
        _effect_index = effect;
        const ULONGLONG count = ar.ReadCount();
        // Read in steps, so that a damaged count cannot ask for more memory than the file holds.
        _effect_data.clear();
        constexpr ULONGLONG kStep = 1 << 16;
        for (ULONGLONG done = 0; done < count;) {
            // A count of 150000 is read as 65536, 65536 and 18928 bytes.
            const UINT chunk = static_cast<UINT>(std::min(kStep, count - done));
            const size_t at = _effect_data.size();
            _effect_data.resize(at + chunk);
            // A short read throws with the indices and names already replaced and the data partly
            // filled.
            if (ar.Read(_effect_data.data() + at, chunk) != chunk) CArchiveException::Throw(CArchiveException::endOfFile);
            done += chunk;
        }
        // The base part has just set the kind from the archive; this class renders only as the
        // engine kind.
        _kind = kEngine;
    }
}

std::string QfxTransition::EncodeData(const std::vector<uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * data.size());
    for (const uint8_t byte : data) {
        // The low digit goes first, so 0x4A becomes "A4".
        text.push_back(kDigits[byte & 0x0F]);
        text.push_back(kDigits[byte >> 4]);
    }
    return text;
}

std::vector<uint8_t> QfxTransition::DecodeData(const std::string& text) {
    std::vector<uint8_t> data;
    data.reserve((text.size() + 1) / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int byte = HexDigit(text[i]);
        // With an odd number of digits the last one stands alone as the low half: "A47" gives 0x4A
        // and 0x07.
        if (i + 1 < text.size()) byte |= HexDigit(text[i + 1]) << 4;
        data.push_back(static_cast<uint8_t>(byte));
    }
    return data;
}

bool QfxTransition::WriteToXml(XmlNode* element) {
    if (!Transition::WriteToXml(element)) return false;
    RefPtr<XmlElement> child;
    if (element->AppendChild("Category", _category_name, &child) && child)
        child->SetAttribute("Index", static_cast<int>(_category_index));
    child = nullptr;
    if (element->AppendChild("Effect", _effect_name, &child) && child)
        child->SetAttribute("Index", static_cast<int>(_effect_index));
    if (!_effect_data.empty()) element->AppendChild("Data", EncodeData(_effect_data));
    return true;
}

bool QfxTransition::ReadFromXml(XmlNode* element) {
    // The base result is not needed: the kind is set here whatever the Type text says, and the ids
    // stay unset.
    Transition::ReadFromXml(element);
    _kind = kEngine;
    _name_id = 0;
    _picon_id = 0;
    if (!element) return false;
    RefPtr<XmlElement> child;
    if (element->FindChildElement("Category", child) && child) {
        child->GetText(_category_name);
        int index = 0;
        if (child->GetAttribute("Index", index)) _category_index = index;
    }
    child = nullptr;
    if (element->FindChildElement("Effect", child) && child) {
        child->GetText(_effect_name);
        int index = 0;
        if (child->GetAttribute("Index", index)) _effect_index = index;
    }
    std::string data;
    // Without a Data child the bytes already held stay.
    if (element->GetChildText("Data", data)) _effect_data = DecodeData(data);
    return true;
}

// ---- Rendering ---------------------------------------------------------------------------------

int QfxTransition::NextQualityFactor(int hint_a, int hint_b, int last_render_ms, int height, int current) {
    // Factor 1 is the finest. Frames answered here leave the shared clock as it was.
    if (hint_a == kFullQuality || hint_b == kFullQuality || AltKeyIsDown()) return 1;
    if (last_render_ms == 0) return 1;
    const DWORD now = GetTickCount();
    // Unsigned subtraction keeps the difference right when the tick count wraps past zero.
    const DWORD since = now - g_last_call;
    g_last_call = now;
    // After a pause of over a second the old factor says little, so rendering resumes at the
    // coarsest step, 6 for 480 rows, and works down from there.
    if (since > 1000) return std::max(1, height / kRowsPerFactor);
    // One step at a time: with 480 rows, factor 5 may rise to 6 because 480 / 6 is 80, but 6 stays
    // because 480 / 7 is 68.
    if (last_render_ms > kSlowRenderMs) return height / (current + 1) >= kRowsPerFactor ? current + 1 : current;
    // Only frames under 6 ms lower the factor. The band from 6 to 12 ms changes nothing, which
    // keeps the factor from swinging on each frame.
    if (last_render_ms < kSlowRenderMs / 2) return current > 1 ? current - 1 : current;
    return current;
}

void QfxTransition::RenderCustom(Dib* dest, const Dib* from, const Dib* to, int selector, double progress,
                                 Clip* clip, int hint_a, int hint_b) {
    const bool missing = !from || !to;
    const bool reversed = clip && clip->IsReversed();
    // A missing picture and a reversed clip each call for an exchange, and the two cancel out.
    // With one of them, progress 0.25 becomes 0.75 and the inputs change places.
    if (missing != reversed) {
        std::swap(from, to);
        progress = 1.0 - progress;
    }
    const double frames = clip ? static_cast<double>(clip->GetDuration(false)) : 0.0;
    const double seconds = frames / std::max(1, Timecode::GetFramesPerSecond());
    const double rate = Timecode::GetVideoRate();
    bool full = false;
    // When the hint leaves 0, one frame is drawn at full quality. The last hint starts at 2, so a
    // new object's first frame does not count as such a change.
    if (hint_b != 0 && _last_hint == 0) {
        hint_a = kFullQuality;
        full = true;
    }
    _last_hint = hint_b;
    const int factor = NextQualityFactor(hint_a, hint_b, _last_render_ms, dest ? dest->Height() : 0, _quality_factor);
    // The forced frame's factor is not kept, so the adaptive one carries on where it stood.
    if (!full) _quality_factor = factor;
    QfxManager* manager = GetQfxManager(true);
    if (!manager) return;
    size_t size = 0;
    const uint8_t* data = GetEffectData(&size);
    const DWORD start = GetTickCount();
    manager->RenderTransition(_effect_name, data, size, dest, from, to, selector, rate, seconds, progress, factor);
    // A frame shorter than one clock tick measures 0, which NextQualityFactor answers with factor
    // 1.
    _last_render_ms = static_cast<int32_t>(GetTickCount() - start);
}

}  // namespace fw
