/*
 * Takes the readings behind a figure (clock, heap, median) and runs a measurement in a forked
 * child so that a crash or an endless read costs one cell and not the whole run. isolated receives
 * the child's Figures through a pipe, then waits for the child and weighs what arrived against how
 * it ended. An abnormal end becomes an outcome with a detail, which failure later turns into the
 * words of a table cell.
 */
#include "Measure.h"

#include <malloc.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kespxml::bench {

double nowSeconds() {
    using Clock = std::chrono::steady_clock;
    // The clock's starting point is arbitrary, so only the difference of two readings means
    // anything.
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

bool keepHeapWarm() {
    const bool mmap = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
    // Both calls are made before the results are combined, so a refusal of the first does not
    // leave the second setting undone.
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
    // nth_element leaves the smaller half unsorted in front of middle, so its largest value is the
    // lower neighbour: {4, 1, 3, 2} gives upper 3, lower 2 and 2.5.
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

namespace {

bool readAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, p, size);
        if (got <= 0) return false;
        p += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

Figures isolated(const std::function<Figures()>& work, unsigned timeout) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return work();
    // Empties the stdio buffers first, or the child would inherit pending text and could print it
    // a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return work();
    }
    if (child == 0) {
        close(pipeEnds[0]);
        alarm(timeout);
        const Figures figures = work();
        // Figures crosses as raw bytes, so a member that owned or pointed to heap memory would not
        // survive the trip.
        const char* p = reinterpret_cast<const char*>(&figures);
        size_t left = sizeof figures;
        while (left > 0) {
            const ssize_t put = ::write(pipeEnds[1], p, left);
            if (put <= 0) _exit(1);
            p += put;
            left -= static_cast<size_t>(put);
        }
        _exit(0);
    }
    // While the parent held this end open, a child that died early would never give readAll its
    // end of file.
    close(pipeEnds[1]);
    Figures figures;
    const bool complete = readAll(pipeEnds[0], &figures, sizeof figures);
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        figures = Figures();
        figures.outcome = Outcome::timedOut;
        figures.detail = static_cast<int>(timeout);
    } else if (WIFSIGNALED(status) || !complete) {
        figures = Figures();
        figures.outcome = Outcome::crashed;
        figures.detail = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return figures;
}

std::string failure(const Figures& figures) {
    switch (figures.outcome) {
        case Outcome::rejected:
            return "rejects";
        case Outcome::crashed:
            return figures.detail ? std::string("crash (") + sigabbrev_np(figures.detail) + ")"
                                  : "crash";
        case Outcome::timedOut:
            return "> " + std::to_string(figures.detail) + " s";
        case Outcome::skipped:
            return "skipped";
        case Outcome::notRun:
        case Outcome::measured:
            break;
    }
    return "—";
}

}  // namespace kespxml::bench
