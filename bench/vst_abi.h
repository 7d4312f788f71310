/*
 * Describes the table of data and function pointers that a plug-in's entry function returns: the
 * host calls through it, and the plug-in calls back through the function passed at entry.
 */
#pragma once
// The few VST 2.4 binary definitions a host needs to drive a plug-in.
#include <cstdint>

struct AEffect;
using AudioMasterCallback = intptr_t (*)(AEffect*, int32_t, int32_t, intptr_t, void*, float);
using VstEntry = AEffect* (*)(AudioMasterCallback);

// Host and plug-in are built separately and agree only on byte offsets, so reordering, resizing or
// inserting a member shifts every later one.
struct AEffect {
  int32_t magic;
  intptr_t (*dispatcher)(AEffect*, int32_t, int32_t, intptr_t, void*, float);
  void (*process)(AEffect*, float**, float**, int32_t);
  void (*setParameter)(AEffect*, int32_t, float);
  float (*getParameter)(AEffect*, int32_t);
  int32_t numPrograms, numParams, numInputs, numOutputs, flags;
  intptr_t resvd1, resvd2;
  int32_t initialDelay, realQualities, offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID, version;
  void (*processReplacing)(AEffect*, float**, float**, int32_t);
  void (*processDoubleReplacing)(AEffect*, double**, double**, int32_t);
  char future[56];
};

constexpr int32_t kEffectMagic = 0x56737450;  // "VstP"
// Opcodes from host to plug-in, the second argument of dispatcher.
constexpr int32_t kEffOpen = 0, kEffClose = 1, kEffSetSampleRate = 10, kEffSetBlockSize = 11,
                  kEffMainsChanged = 12, kEffStartProcess = 71, kEffStopProcess = 72;
// Opcodes the other way, the second argument of AudioMasterCallback.
constexpr int32_t kAudioMasterVersion = 1, kAudioMasterGetSampleRate = 16,
                  kAudioMasterGetBlockSize = 17;
