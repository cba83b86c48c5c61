function tests = measures_tests(root)
%MEASURES_TESTS  Host tests of edgetally, directedtally and weighted
%   clusteringstats against the host's own algebra: {name, function} rows.
bundled = fullfile(root, 'data', 'facebook_combined.txt');
tests = {
  'edgetally: small graphs against (G*G).*G',                 @edge_small_graphs
  'edgetally: bundled graph against (G*G).*G',                @() edge_bundled(bundled)
  'edgetally: patterns that are not simple graphs',           @edge_not_simple
  'clusteringstats weights: both formulas against the algebra', @weighted_small_graphs
  'clusteringstats weights: the first bad weight is named',   @weight_errors
  'directedtally: the four kinds against the matrix products', @directed_small_graphs
  'directedtally: loops and repeats warn and are dropped',    @directed_not_simple
  'measures: argument errors',                                @argument_errors
  'measures: the same on any thread count',                   @any_thread_count
};
end

function graphs = small_graphs()
% Degree 0 and 1 vertices, shared edges, a hub, no vertices.
K5 = sparse(ones(5) - eye(5));
wheel = sparse([ones(1, 6), 2:7], [2:7, [3:7 2]], 1, 7, 7);
graphs = {
  sparse(0, 0)
  sparse(3, 3)
  sparse([1 2 1 3], [2 3 3 4], 1, 4, 4)                   % a triangle and a pendant
  sparse([1 2 1 2 3], [2 3 3 4 4], 1, 4, 4)               % two triangles, one edge shared
  blkdiag(K5, sparse(1, 1))                               % K5 and a lone vertex
  wheel
  random_graph(200, 0.05, 3)
};
for k = 1:numel(graphs)
  graphs{k} = spones(graphs{k} + graphs{k}');
end
end

function expect_edges(G, label)
E = edgetally(G);
check(issparse(E) && isequal(size(E), size(G)), '%s: size', label);
check(isequal(spones(E) | spones(G), spones(G)) && nnz(E) <= nnz(G), '%s: pattern', label);
[i, j] = find(G);
[ie, je] = find(E + spones(G));  % the entries of E, stored zeros included
check(isequal([i j], [ie je]), '%s: every entry of G kept', label);
check(isequal(full(E), full((G * G) .* G)), '%s: counts', label);
end

function edge_small_graphs()
graphs = small_graphs();
for k = 1:numel(graphs)
  expect_edges(graphs{k}, sprintf('graph %d', k));
end
end

function edge_bundled(path)
G = readedges(path);
E = edgetally(G);
% E - R keeps E's stored zeros, as zeros.
check(nnz((E - (G * G) .* G) ~= 0) == 0, 'bundled graph');
check(isequal(full(sum(E, 2)) / 2, cornertally(G)), 'row sums: twice the vertex counts');
end

function edge_not_simple()
% Read as the undirected graph of the off-diagonal entries; what was found
% in the message.
cases = {
  % G                                       census
  sparse([1 2 1 3 2 3 1], [2 1 3 1 3 2 1], 1, 3, 3), '1 diagonal, 0 unpaired, 0 repeated'
  sparse([2 3 1 1], [1 1 2 3], 1, 3, 3) + sparse(2, 3, 1, 3, 3), '0 diagonal, 1 unpaired, 0 repeated'
};
for k = 1:size(cases, 1)
  G = cases{k, 1};
  lastwarn('');
  evalc('E = edgetally(G);');
  [msg, id] = lastwarn();
  check(strcmp(id, 'edgetally:notSimple'), 'case %d: warning %s', k, id);
  check(~isempty(strfind(msg, cases{k, 2})), 'case %d: %s', k, msg);
  U = spones(G + G'); U(1:4:end) = 0;
  [i, j] = find(G);
  expected = full((U * U) .* U);
  got = full(E);
  for p = 1:numel(i)
    check(got(i(p), j(p)) == expected(i(p), j(p)), 'case %d: entry (%d, %d)', k, i(p), j(p));
  end
end
end

function [onnela, barrat] = weighted_reference(W)
% Onnela: diag(C^3) with C the cube roots of the normalised weights, over
% k(k-1). Barrat: the triangles at each edge times its weight, summed at
% each vertex, over s(k-1).
A = spones(W);
k = full(sum(A, 2));
s = full(sum(W, 2));
C = (W / max(W(:))) .^ (1 / 3);
closed = full(sum((C * C) .* C, 2));
E = (A * A) .* A;
through = full(sum(W .* E, 2));
onnela = zeros(size(k));
barrat = zeros(size(k));
at = k >= 2 & closed > 0;
onnela(at) = closed(at) ./ (k(at) .* (k(at) - 1));
barrat(at) = through(at) ./ (s(at) .* (k(at) - 1));
end

function weighted_small_graphs()
graphs = small_graphs();
set_host_seed(11);
for g = 2:numel(graphs)  % the reference divides by the largest weight
  A = graphs{g};
  for equal = [true false]
    W = triu(A) .* (equal * 2.5 + ~equal * (0.1 + 3 * sprand(A)));
    W = W + W';
    [onnela, barrat] = weighted_reference(W);
    S = clusteringstats(W, [0 3 Inf], 'weights', 'onnela');
    check(max(abs(S.local - onnela)) <= 1e-13, 'graph %d, onnela', g);
    check(abs(S.average - mean(onnela)) <= 1e-13, 'graph %d, onnela average', g);
    check(isequal(S.triangles, cornertally(W)), 'graph %d: triangles unweighted', g);
    S = clusteringstats(W, 'weights', 'barrat');
    check(max(abs(S.local - barrat)) <= 1e-13, 'graph %d, barrat', g);
    if equal && any(A(:))
      plain = clusteringstats(A);
      check(max(abs(S.local - plain.local)) <= 1e-15, 'graph %d: equal weights', g);
    end
  end
end
end

function weight_errors()
K3 = sparse(ones(3) - eye(3));
call = ': C = edgetally(G, ''weights'', METHOD)';
cases = {
  % change               message
  {1, 3, -2},            'weights must not be negative: G(1, 3) is -2'
  {3, 1, NaN},           'weights must be finite: G(3, 1) is nan'
  {2, 3, Inf},           'weights must be finite: G(2, 3) is inf'
  {1, 3, 3},             'weights must be symmetric: G(1, 3) is 3, G(3, 1) 1'
};
for k = 1:size(cases, 1)
  W = K3;
  c = cases{k, 1};
  W(c{1}, c{2}) = c{3};
  check_error(@() clusteringstats(W, 'weights', 'onnela'), 'edgetally:weights', ...
              [cases{k, 2} call]);
end
check_error(@() edgetally(K3 * 1i, 'weights', 'barrat'), 'edgetally:input', ...
            ['weights must be a real double or logical sparse matrix' call]);
% Logical: every weight 1, the unweighted coefficient.
check(isequal(edgetally(K3 > 0, 'weights', 'barrat'), [1; 1; 1]), 'logical weights');
end

function D = reference_kinds(G)
A = spones(G);
A(1:size(A, 1) + 1:end) = 0;
D.cycle = full(sum((A * A) .* A', 2));
D.middle = full(sum((A * A') .* A', 2));
D.in = full(sum((A' * A) .* A', 2));
D.out = full(sum((A * A) .* A, 2));
S = A + A';
D.total = full(sum((S * S) .* S', 2)) / 2;
dt = full(sum(A, 1)' + sum(A, 2));
db = full(sum(A .* A', 2));
pairs = dt .* (dt - 1) - 2 * db;
D.local = zeros(size(dt));
at = D.total > 0;
D.local(at) = D.total(at) ./ pairs(at);
n = size(A, 2);
for f = fieldnames(D)'
  D.(f{1}) = reshape(D.(f{1})(1:n), n, 1);  % sums over no vertices are 0-by-1
end
end

function directed_small_graphs()
set_host_seed(5);
R = sprand(300, 300, 0.03) > 0;
R(1:301:end) = 0;
cases = {
  sparse(0, 0)
  sparse([1 2 3], [2 3 1], 1, 3, 3)                       % a cycle
  sparse([1 1 2], [2 3 3], 1, 3, 3)                       % transitive
  sparse(ones(3) - eye(3))                                % every edge both ways
  sparse([1 2 2 3 1], [2 1 3 1 4], 1, 5, 5)               % a pendant, a lone vertex
  double(R)
};
fields = {'cycle', 'middle', 'in', 'out', 'total', 'local'};
for k = 1:numel(cases)
  D = directedtally(cases{k});
  E = reference_kinds(cases{k});
  check(isequal(fieldnames(D)', fields), 'case %d: fields', k);
  for f = 1:5
    check(isequal(D.(fields{f}), E.(fields{f})), 'case %d: %s', k, fields{f});
  end
  check(max(abs(D.local - E.local)) <= 1e-15 || isempty(D.local), 'case %d: local', k);
end
% A symmetric graph: local is the undirected local clustering.
G = random_graph(100, 0.1, 2);
D = directedtally(G);
S = clusteringstats(G);
check(max(abs(D.local - S.local)) <= 1e-15, 'symmetric graph: local');
end

function directed_not_simple()
% The cycle 1 -> 2 -> 3 -> 1 with a loop at 2.
G = sparse([3 1 2 2], [1 2 2 3], 1, 3, 3);
lastwarn('');
evalc('D = directedtally(G);');
[msg, id] = lastwarn();
check(strcmp(id, 'directedtally:notSimple'), 'warning %s', id);
check(~isempty(strfind(msg, '1 diagonal, 0 repeated')), '%s', msg);
check(isequal(D.cycle, [1; 1; 1]) && isequal(D.local, [0.5; 0.5; 0.5]), 'counts');
lastwarn('');
directedtally(sparse([2 3], [1 2], 1, 3, 3));  % one-way edges: a directed graph
check(isempty(lastwarn()), 'one-way edges warned');
end

function argument_errors()
G = sparse(ones(3) - eye(3));
e = 'expects sparse matrix as input: E = edgetally(G)';
d = 'expects sparse matrix as input: D = directedtally(G)';
w = 'expects ''weights'' and then ''onnela'' or ''barrat'': C = edgetally(G, ''weights'', METHOD)';
stats_call = ['S = clusteringstats(G) or S = clusteringstats(G, binsep) or ' ...
              'S = clusteringstats(G, binsep, ''weights'', METHOD)'];
cases = {
  @() edgetally(),                          'edgetally:input', e
  @() edgetally(full(G)),                   'edgetally:input', e
  @() edgetally(G, G),                      'edgetally:input', e
  @() edgetally(G, 'weights', 'mean'),      'edgetally:input', w
  @() edgetally(G, 'weight', 'onnela'),     'edgetally:input', w
  @() edgetally(G, 'weights', 3),           'edgetally:input', w
  @() edgetally(sparse(4, 1, 1, 4, 3)),      'edgetally:notSquare', 'expects square sparse matrix: E = edgetally(G)'
  @() directedtally(),                      'directedtally:input', d
  @() directedtally(full(G)),               'directedtally:input', d
  @() directedtally(G, G),                  'directedtally:input', d
  @() directedtally(sparse(4, 1, 1, 4, 3)),  'directedtally:notSquare', 'expects square sparse matrix: D = directedtally(G)'
  @() clusteringstats(G, [0 Inf], 'weights', 'x'), 'clusteringstats:input', ...
      ['expects ''weights'' and then ''onnela'' or ''barrat'': ' stats_call]
  @() clusteringstats(G, 'weight', 'onnela'), 'clusteringstats:input', ...
      ['expects ''weights'' and then ''onnela'' or ''barrat'': ' stats_call]
};
for k = 1:size(cases, 1)
  check_error(cases{k, 1}, cases{k, 2}, cases{k, 3});
end
end

function any_thread_count()
% Above the entries from which the calls use several threads.
G = random_graph(20000, 0.0008, 9);
set_host_seed(10);
W = triu(G) .* sprand(G);
W = W + W';
R = double(sprand(20000, 20000, 0.0008) > 0);
R(1:20001:end) = 0;
saved = getenv('OMP_NUM_THREADS');
cleanup = onCleanup(@() setenv('OMP_NUM_THREADS', saved));
results = cell(1, 2);
threads = {'1', '7'};
for t = 1:2
  setenv('OMP_NUM_THREADS', threads{t});
  results{t} = {edgetally(G), edgetally(W, 'weights', 'onnela'), ...
                edgetally(W, 'weights', 'barrat'), directedtally(R)};
end
check(isequal(results{1}, results{2}), 'results differ between 1 and 7 threads');
end
