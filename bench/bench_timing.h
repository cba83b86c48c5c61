// The benchmarks' timing, shared by every bench/*.cpp: a steady clock in
// seconds, the median of a set of times, one call timed, and tasks timed
// in turn round after round. The machine is shared and its speed drifts
// over seconds, so a comparison times its sides alternating in one process
// and compares medians: a busy phase then weighs on every side alike.
#ifndef BENCH_BENCH_TIMING_H
#define BENCH_BENCH_TIMING_H

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using BenchClock = std::chrono::steady_clock;

// Seconds on the steady clock since an arbitrary start: only differences
// mean anything.
inline double clockSeconds()
{
    return std::chrono::duration<double>(BenchClock::now().time_since_epoch()).count();
}

// The median of the times: the upper of the two middle ones for an even
// count. The vector must not be empty.
inline double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The seconds one call of `task` takes.
template <typename Task>
double secondsOf(Task &&task)
{
    const BenchClock::time_point start = BenchClock::now();
    task();
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// The median of `runs` timed calls of one task, one after the other.
template <typename Task>
double timeMedian(int runs, Task task)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
        times.push_back(secondsOf(task));
    return median(times);
}

// The median time of each task over `rounds` rounds, every task called once
// a round in the order given. With warmSeconds above 0, each timed call
// follows untimed calls of the same task for that long: on a virtual
// machine, processors that sat idle through a task on fewer threads run the
// next task's first calls slower, which repeated calls do not see.
inline std::vector<double> timeInTurn(int rounds, const std::vector<std::function<void()>> &tasks,
                                      double warmSeconds = 0)
{
    std::vector<std::vector<double>> times(tasks.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < tasks.size(); ++i) {
            for (const double from = clockSeconds();
                 warmSeconds > 0 && clockSeconds() - from < warmSeconds;)
                tasks[i]();
            times[i].push_back(secondsOf(tasks[i]));
        }
    std::vector<double> medians;
    for (const std::vector<double> &t : times)
        medians.push_back(median(t));
    return medians;
}

#endif
