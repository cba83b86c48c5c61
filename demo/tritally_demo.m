function tritally_demo(file, published, figureFile)
%TRITALLY_DEMO  Triangles and clustering by degree of a real graph.
%   TRITALLY_DEMO(FILE, PUBLISHED, FIGUREFILE) reads the edge list FILE,
%   counts the triangles at every vertex with cornertally (beside the
%   PUBLISHED triangle count), estimates the clustering of each logarithmic
%   degree bin with wedgeprobe, with its 95% interval, beside the exact
%   values of clusteringstats, and draws clustering against degree into the
%   PNG file FIGUREFILE.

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
nsamples = 1e3;  % few enough draws that the intervals show in the figure
tic;
S = clusteringstats(G, binsep);
exactTime = toc;
tic;
[P, sampled] = wedgeprobe(G, binsep, nsamples);
interval = sampled.interval;
probeTime = toc;
fprintf('\nclusteringstats: average clustering %.5f, transitivity %.5f\n', ...
        S.average, S.transitivity);
fprintf('exact per bin in %.3f s; wedgeprobe: %d draws per bin in %.3f s\n', ...
        exactTime, nsamples, probeTime);
fprintf('\n  degrees       vertices  estimate  95%% interval         exact  mean local\n');
for b = find(S.vertices > 0)'
  fprintf('  [%4d, %4g)  %8d  %8.5f  [%7.5f, %7.5f]  %8.5f  %10.5f\n', ...
          max(2, binsep(b) * (b > 1)), binsep(b + 1), S.vertices(b), P(b), ...
          interval(b, 1), interval(b, 2), S.closure(b), S.meanLocal(b));
end
fprintf('\n');
plot_clustering(S, binsep, P, interval, figureFile, [name ext]);
fprintf('figure: %s\n', figureFile);
curve_of_both(G, binsep, S, figureFile, [name ext]);
end

function curve_of_both(G, binsep, S, figureFile, titleText)
% The curve to +-0.01 at 95% in both estimands, each bin counted or drawn,
% beside the exact values, and drawn with its intervals.
tic;
[C, closure] = clusteringcurve(G, binsep, 'halfwidth', 0.01);
closureTime = toc;
tic;
[M, local] = clusteringcurve(G, binsep, 'halfwidth', 0.01, 'estimand', 'meanLocal');
localTime = toc;
fprintf('\nclusteringcurve to +-0.01 at 95%%: closure in %.3f s, meanLocal in %.3f s\n', ...
        closureTime, localTime);
fprintf('\n  degrees       closure  method   draws  exact    meanLocal  method   draws  exact\n');
for b = find(S.vertices > 0)'
  fprintf('  [%4d, %4g)  %7.5f  %-7s %6d  %7.5f  %7.5f    %-7s %6d  %7.5f\n', ...
          max(2, binsep(b) * (b > 1)), binsep(b + 1), C(b), closure.method{b}, ...
          closure.draws(b), S.closure(b), M(b), local.method{b}, local.draws(b), S.meanLocal(b));
end
curveFile = regexprep(figureFile, '(\.png)?$', '_curve.png', 'once');
plot_curve(binsep, S, {C, M}, {closure.interval, local.interval}, curveFile, titleText);
fprintf('figure: %s\n', curveFile);
end

function plot_curve(binsep, S, values, intervals, curveFile, titleText)
state = warning('off', 'all');  % headless plotting notes are no news here
restore = onCleanup(@() warning(state));
upper = binsep(2:end)';
upper(isinf(upper)) = 2 * binsep(end - 1);
centre = sqrt(max(2, binsep(1:end - 1)') .* upper);
filled = S.vertices > 0;
colours = {[0.1 0.1 0.1], [0.2 0.5 0.2]};
names = {'closure, clusteringcurve +-0.01', 'mean local clustering, clusteringcurve +-0.01'};
f = figure('visible', 'off', 'position', [0 0 760 480]);
lines = zeros(1, 2);
for e = 1:2
  x = centre(filled) * (1 + 0.04 * (2 * e - 3));  % the two estimands side by side
  v = values{e}(filled);
  lo = intervals{e}(filled, 1);
  hi = intervals{e}(filled, 2);
  for k = 1:numel(x)
    semilogx([x(k) x(k)], [lo(k) hi(k)], '-', 'color', colours{e}, 'linewidth', 1.5);
    hold on;
  end
  lines(e) = semilogx(x, v, 'o-', 'color', colours{e}, 'markersize', 4, 'linewidth', 1.5);
end
hold off;
xlabel('degree');
ylabel('clustering coefficient');
title(sprintf('%s: clustering by degree to +-0.01 at 95%%', titleText), 'interpreter', 'none');
legend(lines, names, 'location', 'southwest');
grid on;
print(f, curveFile, '-dpngcairo', '-r110');
close(f);
end

function plot_clustering(S, binsep, P, interval, figureFile, titleText)
% Local clustering of every vertex; per bin, at the bins' geometric
% centres, the exact closure and mean local clustering, and the sampled
% closure with its 95% interval.
state = warning('off', 'all');  % headless plotting notes are no news here
restore = onCleanup(@() warning(state));
if exist('OCTAVE_VERSION', 'builtin') ~= 0 && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
  graphics_toolkit('gnuplot');
end
in = S.degree >= 2;
upper = binsep(2:end)';
upper(isinf(upper)) = 2 * binsep(end - 1);
centre = sqrt(max(2, binsep(1:end - 1)') .* upper);
filled = S.vertices > 0;
f = figure('visible', 'off', 'position', [0 0 760 480]);
vertexMarks = semilogx(S.degree(in), S.local(in), '.', 'color', [0.75 0.75 0.85], 'markersize', 4);
hold on;
closureLine = semilogx(centre(filled), S.closure(filled), 'k-', 'linewidth', 2);
meanLine = semilogx(centre(filled), S.meanLocal(filled), '--', 'color', [0.2 0.5 0.2], ...
                    'linewidth', 1.5);
red = [0.85 0.2 0.1];
x = centre(filled);
lo = interval(filled, 1);
hi = interval(filled, 2);
cap = x * [0.94 1.06];  % the caps' ends, a fixed fraction of each centre on the log axis
for k = 1:numel(x)
  semilogx([x(k) x(k)], [lo(k) hi(k)], '-', 'color', red, 'linewidth', 1.5);
  semilogx(cap(k, :), [lo(k) lo(k)], '-', 'color', red, 'linewidth', 1.5);
  semilogx(cap(k, :), [hi(k) hi(k)], '-', 'color', red, 'linewidth', 1.5);
end
sampledMarks = semilogx(x, P(filled), 'o', 'color', red, 'markersize', 4, 'linewidth', 1.5);
hold off;
xlabel('degree');
ylabel('clustering coefficient');
title(sprintf('%s: clustering by degree', titleText), 'interpreter', 'none');
legend([vertexMarks, closureLine, meanLine, sampledMarks], ...
       {'vertex: local clustering', 'bin: closure', 'bin: mean local clustering', ...
        'bin: closure sampled, 95% interval'}, 'location', 'southwest');
grid on;
folder = fileparts(figureFile);
if ~isempty(folder) && exist(folder, 'dir') ~= 7
  mkdir(folder);
end
print(f, figureFile, '-dpngcairo', '-r110');
close(f);
end
