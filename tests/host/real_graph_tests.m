function tests = real_graph_tests(root)
%REAL_GRAPH_TESTS  Triangle totals of real graphs against published figures.
%   The bundled graph always runs; the graphs of ../shared/data/graphs run
%   where that folder exists.
bundled = fullfile(root, 'data', 'facebook_combined.txt');
tests = {
  'real graphs: bundled graph, per vertex and total', @() bundled_graph(bundled)
  'real graphs: wedgeprobe within 2e-3 of exact',     @() bundled_closure(bundled)
  'real graphs: shared collection totals',            @() shared_graphs(root)
};
end

function bundled_graph(file)
G = readedges(file);
T = cornertally(G);
check(sum(T) / 3 == 1612010, 'triangles %d, published 1612010', sum(T) / 3);
check(isequal(T, reference_triangles(G)), 'per-vertex counts differ from the host algebra');
end

function bundled_closure(file)
G = readedges(file);
binsep = [2 .^ (1:12), Inf];
set_host_seed(1);
P = wedgeprobe(G, binsep, 1e6);
exact = exact_closure(G, binsep);
for b = 1:numel(P)
  check(abs(P(b) - exact(b)) <= 2e-3, 'bin %d: %.5f, exact %.5f', b, P(b), exact(b));
end
end

function shared_graphs(root)
folder = fullfile(root, '..', 'shared', 'data', 'graphs');
sources = fullfile(folder, 'SOURCES.md');
if exist(sources, 'file') ~= 2
  fprintf('      skipped: %s not found\n', folder);
  return
end
[files, triangles] = published_triangles(sources);
check(numel(files) >= 1, 'no graphs listed in %s', sources);
for k = 1:numel(files)
  G = readedges(fullfile(folder, files{k}));
  total = sum(cornertally(G)) / 3;
  check(total == triangles(k), '%s: %d triangles, published %d', files{k}, total, triangles(k));
  fprintf('      %-26s %10d triangles, as published\n', files{k}, total);
end
end

function [files, triangles] = published_triangles(sources)
% Each graph's section starts "## <file> — ..." and gives its figure as
% "Number of triangles <count>".
text = fileread(sources);
sections = regexp(text, '\n## ', 'split');
files = {};
triangles = [];
for k = 2:numel(sections)
  name = regexp(sections{k}, '^(\S+)', 'tokens', 'once');
  count = regexp(sections{k}, 'Number of triangles (\d+)', 'tokens', 'once');
  if ~isempty(name) && ~isempty(count)
    files{end + 1} = name{1}; %#ok<AGROW>
    triangles(end + 1) = str2double(count{1}); %#ok<AGROW>
  end
end
end
