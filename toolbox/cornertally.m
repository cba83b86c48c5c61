%CORNERTALLY  Exact number of triangles at every vertex of a graph.
%   T = CORNERTALLY(G) takes the sparse adjacency matrix G of an undirected
%   graph with n vertices and returns an n-by-1 double column T, where T(i)
%   is the number of triangles that contain vertex i. The total number of
%   triangles is sum(T)/3.
%
%   G must be sparse; only its pattern is read, so any class (double,
%   logical, complex) gives the same counts, and a stored entry is an edge
%   whatever its value. Vertex k is column k. For exact counts G should be
%   the matrix of a simple graph: symmetric pattern, empty diagonal. Other
%   patterns are counted by the same procedure without correction (a
%   diagonal entry counts in its vertex's degree, an entry stored only in
%   one of the two columns may be missed). A matrix with more rows than
%   columns is accepted when every row index lies below the column count.
%
%   The count is exact and runs in O(m * sqrt(m)) time for m stored
%   entries, on the host's arrays without copying the graph, with working
%   memory of 8*(2n + m) bytes.
%
%   Example:
%     G = sparse([1 1 2 3 3 4], [2 3 3 4 5 5], 1, 5, 5);
%     G = G + G';
%     T = cornertally(G)       % 1 1 2 1 1: two triangles share vertex 3
%     total = sum(T) / 3       % 2
%
%   Errors (identifier: message):
%     cornertally:input        expects sparse matrix
%     cornertally:notSquare    expects square sparse matrix
%     cornertally:tooLarge     graph too large: needs fewer than 2^31
%                              vertices and stored entries
%     cornertally:outOfMemory  out of memory
%
%   See also WEDGEPROBE, BUILD_MODULES, READEDGES.

% The function itself is the compiled module; this file carries its help.
% Run build_modules to compile it.
error('cornertally:notBuilt', ...
      'cornertally is not built: run build_modules in the folder of cornertally.m');
