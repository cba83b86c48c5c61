// Loads each module named, as a host loads it, and finds its entry point:
// the system's own loader must find every library the module needs and
// resolve every symbol it imports from them.
//   load_modules MODULE...   (paths relative to the current folder, which
//                             holds the modules and the host's libraries)
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "load_modules: no module named\n");
        return 2;
    }
    int failed = 0;
    for (int k = 1; k < argc; ++k) {
#if defined(_WIN32)
        HMODULE module = LoadLibraryA(argv[k]);
        if (module == nullptr) {
            std::printf("%s: not loaded (error %lu)\n", argv[k],
                        static_cast<unsigned long>(GetLastError()));
            ++failed;
            continue;
        }
        const bool entry = GetProcAddress(module, "mexFunction") != nullptr;
#else
        void *module = dlopen(argv[k], RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            std::printf("%s: not loaded (%s)\n", argv[k], dlerror());
            ++failed;
            continue;
        }
        const bool entry = dlsym(module, "mexFunction") != nullptr;
#endif
        std::printf("%s: %s\n", argv[k], entry ? "loaded, mexFunction found" : "no mexFunction");
        failed += !entry;
    }
    return failed == 0 ? 0 : 1;
}
