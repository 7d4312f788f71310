#pragma once
// VST 2.4 binary interface: the effect record, the function types and the
// request numbers that a host and a plug-in exchange.
//
// What a host does with it:
//   - loading: calls VSTPluginMain(callback) and receives an AEffect*;
//   - turning a knob: calls effect->setParameter / getParameter;
//   - showing a knob: dispatcher(effGetParamName / effGetParamDisplay ...);
//   - saving or loading a project: dispatcher(effGetChunk / effSetChunk);
//   - playing: effect->processReplacing or processDoubleReplacing;
//   - unloading: dispatcher(effClose).
//
// Only what this plug-in and its test host use is defined here.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

struct AEffect;

typedef intptr_t(VSTCALLBACK* audioMasterCallback)(AEffect* effect, int32_t opcode, int32_t index,
                                                    intptr_t value, void* ptr, float opt);
typedef intptr_t(VSTCALLBACK* AEffectDispatcherProc)(AEffect* effect, int32_t opcode,
                                                      int32_t index, intptr_t value, void* ptr,
                                                      float opt);
typedef void(VSTCALLBACK* AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                               int32_t sampleFrames);
typedef void(VSTCALLBACK* AEffectProcessDoubleProc)(AEffect* effect, double** inputs,
                                                     double** outputs, int32_t sampleFrames);
typedef void(VSTCALLBACK* AEffectSetParameterProc)(AEffect* effect, int32_t index, float value);
typedef float(VSTCALLBACK* AEffectGetParameterProc)(AEffect* effect, int32_t index);

// The signature of the exported entry point (VSTPluginMain, also "main").
typedef AEffect*(VSTCALLBACK* VstPluginMainProc)(audioMasterCallback host);

constexpr int32_t kEffectMagic = 0x56737450;  // "VstP"

// Packs four characters, the first in the most significant byte.
constexpr int32_t fourCharCode(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

struct AEffect {
  int32_t magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;  // deprecated accumulating process
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1;
  intptr_t resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  char future[56];
};

#if INTPTR_MAX == INT64_MAX
#define VST_LAYOUT(field, offset64, offset32) \
  static_assert(offsetof(AEffect, field) == (offset64), "AEffect layout: " #field)
#else
#define VST_LAYOUT(field, offset64, offset32) \
  static_assert(offsetof(AEffect, field) == (offset32), "AEffect layout: " #field)
#endif
VST_LAYOUT(magic, 0, 0);
VST_LAYOUT(dispatcher, 8, 4);
VST_LAYOUT(process, 16, 8);
VST_LAYOUT(setParameter, 24, 12);
VST_LAYOUT(getParameter, 32, 16);
VST_LAYOUT(numPrograms, 40, 20);
VST_LAYOUT(numParams, 44, 24);
VST_LAYOUT(numInputs, 48, 28);
VST_LAYOUT(numOutputs, 52, 32);
VST_LAYOUT(flags, 56, 36);
VST_LAYOUT(resvd1, 64, 40);
VST_LAYOUT(resvd2, 72, 44);
VST_LAYOUT(initialDelay, 80, 48);
VST_LAYOUT(realQualities, 84, 52);
VST_LAYOUT(offQualities, 88, 56);
VST_LAYOUT(ioRatio, 92, 60);
VST_LAYOUT(object, 96, 64);
VST_LAYOUT(user, 104, 68);
VST_LAYOUT(uniqueID, 112, 72);
VST_LAYOUT(version, 116, 76);
VST_LAYOUT(processReplacing, 120, 80);
VST_LAYOUT(processDoubleReplacing, 128, 84);
VST_LAYOUT(future, 136, 88);
#undef VST_LAYOUT
static_assert(sizeof(AEffect) == (sizeof(void*) == 8 ? 192 : 144), "AEffect size");

enum VstAEffectFlags : int32_t {
  effFlagsHasEditor = 1 << 0,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in, through AEffect::dispatcher.
enum AEffectOpcodes : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effSetSpeakerArrangement = 42,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effGetParameterProperties = 56,
  effGetVstVersion = 58,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetProcessPrecision = 77,
};

// Plug-in to host, through audioMasterCallback.
enum AudioMasterOpcodes : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterWantMidi = 6,
  audioMasterGetTime = 7,
  audioMasterIOChanged = 13,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

enum VstPlugCategory : int32_t {
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
};

// Text limits in characters; every buffer has one more byte for the zero.
enum VstStringConstants : int32_t {
  kVstMaxProgNameLen = 24,
  kVstMaxParamStrLen = 8,
  kVstMaxEffectNameLen = 32,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
};
