#pragma once
// Decay time of an impulse response: T30 from the Schroeder backward
// integral, broadband and per octave band.
#include <vector>

namespace render {

// Seconds for a 60 dB decay, extrapolated from the least-squares slope of
// the backward-integrated energy between -5 and -35 dB; below 0 when the
// energy does not fall that far. energy holds one value per sample. For a
// response cut off while still ringing (truncated), the energy beyond the cut
// is estimated from the end level and the slope, and the fit repeated.
double t30(const std::vector<double>& energy, double rate, bool truncated = false);

// The energy (L² + R²) of interleaved stereo samples, optionally through an
// octave band filter centred at centreHz (0 for broadband).
std::vector<double> stereoEnergy(const std::vector<double>& stereo, double rate, double centreHz = 0.0);

// The octave band centres from 125 Hz whose upper edge lies below Nyquist.
std::vector<double> octaveCentres(double rate);

}  // namespace render
