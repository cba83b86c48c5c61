% tritally: triangle statistics of sparse graphs
% Version 1.4.0 02-Jan-2027
%
% Counting
%   cornertally   - Exact number of triangles at every vertex of a graph.
%   edgetally     - Number of triangles at every edge of a graph.
%   directedtally - Directed triangles at every vertex of a graph, by kind.
%   wedgeprobe    - Clustering per degree bin, estimated by random wedge sampling.
%
% Clustering
%   clusteringstats - Exact clustering coefficients of a graph, overall and by degree bin.
%   clusteringcurve - Clustering by degree bin to a stated precision.
%
% Graphs
%   readedges     - Read an edge list into a symmetric sparse adjacency matrix.
%   tritally_data - Full path of a graph file that comes with tritally.
%
% Building
%   build_modules - Compile the tritally modules from source.
