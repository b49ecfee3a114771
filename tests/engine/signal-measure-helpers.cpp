// Spectrum, pitch and amplitude measurements for the engine tests.
#include "tests/engine/signal-measure.h"

#include "dsp/fft.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace hlv::test::measure {

namespace {
constexpr double kPi = std::numbers::pi;
} // namespace

std::vector<double> PowerSpectrum(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
        a[i] = x[i] * w;
    }
    FftInPlace(a);
    std::vector<double> p(n / 2 + 1);
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = std::norm(a[k]);
    return p;
}

// Energy outside the true harmonics of f0 (the aliases), relative to the harmonics' energy, in dB.
// Bins within 6 of a harmonic below Nyquist count as harmonic; the lowest 6 bins (DC) are ignored.
double AliasToSignalDb(const std::vector<double>& x, double f0, double rate) {
    const std::vector<double> p = PowerSpectrum(x);
    const double binHz = rate / static_cast<double>(x.size());
    std::vector<bool> harmonic(p.size(), false);
    for (double f = f0; f < rate / 2.0; f += f0) {
        const auto centre = static_cast<long>(std::lround(f / binHz));
        for (long k = centre - 6; k <= centre + 6; ++k) {
            if (k >= 0 && k < static_cast<long>(p.size())) harmonic[static_cast<std::size_t>(k)] = true;
        }
    }
    double signal = 0.0;
    double alias = 0.0;
    for (std::size_t k = 7; k < p.size(); ++k)
        (harmonic[k] ? signal : alias) += p[k];
    return 10.0 * std::log10(alias / signal);
}

// Average rate of upward zero crossings, located by linear interpolation.
double CrossingFrequency(const std::vector<double>& x, double rate) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0 && x[i] >= 0.0) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

// Amplitude of the component at `hz` in a block holding a whole number of its periods.
double Amplitude(const std::vector<double>& x, double hz, double rate) {
    std::complex<double> acc(0.0, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double ph = 2.0 * kPi * hz * static_cast<double>(i) / rate;
        acc += x[i] * std::complex<double>(std::cos(ph), -std::sin(ph));
    }
    return 2.0 * std::abs(acc) / static_cast<double>(x.size());
}

// Mean power per bin between lo and hi Hz.
double BandPower(const std::vector<double>& p, double rate, std::size_t n, double lo, double hi) {
    double sum = 0.0;
    int count = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const double f = static_cast<double>(k) * rate / static_cast<double>(n);
        if (f >= lo && f < hi) {
            sum += p[k];
            ++count;
        }
    }
    return sum / count;
}

} // namespace hlv::test::measure
