// The warnings for a pattern that is not a simple graph, written once for
// every host. Each ends with the host's own way to make the simple graph
// (an expression in the host's language), which the host passes in: the
// text around it is the same in every host.
//
// Host-free: the entry points and the Python binding build their warnings
// here.
#ifndef BRIDGE_NOT_SIMPLE_H
#define BRIDGE_NOT_SIMPLE_H

#include <cstddef>
#include <cstdint>

// What a sampled pass saw of a pattern that is not a simple graph: bits of
// a findings word.
enum PatternFinding {
    kFoundDiagonal = 1u, // a vertex listed as its own neighbour
    kFoundRepeat = 2u,   // a vertex listed twice in one list
    kFoundUnpaired = 4u  // an entry (u, v) whose mirror (v, u) is missing
};

// Room for either warning with any remedy of the hosts.
const size_t kNotSimpleTextSize = 512;

// The warning of an exact count that checked every entry: how many
// diagonal, unpaired and repeated entries it found, that the counts follow
// the documented procedure, and `remedy`. Always terminated; cut short
// where `size` is too small.
void describeCountedNotSimple(uint64_t diagonal, uint64_t unpaired, uint64_t repeated,
                              const char *remedy, char *text, size_t size);

// The warning of draws that met the findings (PatternFinding bits): what
// they met, that the estimates stand as computed, and `remedy`. Empty when
// findings is 0; always terminated.
void describeDrawnNotSimple(uint32_t findings, const char *remedy, char *text, size_t size);

#endif
