function exact_or_sampled(files, binsep)
%EXACT_OR_SAMPLED  When the exact per-bin closure costs less than sampling it.
%   EXACT_OR_SAMPLED(FILES, BINSEP) reads each edge list of the cell array
%   FILES and times, as medians of calls, clusteringstats(G, BINSEP), which
%   gives every bin's closure exactly, and wedgeprobe(G, BINSEP, n) for
%   n = 1e3 to 1e7 draws a bin. It prints the times and the draw count at
%   which sampling starts to cost more than the exact answer (interpolated
%   in log-log between the measured counts), and, for the same bins, the
%   exact wedge-weighted closure beside the mean local clustering.
%   BINSEP defaults to [2 .^ (1:12), Inf]; FILES to the bundled graph and
%   those of ../shared/data/graphs beside the source tree, where present.

if nargin < 1 || isempty(files)
  files = default_files();
end
if nargin < 2
  binsep = [2 .^ (1:12), Inf];
end
draws = 10 .^ (3:7);
fprintf('%-26s %9s %9s %10s', 'graph', 'vertices', 'edges', 'exact');
labels = arrayfun(@(n) sprintf('n=%.0e', n), draws, 'UniformOutput', false);
fprintf(' %9s', labels{:});
fprintf(' %12s\n', 'crossover n');
for k = 1:numel(files)
  G = readedges(files{k});
  exact = median_time(@() clusteringstats(G, binsep), 0.5);
  sampled = zeros(size(draws));
  for j = 1:numel(draws)
    sampled(j) = median_time(@() wedgeprobe(G, binsep, draws(j)), 0.5);
  end
  [~, name, ext] = fileparts(files{k});
  fprintf('%-26s %9d %9d %8.4f s', [name ext], size(G, 1), nnz(G) / 2, exact);
  fprintf(' %7.4f s', sampled);
  fprintf(' %12s\n', crossover(draws, sampled, exact));
end

fprintf('\nper bin: exact closure (what wedgeprobe estimates) and mean local clustering\n');
for k = 1:numel(files)
  S = clusteringstats(readedges(files{k}), binsep);
  [~, name, ext] = fileparts(files{k});
  fprintf('%s\n  %-14s %9s %10s %10s %10s\n', [name ext], 'degrees', 'vertices', ...
          'closure', 'meanLocal', 'difference');
  for b = find(S.vertices > 0)'
    fprintf('  [%5g, %5g) %9d %10.4f %10.4f %+10.4f\n', max(2, binsep(b) * (b > 1)), ...
            binsep(b + 1), S.vertices(b), S.closure(b), S.meanLocal(b), ...
            S.closure(b) - S.meanLocal(b));
  end
end
end

function files = default_files()
root = fileparts(fileparts(mfilename('fullpath')));
files = {fullfile(root, 'data', 'facebook_combined.txt')};
shared = fullfile(root, '..', 'shared', 'data', 'graphs');
listed = [dir(fullfile(shared, '*.txt')); dir(fullfile(shared, '*.txt.gz'))];
for k = 1:numel(listed)
  if ~strcmp(listed(k).name, 'facebook_combined.txt')  % the bundled graph again
    files{end + 1} = fullfile(shared, listed(k).name); %#ok<AGROW>
  end
end
end

function text = crossover(draws, sampled, exact)
% The draw count where the sampling time reaches the exact time.
at = find(sampled >= exact, 1);
if isempty(at)
  text = sprintf('> %.0e', draws(end));
elseif at == 1
  text = sprintf('< %.0e', draws(1));
else
  a = log([draws(at - 1) draws(at)]);
  t = log([sampled(at - 1) sampled(at)]);
  text = sprintf('%.1e', exp(a(1) + (log(exact) - t(1)) * diff(a) / diff(t)));
end
end

function t = median_time(f, budget)
% At least three calls, and more until BUDGET seconds have gone by (at most
% 200): the median.
times = zeros(0, 1);
while numel(times) < 3 || (sum(times) < budget && numel(times) < 200)
  tic;
  f();
  times(end + 1, 1) = toc; %#ok<AGROW>
end
t = median(times);
end
