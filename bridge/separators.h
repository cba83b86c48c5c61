// Which elements of a host's array are the bin separators: the rule that
// wedgeprobe, clusteringcurve and clusteringstats share in every host.
//
// Host-free: the entry points and the Python binding read their
// separators by it.
#ifndef BRIDGE_SEPARATORS_H
#define BRIDGE_SEPARATORS_H

#include <cstdint>

#include "graph_view.h"

// How many separators a host array holds, by the rule wedgeprobe,
// clusteringcurve and clusteringstats share: every element of an array of
// one row, else the first column, of `rows` rows out of `elements`; none
// of an empty array.
inline uint64_t separatorCount(uint64_t rows, uint64_t elements)
{
    return elements == 0 ? 0 : rows == 1 ? elements : rows;
}

// True when a host's separator array may be handed to the binning: 1 to
// kMaxGraphCount separators (nb = count - 1 bins).
inline bool separatorCountFits(uint64_t count)
{
    return count >= 1 && count <= kMaxGraphCount;
}

#endif
