#include "classify/SpectralShape.h"

#include "display/RealFft.h"
#include "document/CVesSoundDoc.h"
#include "document/SampleCodec.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace classify {

namespace {

// Calls are milliseconds long; a stretch longer than this (a damaged row)
// is cut, so that one call never holds more than a few MiB.
constexpr std::size_t kMaxFrames = std::size_t{1} << 20;
constexpr int kLobeBins = 2;
constexpr double kFloorDb = -60;

float ratioDb(double num, double den)
{
    if (!(den > 0))
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(std::max(kFloorDb, 10 * std::log10(std::max(num, 0.0) / den + 1e-30)));
}

}  // namespace

SpectralShape spectralShape(const float* x, std::size_t n, double realRateHz, const CallMeasures& call,
                            const float* noise, std::size_t noiseN)
{
    SpectralShape out;
    n = std::min(n, kMaxFrames);
    noiseN = noise ? std::min(noiseN, kMaxFrames) : 0;
    if (n < 8 || !(realRateHz > 0))
        return out;
    // Frames of about 0.5 ms of real time, whatever the rate and expansion.
    int order = std::clamp(static_cast<int>(std::lround(std::log2(realRateHz * 0.5e-3))), 5, 12);
    std::size_t size = std::size_t{1} << order;
    while (size > 32 && size / 2 >= n)
        size /= 2, --order;
    const std::size_t len = std::min(size, n);  // samples in a frame, the rest zeros
    const std::size_t hop = std::max<std::size_t>(1, len / 2);
    const std::size_t bins = size / 2;
    const double binHz = realRateHz / static_cast<double>(size);
    // The window of the last length asked for is kept: most calls of a
    // recording take the same one.
    thread_local std::vector<double> window;
    if (window.size() != len) {
        window.resize(len);
        for (std::size_t i = 0; i < len; ++i)
            window[i] =
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(len));
    }
    std::vector<double> buf(size), frame(bins), total(bins, 0.0);

    const auto binOf = [&](double hz) { return static_cast<long>(std::lround(hz / binHz)); };
    const auto clampBin = [&](long k) { return static_cast<std::size_t>(std::clamp<long>(k, 1, static_cast<long>(bins) - 1)); };
    // The strongest frequency of each frame is looked for within the
    // contour's range (a little wider): the harmonic the contour followed.
    const bool haveContour = call.minFreqHz > 0 && call.maxFreqHz >= call.minFreqHz;
    const std::size_t trackLo = haveContour ? clampBin(binOf(call.minFreqHz / 1.1)) : 1;
    const std::size_t trackHi = haveContour ? clampBin(binOf(call.maxFreqHz * 1.1)) : bins - 1;
    double up = 0, down = 0, atPeak = 0;
    bool haveUp = false, haveDown = false;
    // The call's power in bins from .. to of this frame (the background's
    // taken off, unclipped, so that the noise cancels in the sums rather
    // than leaving its positive half behind).
    const auto sumBins = [&](long from, long to) {
        double s = 0;
        for (long k = std::max(1L, from); k <= to && k < static_cast<long>(bins); ++k)
            s += frame[static_cast<std::size_t>(k)];
        return s;
    };
    // Frame `start` of v[0 .. count) into frame[]: its power per bin.
    const auto transform = [&](const float* v, std::size_t count, std::size_t start) {
        const std::size_t take = std::min(len, count - std::min(count, start));
        std::fill(buf.begin() + static_cast<std::ptrdiff_t>(take), buf.end(), 0.0);
        for (std::size_t i = 0; i < take; ++i)
            buf[i] = static_cast<double>(v[start + i]) * window[i];
        // Powers in the transform's own scale ((2N)² times RealFft's): every
        // number made of them is a ratio.
        std::fill(frame.begin(), frame.end(), 0.0);
        RealFftAddPower(buf.data(), order, frame.data());
    };
    // The background's mean power per frame, taken off every frame of the
    // call: what is left is the call's own (a recording's noise, which
    // differs from place to place, would otherwise tell recordings apart
    // rather than species).
    std::vector<double> background(bins, 0.0);
    if (noiseN >= len) {
        // Frames side by side: their mean is all that is wanted of them.
        std::size_t frames = 0;
        for (std::size_t start = 0; start + len <= noiseN; start += len, ++frames) {
            transform(noise, noiseN, start);
            for (std::size_t k = 1; k < bins; ++k)
                background[k] += frame[k];
        }
        for (double& v : background)
            v /= static_cast<double>(frames);
    }
    for (std::size_t start = 0;; start += hop) {
        transform(x, n, start);
        // A frame shorter than the window (the call's last) holds less noise.
        const double part = static_cast<double>(std::min(len, n - start)) / static_cast<double>(len);
        for (std::size_t k = 1; k < bins; ++k) {
            frame[k] -= part * background[k];
            total[k] += frame[k];
        }
        std::size_t peak = trackLo;
        for (std::size_t k = trackLo; k <= trackHi; ++k)
            if (frame[k] > frame[peak])
                peak = k;
        // The band around the peak, and its image at twice and half the
        // frequency: a sweep's harmonic moves twice as far in a frame.
        const long p = static_cast<long>(peak);
        atPeak += sumBins(p - kLobeBins, p + kLobeBins);
        if (2 * (p + kLobeBins) < static_cast<long>(bins)) {
            up += sumBins(2 * (p - kLobeBins), 2 * (p + kLobeBins));
            haveUp = true;
        }
        const long half = static_cast<long>(std::lround(p / 2.0));
        if (half - kLobeBins >= 1) {
            down += sumBins(half - kLobeBins, half + kLobeBins);
            haveDown = true;
        }
        if (start + len >= n)
            break;
    }
    for (double& v : total)
        v = std::max(0.0, v);

    // The contour's range (the harmonic it followed, whose neighbours the
    // harmonic ratios measure); without one, the box; without that, every bin.
    double boxLo = haveContour ? call.minFreqHz : call.lowFreqHz;
    double boxHi = haveContour ? std::max(call.maxFreqHz, call.minFreqHz + binHz) : call.highFreqHz;
    if (!(boxLo > 0 && boxHi > boxLo)) {
        boxLo = binHz;
        boxHi = realRateHz / 2;
    }
    const std::size_t w0 = clampBin(binOf(boxLo / std::numbers::sqrt2)), w1 = clampBin(binOf(boxHi * std::numbers::sqrt2));
    double sum = 0, moment = 0, logSum = 0;
    for (std::size_t k = w0; k <= w1; ++k) {
        sum += total[k];
        moment += total[k] * static_cast<double>(k) * binHz;
        logSum += std::log(total[k] + 1e-30);
    }
    if (!(sum > 0))
        return out;
    const double centroid = moment / sum;
    double spread = 0;
    for (std::size_t k = w0; k <= w1; ++k) {
        const double d = static_cast<double>(k) * binHz - centroid;
        spread += total[k] * d * d;
    }
    const double bandBins = static_cast<double>(w1 - w0 + 1);
    std::size_t i = 0;
    out.values[i++] = static_cast<float>(centroid / 1000);
    out.values[i++] = static_cast<float>(std::sqrt(spread / sum) / 1000);
    out.values[i++] = static_cast<float>(std::clamp(std::exp(logSum / bandBins) / (sum / bandBins), 0.0, 1.0));
    out.values[i++] = haveUp ? ratioDb(up, atPeak) : std::numeric_limits<float>::quiet_NaN();
    out.values[i++] = haveDown ? ratioDb(down, atPeak) : std::numeric_limits<float>::quiet_NaN();
    return out;
}

struct CallSamples::Impl {
    double realRateHz = 0;  // frames per second of real time
    std::vector<std::unique_ptr<SampleReader>> readers;
    std::vector<float> x, y, noise;
    bool read(std::int64_t first, std::int64_t count, std::vector<float>& out)
    {
        out.assign(static_cast<std::size_t>(count), 0.f);
        if (!readers[0]->read(first, count, out.data()))
            return false;
        if (readers.size() > 1) {
            y.assign(out.size(), 0.f);
            if (!readers[1]->read(first, count, y.data()))
                return false;
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] += y[i];
        }
        return true;
    }
};

CallSamples::CallSamples(CVesSoundDoc& doc, int channel) : m(std::make_unique<Impl>())
{
    m->realRateHz = static_cast<double>(doc.format().samplesPerSec) *
                    (doc.timeExpansion() > 0 ? doc.timeExpansion() : 1000) / 1000.0;
    const bool stereo = doc.format().channels > 1;
    if (!stereo || channel == 1)
        m->readers.push_back(std::make_unique<SampleReader>(doc, ChannelIndex::Left, SampleScale::Units16));
    else if (channel == 2)
        m->readers.push_back(std::make_unique<SampleReader>(doc, ChannelIndex::Right, SampleScale::Units16));
    else {
        m->readers.push_back(std::make_unique<SampleReader>(doc, ChannelIndex::Left, SampleScale::Units16));
        m->readers.push_back(std::make_unique<SampleReader>(doc, ChannelIndex::Right, SampleScale::Units16));
    }
}

CallSamples::~CallSamples() = default;

SpectralShape CallSamples::shapeOf(const CallMeasures& call)
{
    const std::int64_t first = std::max<std::int64_t>(0, call.startFrame);
    const std::int64_t count =
        std::min<std::int64_t>(static_cast<std::int64_t>(kMaxFrames), call.endFrame - first + 1);
    if (count < 8 || !m->read(first, count, m->x))
        return {};
    // The background: as long a stretch as the call, but at least 2 ms and
    // at most 4 ms of real time (a few frames give its mean power), ending
    // 1 ms of real time before the call, when the recording has it.
    const double framesPerMs = m->realRateHz / 1000;
    const std::int64_t gap = static_cast<std::int64_t>(framesPerMs);
    const std::int64_t noiseCount = std::clamp<std::int64_t>(count, static_cast<std::int64_t>(2 * framesPerMs),
                                                             static_cast<std::int64_t>(4 * framesPerMs));
    const std::int64_t noiseFirst = first - gap - noiseCount;
    if (noiseFirst < 0 || !m->read(noiseFirst, noiseCount, m->noise))
        m->noise.clear();
    return spectralShape(m->x.data(), m->x.size(), m->realRateHz, call, m->noise.data(), m->noise.size());
}

std::vector<SpectralShape> CallSamples::shapesOf(const std::vector<CallMeasures>& calls)
{
    std::vector<SpectralShape> out;
    out.reserve(calls.size());
    for (const CallMeasures& c : calls)
        out.push_back(shapeOf(c));
    return out;
}

}  // namespace classify
