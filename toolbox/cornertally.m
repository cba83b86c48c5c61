function varargout = cornertally(varargin)
%CORNERTALLY  Exact number of triangles at every vertex of a graph.
%   T = CORNERTALLY(G) takes the sparse adjacency matrix G of an undirected
%   graph with n vertices and returns an n-by-1 double column T, where T(i)
%   is the number of triangles that contain vertex i. The total number of
%   triangles is sum(T)/3.
%
%   [T, D] = CORNERTALLY(G) also returns the degree of every vertex as the
%   count uses it: the number of entries stored in column i, a diagonal
%   entry and an entry stored with the value 0 included.
%
%   G must be sparse; only its pattern is read, so any class (double,
%   logical, complex) gives the same counts, and a stored entry is an edge
%   whatever its value. A matrix that stores entries of value 0 (Octave
%   keeps them as a MAT or text file gives them; its operators never make
%   one) warns cornertally:explicitZeros with their number, as they count
%   as edges; G = G * 1 drops them. warning('off', ...) silences it. Vertex k is column k. For exact counts G should be
%   the matrix of a simple graph: symmetric pattern, empty diagonal, each
%   entry stored once. The order of the entries within a column does not
%   matter. Other patterns are counted by a fixed procedure without
%   correction (a diagonal entry counts in its vertex's degree, an entry
%   stored only in one of the two columns may be missed), and a warning
%   cornertally:notSimple says so, with the number of diagonal entries,
%   unpaired entries (stored without their mirror) and repeated entries it
%   found, and how to get the triangles of the graph itself:
%     G = spones(G(1:n, :)); G = spones(G + G'); G(1:n+1:end) = 0;
%   for n vertices. warning('off', 'cornertally:notSimple') silences it;
%   the counts are the same either way. A matrix with more rows than
%   columns is accepted when every row index lies below the column count.
%
%   The count is exact and runs in O(m * sqrt(m)) time for a simple graph
%   of m stored entries, on the host's arrays without copying the graph,
%   with working memory of 8*(2n + m) bytes plus n bytes for each thread
%   beyond the first that walks the lists (one for every 65536 entries at
%   most). Other patterns take a few times as long as the simple graph
%   they differ from, wherever the stray entries lie. On one thread, where
%   no entry stored without its mirror joins two vertices of equal degree,
%   they are counted by rank as a simple graph is: 0.75 to 2.8 times in
%   the measured cases (a loop on every vertex, every entry stored twice,
%   a loop or an entry without its mirror on a hub of 10^6 neighbours).
%   Calls on more threads, and patterns with such an entry, take the
%   general path: 2.5 to 4.4 times on one thread in the same cases.
%
%   Threads: the call uses as many threads as the environment variable
%   OMP_NUM_THREADS says when it holds a positive integer (read at each
%   call, so setenv('OMP_NUM_THREADS', '1') takes effect at once); else,
%   in MATLAB, maxNumCompThreads; else the processors the process may run
%   on (its affinity mask, so taskset is respected). Graphs of fewer than
%   262144 (2^18) vertices and stored entries together run on one thread.
%   The counts are the same for every thread count. The threads stay,
%   asleep, between calls; clear cornertally (or clear functions) ends
%   them.
%
%   Ctrl-C stops a long call within a second, with the error
%   cornertally:interrupted; all its memory is released and the session
%   goes on.
%
%   Example:
%     G = sparse([1 1 2 3 3 4], [2 3 3 4 5 5], 1, 5, 5);
%     G = G + G';
%     T = cornertally(G)       % 1 1 2 1 1: two triangles share vertex 3
%     total = sum(T) / 3       % 2
%     G = readedges(tritally_data('facebook'));   % the bundled graph
%     sum(cornertally(G)) / 3  % 1612010, as published
%
%   Errors (identifier: message):
%     cornertally:input        expects sparse matrix
%     cornertally:notSquare    expects square sparse matrix
%     cornertally:tooLarge     graph too large: needs fewer than 2^31
%                              vertices and stored entries
%     cornertally:outOfMemory  out of memory (the working memory)
%     cornertally:interrupted  interrupted (Ctrl-C)
%   The input and notSquare messages end with the call form,
%   ": T = cornertally(G)".
%   Where the host cannot make the result itself (8n bytes), its own error
%   ends the call, with nothing of cornertally's held: in Octave "out of
%   memory or dimension too large for Octave's index type" or "failed to
%   allocate N bytes of memory", with an empty identifier; in MATLAB "Out
%   of memory".
%
%   See also WEDGEPROBE, BUILD_MODULES, READEDGES.

% The function itself is the compiled module, which the host takes ahead of
% this file in the same folder; this file carries its help, and answers
% only where the module is missing or another folder's copy of this file
% comes first on the path.
error('cornertally:notBuilt', ...
      ['cornertally is not built, or this help file comes ahead of the module on ' ...
       'the path: run build_modules in the folder of cornertally.m, or put the ' ...
       'folder of the built module first on the path']);
end
