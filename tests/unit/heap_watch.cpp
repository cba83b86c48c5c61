/*
 * Each allocating wrapper first asks whether to refuse, then forwards to the real heap and updates
 * the shared watch record; with watching off, calls pass straight through.
 */
#include "heap_watch.h"

#include <cstddef>

HeapWatch watch;

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);
}

namespace {

bool refuseThisRequest()
{
    if (!watch.watching)
        return false;
    // Numbering starts at 0, so refuse = 0 fails the first request, and the refused one is counted
    // too.
    return watch.requests++ == watch.refuse;
}

} // namespace

extern "C" {
void *__wrap_malloc(size_t size)
{
    if (refuseThisRequest())
        return nullptr;
    void *block = __real_malloc(size);
    if (watch.watching && block != nullptr)
        ++watch.held;
    return block;
}

void *__wrap_calloc(size_t count, size_t size)
{
    if (refuseThisRequest())
        return nullptr;
    void *block = __real_calloc(count, size);
    if (watch.watching && block != nullptr)
        ++watch.held;
    return block;
}

void *__wrap_realloc(void *block, size_t size)
{
    if (refuseThisRequest())
        return nullptr; // the old block stays held
    void *moved = __real_realloc(block, size);
    // Only a null block makes this a new allocation; resizing leaves held unchanged.
    if (watch.watching && moved != nullptr && block == nullptr)
        ++watch.held;
    return moved;
}

void __wrap_free(void *block)
{
    // Freeing null changes nothing.
    if (watch.watching && block != nullptr)
        --watch.held;
    __real_free(block);
}
}
