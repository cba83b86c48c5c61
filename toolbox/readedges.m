function varargout = readedges(varargin)
%READEDGES  Read a graph file into a symmetric sparse adjacency matrix.
%   [G, IDS] = READEDGES(FILE) reads the edge list or MatrixMarket file FILE
%   (a char row vector or a string), plain or gzip-compressed, and returns
%   the n-by-n symmetric 0/1 sparse double adjacency matrix G of the simple
%   undirected graph it describes: each edge stored in both directions once,
%   however often and in whichever direction it is listed; self-loops are
%   dropped but their vertex kept. Vertices are numbered 1..n in increasing
%   id order; IDS(k) is the file's id of vertex k, an n-by-1 column.
%
%   Edge lists: one edge a line, the first two fields the integer ids of its
%   ends (any in the signed 64-bit range, negative ones included); further
%   fields (weights, times, attributes) are ignored.
%     - the separator is the one the first non-comment line (header or
%       data) has after its first field: whitespace (spaces, tabs), a
%       comma or a semicolon (blanks may stand around a comma or a
%       semicolon); every line's first two fields must be separated by it,
%       so that "1,234<TAB>5,678" in a tab-separated file, or "3 4" in a
%       comma-separated one, is an error rather than another edge
%     - lines starting with # or % are comments, and # starts a comment
%       anywhere in a line; blank lines are fine; lines end in LF, CRLF or
%       a lone CR (classic Mac files)
%     - the first non-comment line is a header, and skipped, when it is
%       text (no control bytes) of two fields or more, neither of its first
%       two looking like a number ("source,target"); a first line of one
%       field, of binary data, or of numbers that are not integers
%       ("1.5 2.5", "1.0 2.0", "1e3") is an error naming line 1
%     - a header with no data line after it gives the empty 0x0 graph: an
%       edge list with no edges is a graph too (an empty export), and the
%       header shows the file is the text it expects
%     - every other line must start with two integer ids: a line with one
%       field, a field such as 1.5, NaN or 1e3, or an empty field between
%       two commas is an error naming the line
%   MatrixMarket: "%%MatrixMarket matrix coordinate FIELD SYMMETRY" on the
%   first line, any FIELD (pattern, integer, real, complex: the values are
%   ignored) and any SYMMETRY; the size line must be square (n rows, n
%   columns, n below 2^31 as the functions need, refused before anything is
%   taken for it), every entry within 1..n, and the entry count as the size
%   line says. Vertices are 1..n, every one of them, and IDS = (1:n)'.
%   gzip: either kind compressed with gzip (told by the content, not the
%   name; several concatenated gzip members read as one; zero bytes after
%   the last, the padding of block-sized copies, ignored), decompressed as a
%   stream: no temporary file, no change of folder.
%
%   IDS is double when every id is below 2^53 in magnitude, so that each is
%   held exactly; otherwise IDS is int64 (ids up to 2^63 - 1 stay distinct
%   and exact).
%
%   The file is read in one pass and never held whole: time is linear in
%   its size, files of any size read as long as the graph fits in memory
%   (peak memory about 32 bytes a data line besides the result). With two
%   threads or more (OMP_NUM_THREADS when set, else the processors
%   available) a gzip file is decompressed on a second thread while the
%   file is parsed, and the columns are sorted on all of them; the result
%   is the same for any thread count. Ctrl-C stops a long read.
%
%   Example:
%     file = [tempname() '.txt'];
%     fid = fopen(file, 'w');
%     fprintf(fid, '# two triangles that share the edge 20-30\n');
%     fprintf(fid, 'source,target\n10,20\n20,30\n30,10 # inline comment\n');
%     fprintf(fid, '20,40\n40,30\n30,20\n');
%     fclose(fid);
%     [G, ids] = readedges(file);   % ids: 10 20 30 40
%     sum(cornertally(G)) / 3       % 2
%     delete(file);
%
%   Errors (identifier: message), every message naming the file:
%     readedges:input        expects a file name: [G, ids] = readedges(file);
%                            too many outputs: [G, ids] = readedges(file);
%                            the file name holds a NUL character:
%                            [G, ids] = readedges(file)
%     readedges:notFound     FILE: cannot open the file (reason), or cannot
%                            read the file (reason): missing, unreadable,
%                            a folder, or a named pipe or socket (which
%                            could keep the call waiting for a writer)
%     readedges:format       FILE, line N: what is wrong: "start of the line"
%                            (ids not integers, one field only, another
%                            separator than the file's, binary data, an id
%                            beyond the 64-bit range, a MatrixMarket file
%                            that is not coordinate or not square or has
%                            2^31 rows or more, an entry outside 1..n, fewer
%                            or more entries than it says); the quoted start
%                            shows tabs, NULs, other control bytes and each
%                            byte of a non-ASCII character escaped (\t, \0,
%                            \x01, \xC2\xA0 for a no-break space), a
%                            backslash as \\; or FILE: N distinct vertex
%                            ids: more than the 2^31 - 1 the functions take
%     readedges:compression  FILE: bzip2-compressed files are not read (also
%                            xz, zstd, zip: each named), gzip-compressed
%                            twice, N bytes after the last gzip member, or
%                            damaged or cut short gzip data
%     readedges:outOfMemory  FILE: out of memory reading the graph
%     readedges:interrupted  interrupted (Ctrl-C)
%   When the host cannot create the result matrix itself it raises its own
%   error (Octave's "out of memory or dimension too large", MATLAB's "Out
%   of memory"); the reader's arrays are then held by a guard that releases
%   them as that error unwinds the call.
%
%   Building without zlib: gzip is read through zlib (linked with -lz).
%   Where zlib is not at hand (MATLAB on Windows, say), compile with
%   -DTRITALLY_NO_ZLIB: the module then reads plain files only and refuses
%   gzip files with readedges:compression.
%
%   See also CORNERTALLY, WEDGEPROBE, BUILD_MODULES.

% The function itself is the compiled module, which the host takes ahead of
% this file in the same folder; this file carries its help, and answers
% only where the module is missing or another folder's copy of this file
% comes first on the path.
error('readedges:notBuilt', ...
      ['readedges is not built, or this help file comes ahead of the module on ' ...
       'the path: run build_modules in the folder of readedges.m, or put the ' ...
       'folder of the built module first on the path']);
end
