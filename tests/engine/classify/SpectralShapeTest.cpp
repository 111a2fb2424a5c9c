// The spectral shape of a call from its samples: synthetic calls whose
// harmonics, bandwidth and noise are known give the numbers they must.
#include "classify/CallFeatures.h"
#include "classify/SpectralShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

using namespace classify;

namespace {

constexpr double kRate = 384000;

// A call of `ms` sweeping from `fromKHz` to `toKHz` (exponentially; equal:
// a tone) with its second harmonic and its half frequency at the given
// amplitudes relative to it, in the box from the lowest to the highest
// component.
struct Synthetic {
    const char* what;
    double fromKHz, toKHz, ms, second, half, noise;
};

std::vector<float> samples(const Synthetic& s, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, s.noise);
    const auto n = static_cast<std::size_t>(s.ms * 1e-3 * kRate);
    std::vector<float> x(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(n);
        phase += 2 * std::numbers::pi * s.fromKHz * 1000 * std::pow(s.toKHz / s.fromKHz, u) / kRate;
        x[i] = static_cast<float>(1000 * (std::sin(phase) + s.second * std::sin(2 * phase) +
                                          s.half * std::sin(phase / 2)) +
                                  noise(rng));
    }
    return x;
}

CallMeasures measures(const Synthetic& s)
{
    CallMeasures c;
    c.minFreqHz = std::min(s.fromKHz, s.toKHz) * 1000;
    c.maxFreqHz = std::max(s.fromKHz, s.toKHz) * 1000;
    c.peakFreqHz = c.minFreqHz;
    c.lowFreqHz = c.minFreqHz / (s.half > 0 ? 2 : 1);
    c.highFreqHz = c.maxFreqHz * (s.second > 0 ? 2 : 1);
    c.durationMs = s.ms;
    return c;
}

float feature(const float* values, const std::string& name)
{
    for (std::size_t i = 0; i < kFeatureCount; ++i)
        if (featureTable()[i].name == name)
            return values[i];
    ADD_FAILURE() << "no feature " << name;
    return 0;
}

constexpr double kMinus6 = -6.0206;  // half the amplitude: a quarter of the power

}  // namespace

TEST(SpectralShape, KnownHarmonicsGiveTheirPowerRatioInTheFeatureTable)
{
    const struct {
        Synthetic call;
        double harmonicDb, lowerDb;  // NaN: at the floor (no such component)
    } cases[] = {
        {{"tone", 40, 40, 5, 0, 0, 0}, NAN, NAN},
        {{"tone with its second harmonic at half amplitude", 40, 40, 5, 0.5, 0, 0}, kMinus6, NAN},
        {{"tone over a weaker half frequency", 80, 80, 5, 0, 0.5, 0}, NAN, kMinus6},
        // Frame by frame: the harmonic follows the sweep, twice its frequency
        // at every moment, not twice the peak of the whole call.
        {{"FM sweep with its second harmonic at a quarter amplitude", 80, 40, 6, 0.25, 0, 0}, 2 * kMinus6, NAN},
    };
    for (const auto& c : cases) {
        const std::vector<float> x = samples(c.call);
        const CallMeasures m = measures(c.call);
        float f[kFeatureCount];
        callFeatures(m, spectralShape(x.data(), x.size(), kRate, m), f);
        const float up = feature(f, "harmonic_ratio"), down = feature(f, "lower_harmonic_ratio");
        if (std::isnan(c.harmonicDb))
            EXPECT_LE(up, -40) << c.call.what;
        else
            EXPECT_NEAR(up, c.harmonicDb, 0.5) << c.call.what;
        if (std::isnan(c.lowerDb))
            EXPECT_LE(down, -40) << c.call.what;
        else
            EXPECT_NEAR(down, c.lowerDb, 0.5) << c.call.what;
    }
    EXPECT_EQ(std::string(featureTable()[kFeatureCount - 2].unit), "dB");
}

TEST(SpectralShape, ATonesPowerLiesAtItsFrequencyAndNoiseSpreadsFlatOverTheBand)
{
    const Synthetic tone{"tone", 40, 40, 5, 0, 0, 0};
    const Synthetic sweep{"sweep", 100, 25, 8, 0, 0, 0};
    const Synthetic noise{"noise", 20, 100, 20, 0, 0, 0};
    std::vector<float> x = samples(tone);
    SpectralShape t = spectralShape(x.data(), x.size(), kRate, measures(tone));
    x = samples(sweep);
    SpectralShape s = spectralShape(x.data(), x.size(), kRate, measures(sweep));
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0, 1000);
    x.assign(static_cast<std::size_t>(0.02 * kRate), 0.f);
    for (float& v : x)
        v = g(rng);
    SpectralShape n = spectralShape(x.data(), x.size(), kRate, measures(noise));
    enum { Centroid, Spread, Flatness };
    EXPECT_NEAR(t.values[Centroid], 40, 0.5);
    EXPECT_LT(t.values[Spread], 2);
    EXPECT_LT(t.values[Flatness], 0.05);
    // A two-octave sweep: its power spreads over its band, centred within it.
    EXPECT_GT(s.values[Spread], 15);
    EXPECT_GT(s.values[Centroid], 40);
    EXPECT_LT(s.values[Centroid], 70);
    EXPECT_LT(s.values[Flatness], n.values[Flatness]);
    EXPECT_GT(n.values[Flatness], 0.7);
    EXPECT_LT(n.values[Flatness], 1.0001);

    // The background before a call is taken off: a tone in noise, given
    // the noise alone, looks like the tone.
    std::vector<float> quiet(static_cast<std::size_t>(0.01 * kRate)), loud = samples(tone);
    for (float& v : quiet)
        v = g(rng) * 2;
    for (float& v : loud)
        v += g(rng) * 2;
    const SpectralShape raw = spectralShape(loud.data(), loud.size(), kRate, measures(tone));
    const SpectralShape clean = spectralShape(loud.data(), loud.size(), kRate, measures(tone), quiet.data(), quiet.size());
    EXPECT_GT(raw.values[Flatness], 0.2);
    EXPECT_LT(clean.values[Flatness], 0.05);
    EXPECT_LT(clean.values[Spread], raw.values[Spread]);

    // Too few samples, or no rate: missing, not zero.
    EXPECT_TRUE(std::isnan(spectralShape(x.data(), 4, kRate, measures(tone)).values[Centroid]));
    EXPECT_TRUE(std::isnan(spectralShape(x.data(), x.size(), 0, measures(tone)).values[Flatness]));
}
