// World <-> pixel mapping of the view and the integer zoom correction that keeps a chosen
// pixel at the centre of the drawing area.
#include "graph/geometry.h"

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero; values beyond the 32-bit range saturate instead of being undefined.
int32_t truncate_saturated(double v) {
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (std::isnan(v) || v <= lo) return std::numeric_limits<int32_t>::min();
    if (v >= hi) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// One axis of the zoom correction at full precision; centre is 320 for columns and 200 for rows.
int64_t hosei(int32_t msc, int32_t z, int16_t bai, int32_t centre) {
    const int64_t factor = bai;
    const int64_t to_origin = static_cast<int64_t>(centre) - z;
    const int64_t to_pixel = static_cast<int64_t>(msc) - centre;
    int64_t result;
    if (factor >= 0) {
        result = centre - factor * to_origin - factor * to_pixel;
    } else {
        const int64_t k = -factor;
        result = centre - to_origin / k - to_pixel / k;
    }
    return result;
}

}  // namespace

int32_t chanx(int32_t origin_x, int32_t width, double x) {
    return truncate_saturated(static_cast<double>(width) * x + origin_x);
}

int32_t chany(int32_t origin_y, int32_t width, double y) {
    if (!(y <= 100.0 && y >= -100.0)) return 10000;
    return truncate_saturated(origin_y - static_cast<double>(width) * y);
}

int64_t hoseix_full(int32_t mscx, int32_t origin_x, int16_t bai) {
    return hosei(mscx, origin_x, bai, 320);
}

int64_t hoseiy_full(int32_t mscy, int32_t origin_y, int16_t bai) {
    return hosei(mscy, origin_y, bai, 200);
}

int32_t hoseix(int32_t mscx, int32_t origin_x, int16_t bai) {
    return static_cast<int32_t>(hoseix_full(mscx, origin_x, bai));
}

int32_t hoseiy(int32_t mscy, int32_t origin_y, int16_t bai) {
    return static_cast<int32_t>(hoseiy_full(mscy, origin_y, bai));
}

bool origin_fits(int64_t origin) {
    return origin >= std::numeric_limits<int32_t>::min() &&
           origin <= std::numeric_limits<int32_t>::max();
}
