#ifndef KESPXML_BENCH_MEASURE_H
#define KESPXML_BENCH_MEASURE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Results.h"

namespace kespxml::bench {

// Seconds on a monotonic clock.
double nowSeconds();

// Bytes of heap in use according to the allocator (mallinfo2: chunks in use in the arenas plus
// blocks served by mmap), headers and padding of each chunk included.
double heapInUse();

// Keeps the memory that a library frees inside the process for the next round (no trimming of
// the heap's top, blocks below 32 MiB from the heap rather than from mmap): otherwise glibc's
// thresholds move with what was freed last, and whether a round pays page faults for fresh
// memory changes from one run to the next, by up to half the read time. True when glibc took
// both settings.
bool keepHeapWarm();

// The median of the values; NaN for none.
double median(std::vector<double> values);

// Runs work in a child process with a time limit of timeout seconds (none for 0) and hands
// back what it measured, or the way it ended (crashed, timed out); runs it in this process
// when no child can be made.
Figures isolated(const std::function<Figures()>& work, unsigned timeout);

// What a table cell says for figures that were not measured: "rejects", "crash (SIG...)",
// "> N s", "skipped", or a dash.
std::string failure(const Figures& figures);

}  // namespace kespxml::bench

#endif
