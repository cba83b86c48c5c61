// Reads a graph file into the zero-based compressed sparse column pattern of
// the simple undirected graph it describes, with the vertices' ids.
// Host-free: the readedges module and the Python binding both call it.
//
// Formats, told apart by the content, not the name:
//   - edge lists: one edge a line, its first two fields integer vertex ids
//     (any in the signed 64-bit range); further fields are ignored. The
//     separator is the one after the first field of the first non-comment
//     line: whitespace (spaces, tabs), a comma or a semicolon (with blanks
//     around it allowed; two in a row make an empty field); every line's
//     first two fields must be separated by it. Lines starting with # or %
//     (after blanks) are comments, # starts a comment anywhere in a line,
//     blank lines are fine; lines end in LF, CRLF or a lone CR; a UTF-8
//     byte-order mark is skipped. The first non-comment line is a header,
//     and skipped, when it is text (no control bytes but tabs) of two
//     fields or more, neither of the first two looking like a number (a
//     digit after an optional sign or point, NaN, Inf). A header alone
//     gives the empty graph.
//   - MatrixMarket coordinate files ("%%MatrixMarket matrix coordinate
//     FIELD SYMMETRY" on line 1; any field, values ignored; any symmetry):
//     the size line "rows columns entries" must have rows == columns = n
//     below 2^31 (refused before anything n-sized is taken), every entry
//     must lie in 1..n, and there must be as many entries as
//     the size line says. The vertices are 1..n.
//   - either of them gzip-compressed (magic bytes 1f 8b; concatenated
//     members read as one stream; zero bytes after the last ignored, other
//     bytes refused; gzip inside gzip refused), decompressed as a stream
//     through zlib.
//     Built with TRITALLY_NO_ZLIB there is no zlib: a gzip file is then
//     refused as a compression error. bzip2 (its full signature), xz,
//     zstd and zip are recognised by their magic bytes and refused, by
//     name.
// An edge list of 2^31 distinct ids or more is refused as a format error.
//
// The result: every edge stored in both directions once, however often
// and in whichever direction it is listed; self-loops dropped, their
// vertex kept; vertices numbered 0..n-1 in increasing id order (ids[k] is
// vertex k's id); every column's row indices strictly increasing.
//
// Cost: one pass over the bytes (the file is never held whole, only the
// edges read so far), then time linear in the edges (each column sorted,
// or on one thread put in order by a second counting pass); ids that span
// more values than there are endpoints add a sort of the endpoints. Peak
// memory: at most about 32 bytes per data line, the result included.
#ifndef LOADER_EDGE_READER_H
#define LOADER_EDGE_READER_H

#include <cstddef>
#include <cstdint>

#include "../bridge/run_control.h"

enum EdgeReadStatus {
    kEdgeReadOk = 0,
    kEdgeReadNotFound,     // missing, unreadable, a folder
    kEdgeReadFormat,       // a line that is not what the format needs
    kEdgeReadCompression,  // a compression not read, or damaged gzip data
    kEdgeReadOutOfMemory,
    kEdgeReadInterrupted   // the run control asked to stop
};

// What went wrong, ready to report: `message` names the file and, for
// format errors, the line number and the start of the line.
struct EdgeReadError {
    EdgeReadStatus status;
    char message[1024];
};

struct EdgeGraph {
    uint64_t n;       // vertices
    uint64_t *jc;     // n+1 column starts (jc[n] stored entries)
    uint64_t *ir;     // jc[n] row indices, column after column
    int64_t *ids;     // n vertex ids, increasing
    bool idsFitDouble; // every id below 2^53 in magnitude: exact as a double
};

// The identifier suffix of a status: "notFound", "format", "compression",
// "outOfMemory", "interrupted" (and "" for kEdgeReadOk).
const char *edgeReadErrorKind(EdgeReadStatus status);

// The call form of the host function, which its input errors end with.
const char kReadedgesCall[] = "[G, ids] = readedges(file)";

// Reads the file at `path` (opened with fopen as given; never changes
// folder, writes nothing). On success fills `graph` (owned by the caller,
// released with freeEdgeGraph) and returns true; on failure releases
// everything it took, leaves `graph` empty, fills `error` and returns
// false. `name` is how messages name the file (the path when null).
//
// `control` (null: one thread, never stops): with two threads or more a
// gzip file is inflated on a second thread while the calling thread
// parses; the calling thread asks control->stopRequested after every
// megabyte of text and once before the build, and ends with
// kEdgeReadInterrupted when told to stop. The result never depends on it.
bool readEdgeFile(const char *path, const char *name, const RunControl *control,
                  EdgeGraph *graph, EdgeReadError *error);

// The same for `size` bytes in memory, plain or gzip-compressed, named
// `name` in messages.
bool readEdgeBytes(const uint8_t *bytes, size_t size, const char *name,
                   const RunControl *control, EdgeGraph *graph, EdgeReadError *error);

// Releases the arrays of a graph filled by readEdgeFile or readEdgeBytes
// and empties it; an empty graph is left as it is.
void freeEdgeGraph(EdgeGraph *graph);

#endif
