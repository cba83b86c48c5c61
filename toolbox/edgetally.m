function varargout = edgetally(varargin)
%EDGETALLY  Number of triangles at every edge of a graph.
%   E = EDGETALLY(G) takes the sparse adjacency matrix G of an undirected
%   graph and returns a sparse matrix E with G's pattern (and size), where
%   E(i, j) is the number of triangles that contain the edge {i, j}: for a
%   simple graph, E = (G*G) .* G with G's values read as 1. E is symmetric
%   when G's pattern is; an edge in no triangle keeps its entry, with the
%   value 0 (nnz(E) counts it; nnz(E > 0) counts the edges in triangles).
%   sum(E(:, k)) / 2 is the number of triangles at vertex k.
%   E(i, j) is the basis of edge clustering, E(i, j) / (min(d(i), d(j)) - 1),
%   and of the k-truss (the edges with E(i, j) >= k - 2).
%
%   C = EDGETALLY(G, 'weights', METHOD) returns instead the weighted local
%   clustering coefficient of every vertex (n-by-1), with G's values as
%   the edge weights; clusteringstats(G, binsep, 'weights', METHOD)
%   reports it as local. For vertex i with k(i) neighbours, weights w and
%   the triangles {i, j, h} at i:
%     'onnela'  C(i) = 2 / (k(i) (k(i) - 1)) * sum of (w_ij w_ih w_jh)^(1/3)
%               with the weights divided by the largest weight of G: the
%               geometric mean of the triangle's weights; at most 1, and
%               equal to the unweighted coefficient when all weights are
%               equal. networkx's clustering(G, weight='weight') gives
%               the same values.
%     'barrat'  C(i) = 1 / (s(i) (k(i) - 1)) * sum of (w_ij + w_ih), s(i)
%               the sum of the weights at i: the fraction of i's strength
%               on edges that close triangles. igraph's
%               transitivity_local_undirected(weights=...) (Barrat's
%               formula) gives the same values.
%   C(i) is 0 where k(i) < 2 or no triangle has a nonzero weight. G must
%   be real double or logical (logical: every weight 1); G(i, j) and
%   G(j, i) must be equal where both are stored, and every weight finite
%   and not negative: else an error names the first entry that is not (in
%   column order). A stored zero is an edge of weight 0. So that the
%   values are the same on any thread count, each triangle's term (its
%   weights over the largest, at most 1) is rounded down to a multiple of
%   2^-63 and the terms are summed exactly: a term of 1e-3 keeps the 16
%   digits of a double, one of 1e-9 about 10.
%
%   G is read as the undirected graph of its off-diagonal entries: only
%   its pattern for E, vertex k is column k. A diagonal entry, an entry
%   stored without its mirror or stored twice is read that way (the
%   diagonal not at all, the entry as an edge both ways, once) with the
%   warning edgetally:notSimple, which says what it found.
%
%   Threads and Ctrl-C as for cornertally: OMP_NUM_THREADS threads (else
%   the processors available; one below 262144 stored entries), the same
%   results on any thread count, weighted ones included (their sums are
%   exact fixed-point sums), edgetally:interrupted within a second of
%   Ctrl-C. Working memory: about 6 bytes a stored entry and 24n bytes,
%   plus 4n bytes a thread; 16 bytes a stored entry more for a pattern that
%   is not a simple graph with ascending columns (a host's matrices have
%   them).
%
%   Example:
%     G = sparse([1 1 2 3 3 4], [2 3 3 4 5 5], 1, 5, 5);
%     G = G + G';                % two triangles that share vertex 3
%     E = edgetally(G);
%     full(E(1, :))              % 0 1 1 0 0: edges 1-2 and 1-3 in one triangle
%     W = G; W(1, 2) = 4; W(2, 1) = 4;
%     edgetally(W, 'weights', 'onnela')'   % 0.3969 0.3969 0.1078 0.25 0.25
%
%   Errors (identifier: message):
%     edgetally:input        expects sparse matrix as input: E = edgetally(G)
%     edgetally:input        expects 'weights' and then 'onnela' or 'barrat':
%                            C = edgetally(G, 'weights', METHOD)
%     edgetally:input        weights must be a real double or logical sparse
%                            matrix: C = edgetally(G, 'weights', METHOD)
%     edgetally:weights      weights must be finite: G(i, j) is NaN, and
%                            likewise "not be negative", "be symmetric"
%     edgetally:notSquare, edgetally:tooLarge, edgetally:outOfMemory,
%     edgetally:interrupted  as for cornertally
%
%   See also CORNERTALLY, CLUSTERINGSTATS, DIRECTEDTALLY.

% The function itself is the compiled module, which the host takes ahead of
% this file in the same folder; this file carries its help.
error('edgetally:notBuilt', ...
      ['edgetally is not built, or this help file comes ahead of the module on ' ...
       'the path: run build_modules in the folder of edgetally.m, or put the ' ...
       'folder of the built module first on the path']);
end
