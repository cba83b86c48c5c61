function varargout = clusteringstats(varargin)
%CLUSTERINGSTATS  Exact clustering coefficients of a graph, overall and by degree bin.
%   S = CLUSTERINGSTATS(G) takes the sparse adjacency matrix G of an
%   undirected graph with n vertices, counts its triangles with cornertally
%   and returns a struct of exact values, n-by-1 columns unless noted:
%     triangles     the number of triangles at each vertex (cornertally(G))
%     degree        the number of entries stored in each column, the degree
%                   that cornertally and wedgeprobe use
%     local         local clustering 2*t/(d*(d-1)): the fraction of the
%                   vertex's pairs of neighbours that are adjacent; 0 where
%                   the degree is below 2
%     average       scalar: the mean of local over all n vertices, those of
%                   degree 0 and 1 included (as 0); NaN for a graph with no
%                   vertices, whose mean is undefined
%     transitivity  scalar: 3 * triangles / connected triples, that is
%                   sum(triangles) / sum(d.*(d-1)/2); 0 with no triples
%
%   S = CLUSTERINGSTATS(G, BINSEP) adds, for the degree bins that
%   wedgeprobe(G, BINSEP, nsamples) uses, nb-by-1 columns for its nb bins:
%     vertices      the number of vertices in the bin
%     wedges        the number of ordered wedges centred in the bin,
%                   sum(d.*(d-1)) over its vertices: a wedge is a centre
%                   with two of its neighbours
%     closure       the fraction of those wedges that are closed, which is
%                   what wedgeprobe estimates: sum(2*t) ./ wedges; 0 for an
%                   empty bin, as wedgeprobe gives
%     meanLocal     the mean of local over the bin's vertices; NaN for an
%                   empty bin
%   BINSEP is read exactly as wedgeprobe reads it: the elements of a row or
%   column vector or the first column of a matrix with several rows, of any
%   real numeric class; vertices of degree 2 or more are scanned from the
%   second separator on and stop at the first they are below (or at a
%   NaN); the first separator is not used (see help wedgeprobe).
%
%   S = CLUSTERINGSTATS(G, 'weights', METHOD) and
%   S = CLUSTERINGSTATS(G, BINSEP, 'weights', METHOD) read G's values as
%   edge weights: local is then the weighted local clustering that
%   edgetally(G, 'weights', METHOD) gives, METHOD 'onnela' (the geometric
%   mean of the triangles' weights over the largest weight, as networkx's
%   clustering and average_clustering with weight=) or 'barrat' (the
%   weights of the two edges at the vertex over its strength, as igraph's
%   transitivity_local_undirected with weights=); see help edgetally for
%   the formulas. average and meanLocal are means of that local;
%   triangles, degree, transitivity, vertices, wedges and closure stay
%   the unweighted counts. edgetally's errors for the weights apply.
%
%   closure weights each vertex by its wedges, so the bin's high-degree
%   vertices count most; meanLocal weights its vertices alike. They agree
%   when every vertex of the bin has the same degree or the same local
%   value, and differ otherwise.
%
%   Example:
%     G = sparse([1 1 2 3 3 4], [2 3 3 4 5 5], 1, 5, 5);
%     G = G + G';                % two triangles that share vertex 3
%     S = clusteringstats(G, [0 3 Inf]);
%     S.local'                   % 1 1 0.3333 1 1
%     [S.average S.transitivity] % 0.8667 0.6: 3 * 2 triangles / 10 triples
%     [S.vertices S.closure]     % degree 2: 4 vertices, 1; degree 4: 1, 0.3333
%
%   Errors (identifier: message):
%     clusteringstats:input  expects a sparse matrix and, optionally, bin
%                            separators (also for no argument or more than
%                            two besides the weights)
%     clusteringstats:input  bin separators must be a non-empty, full, real
%                            numeric array (for the separators wedgeprobe
%                            refuses)
%     clusteringstats:input  expects 'weights' and then 'onnela' or
%                            'barrat' (for other trailing arguments)
%   each followed by the call form, ": S = clusteringstats(G) or
%   S = clusteringstats(G, binsep) or S = clusteringstats(G, binsep,
%   'weights', METHOD)",
%   and the errors and warnings of cornertally for the graph.
%
%   See also CORNERTALLY, WEDGEPROBE, READEDGES.

% The function itself is the compiled module, which the host takes ahead of
% this file in the same folder; this file carries its help, and answers
% only where the module is missing or another folder's copy of this file
% comes first on the path.
error('clusteringstats:notBuilt', ...
      ['clusteringstats is not built, or this help file comes ahead of the module on ' ...
       'the path: run build_modules in the folder of clusteringstats.m, or put the ' ...
       'folder of the built module first on the path']);
end
