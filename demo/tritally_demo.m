function tritally_demo(file, published, figureFile)
%TRITALLY_DEMO  Triangles and clustering by degree of a real graph.
%   TRITALLY_DEMO(FILE, PUBLISHED, FIGUREFILE) reads the edge list FILE,
%   counts the triangles at every vertex with cornertally (beside the
%   PUBLISHED triangle count), estimates the clustering of each logarithmic
%   degree bin with wedgeprobe beside its exact value, and draws clustering
%   against degree into the PNG file FIGUREFILE.

tic;
[G, ids] = readedges(file);
readTime = toc;
n = size(G, 1);
[~, name, ext] = fileparts(file);
fprintf('\n%s%s: %d vertices, %d edges (read in %.2f s)\n', name, ext, n, nnz(G) / 2, readTime);

tic;
T = cornertally(G);
tallyTime = toc;
fprintf('cornertally: %d triangles in %.3f s (published: %d)\n', sum(T) / 3, tallyTime, published);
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
plot_clustering(d, T, binsep, P, exact, figureFile, [name ext]);
fprintf('figure: %s\n', figureFile);
end

function plot_clustering(d, T, binsep, P, exact, figureFile, titleText)
% Local clustering of every vertex, and per bin the sampled and the exact
% closed-wedge fraction, at the bins' geometric centres.
state = warning('off', 'all');  % headless plotting notes are no news here
restore = onCleanup(@() warning(state));
if exist('OCTAVE_VERSION', 'builtin') ~= 0 && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
  graphics_toolkit('gnuplot');
end
in = d >= 2;
local = 2 * T(in) ./ (d(in) .* (d(in) - 1));
upper = binsep(2:end);
upper(isinf(upper)) = 2 * binsep(end - 1);
centre = sqrt(max(2, binsep(1:end - 1)) .* upper);
filled = exact > 0 | P > 0;
f = figure('visible', 'off', 'position', [0 0 760 480]);
semilogx(d(in), local, '.', 'color', [0.75 0.75 0.85], 'markersize', 4);
hold on;
semilogx(centre(filled), exact(filled), 'k-', 'linewidth', 2);
semilogx(centre(filled), P(filled), 'o', 'color', [0.85 0.2 0.1], 'markersize', 8, 'linewidth', 2);
hold off;
xlabel('degree');
ylabel('clustering coefficient');
title(sprintf('%s: clustering by degree', titleText), 'interpreter', 'none');
legend('vertices (exact, cornertally)', 'bins, exact', 'bins, sampled (wedgeprobe)', ...
       'location', 'southwest');
grid on;
folder = fileparts(figureFile);
if ~isempty(folder) && exist(folder, 'dir') ~= 7
  mkdir(folder);
end
print(f, figureFile, '-dpngcairo', '-r110');
close(f);
end
