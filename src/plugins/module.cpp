/*
 * Groups the effect descriptions into a picture rack and a sound rack and describes each as a
 * module record with a class table and an entry table. A request enters through the record's
 * DllGetClassObject entry, where the class-object function checks the class id and passes the
 * module's one class entry to CreateClassFactory. A new effect joins a module by having its
 * description added to that rack's constructor list.
 */
#include "plugins/module.h"

#include "plugins/effect_ids.h"
#include "plugins/effects.h"

namespace fw::plugins {
namespace {

class VideoRack : public EffectRack {
public:
    VideoRack()
        : EffectRack({&ChromaKeySpec(), &PictureInPictureSpec(), &PanZoomSpec(), &ColourSpec(), &SoftenSpec(),
                      &SharpenSpec(), &GrainSpec(), &MosaicSpec(), &StabiliseSpec(), &DeinterlaceSpec(),
                      &MotionAnalysisSpec()}) {}
};

class AudioRack : public EffectRack {
public:
    AudioRack() : EffectRack({&EqualiserSpec()}) {}
};

const ClassEntry kVideoClasses[] = {{kVideoRackClass, "VideoEffectRack", &CreatePlain<VideoRack>}};
const ClassEntry kAudioClasses[] = {{kAudioRackClass, "AudioEffectRack", &CreatePlain<AudioRack>}};

// The result pointer is cleared before the class check, so a caller that asks for an unknown class
// finds null beside the error code.
HRESULT VideoClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    return clsid == kVideoRackClass ? CreateClassFactory(kVideoClasses[0], iid, object) : CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AudioClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    return clsid == kAudioRackClass ? CreateClassFactory(kAudioClasses[0], iid, object) : CLASS_E_CLASSNOTAVAILABLE;
}

const NamedEntry kVideoEntries[] = {{"DllGetClassObject", reinterpret_cast<FARPROC>(&VideoClassObject)}};
const NamedEntry kAudioEntries[] = {{"DllGetClassObject", reinterpret_cast<FARPROC>(&AudioClassObject)}};

const ModuleRecord kVideoModule{"OvixRack.dll", kVideoClasses, kVideoEntries};
const ModuleRecord kAudioModule{"AudioPluginBridge.dll", kAudioClasses, kAudioEntries};

}  // namespace

const ModuleRecord& VideoRackModule() { return kVideoModule; }
const ModuleRecord& AudioRackModule() { return kAudioModule; }

}  // namespace fw::plugins
