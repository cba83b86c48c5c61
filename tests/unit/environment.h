// Environment variables set and removed alike on every system, for tests
// of what the code reads from the environment, and the process's processor
// time, for tests of threads that must sleep.
#ifndef TESTS_ENVIRONMENT_H
#define TESTS_ENVIRONMENT_H

#include <cstdlib>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max, not the system's macros
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#endif

// Sets the environment variable to value, or removes it for nullptr, as
// getenv sees it on every system.
inline void setEnvironment(const char *name, const char *value)
{
#if defined(_WIN32)
    _putenv_s(name, value != nullptr ? value : "");  // an empty value removes it
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The processor time the process has used, all its threads together, in
// seconds.
inline double processSeconds()
{
#if defined(_WIN32)
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0.0;
    const auto ticks = [](const FILETIME &t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7; // in units of 100 ns
#else
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0.0;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
#endif
}

#endif
