/*
 * Clock, heap and statistics helpers that share no state of their own; only keepHeapWarm changes
 * something, the allocator settings of the whole process, so it counts for whatever is allocated
 * after it.
 */
#include "Measure.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace kespxml::bench {

double nowSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

bool keepHeapWarm() {
    const bool mmap = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
    const bool trim = mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max()) == 1;
    return mmap && trim;
}

double median(std::vector<double> values) {
    if (values.empty()) return std::nan("");
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 != 0) return upper;
    // nth_element leaves the smaller half before middle unsorted, so its maximum is the lower
    // neighbour: {4, 1, 3, 2} gives upper 3, lower 2 and the median 2.5.
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

}  // namespace kespxml::bench
