function graphstats_demo(file)
%GRAPHSTATS_DEMO  Triangles and clustering by degree of a real graph.
%   GRAPHSTATS_DEMO(FILE) reads the edge list FILE, counts the triangles at
%   every vertex with cornertally, and estimates the clustering of each
%   logarithmic degree bin with wedgeprobe beside its exact value.

tic;
[G, ids] = readedges(file);
readTime = toc;
n = size(G, 1);
[~, name, ext] = fileparts(file);
fprintf('\n%s%s: %d vertices, %d edges (read in %.2f s)\n', name, ext, n, nnz(G) / 2, readTime);

tic;
T = cornertally(G);
tallyTime = toc;
fprintf('cornertally: %d triangles in %.3f s\n', sum(T) / 3, tallyTime);
[~, order] = sort(T, 'descend');
fprintf('\n  vertex id  degree  triangles\n');
d = full(sum(spones(G), 1))';
for k = order(1:min(10, n))'
  fprintf('  %9d  %6d  %9d\n', ids(k), d(k), T(k));
end

binsep = [2 .^ (1:12), Inf];
nsamples = 1e6;
tic;
P = wedgeprobe(G, binsep, nsamples);
probeTime = toc;
exact = zeros(size(P));
fprintf('\nwedgeprobe: %d draws per bin in %.3f s\n', nsamples, probeTime);
fprintf('\n  degrees       vertices  estimate     exact  difference\n');
for b = 1:numel(P)
  lo = max(2, binsep(b));
  in = d >= lo & d < binsep(b + 1);
  wedges = sum(d(in) .* (d(in) - 1));
  if wedges > 0
    exact(b) = sum(2 * T(in)) / wedges;
  end
  fprintf('  [%4d, %4g)  %8d  %8.5f  %8.5f  %+10.5f\n', lo, binsep(b + 1), nnz(in), ...
          P(b), exact(b), P(b) - exact(b));
end
fprintf('\n');
end
