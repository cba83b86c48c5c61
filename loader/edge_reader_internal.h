// The reader's parts below its file call: the header names it matches,
// the memory it may take, reading bytes in memory, the home folder's
// expansion. For the reader itself, the fuzzer and the tests; the entry
// point and the Python binding use edge_reader.h alone.
#ifndef LOADER_EDGE_READER_INTERNAL_H
#define LOADER_EDGE_READER_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "edge_reader.h"

// The endpoint names a header's fields are matched against (lower case),
// each with its end: 0 the edge's "from" end, 1 its "to" end.
struct EndpointName {
    const char *name;
    int end;
};
extern const EndpointName kEndpointNames[];
extern const size_t kEndpointNameCount;

// The bytes of memory the process can still be given: the memory the
// system reports available (with free swap), bounded by the process's
// address-space and data limits; UINT64_MAX where it cannot tell.
uint64_t memoryAvailable();

// readEdgeFile's read of `size` bytes in memory, plain or gzip-compressed,
// named `name` in messages.
bool readEdgeBytes(const uint8_t *bytes, size_t size, const char *name,
                   const RunControl *control, EdgeGraph *graph, EdgeReadError *error);
bool readEdgeBytesWith(const uint8_t *bytes, size_t size, const char *name,
                       const EdgeReadOptions *options, const RunControl *control,
                       EdgeGraph *graph, EdgeReadError *error);

// The path with "~" or a leading "~/" (on Windows also "~\\") replaced by
// the home folder (HOME; on Windows USERPROFILE when HOME is unset), as a
// new string the caller frees; any other path, or any path where no home
// folder is set, copied as it is. Null when no memory can be had.
char *expandHomeFolder(const char *path);

#endif
