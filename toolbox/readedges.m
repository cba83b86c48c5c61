function varargout = readedges(varargin)
%READEDGES  Read a graph file into a symmetric sparse adjacency matrix.
%   [G, IDS, INFO] = READEDGES(FILE) reads the edge list or MatrixMarket file
%   FILE (a char row vector or a string; "~" and "~/..." stand for the home
%   folder), plain or gzip-compressed, and returns the n-by-n symmetric 0/1
%   sparse double adjacency matrix G of the simple undirected graph it
%   describes: each edge stored in both directions once, however often and
%   in whichever direction it is listed; self-loops are dropped but their
%   vertex kept. Vertices are numbered 1..n in increasing id order; IDS(k)
%   is the file's id of vertex k, an n-by-1 column. INFO says what was read
%   (below); asking for it changes neither G nor IDS.
%
%   G = READEDGES(FILE, 'directed') keeps each line's direction: the line
%   "u v" makes G(u, v) nonzero, G is not symmetrised; repeats of a line are
%   merged (u v and v u are two edges), self-loops dropped. A MatrixMarket
%   file whose symmetry is not general still gives both directions, as its
%   symmetry says.
%
%   Edge lists: one edge a line, two fields the integer ids of its ends (any
%   in the signed 64-bit range, negative ones included, written with the
%   digits 0-9); the other fields (weights, times, attributes) are ignored.
%     - the separator is the one the first non-comment line (header or
%       data) has after its first field: whitespace (spaces and tabs), a
%       comma or a semicolon (blanks may stand around a comma or a
%       semicolon); every line's fields up to its second id must be
%       separated by it, so that "1,234<TAB>5,678" in a tab-separated file,
%       or "3 4" in a comma-separated one, is an error rather than another
%       edge. A vertical tab or form feed separates nothing: between ids it
%       is an error that says so
%     - lines starting with # or % are comments, and # starts a comment
%       anywhere in a line; blank lines are fine; lines end in LF, CRLF or
%       a lone CR (classic Mac files); a line of 64 MiB or more is an error
%     - the first non-comment line is a header, and skipped, when it is
%       text (no control bytes) of two fields or more, neither of its first
%       two a number in any script ("source,target"); a first line of one
%       field, of binary data, of numbers that are not integers ("1.5 2.5",
%       "1.0 2.0", "1e3") or of digits of another script (Arabic-Indic,
%       Devanagari, full-width digits and the like) is
%       an error naming line 1
%     - the header's names choose the two id columns, for every data line:
%       the first two fields whose names (case ignored, double quotes
%       around them dropped) are endpoint names below; else, when the first
%       field is empty (the unnamed index column pandas writes first), the
%       second and third; else the first two. In a whitespace-separated file
%       a header that starts with a blank has an empty first field when the
%       first data line has as many fields (an index column, as
%       to_csv(sep=' ') writes it); over one field fewer the blank only
%       aligns the names over right-aligned columns (a table printed
%       without its index) and is no field; a header that holds a comma or
%       semicolon is split by it (names may then hold spaces: "Source
%       Node,Target Node").
%         from end   source src from u i node1 node_1 tail FromNodeId
%                    from_node from_id source_id src_id id1 v1 vertex1
%                    sender "source node"
%         to end     target dst to v j node2 node_2 head ToNodeId to_node
%                    to_id target_id dst_id id2 v2 vertex2 receiver
%                    destination dest "target node"
%       A from name and a to name give the direction ('directed') whatever
%       their order: "weight,target,source" reads the edge source -> target.
%       A header that names one end only, where that column is not read as
%       that end ("id,source,weight" reads fields 1 and 2), is read by
%       place, with the warning readedges:header naming the columns read
%     - a header with no data line after it (a one-line file such as
%       "alice bob" included) gives the empty 0x0 graph and the warning
%       readedges:empty, which quotes the line taken as a header
%     - every other line must hold two integer ids where the columns say: a
%       line with too few fields, a field such as 1.5, NaN or 1e3, or an
%       empty field between two commas is an error naming the line
%   Two-mode (bipartite) files: a first comment line "% bip ..." (the
%   network archives' convention) makes each line's first id a left vertex
%   and its second a right one, each side numbered on its own (both often
%   from 1): G holds the left vertices first, in id order, then the right
%   ones; IDS(k) is vertex k's id on its side and INFO.side its side. No
%   line is a self-loop there.
%   MatrixMarket: "%%MatrixMarket matrix coordinate FIELD SYMMETRY" at the
%   very start of line 1 (anywhere else, after a comment line or a space,
%   it is an error naming its line: read as a comment, the size line would
%   become an edge), any FIELD (pattern, integer, real, complex: the values
%   are ignored) and any SYMMETRY; the size line must be square (n rows, n
%   columns, n below 2^31 as the functions need) with n vertices that fit
%   the memory available (40 bytes a vertex: readedges:outOfMemory naming
%   the size line otherwise, before anything is taken for them), every
%   entry within 1..n, and the entry count as the size line says. Vertices
%   are 1..n, every one of them, and IDS = (1:n)'.
%   gzip: either kind compressed with gzip (told by the content, not the
%   name; several concatenated gzip members read as one; zero bytes after
%   the last, the padding of block-sized copies, ignored), decompressed as a
%   stream: no temporary file, no change of folder.
%
%   INFO, a struct:
%     format       'edge list', 'two-mode edge list' or 'MatrixMarket', with
%                  ', gzip' after it for a gzip-compressed file
%     columns      1x2: the fields that held each edge's from and to ids
%                  ([1 2] unless a header chose others)
%     columnNames  1x2 cell: their names in the header ({'', ''} without one)
%     edges        data lines (MatrixMarket entries) read, repeats and
%                  self-loops included
%     duplicates   lines naming an edge already read (in either direction;
%                  'directed': in the same direction)
%     selfLoops    lines dropped as self-loops
%     side         two-mode files: n-by-1, 1 for a left vertex, 2 for a
%                  right one; zeros(0, 1) otherwise
%
%   Warning readedges:empty: the file gives no edge (it is empty, holds
%   only comments, a header alone, self-loops alone, or a MatrixMarket
%   size line of no entries); the text names the file and says which.
%   warning('off', 'readedges:empty') silences it.
%   Warning readedges:header: the header names one end only and the rule
%   above does not read that column as that end; the text names the file,
%   the name and the two columns read. warning('off', 'readedges:header')
%   silences it.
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
%     [G, ids, info] = readedges(file);  % ids: 10 20 30 40
%     sum(cornertally(G)) / 3            % 2
%     info.duplicates                    % 1: 30,20 repeats 20,30
%     delete(file);
%
%   Errors (identifier: message), every message naming the file:
%     readedges:input        expects a file name; too many outputs; the
%                            file name holds a NUL character (each ending
%                            ": [G, ids, info] = readedges(file)"); the
%                            second argument, when given, is 'directed':
%                            [G, ids, info] = readedges(file, 'directed')
%     readedges:notFound     FILE: cannot open the file (reason), or cannot
%                            read the file (reason): missing, unreadable,
%                            a folder, or a named pipe or socket (which
%                            could keep the call waiting for a writer)
%     readedges:format       FILE, line N: what is wrong: "start of the line"
%                            (ids not integers, one field only, another
%                            separator than the file's, binary data, an id
%                            beyond the 64-bit range, digits other than 0-9,
%                            a vertical tab between fields, a line of 64 MiB
%                            or more, too few fields for a header's columns,
%                            a MatrixMarket banner off the start of line 1,
%                            a MatrixMarket file that is not coordinate or
%                            not square or has 2^31 rows or more, an entry
%                            outside 1..n, fewer or more entries than it
%                            says); the quoted start
%                            shows tabs, NULs, other control bytes and each
%                            byte of a non-ASCII character escaped (\t, \0,
%                            \x01, \xC2\xA0 for a no-break space), a
%                            backslash as \\; or FILE: N distinct vertex
%                            ids: more than the 2^31 - 1 the functions take
%     readedges:compression  FILE: bzip2-compressed files are not read (also
%                            xz, zstd, zip: each named), gzip-compressed
%                            twice, N bytes after the last gzip member, or
%                            damaged or cut short gzip data
%     readedges:outOfMemory  FILE: out of memory reading the graph, or FILE,
%                            line N: n vertices need X GiB or more, and Y GiB
%                            of memory is available (a MatrixMarket size
%                            line)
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
