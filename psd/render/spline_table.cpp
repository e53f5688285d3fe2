/*
 * Turns control points into a 256-entry lookup table, one output for each 8-bit input. A forward
 * and a backward sweep solve for the curve's second derivative at each point, then the last loop
 * evaluates the cubic between the two points around each input. Both stages rely on the points
 * being sorted by input first.
 */
#include "psd/render/spline_table.h"

#include <algorithm>

namespace psd {

// The editor draws curves as natural cubic splines through the points, flat beyond the
// ends.
std::array<float, 256> splineTable(std::vector<std::pair<float, float>> points) {
    std::sort(points.begin(), points.end());
    size_t n = points.size();
    std::vector<double> second(n, 0.0), u(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        double hPrev = points[i].first - points[i - 1].first;
        double hNext = points[i + 1].first - points[i].first;
        // Points that share an input would divide by zero below. Such a point is left with a
        // second derivative of zero.
        if (hPrev <= 0 || hNext <= 0)
            continue;
        double sig = hPrev / (hPrev + hNext);
        double p = sig * second[i - 1] + 2.0;
        second[i] = (sig - 1.0) / p;
        double slope = (points[i + 1].second - points[i].second) / hNext -
                       (points[i].second - points[i - 1].second) / hPrev;
        u[i] = (6.0 * slope / (hPrev + hNext) - sig * u[i - 1]) / p;
    }
    for (size_t i = n - 1; i-- > 1;)
        second[i] = second[i] * second[i + 1] + u[i];

    std::array<float, 256> table{};
    for (int x = 0; x < 256; ++x) {
        if (x <= points.front().first) {
            table[x] = points.front().second;
            continue;
        }
        if (x >= points.back().first) {
            table[x] = points.back().second;
            continue;
        }
        size_t k = 1;
        // The end checks above leave x strictly between the first and last inputs, so the search
        // stops inside the list and h is above zero. With only (0, 0) and (255, 255), x = 51 gives
        // a = 0.8, b = 0.2 and an output of 51.
        while (points[k].first < x)
            ++k;
        double h = points[k].first - points[k - 1].first;
        double a = (points[k].first - x) / h, b = (x - points[k - 1].first) / h;
        double y = a * points[k - 1].second + b * points[k].second +
                   ((a * a * a - a) * second[k - 1] + (b * b * b - b) * second[k]) * h * h / 6.0;
        table[x] = float(std::clamp(y, 0.0, 255.0));
    }
    return table;
}

}  // namespace psd
