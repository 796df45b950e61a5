#pragma once

// Measurements on rendered signals, shared by every test folder.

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

}  // namespace quorvextest
