// The shape of a call's power spectrum, from its samples: the numbers of
// the feature table (CallFeatures.h) that the contour cannot give.
//
// The call's stretch of the recording (its start to end frame) is cut into
// frames of about 0.5 ms of real time (a power of two of samples; the
// whole stretch when it is shorter), Hann-windowed, half overlapping, and
// transformed; each frame's power less the mean power of the background
// before the call (a recording's noise differs from place to place and
// would tell recordings apart rather than species). Frequencies are real
// (time expansion applied). The band is the contour's range (the harmonic
// it followed; the box when there is no contour) widened by half an octave
// each way:
//   centroid        power-weighted mean frequency over the band, kHz
//   spread          power-weighted standard deviation around it, kHz: the
//                   call's spectral bandwidth
//   flatness        geometric over arithmetic mean of the power over the
//                   band: near 1 for noise, near 0 for a tone
//   harmonic ratio  frame by frame, the power around twice the frame's
//                   strongest frequency (within the contour's range) over
//                   the power around it, summed over the frames, dB: a
//                   second harmonic too weak to widen the call's box
//                   still shows here
//   lower harmonic ratio  the same around half the strongest frequency, dB
//                   (a call whose strongest harmonic is not the first)
// "Around" the strongest bin is ± 2 bins (a Hann window's main lobe), and
// around twice it the image of those bins, ± 4 (a sweep's harmonic moves
// twice as fast); ratios stop at −60 dB. A value that cannot be had (too
// few samples, a harmonic above half the rate) is NaN: missing to the
// trees.
//
// The shares of the power within an octave or half an octave of the peak
// were tried too and left out: on the soundclass recordings they turned
// held-out calls from labelled to No ID (0 % to 70-75 % of them), or not,
// with details as small as whether the peak is looked for in the contour's
// range or the widened band; a few calls of each species lie in the
// other's range of shares, and the trees trusted them too much. On the
// synthetic species they added nothing the spread does not give.
#pragma once

#include "pulse/CallMeasures.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class CVesSoundDoc;

namespace classify {

constexpr std::size_t kSpectralCount = 5;

struct SpectralShape {
    std::array<float, kSpectralCount> values;
    SpectralShape() { values.fill(std::numeric_limits<float>::quiet_NaN()); }
};

// The shape of the samples x[0 .. n) (one channel, or channels summed) of a
// call recorded at `realRateHz` (the file's rate times its time expansion).
// The mean power per frame of `noise` (the background before the call, of
// at least a frame) is taken off each of the call's frames first.
SpectralShape spectralShape(const float* x, std::size_t n, double realRateHz, const CallMeasures& call,
                            const float* noise = nullptr, std::size_t noiseN = 0);

// Reads the calls' stretches of one open recording, one call at a time
// (bounded memory whatever the recording's length).
class CallSamples {
public:
    // channel: 0 both channels summed, 1 left, 2 right (as the call
    // detector read them; a mono recording has its one channel).
    CallSamples(CVesSoundDoc& doc, int channel);
    ~CallSamples();
    CallSamples(const CallSamples&) = delete;
    CallSamples& operator=(const CallSamples&) = delete;

    SpectralShape shapeOf(const CallMeasures& call);
    std::vector<SpectralShape> shapesOf(const std::vector<CallMeasures>& calls);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace classify
