function tests = real_graph_tests(root)
%REAL_GRAPH_TESTS  Triangle totals of real graphs against published figures.
%   The bundled graph always runs; the tests of the graphs of
%   ../shared/data/graphs report themselves skipped where that folder is
%   absent.
bundled = fullfile(root, 'data', 'facebook_combined.txt');
tests = {
  'real graphs: bundled graph, per vertex and total', @() bundled_graph(bundled)
  'real graphs: wedgeprobe within 2e-3 of exact',     @() bundled_closure(bundled)
  'real graphs: shared collection totals',            @() shared_graphs(root)
  'real graphs: shared collection clustering',        @() shared_clustering(root)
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
S = clusteringstats(G, binsep);
exact = S.closure;
for b = 1:numel(P)
  check(abs(P(b) - exact(b)) <= 2e-3, 'bin %d: %.5f, exact %.5f', b, P(b), exact(b));
end
end

function [folder, sources] = shared_folder(root)
folder = fullfile(root, '..', 'shared', 'data', 'graphs');
sources = fullfile(folder, 'SOURCES.md');
if exist(sources, 'file') ~= 2
  skip_test('%s not found', folder);
end
end

function shared_graphs(root)
[folder, sources] = shared_folder(root);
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

function shared_clustering(root)
% SOURCES.md gives each graph's average clustering and transitivity as
% computed there from the file, to five significant digits: clusteringstats
% must round to them.
[folder, sources] = shared_folder(root);
text = fileread(sources);
sections = regexp(text, '\n## ', 'split');
checked = 0;
for k = 2:numel(sections)
  name = regexp(sections{k}, '^(\S+)', 'tokens', 'once');
  computed = regexp(sections{k}, '- Computed:[^\n]*(\n  [^\n]*)*', 'match', 'once');
  average = regexp(computed, 'avg_clustering (\(all nodes\) )?([0-9]+\.[0-9]+)', 'tokens', 'once');
  transitivity = regexp(computed, 'transitivity ([0-9]+\.[0-9]+)', 'tokens', 'once');
  if isempty(name) || isempty(computed) || (isempty(average) && isempty(transitivity))
    continue
  end
  S = clusteringstats(readedges(fullfile(folder, name{1})));
  line = sprintf('      %-26s', name{1});
  if ~isempty(average)
    expect_digits(S.average, average{end}, [name{1} ' average clustering']);
    line = sprintf('%s  average %.6f', line, S.average);
  end
  if ~isempty(transitivity)
    expect_digits(S.transitivity, transitivity{1}, [name{1} ' transitivity']);
    line = sprintf('%s  transitivity %.6f', line, S.transitivity);
  end
  fprintf('%s, as computed there\n', line);
  checked = checked + 1;
end
check(checked >= 1, 'no clustering figures found in %s', sources);
end

function expect_digits(value, printed, label)
% VALUE rounds to the decimal string PRINTED at its last digit.
decimals = numel(printed) - find(printed == '.', 1);
check(abs(value - str2double(printed)) <= 0.5 * 10 ^ -decimals * (1 + 1e-9), ...
      '%s: %.8f, printed %s', label, value, printed);
end
