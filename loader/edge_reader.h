// Reads a graph file into the zero-based compressed sparse column pattern of
// the simple undirected graph it describes, with the vertices' ids.
// Host-free: the readedges module and the Python binding both call it.
//
// Formats, told apart by the content, not the name:
//   - edge lists: one edge a line, two of its fields integer vertex ids
//     (any in the signed 64-bit range, written with the digits 0-9); the
//     other fields are ignored. The separator is the one after the first
//     field of the first non-comment line: whitespace (spaces and tabs
//     only: a vertical tab or form feed between fields is an error), a
//     comma or a semicolon (with blanks around it allowed; two in a row
//     make an empty field); every line's fields up to the second id must
//     be separated by it. Lines starting with # or % (after blanks) are
//     comments, # starts a comment anywhere in a line, blank lines are
//     fine; lines end in LF, CRLF or a lone CR, and a line of kLongestLine
//     bytes or more is an error; a UTF-8 byte-order mark is skipped.
//   - a header: the first non-comment line is a header, and skipped, when
//     it is text (no control bytes but tabs) of two fields or more,
//     neither of the first two a number in any script (a digit after an
//     optional sign or point, NaN, Inf, or digits of another script) and
//     not every field empty. Its field names choose the two id columns: the
//     first two fields whose names (case ignored, one pair of double
//     quotes dropped) are endpoint names (kEndpointNames, each a "from"
//     or a "to" end, in edge_reader_internal.h), else, when the first
//     field is empty (an unnamed index column), the second and third, else
//     the first two; in a
//     whitespace-separated file a header that starts with a blank has an
//     empty first field (an unnamed index) when the first data line has as
//     many fields, and none when it has one fewer (the blank aligned the
//     names over right-aligned columns); a first line
//     of names that holds a comma or semicolon is split by the first of
//     them (names may hold spaces: "Source Node,Target Node"). A from
//     name and a to name give the edge's direction whatever their order.
//     A header that names one end only, where the rule does not read that
//     name's column as that end, is read as the rule says, with a warning
//     (info.headerWarning) naming the columns read.
//     A header alone gives the empty graph (a warning says so).
//   - two-mode files: a first comment line "% bip ..." makes the file a
//     two-mode (bipartite) edge list: each line's first id is a left
//     vertex, its second a right one, each side numbered on its own
//     (left vertices first, in id order, then the right ones); no edge is
//     a self-loop there.
//   - MatrixMarket coordinate files ("%%MatrixMarket matrix coordinate
//     FIELD SYMMETRY" at the start of line 1, and on no other line; any
//     field, values ignored; any symmetry): the size line "rows columns
//     entries" must have rows == columns = n below 2^31 and n-sized
//     arrays that fit the memory available (both checked before anything
//     n-sized is taken), every entry must lie in 1..n, and there must be
//     as many entries as the size line says. The vertices are 1..n.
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
// The result: undirected, every edge stored in both directions once,
// however often and in whichever direction it is listed; directed (the
// options' `directed`), each line u v the entry in row u, column v, once
// however often listed (a MatrixMarket file of any symmetry but general
// gives both directions of each entry, as it means). Self-loops are
// dropped, their vertex kept; vertices numbered 0..n-1 in increasing id
// order (ids[k] is vertex k's id; two-mode: the left side's, then the
// right side's); every column's row indices strictly increasing. The
// graph's `info` says what was read, and holds the text of a warning
// when the graph has no edge.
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

// A line of this many bytes or more is a format error, so that an endless
// line (a device of zeros, a file without line ends) cannot take all of
// memory.
const uint64_t kLongestLine = uint64_t{1} << 26;  // 64 MiB

enum EdgeFileFormat { kEdgeFileList, kEdgeFileTwoMode, kEdgeFileMatrixMarket };

const size_t kColumnNameSize = 128;

// What a read found, besides the graph.
struct EdgeReadInfo {
    EdgeFileFormat format;
    bool gzip;                // the text was inflated from gzip
    bool header;              // a header line was read (and skipped)
    uint32_t columns[2];      // the fields holding the edge's from and to ids, from 0
    char columnNames[2][kColumnNameSize];  // their header names ("" without one;
                              // longer names cut at a character's start)
    uint64_t edges;           // data lines (MatrixMarket entries) read
    uint64_t duplicates;      // lines naming an edge already read (undirected: in
                              // either direction)
    uint64_t selfLoops;       // lines dropped as self-loops
    uint64_t left;            // two-mode: the left side's vertices, 0..left-1; else 0
    char warning[1024];       // why the graph has no edge, or "" when it has one
    char headerWarning[1024]; // which columns were read and why, when the header names
                              // one end only and not in a column read as that end; or ""
};

struct EdgeGraph {
    uint64_t n;       // vertices
    uint64_t *jc;     // n+1 column starts (jc[n] stored entries)
    uint64_t *ir;     // jc[n] row indices, column after column
    int64_t *ids;     // n vertex ids, increasing (two-mode: on each side)
    bool idsFitDouble; // every id below 2^53 in magnitude: exact as a double
    EdgeReadInfo info;
};

// How to read. A null options pointer means all fields zero.
struct EdgeReadOptions {
    bool directed;          // keep each line's direction, not both
    uint64_t memoryLimit;   // bytes n-sized arrays may take; 0: what the machine has
};

// The identifier suffix of a status: "notFound", "format", "compression",
// "outOfMemory", "interrupted" (and "" for kEdgeReadOk).
const char *edgeReadErrorKind(EdgeReadStatus status);

// The call forms of the host function, which its input errors end with.
const char kReadedgesCall[] = "[G, ids, info] = readedges(file)";
const char kReadedgesDirectedCall[] = "[G, ids, info] = readedges(file, 'directed')";
// The input error for a name whose C string would end early, at a NUL,
// and open another file.
const char kFileNameHoldsNul[] = "the file name holds a NUL character";

// Reads the file at `path` (opened with fopen as given, after "~" or a
// leading "~/" is replaced by the home folder; never changes folder,
// writes nothing). On success fills `graph` (owned by the caller,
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
bool readEdgeFileWith(const char *path, const char *name, const EdgeReadOptions *options,
                      const RunControl *control, EdgeGraph *graph, EdgeReadError *error);

// Releases the arrays of a graph filled by readEdgeFile or readEdgeBytes
// and empties it; an empty graph is left as it is.
void freeEdgeGraph(EdgeGraph *graph);

#endif
