// Power measures of rendered audio; see frame-power.h.
#include "tools/offline-render/frame-power.h"

#include "dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace hlv::tools {

namespace {

using Complex = std::complex<double>;

const std::vector<double>& Hann() {
    static const std::vector<double> window = [] {
        std::vector<double> w(kSpectrumFrame);
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(w.size()));
        return w;
    }();
    return window;
}

} // namespace

std::vector<double> FramePower(const std::vector<double>& left, const std::vector<double>& right, std::size_t start) {
    const auto& window = Hann();
    double windowPower = 0.0;
    for (const double w : window) windowPower += w * w;
    // Parseval: the bins of a windowed frame sum to N x its energy; one side of the spectrum
    // carries half, so the positive bins count twice (DC and Nyquist once).
    const double scale = 1.0 / (static_cast<double>(kSpectrumFrame) * windowPower);
    // Both channels in one transform, left as the real and right as the imaginary part: bin k
    // and its mirror N - k then hold |L|^2 + |R|^2 = (|X[k]|^2 + |X[N - k]|^2) / 2 between them.
    const auto sample = [&](const std::vector<double>& channel, std::size_t i) {
        const std::size_t at = start + i;
        return at < channel.size() ? channel[at] * window[i] : 0.0;
    };
    std::vector<Complex> x(kSpectrumFrame);
    for (std::size_t i = 0; i < kSpectrumFrame; ++i) x[i] = Complex(sample(left, i), sample(right, i));
    FftInPlace(x);
    std::vector<double> power(kSpectrumFrame / 2 + 1, 0.0);
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double side = (k == 0 || k == kSpectrumFrame / 2) ? 1.0 : 2.0;
        const double both = 0.5 * (std::norm(x[k]) + std::norm(x[(kSpectrumFrame - k) % kSpectrumFrame]));
        power[k] = 0.5 * side * both * scale;
    }
    return power;
}

void AddPower(std::vector<double>& sums, const std::vector<double>& power) {
    if (sums.size() < power.size()) sums.resize(power.size(), 0.0);
    for (std::size_t k = 0; k < power.size(); ++k) sums[k] += power[k];
}

double CentroidHz(const std::vector<double>& power, double sampleRate) {
    double weighted = 0.0, total = 0.0;
    const double binHz = sampleRate / static_cast<double>(kSpectrumFrame);
    for (std::size_t k = 1; k < power.size(); ++k) {
        weighted += static_cast<double>(k) * binHz * power[k];
        total += power[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

std::vector<double> SpanPower(const std::vector<double>& left, const std::vector<double>& right, std::size_t from,
                              std::size_t to) {
    std::vector<double> sums;
    for (std::size_t start = from; start + kSpectrumFrame / 2 <= to; start += kSpectrumFrame / 2)
        AddPower(sums, FramePower(left, right, start));
    return sums;
}

std::vector<float> BandLevels(const std::vector<double>& power, double sampleRate, double floorDb) {
    std::vector<float> levels(kBandCount);
    const double binHz = sampleRate / static_cast<double>(kSpectrumFrame);
    for (int b = 0; b < kBandCount; ++b) {
        const double centre = kLowestBandHz * std::pow(2.0, b / 3.0);
        const double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
        double sum = 0.0;
        for (std::size_t k = 1; k < power.size(); ++k) {
            const double f = static_cast<double>(k) * binHz;
            if (f >= lo && f < hi) sum += power[k];
        }
        const double db = sum > 0.0 ? 10.0 * std::log10(sum) : floorDb;
        levels[static_cast<std::size_t>(b)] = static_cast<float>(std::max(db, floorDb));
    }
    return levels;
}

} // namespace hlv::tools
