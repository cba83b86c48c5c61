function tests = clusteringstats_tests(root)
%CLUSTERINGSTATS_TESTS  Host tests of clusteringstats: {name, function} rows.
%   The bin rule and the separators' classes and shapes are checked on
%   clusteringstats and wedgeprobe from the same tables.
bundled = fullfile(root, 'data', 'facebook_combined.txt');
tests = {
  'clusteringstats: small graphs against the host algebra',   @small_graphs
  'clusteringstats: bundled graph against the host algebra',  @() bundled_graph(bundled)
  'clusteringstats and wedgeprobe: the bin rule',             @bin_rule
  'clusteringstats and wedgeprobe: separator kinds',          @separator_kinds
  'clusteringstats: argument errors, cornertally''s own',     @argument_errors
  'clusteringstats: wedgeprobe''s 95% intervals cover it',    @() interval_coverage(bundled)
};
end

function R = reference(G, binsep)
% Every field from the adjacency algebra: diag(A^3) is twice the triangles
% at each vertex, trace(A^3) six times the total, A*1 the degrees. Bins by
% their bounds, for ascending separators only: bin 1 holds degrees 2 up to
% below binsep(2), bin b degrees from binsep(b) up to below binsep(b+1).
A = spones(G);
n = size(A, 2);
d = full(A.' * ones(size(A, 1), 1));
closedPairs = full(sum((A * A) .* A, 2));  % diag(A^3) without forming A^3
closedPairs = reshape(closedPairs(1:n), n, 1);  % 0-by-1 for no vertices
R.triangles = closedPairs / 2;
R.degree = d;
R.local = zeros(n, 1);
R.local(d > 1) = closedPairs(d > 1) ./ (d(d > 1) .* (d(d > 1) - 1));
R.average = mean(R.local);
if n == 0
  R.average = NaN;
end
R.transitivity = sum(closedPairs) / max(1, sum(d .* (d - 1)));
if nargin < 2
  return
end
nb = numel(binsep) - 1;
[R.vertices, R.wedges, R.closure] = deal(zeros(nb, 1));
R.meanLocal = NaN(nb, 1);
for b = 1:nb
  lo = 2;
  if b > 1
    lo = max(2, binsep(b));
  end
  in = d >= lo & d < binsep(b + 1);
  R.vertices(b) = nnz(in);
  R.wedges(b) = sum(d(in) .* (d(in) - 1));
  if any(in)
    R.closure(b) = sum(closedPairs(in)) / R.wedges(b);
    R.meanLocal(b) = mean(R.local(in));
  end
end
end

function expect_reference(G, binsep, label)
% Counts exactly; ratios to a few units in the last place, as sums in
% another order may round differently.
S = clusteringstats(G, binsep);
R = reference(G, binsep);
check(isequal(fieldnames(S), {'triangles'; 'degree'; 'local'; 'average'; 'transitivity'; ...
                              'vertices'; 'wedges'; 'closure'; 'meanLocal'}), ...
      '%s: fields %s', label, strjoin(fieldnames(S)', ', '));
for f = {'triangles', 'degree', 'vertices', 'wedges'}
  check(isequal(S.(f{1}), R.(f{1})), '%s: %s differ', label, f{1});
end
for f = {'local', 'average', 'transitivity', 'closure', 'meanLocal'}
  got = S.(f{1});
  want = R.(f{1});
  check(isequal(size(got), size(want)) && isequal(isnan(got), isnan(want)), ...
        '%s: %s, shape or NaN differ', label, f{1});
  both = ~isnan(want);
  check(all(abs(got(both) - want(both)) <= 4 * eps * max(1, abs(want(both)))), ...
        '%s: %s differ by %g', label, f{1}, max(abs(got(both) - want(both))));
end
% One argument gives the first five fields, the same.
S1 = clusteringstats(G);
check(isequaln(S1, rmfield(S, {'vertices', 'wedges', 'closure', 'meanLocal'})), ...
      '%s: one-argument call differs', label);
end

function small_graphs()
% A triangle with a pendant vertex and an isolated one: degrees 2 2 3 1 0.
tail = sparse([1 1 2 3], [2 3 3 4], 1, 5, 5);
star = sparse([1 1 1 1], [2 3 4 5], 1, 5, 5);
path = sparse([1 2], [2 3], 1, 3, 3);
twoK4 = kron(speye(2), sparse(ones(4) - eye(4)));
graphs = {
  'triangle, pendant, isolated', tail + tail'
  'K4 and K4',                   twoK4
  'star',                        star + star'
  'path',                        path + path'
  'no edges',                    sparse(6, 6)
  'no vertices',                 sparse(0, 0)
  'random, dense',               random_graph(300, 0.05, 11)
  'random, sparse',              random_graph(400, 0.004, 12)
  'weighted: values not read',   2.5 * random_graph(300, 0.05, 11)
  'logical',                     random_graph(300, 0.05, 11) ~= 0
  'complex',                     (1 + 2i) * random_graph(300, 0.05, 11)
};
separatorSets = {[0 3 5 8 Inf], [-1 2.5 4 100], [0 2 3 4 5 6 7 8 Inf]};
for g = 1:size(graphs, 1)
  for s = 1:numel(separatorSets)
    expect_reference(graphs{g, 2}, separatorSets{s}, graphs{g, 1});
  end
end
% The conventions, spelled out on the first graph.
S = clusteringstats(graphs{1, 2}, [0 3 4 Inf]);
check(isequal(S.local, [1; 1; 1/3; 0; 0]), 'local 0 below degree 2');
check(abs(S.average - (7 / 3) / 5) <= eps, 'average over all five vertices');
check(S.transitivity == 3 / 5, 'transitivity: 3 * 1 triangle / 5 connected triples');
check(isequal(S.closure, [1; 1/3; 0]) && isequal(S.vertices, [2; 1; 0]), ...
      'an empty bin: closure 0');
check(isnan(S.meanLocal(3)), 'an empty bin: meanLocal NaN');
S = clusteringstats(sparse(0, 0), [0 Inf]);
check(isnan(S.average) && S.transitivity == 0 && isequal(size(S.triangles), [0 1]), ...
      'no vertices: average NaN, transitivity 0, 0-by-1 columns');
end

function bundled_graph(file)
G = readedges(file);
expect_reference(G, [2 .^ (1:12), Inf], 'bundled, powers of 2');
expect_reference(G, [0 10 30 100 300 1000], 'bundled, top degrees in no bin');
end

function G = clique(k)
% K_k: k vertices of degree k - 1; one lone vertex for k = 1.
G = sparse(ones(k) - eye(k));
end

function bin_rule()
% {separators, degree, bin (0: none)}. Each row's graph is one clique of
% that degree, whose wedges are all closed: wedgeprobe gives 1 in the bin
% and 0 elsewhere, and both count the clique's vertices there.
cases = {
  [0 3 5],       2, 1   % bin 1 starts at degree 2
  [0 3 5],       3, 2   % a degree equal to a separator passes it
  [0 3 5],       4, 2
  [0 3 5],       5, 0   % reaching the last separator: no bin
  [0 5 3 10],    4, 1   % the scan stops at the first separator above
  [0 5 3 10],    7, 3   % 7 >= 5, 7 >= 3, 7 < 10: not a bisection
  [0 3 NaN 10],  2, 1
  [0 3 NaN 10],  5, 2   % a NaN stops every scan there ...
  [0 3 NaN 10], 20, 2   % ... so nothing reaches the overflow
  [0 NaN 3],     5, 1
  [0 4 4 9],     3, 1
  [0 4 4 9],     4, 3   % passes both 4s; bin 2 stays empty
  [0 4 4 9],     9, 0
  [0 2.5 100],   2, 1   % fractional separators
  [0 2.5 100],   3, 2
  [0 2.5 100],  99, 2
  [0 2.5 100], 100, 0
  [100 3 Inf],   2, 1   % the first separator is not used
  [NaN 3 Inf],   2, 1
  [-Inf 3 Inf],  4, 2
  [0 3 Inf],    60, 2   % Inf last bins every degree
  [0 Inf],       2, 1
  [0 5 Inf],     1, 0   % degrees below 2 are never binned
  [0 5 Inf],     0, 0
  5,             3, 0   % one separator: no bins
};
for c = 1:size(cases, 1)
  [sep, degree, bin] = cases{c, :};
  G = clique(degree + 1);
  nb = numel(sep) - 1;
  expected = zeros(nb, 1);
  if bin > 0
    expected(bin) = 1;
  end
  label = sprintf('separators [%s], degree %d', num2str(sep), degree);
  S = clusteringstats(G, sep);
  check(isequal(S.vertices, expected * (degree + 1)), '%s: clusteringstats vertices [%s]', ...
        label, num2str(S.vertices'));
  check(isequal(S.wedges, expected * (degree + 1) * degree * (degree - 1)), ...
        '%s: clusteringstats wedges', label);
  check(isequal(S.closure, expected), '%s: clusteringstats closure', label);
  [P, W] = wedgeprobe(G, sep, 50);
  check(isequal(P, expected), '%s: wedgeprobe [%s]', label, num2str(P'));
  check(isequal(W.vertices, S.vertices) && isequal(W.wedges, S.wedges), ...
        '%s: wedgeprobe''s counts [%s]', label, num2str(W.vertices'));
end
end

function separator_kinds()
% Forms that read as [0 4 8 Inf], and forms both functions refuse.
G = random_graph(300, 0.05, 11);
plain = [0 4 8 Inf];
same = {plain', [plain' (1:4)' (5:8)'], int32([0 4 8 2^31 - 1]), single(plain), ...
        uint8([0 4 8 255]), reshape(plain, 1, 1, 4), [0 4 8 Inf; 1 2 3 4]'};
set_host_seed(5); expected = wedgeprobe(G, plain, 200);
want = clusteringstats(G, plain);
for k = 1:numel(same)
  got = clusteringstats(G, same{k});
  check(isequal(got, want), 'form %d: clusteringstats differs', k);
  set_host_seed(5);
  check(isequal(wedgeprobe(G, same{k}, 200), expected), 'form %d: wedgeprobe differs', k);
end
call = ['S = clusteringstats(G) or S = clusteringstats(G, binsep) or ' ...
        'S = clusteringstats(G, binsep, ''weights'', METHOD)'];
refused = {[], zeros(0, 3), 'abc', true(1, 3), {0, 4, Inf}, struct('s', 1), ...
           [0 4 Inf] + 1i, sparse([0 4 Inf])};
for k = 1:numel(refused)
  check_error(@() clusteringstats(G, refused{k}), 'clusteringstats:input', ...
              ['bin separators must be a non-empty, full, real numeric array: ' call]);
  check_error(@() wedgeprobe(G, refused{k}, 10), 'wedgeprobe:input', ...
              ['expects sparse matrix, #samples, and bin separators as input: ' ...
               'P = wedgeprobe(G, binsep, nsamples)']);
end
end

function argument_errors()
call = ['S = clusteringstats(G) or S = clusteringstats(G, binsep) or ' ...
        'S = clusteringstats(G, binsep, ''weights'', METHOD)'];
usage = ['expects a sparse matrix and, optionally, bin separators: ' call];
check_error(@() clusteringstats(), 'clusteringstats:input', usage);
check_error(@() clusteringstats(sparse(3, 3), [0 Inf], 1), 'clusteringstats:input', usage);
check_error(@() clusteringstats(ones(3)), 'cornertally:input', ...
            'expects sparse matrix: T = cornertally(G)');
check_error(@() clusteringstats(sparse([5 1], [1 2], 1, 6, 3), [0 Inf]), 'cornertally:notSquare', ...
            'expects square sparse matrix: T = cornertally(G)');
% Whatever cornertally warns about a graph that is not simple,
% clusteringstats warns the same.
loops = sparse([1 2 1], [2 1 1], 1, 3, 3);
lastwarn('');
evalc('cornertally(loops);');  % evalc keeps the warning's text off the log
[~, fromTally] = lastwarn();
lastwarn('');
evalc('clusteringstats(loops);');
[~, fromStats] = lastwarn();
check(strcmp(fromTally, fromStats), 'warning "%s", cornertally warns "%s"', fromStats, fromTally);
end

function interval_coverage(file)
% Over calls with seeds 1..R, count the bins whose 95% interval misses the
% exact closure. In bin b a miss has the probability q(b) = 1 - coverage
% of the Wilson interval for draws n at the exact value p(b), which is
% computed below from the binomial distribution of the closed draws (near
% 0.05, not exactly). The calls draw independently, so the miss count is a
% sum of independent Binomial(R, q(b)) counts, whose distribution is their
% convolution; the accepted range cuts 5e-10 from each of its tails, so a
% correct interval fails this test by chance at most once in 1e9 runs.
% With R = 300 and 10 non-empty bins the range is about 150 +- 70 misses:
% 90% intervals (about 300 misses) and narrower ones fail.
try
  [~, S] = wedgeprobe(clique(3), [0 Inf], 10); %#ok<ASGLU>
catch err
  skip_test('wedgeprobe has no second output here (%s)', err.message);
end
G = readedges(file);
binsep = [2 .^ (1:12), Inf];
draws = 1000;
calls = 300;
exact = clusteringstats(G, binsep);
filled = exact.vertices > 0;
p = exact.closure(filled);
misses = 0;
for seed = 1:calls
  set_host_seed(seed);
  [P, S] = wedgeprobe(G, binsep, draws);
  if seed == 1
    check(isequal(S.vertices, exact.vertices) && isequal(S.wedges, exact.wedges), ...
          'vertices and wedges differ from clusteringstats');
    check(isequal(S.draws(filled), draws(ones(nnz(filled), 1))), 'draws per bin');
    check(isequal(size(S.interval), [numel(P) 2]), 'interval is nb-by-2');
  end
  check(isequal(S.closed(filled) ./ S.draws(filled), P(filled)), 'seed %d: P ~= closed ./ draws', seed);
  lo = S.interval(filled, 1);
  hi = S.interval(filled, 2);
  misses = misses + sum(~(lo <= p & p <= hi));
end
[least, most] = miss_range(draws, p, calls, 5e-10);
check(least <= misses && misses <= most, ...
      '%d of %d intervals miss the exact value; %d to %d expected', ...
      misses, calls * numel(p), least, most);
end

function [least, most] = miss_range(n, p, calls, tail)
% The central range of the miss count that leaves at most TAIL in each tail.
z = 1.959963984540054;
k = (0:n)';
pmfCount = @(k, n, q) exp(gammaln(n + 1) - gammaln(k + 1) - gammaln(n - k + 1) + ...
                          k * log(q) + (n - k) * log1p(-q));
pmf = 1;
for b = 1:numel(p)
  centre = (k + z^2 / 2) / (n + z^2);
  half = z / (n + z^2) * sqrt(k .* (n - k) / n + z^2 / 4);
  covered = centre - half <= p(b) & p(b) <= centre + half;
  q = max(realmin, 1 - sum(pmfCount(k(covered), n, p(b))));
  pmf = conv(pmf, pmfCount((0:calls)', calls, q));
end
below = cumsum(pmf);                 % P(M <= m), m = 0, 1, ...
above = flipud(cumsum(flipud(pmf))); % P(M >= m)
least = find(below > tail, 1) - 1;    % P(M < least) <= tail
most = find(above <= tail, 1) - 2;    % P(M > most) <= tail
end
