/*
 * Formats warnings into the caller's buffer without shared state: one function prints its counts
 * directly, the other first joins a phrase for each finding bit into a list.
 */
#include "not_simple.h"

#include <cstdio>
#include <cstring>

void describeCountedNotSimple(uint64_t diagonal, uint64_t unpaired, uint64_t repeated,
                              const char *remedy, char *text, size_t size)
{
    if (size == 0)
        return;
    // The casts match %llu where uint64_t is unsigned long.
    std::snprintf(text, size,
                  "the pattern is not a simple graph (%llu diagonal, %llu unpaired, %llu "
                  "repeated entries); the counts follow the documented procedure for such "
                  "patterns. For the triangles of the undirected graph without loops use %s",
                  static_cast<unsigned long long>(diagonal),
                  static_cast<unsigned long long>(unpaired),
                  static_cast<unsigned long long>(repeated), remedy);
}

void describeDrawnNotSimple(uint32_t findings, const char *remedy, char *text, size_t size)
{
    // The write to text[0] below needs at least one byte.
    if (size == 0)
        return;
    // Set before the early return, so that zero findings leave an empty string, not the buffer's
    // old contents.
    text[0] = '\0';
    if (findings == 0)
        return;
    const char *parts[3];
    int count = 0;
    if (findings & kFoundDiagonal)
        parts[count++] = "a diagonal entry (a vertex listed as its own neighbour)";
    if (findings & kFoundRepeat)
        parts[count++] = "a vertex listed twice in one column";
    if (findings & kFoundUnpaired)
        parts[count++] = "an entry G(i,j) without G(j,i)";
    char found[256] = "";
    for (int i = 0; i < count; ++i) {
        // Three findings read "A, B and C", two "A and B". strncat writes its terminator beyond
        // the count it is given, hence the 1 taken off the room left.
        std::strncat(found, i == 0 ? "" : (i + 1 == count ? " and " : ", "),
                     sizeof found - std::strlen(found) - 1);
        std::strncat(found, parts[i], sizeof found - std::strlen(found) - 1);
    }
    std::snprintf(text, size,
                  "the pattern is not a simple graph: the draws met %s. The estimates count "
                  "every stored entry as an edge; for the simple graph use %s",
                  found, remedy);
}
