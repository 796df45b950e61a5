#pragma once

// Measurements on rendered signals, shared by every test folder.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace quorvextest {

// Frequency of a signal from its upward zero crossings, each placed between
// its two samples by linear interpolation; 0 without two crossings.
inline double zeroCrossingFrequency(const std::vector<float>& x, double rate) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
      if (first < 0.0)
        first = t;
      else
        ++count;
      last = t;
    }
  }
  return count > 0 ? rate * count / (last - first) : 0.0;
}


// ---- Loudness and sound shape of a stereo render ----
//
// Loudness follows ITU-R BS.1770: both channels K-weighted (a high shelf
// near 1.7 kHz, then a high-pass near 38 Hz), their powers summed, as LUFS.
// Momentary loudness is that over 400 ms. The shape of a sound is its
// spectrum in half-octave bands and its level over 50 ms frames, each in dB
// against the sound's own level, so that two sounds compare whatever their
// volume.

// K-weighted power of a stereo signal, sample by sample (left + right).
inline std::vector<double> kWeightedPower(const std::vector<float>& left, const std::vector<float>& right,
                                          double rate) {
  constexpr double kPi = 3.14159265358979323846;
  struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double step(double x) {
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      return y;
    }
  };
  auto shelf = [&] {
    const double k = std::tan(kPi * 1681.974450955533 / rate), q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return Biquad{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  };
  auto highPass = [&] {
    const double k = std::tan(kPi * 38.13547087602444 / rate), q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    return Biquad{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  };
  std::vector<double> power(std::min(left.size(), right.size()), 0.0);
  for (const auto* channel : {&left, &right}) {
    Biquad a = shelf(), b = highPass();
    for (size_t i = 0; i < power.size(); ++i) {
      const double y = b.step(a.step((*channel)[i]));
      power[i] += y * y;
    }
  }
  return power;
}

inline double powerDb(double power) { return 10.0 * std::log10(std::max(power, 1e-20)); }

// Loudness (LUFS) of samples [from, to) of a K-weighted power signal.
inline double loudnessOf(const std::vector<double>& power, size_t from, size_t to) {
  to = std::min(to, power.size());
  if (from >= to) return powerDb(0.0) - 0.691;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += power[i];
  return powerDb(sum / static_cast<double>(to - from)) - 0.691;
}

// The loudest momentary loudness whose 400 ms window lies inside [from, to),
// windows 50 ms apart; a span shorter than one window counts whole.
inline double loudestMomentary(const std::vector<double>& power, size_t from, size_t to, double rate) {
  to = std::min(to, power.size());
  const auto window = static_cast<size_t>(std::lround(0.4 * rate));
  const auto hop = static_cast<size_t>(std::lround(0.05 * rate));
  if (from >= to || to - from <= window) return loudnessOf(power, from, to);
  double loudest = -1.0e9;
  for (size_t start = from; start + window <= to; start += hop)
    loudest = std::max(loudest, loudnessOf(power, start, start + window));
  return loudest;
}

// In-place radix-2 FFT; the size is a power of two.
inline void fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
    const std::complex<double> w(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = x[i + k], v = x[i + k + len / 2] * wk;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

// Half-octave bands from 44 Hz up to 22.5 kHz.
inline constexpr int kShapeBands = 18;
// Frames of the level contour: 40 of 50 ms, two seconds from the first key.
inline constexpr int kShapeFrames = 40;
// Band and frame levels are taken no lower than this under the sound's
// level: differences among nearly silent parts are not heard.
inline constexpr double kShapeFloorDb = -40.0;

// Band levels of samples [from, to) of both channels, in dB against their
// whole power: Hann windows of 4096 samples, half overlapping.
inline std::vector<double> spectralShape(const std::vector<float>& left, const std::vector<float>& right,
                                         size_t from, size_t to, double rate) {
  constexpr size_t n = 4096;
  constexpr double size = static_cast<double>(n);
  to = std::min({to, left.size(), right.size()});
  std::vector<double> spectrum(n / 2, 0.0);
  std::vector<std::complex<double>> x(n);
  std::vector<double> hann(n);
  for (size_t i = 0; i < n; ++i) hann[i] = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(i) / size);
  for (size_t start = from; start + n <= to || (start == from && from < to); start += n / 2) {
    for (const auto* channel : {&left, &right}) {
      for (size_t i = 0; i < n; ++i) x[i] = start + i < to ? (*channel)[start + i] * hann[i] : 0.0;
      fft(x);
      for (size_t k = 1; k < n / 2; ++k) spectrum[k] += std::norm(x[k]);
    }
  }
  std::vector<double> bands(kShapeBands, 0.0);
  double total = 0.0;
  for (size_t k = 1; k < n / 2; ++k) {
    const double hz = static_cast<double>(k) * rate / size;
    const int band = static_cast<int>(std::floor(2.0 * std::log2(hz / 44.0)));
    if (band >= 0 && band < kShapeBands) bands[static_cast<size_t>(band)] += spectrum[k];
    total += spectrum[k];
  }
  for (auto& b : bands) b = std::max(kShapeFloorDb, powerDb(b) - powerDb(total));
  return bands;
}

// Frame levels of a K-weighted power signal from `from` on, in dB against
// `reference` (LUFS); frames past the end count as silent.
inline std::vector<double> levelContour(const std::vector<double>& power, size_t from, double rate,
                                        double reference) {
  const auto frame = static_cast<size_t>(std::lround(0.05 * rate));
  std::vector<double> levels(kShapeFrames);
  for (size_t f = 0; f < levels.size(); ++f) {
    const size_t start = from + f * frame;
    const double level = start + frame <= power.size() ? loudnessOf(power, start, start + frame) : -1.0e9;
    levels[f] = std::max(kShapeFloorDb, level - reference);
  }
  return levels;
}

// How far apart two sounds are, in dB: the RMS difference of their band
// levels and that of their level contours; the larger of the two, so that
// sounds count as alike only when both their spectra and their envelopes are.
inline double rmsDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

}  // namespace quorvextest
