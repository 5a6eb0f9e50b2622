#ifndef KESPXML_BENCH_MEASURE_H
#define KESPXML_BENCH_MEASURE_H

#include <cstddef>
#include <vector>

namespace kespxml::bench {

// Seconds on a monotonic clock.
double nowSeconds();

// Bytes of heap in use according to the allocator (mallinfo2: chunks in use in the arenas plus
// blocks served by mmap), headers and padding of each chunk included.
double heapInUse();

// The median of the values; NaN for none.
double median(std::vector<double> values);

}  // namespace kespxml::bench

#endif
