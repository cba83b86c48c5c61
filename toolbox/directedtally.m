function varargout = directedtally(varargin)
%DIRECTEDTALLY  Directed triangles at every vertex of a graph, by kind.
%   D = DIRECTEDTALLY(G) takes the sparse adjacency matrix G of a directed
%   graph, G(i, j) nonzero for an edge from i to j (as
%   networkx.to_scipy_sparse_array writes a DiGraph), and returns a struct
%   of n-by-1 double columns, with A = spones(G) without its diagonal:
%     cycle   (A^3)(i, i): i -> j -> k -> i
%     middle  (A*A'*A)(i, i): i -> j, k -> j, k -> i
%     in      (A'*A*A)(i, i): j -> i, j -> k, k -> i
%     out     (A*A*A')(i, i): i -> j, j -> k, i -> k
%             Fagiolo's four kinds of directed triangle at i, each counted
%             once for every way its edges form the kind (a pair joined
%             both ways counts as both edges)
%     total   cycle + middle + in + out, ((A + A')^3)(i, i) / 2
%     local   the directed clustering coefficient
%             total / (dt (dt - 1) - 2 db), dt the in-degree plus the
%             out-degree of i, db the number of neighbours joined to i
%             both ways; 0 where there is no triangle. networkx's
%             clustering(G) of a DiGraph gives the same values; for a
%             symmetric G, local is cornertally's local clustering.
%   Only G's pattern is read. A diagonal entry is not read and an entry
%   stored twice is read once, with the warning directedtally:notSimple.
%
%   Threads and Ctrl-C as for cornertally and edgetally. Working memory:
%   about 24 bytes a stored entry and 56n bytes, plus 4n bytes a thread.
%
%   Example:
%     G = sparse([1 2 3 1], [2 3 1 4], 1, 4, 4);   % a cycle and an edge 1 -> 4
%     D = directedtally(G);
%     [D.cycle D.total D.local]                    % 1 1 0.1667; 1 1 0.5; 1 1 0.5; 0 0 0
%
%   Errors (identifier: message):
%     directedtally:input  expects sparse matrix as input: D = directedtally(G)
%     directedtally:notSquare, directedtally:tooLarge,
%     directedtally:outOfMemory, directedtally:interrupted  as for cornertally
%
%   See also CORNERTALLY, EDGETALLY, CLUSTERINGSTATS.

% The function itself is the compiled module, which the host takes ahead of
% this file in the same folder; this file carries its help.
error('directedtally:notBuilt', ...
      ['directedtally is not built, or this help file comes ahead of the module on ' ...
       'the path: run build_modules in the folder of directedtally.m, or put the ' ...
       'folder of the built module first on the path']);
end
