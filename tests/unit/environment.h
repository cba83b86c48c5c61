// Environment variables set and removed alike on every system, for tests
// of what the code reads from the environment.
#ifndef TESTS_ENVIRONMENT_H
#define TESTS_ENVIRONMENT_H

#include <cstdlib>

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

#endif
