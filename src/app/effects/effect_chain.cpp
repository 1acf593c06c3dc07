/*
 * Runs a clip's effects in order over one picture or audio block, each effect reading what the one
 * before it produced. For each use EffectList::Process finds a plug-in instance, sets its input,
 * analysis data, parameters and output, and then calls the plug-in. Results may move between
 * `buffer` and `spare`, and `result_in_spare` tells the caller where the last one lies. The ease
 * functions supply values that change over time, looking at the neighbouring clips so that the
 * same effect runs smoothly across a cut.
 */
#include "app/effects/effect_chain.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "app/effects/effect_manager.h"
#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/uikit/spectrum_frames.h"
#include "common/bitmap/dib.h"

namespace fw {
namespace {

// Atomic, so a feed may be installed while a block is being processed on another thread. Process
// loads it once into a local and tests that, so a change in between cannot lead to a null call.
std::atomic<SpectrumFeed> g_spectrum_feed{nullptr};

constexpr int kStillTimeFormatValue = 3;  // format value that says 4 bytes a pixel
// Ends the pin loops even for a plug-in that keeps reporting further pins.
constexpr int kMaxAnalysisPins = 64;

// The clip next to `clip` that carries the same effect type, over a transition between them.
const Clip* Neighbour(const Clip* clip, bool after) {
    if (clip == nullptr)
        return nullptr;
    // Steps over one transition at most. Whether the neighbour has the effect is not checked here;
    // UseOfType settles that and gives null if not.
    const Clip* near = after ? clip->GetNext(true) : clip->GetPrevious(true);
    if (near != nullptr && near->IsTransition())
        near = after ? near->GetNext(true) : near->GetPrevious(true);
    return near;
}

const EffectUse* UseOfType(const Clip* clip, const EffectType* type) {
    if (clip == nullptr || type == nullptr || clip->GetEffectList() == nullptr)
        return nullptr;
    return clip->GetEffectList()->Find(type);
}

int64_t ToUnits(const EffectType* type, Timecode time) {
    // Audio counts 10000 units a millisecond, so an ease of 500 ms is 5,000,000; video counts
    // samples. The result is compared directly with the time and length given to Process.
    if (type != nullptr && type->IsAudio())
        return int64_t(time.ToMilliseconds()) * 10000;
    return time.GetSamples();
}

const EffectParam* ParamOf(const EffectUse* use, int index) {
    const EffectKeyFrame* frame = use != nullptr ? use->GetFirstKeyFrame() : nullptr;
    return frame != nullptr && index >= 0 && index < frame->GetCount() ? frame->GetParam(index) : nullptr;
}

// The pointer into a video scene's source path, or empty.
std::string ScenePath(const Clip* clip) {
    const Scene* scene = clip != nullptr ? clip->GetScene() : nullptr;
    return scene != nullptr ? scene->GetPath() : std::string();
}

// These values are part of the key under which analysis records are stored and found, so both
// sides must build them here in the same order.
std::vector<COleVariant> ParameterValues(const EffectUse* use) {
    std::vector<COleVariant> values;
    if (const EffectKeyFrame* frame = use != nullptr ? use->GetFirstKeyFrame() : nullptr)
        for (int i = 0; i < frame->GetCount(); ++i)
            values.emplace_back(*frame->GetParam(i)->GetVariant());
    return values;
}

}  // namespace

void InstallSpectrumFeed(SpectrumFeed feed) { g_spectrum_feed.store(feed); }

float FloatLerp(float a, float b, int64_t t0, int64_t t1, int64_t t) {
    // An empty span gives `a` and avoids dividing by zero. Times outside the span are not clamped
    // but extrapolated.
    if (t1 <= t0)
        return a;
    return float(double(a) + double(t - t0) / double(t1 - t0) * (double(b) - double(a)));
}

COleVariant VariantLerp(const VARIANT& from, const VARIANT& to, int64_t t0, int64_t t1, int64_t t) {
    COleVariant result(from);
    if (t1 <= t0)
        return result;
    COleVariant difference, scaled, sum;
    COleVariant ratio;
    ratio.vt = VT_R4;
    ratio.fltVal = float(double(t - t0) / double(t1 - t0));
    // Computes from + (to - from) * ratio. The ratio is a float, so the sum may have another type
    // and is converted back to that of `from`: integers 0 and 10 at half way give the integer 5.
    // Values that cannot be calculated with leave `from` unchanged.
    if (FAILED(VarSub(&to, &from, &difference)) || FAILED(VarMul(&difference, &ratio, &scaled)) ||
        FAILED(VarAdd(&scaled, &from, &sum)))
        return result;
    COleVariant converted;
    if (FAILED(VariantChangeTypeEx(&converted, &sum, 0, 0, from.vt)))
        return result;
    return converted;
}

int64_t EffectUse::EaseInUnits() const {
    return ToUnits(_type, _ease_in);
}

int64_t EffectUse::EaseOutUnits() const {
    return ToUnits(_type, _ease_out);
}

COleVariant EffectUse::EasedValue(const Clip*, const Clip* previous, const Clip* next, const EffectUse* use,
                                  int index, int64_t time, int64_t length) {
    const EffectParam* param = ParamOf(use, index);
    if (param == nullptr)
        return COleVariant();
    const VARIANT& value = *param->GetVariant();
    if ((param->GetFlags() & EffectParam::kEased) == 0)
        return COleVariant(value);
    const int64_t ease_in = use->EaseInUnits(), ease_out = use->EaseOutUnits();
    // Without a neighbour using the effect, the value runs from the parameter's default at time 0.
    // With one, the ramp starts in the previous clip, at the beginning of its ease-out. If both
    // eases are 10 and the value goes from 0 to 1, this ramp spans -10 to 10 and stands at 0.5 at
    // time 0; the previous clip's ramp ends 10 past its length and also reaches 0.5 at the cut.
    if (time < ease_in) {
        const VARIANT* from = param->GetDefault();
        int64_t t0 = 0;
        const EffectUse* before = use->IsEnabled() ? UseOfType(previous, use->GetType()) : nullptr;
        if (const EffectParam* neighbour = ParamOf(before, index)) {
            from = neighbour->GetVariant();
            t0 = -before->EaseOutUnits();
        }
        return VariantLerp(*from, value, t0, ease_in, time);
    }
    // The ease-in is tested first, so it wins where the two eases overlap in a short clip.
    if (time <= length - ease_out)
        return COleVariant(value);
    const VARIANT* to = param->GetDefault();
    int64_t end = length;
    const EffectUse* after = use->IsEnabled() ? UseOfType(next, use->GetType()) : nullptr;
    if (const EffectParam* neighbour = ParamOf(after, index)) {
        to = neighbour->GetVariant();
        end = length + after->EaseInUnits();
    }
    return VariantLerp(value, *to, length - ease_out, end, time);
}

float EffectUse::EaseLevel(const Clip*, const Clip* previous, const Clip* next, const EffectUse* use, int64_t time,
                           int64_t length) {
    if (use == nullptr)
        return 0.0f;
    const int64_t ease_in = use->EaseInUnits(), ease_out = use->EaseOutUnits();
    // Uses the same spans as EasedValue, so the level at a cut between two clips with this effect
    // and equal eases is 0.5 rather than 0.
    if (time < ease_in) {
        int64_t start = 0;
        if (const EffectUse* before = use->IsEnabled() ? UseOfType(previous, use->GetType()) : nullptr)
            start = -before->EaseOutUnits();
        return FloatLerp(0.0f, 1.0f, start, ease_in, time);
    }
    if (time <= length - ease_out)
        return 1.0f;
    int64_t end = length;
    if (const EffectUse* after = use->IsEnabled() ? UseOfType(next, use->GetType()) : nullptr)
        end = length + after->EaseInUnits();
    return FloatLerp(1.0f, 0.0f, length - ease_out, end, time);
}

int EffectList::Process(int64_t time, int64_t length, int d, int e, void* buffer, void* owner, const EffectType* stop,
                        Clip* clip, int format_count, const int32_t* format, EffectUse* single, void* spare,
                        bool* result_in_spare) {
    // Formats and parameters are set on the instance in separate calls before Process, so the lock
    // is held for the whole run to keep the sequence together.
    CAutoLock lock(&GetEffectLock());
    void* input = buffer;
    void* output = buffer;
    if (result_in_spare != nullptr)
        *result_in_spare = false;
    if (clip == nullptr || format == nullptr || format_count < 1)
        return 0;
    const Clip* previous = Neighbour(clip, false);
    const Clip* next = Neighbour(clip, true);
    // A copy, since the input may take on the size of the whole picture while the output keeps the
    // frame's format.
    std::vector<int32_t> source_format(format, format + format_count);
    EffectManager* manager = GetEffectManager();
    EffectHost* host = manager != nullptr ? manager->GetHost() : nullptr;

    // A still under pan and zoom is read from the whole picture, not from the frame.
    RefPtr<Dib> still;
    bool still_source = false;
    EffectUse* first = GetCount() > 0 ? GetAt(0) : nullptr;
    auto* graphic = dynamic_cast<GraphicAsset*>(clip->GetAsset());
    if (graphic != nullptr && first != nullptr && first->IsOfType(kPanZoomEffect) &&
        format_count > kStillTimeFormatValue) {
        still = graphic->GetNaturalDib(format[kStillTimeFormatValue] == 1 ? 32 : 24);
        if (still && still->IsValid() && format_count > 4) {
            source_format[1] = still->Width();
            source_format[2] = still->Height();
            // The picture's own row length: rows of 24-bit pixels are padded to whole words.
            source_format[4] = int32_t(still->Stride());
            still_source = true;
        }
    }

    const bool video_scene = clip->GetScene() != nullptr;
    // Counts single floats over all channels: 2 times 1024 gives 2048, which is also the fallback.
    const size_t float_count = format_count >= 2 && format[0] > 0 && format[1] > 0
                                   ? size_t(format[0]) * size_t(format[1])
                                   : 2048;

    auto uses = std::vector<EffectUse*>();
    if (single != nullptr)
        uses.push_back(single);
    else
        for (int i = 0; i < GetCount(); ++i)
            uses.push_back(GetAt(i));

    for (EffectUse* use : uses) {
        // Only the pan-and-zoom use at the head of the list reads the whole picture; when it is
        // passed over, the uses after it work on the frame.
        const bool from_still = still_source && use == first;
        still_source = false;
        EffectType* type = use != nullptr ? use->GetType() : nullptr;
        if (type == nullptr)
            continue;
        // The stop type itself is not run, nor is anything after it.
        if (type == stop)
            break;
        const bool audio = type->IsAudio();
        if (!TrackInfo::TrackMatches(audio ? track::kAnyAudio : track::kAnyVideo, clip->GetTrack()))
            break;
        const int media_kind = audio ? kPluginAudio : kPluginVideo;
        ITalvernePlugin* plugin = type->GetPlugin();
        if (!use->IsEnabled() || plugin == nullptr)
            continue;

        const int32_t* input_format = format;
        void* this_input = input;
        // Output goes to `buffer` here, so the plug-in does not write into the asset's own
        // picture.
        if (from_still) {
            input_format = source_format.data();
            this_input = still->Bits();
            output = buffer;
        }
        EffectInst* instance = type->GetInstance(owner, media_kind, format_count, input_format, format);
        if (instance == nullptr || instance->editor_open != 0)
            continue;
        const PluginHandle handle = instance->handle;
        plugin->SetInputFormat(handle, 0, 0, media_kind, this_input, format_count, input_format);

        if (video_scene && host != nullptr) {
            bool skip = false;
            const EffectUse* analysis = use;
            // Pin 0 carries the picture; each further pin needs a finished analysis record, and
            // the chained uses supply their parameters in pin order. If one use or record is
            // missing the whole effect is passed over, and its input goes on to the next effect.
            for (int pin = 1; pin < kMaxAnalysisPins; ++pin) {
                int32_t values[kAnalysisFormatValues] = {};
                int count = kAnalysisFormatValues;
                if (FAILED(plugin->GetInputInfo(handle, 0, pin, nullptr, nullptr, &count, values)))
                    break;
                analysis = analysis->GetChained();
                if (analysis == nullptr) {
                    skip = true;
                    break;
                }
                // The kind's 16 bytes fill values[1] to values[4]; the array is then reused as the
                // pin's format.
                GUID kind{};
                std::memcpy(&kind, values + 1, sizeof kind);
                auto record = host->FindAnalysis(ScenePath(clip), kind, clip->GetMarkIn().GetSamples(),
                                                 int32_t(length & 0xFFFFFFFF), ParameterValues(analysis));
                if (!record) {
                    skip = true;
                    break;
                }
                values[0] = 0;
                values[5] = record->size;
                values[6] = record->first;
                values[7] = record->length;
                plugin->SetInputFormat(handle, 0, pin, kPluginAnalysis, const_cast<void*>(record->data),
                                       kAnalysisFormatValues, values);
            }
            if (skip)
                continue;
        }

        if (const EffectKeyFrame* frame = use->GetFirstKeyFrame()) {
            for (int i = 0; i < frame->GetCount(); ++i) {
                const EffectParam* param = frame->GetParam(i);
                COleVariant value(*param->GetVariant());
                // Parameters are set again on each call because eased values depend on the time.
                // Without a length there is no end to ease towards, so the plain value is used.
                if (length > 0 && (param->GetFlags() & EffectParam::kEased) != 0)
                    value = EffectUse::EasedValue(clip, previous, next, use, i, time, length);
                plugin->SetParameter(handle, i, value);
            }
        }

        const bool separate = (type->GetFlags() & (kEffectSeparateOutput | kEffectAudio)) != 0;
        // Effects that cannot work in place get whichever of the two buffers their input is not
        // in, so a chain of them alternates between `spare` and `buffer`. Without a spare they
        // work in place.
        if (separate && output == this_input && spare != nullptr)
            output = this_input == spare ? buffer : spare;
        plugin->SetOutputFormat(handle, 0, 0, media_kind, output, format_count, format);
        if (FAILED(plugin->Process(handle, time, length, d, e)))
            output = this_input;
        if (result_in_spare != nullptr)
            *result_in_spare = output == spare && spare != nullptr;

        if (audio) {
            const float level = EffectUse::EaseLevel(clip, previous, next, use, time, length);
            const float level_after = EffectUse::EaseLevel(clip, previous, next, use, time + kAudioBlockTime, length);
            // The level is taken at the start of this block and of the next and ramped float by
            // float, so the mix does not jump between blocks. At 0.25 a sample is 0.75 of the
            // input plus 0.25 of the effect. Mixing needs the unprocessed input, hence the test
            // for separate buffers.
            if (level == 0.0f && level_after == 0.0f) {
                output = this_input;
            } else if (!(level == 1.0f && level_after == 1.0f) && output != this_input) {
                // The buffer's own length: blocks may hold other than 1024 frames.
                auto* out = static_cast<float*>(output);
                const auto* in = static_cast<const float*>(this_input);
                const double step = double(level_after - level) / double(float_count);
                double current = level;
                for (size_t i = 0; i < float_count; ++i, current += step)
                    out[i] = float((1.0 - current) * in[i] + current * out[i]);
            }
            // Asked again because a level of 0 may just have turned the output back to the input.
            if (result_in_spare != nullptr)
                *result_in_spare = output == spare && spare != nullptr;
            // The audio display effect's output feeds the effect tool's spectrum display; d and e
            // carry the block's start on the timeline.
            if (type->GetGuid() == kAudioDisplayEffect && float_count >= size_t(2 * SpectrumFrames::kPoints))
                if (const SpectrumFeed feed = g_spectrum_feed.load())
                    feed(static_cast<const float*>(output),
                         int64_t(uint64_t(uint32_t(d)) | (uint64_t(uint32_t(e)) << 32)));
        }

        if (!audio && video_scene && host != nullptr) {
            for (int pin = 1; pin < kMaxAnalysisPins; ++pin) {
                int32_t values[kAnalysisFormatValues] = {};
                int count = kAnalysisFormatValues;
                if (FAILED(plugin->GetOutputInfo(handle, 0, pin, nullptr, nullptr, &count, values)))
                    break;
                // A pin of another kind than the pending capture's is passed by; a later one may
                // be the one asked for.
                if (!host->AnalysisCaptureWanted(values))
                    continue;
                // Cleared so that a leftover from GetOutputInfo cannot pass for the length of a
                // finished analysis.
                values[6] = 0;
                int kind = 0;
                void* data = nullptr;
                plugin->GetOutputFormat(handle, 0, pin, &kind, &data, kAnalysisFormatValues, values);
                // Stored once the record's length equals the clip's. With format[9] at 99 and a
                // length of 100 the first position is 99 - 100 + 1 = 0, so the span includes
                // format[9] itself.
                if (data != nullptr && values[6] == int32_t(length & 0xFFFFFFFF) && format_count > 9)
                    host->StoreAnalysis(values, format[9] - values[6] + 1, values[6], data, values[4],
                                        ParameterValues(use), ScenePath(clip));
            }
        }
        // Uses passed over by `continue` do not get here, so the next effect reads the last valid
        // input.
        input = output;
    }
    return 0;
}

}  // namespace fw
