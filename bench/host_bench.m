function host_bench(graphDir, scaleEdges)
%HOST_BENCH  cornertally in the host against the host's own idiom.
%   HOST_BENCH(GRAPHDIR) times, on every graph GRAPHDIR holds (the *.bin
%   edge lists the tally benchmark exports), the whole host call
%   cornertally(G) and sum((A*A).*A, 2)/2, checks that they agree, and
%   prints medians and their ratio. The two are timed in turn, round after
%   round (each round one idiom run and about as long of calls), so that a
%   drift of the machine weighs on both alike: at least 11 or 3 calls and
%   3 or 1 idiom runs, by size, and rounds until half a second has gone
%   by. The idiom is skipped where its product would not fit in memory;
%   there the calls alone are timed for a quarter second.
%
%   HOST_BENCH(GRAPHDIR, SCALEEDGES) also builds a random graph of
%   SCALEEDGES undirected edges (2*SCALEEDGES stored entries) in the host
%   and reports the time and the peak memory of cornertally on it, beside
%   the working memory the tally promises, 8*(2n + nnz) bytes.

files = dir(fullfile(graphDir, '*.bin'));
fprintf('%-22s %10s %11s %12s %12s %8s\n', 'graph', 'vertices', 'entries', ...
        'cornertally', 'host idiom', 'ratio');
for k = 1:numel(files)
  G = read_bin(fullfile(graphDir, files(k).name));
  A = spones(G);
  % Small graphs take a fraction of a millisecond: more runs there.
  runs = 3 + 8 * (nnz(G) < 1e6);
  T = cornertally(G);
  d = full(sum(A, 1));
  % A*A holds about sum(d.^2) entries: skip where that passes 2e8.
  if sum(d .^ 2) < 2e8
    R = full(sum((A * A) .* A, 2) / 2);
    [tally, idiom] = paired_times(@() cornertally(G), @() sum((A * A) .* A, 2) / 2, ...
                                  runs, 1 + 2 * (sum(d .^ 2) < 2e7));
    same = isequal(R, T);
    fprintf('%-22s %10d %11d %10.4f s %10.4f s %7.1fx%s\n', strrep(files(k).name, '.bin', ''), ...
            size(G, 1), nnz(G), tally, idiom, idiom / tally, ternary(same, '', '  DIFFERENT'));
  else
    tally = median_time(@() cornertally(G), runs);
    fprintf('%-22s %10d %11d %10.4f s %12s %8s\n', strrep(files(k).name, '.bin', ''), ...
            size(G, 1), nnz(G), tally, 'too large', '-');
  end
  clear G A R
end

if nargin >= 2 && scaleEdges > 0
  scale_run(scaleEdges);
end
end

function scale_run(edges)
n = round(edges / 5);  % average degree about 10
fprintf('\nscale: building a random graph of %d vertices and %d edges in the host\n', n, edges);
tic;
i = randi(n, edges, 1);
j = randi(n, edges, 1);
keep = i ~= j;
G = sparse([i(keep); j(keep)], [j(keep); i(keep)], true, n, n);
clear i j keep
fprintf('scale: built in %.1f s: %d stored entries\n', toc, nnz(G));
before = status_kib('VmRSS');
reset_peak();
tic;
T = cornertally(G);
elapsed = toc;
peak = status_kib('VmHWM') - before;
promised = 8 * (2 * n + nnz(G)) / 1024;
fprintf('scale: cornertally %.2f s, %d triangles; peak memory %.0f MiB beyond the input ', ...
        elapsed, sum(T) / 3, peak / 1024);
fprintf('(promised working memory %.0f MiB, result %.0f MiB)\n', promised / 1024, n * 8 / 2^20);
end

function G = read_bin(file)
fid = fopen(file, 'r');
header = fread(fid, 2, 'uint32');
pairs = fread(fid, [2, Inf], 'uint32=>double');
fclose(fid);
n = header(1);
G = sparse([pairs(1, :), pairs(2, :)] + 1, [pairs(2, :), pairs(1, :)] + 1, 1, n, n);
end

function [tally, idiom] = paired_times(f, g, tallyRuns, idiomRuns)
% Round after round, g once and f as many times as fill about the time g
% took (TALLYRUNS times in the first round, at most 1000), until f has run
% TALLYRUNS times, g IDIOMRUNS times, and half a second has gone by (at
% most 200 rounds); the medians of each.
tallyTimes = zeros(0, 1);
idiomTimes = zeros(0, 1);
total = 0;
batch = tallyRuns;
while numel(tallyTimes) < tallyRuns || numel(idiomTimes) < idiomRuns || ...
      (total < 0.5 && numel(idiomTimes) < 200)
  tic;
  g();
  idiomTimes(end + 1, 1) = toc;
  total = total + idiomTimes(end);
  for call = 1:batch
    tic;
    f();
    tallyTimes(end + 1, 1) = toc;
    total = total + tallyTimes(end);
  end
  batch = max(1, min(1000, round(idiomTimes(end) / max(median(tallyTimes), 1e-7))));
end
tally = median(tallyTimes);
idiom = median(idiomTimes);
end

function t = median_time(f, runs)
% At least RUNS runs, and more until a quarter second has gone by (at most
% 2000): the median of a few sub-millisecond calls follows the machine's
% drift more than the call.
times = zeros(0, 1);
total = 0;
while numel(times) < runs || (total < 0.25 && numel(times) < 2000)
  tic;
  f();
  times(end + 1, 1) = toc;
  total = total + times(end);
end
t = median(times);
end

function out = ternary(c, a, b)
if c
  out = a;
else
  out = b;
end
end

function kib = status_kib(field)
text = fileread('/proc/self/status');
kib = str2double(regexp(text, [field ':\s*(\d+)'], 'tokens', 'once'));
end

function reset_peak()
% Writing 5 to clear_refs resets the peak resident size the kernel keeps.
fid = fopen('/proc/self/clear_refs', 'w');
if fid >= 0
  fprintf(fid, '5');
  fclose(fid);
end
end
