/*
 * Converts the raw value of a control port into one the engine accepts, with the table's default
 * standing in for NaN or an unconnected port.
 */
#include "formats/lv2/ports.h"

namespace vantorelle::lv2 {

int32_t portStep(int32_t parameter, float portValue) {
  const ParameterInfo& p = kParameters[parameter];
  // NaN has to leave here: it passes both comparisons below unclamped, and converting it to an
  // integer is undefined.
  if (portValue != portValue) return p.step(p.defaultValue);
  const float top = static_cast<float>(p.maxStep);
  const float v = portValue < 0.0f ? 0.0f : portValue > top ? top : portValue;
  // v is 0..maxStep, so v + 0.5 is exact in double and truncation is floor.
  return static_cast<int32_t>(static_cast<double>(v) + 0.5);
}

float parameterFromPort(int32_t parameter, const float* port) {
  const ParameterInfo& p = kParameters[parameter];
  if (p.step)
    return smallestValueForStep(parameter, port ? portStep(parameter, *port) : p.step(p.defaultValue));
  if (!port) return p.defaultValue;
  const float v = *port;
  if (v != v) return p.defaultValue;
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

}  // namespace vantorelle::lv2
