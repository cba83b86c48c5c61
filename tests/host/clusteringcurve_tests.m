function tests = clusteringcurve_tests(root)
%CLUSTERINGCURVE_TESTS  Host tests of clusteringcurve: {name, function} rows.
tests = {
  'clusteringcurve: argument and option errors',        @argument_errors
  'clusteringcurve: exact bins equal clusteringstats',  @() exact_bins(root)
  'clusteringcurve: meanLocal is unbiased over calls',  @() mean_local_unbiased(root)
  'clusteringcurve: every bin meets the half-width or S says not', @() halfwidth_met(root)
  'clusteringcurve: the host seed and any thread count', @seed_and_threads
  'clusteringcurve: notSimple warning',                 @not_simple_warning
  'clusteringcurve: SIGINT stops a long call',          @interrupted_by_sigint
};
end

function G = facebook(root)
G = readedges(fullfile(root, 'data', 'facebook_combined.txt'));
end

function argument_errors()
G = random_graph(200, 0.05, 3);
sep = [0 4 8 Inf];
form = ': [C, S] = clusteringcurve(G, binsep, Name, Value)';
usage = ['expects sparse matrix and bin separators as input' form];
names = ['option names are halfwidth, confidence, seconds and estimand' form];
cases = {
  {},                                  'clusteringcurve:input',  usage
  {G},                                 'clusteringcurve:input',  usage
  {full(G), sep},                      'clusteringcurve:input',  usage
  {G, []},                             'clusteringcurve:input',  usage
  {G, 'abc'},                          'clusteringcurve:input',  usage
  {G, sep, 'halfwidth'},               'clusteringcurve:input', ...
                                       ['expects Name, Value pairs after the bin separators' form]
  {G, sep, 'draws', 10},               'clusteringcurve:option', names
  {G, sep, 3, 10},                     'clusteringcurve:option', names
  {G, sep, 'halfwidth', 0},            'clusteringcurve:option', ...
                                       ['halfwidth must be a real number from 1e-4 to 0.5' form]
  {G, sep, 'HalfWidth', [0.1 0.1]},    'clusteringcurve:option', ...
                                       ['halfwidth must be a real number from 1e-4 to 0.5' form]
  {G, sep, 'confidence', 1},           'clusteringcurve:option', ...
                                       ['confidence must be a real number from 0.5 to 0.999999' form]
  {G, sep, 'seconds', 0},              'clusteringcurve:option', ...
                                       ['seconds must be a positive real number or Inf' form]
  {G, sep, 'estimand', 'local'},       'clusteringcurve:option', ...
                                       ['estimand must be ''closure'' or ''meanLocal''' form]
  {sparse(5, 1, 1, 5, 3), sep},        'clusteringcurve:notSquare', ['expects square sparse matrix' form]
};
for k = 1:size(cases, 1)
  args = cases{k, 1};
  check_error(@() clusteringcurve(args{:}), cases{k, 2}, cases{k, 3});
end
end

function exact_bins(root)
% The bundled graph, and a shared one where it is present: every bin
% counted exactly equals the exact statistics, bit for bit.
graphs = {facebook(root)};
shared = fullfile(root, '..', 'shared', 'data', 'graphs', 'ca-GrQc.txt');
if exist(shared, 'file')
  graphs{end + 1} = readedges(shared);
end
binsep = [2 3 4 6 8 12 16 24 32 64 128 256 Inf];
for g = 1:numel(graphs)
  G = graphs{g};
  E = clusteringstats(G, binsep);
  for estimand = {'closure', 'meanLocal'}
    [C, S] = clusteringcurve(G, binsep, 'estimand', estimand{1}, 'halfwidth', 0.002);
    exact = strcmp(S.method, 'exact');
    check(any(exact), 'no bin counted exactly on graph %d', g);
    if strcmp(estimand{1}, 'closure')
      want = E.closure;
    else
      want = E.meanLocal;
    end
    check(isequal(C(exact), want(exact)), '%s: exact bins differ from clusteringstats', ...
          estimand{1});
    check(isequal(S.interval(exact, :), [C(exact) C(exact)]), 'exact intervals not [C C]');
    check(isequal(S.vertices, E.vertices) && isequal(S.wedges, E.wedges), 'bin counts differ');
    check(all(S.draws(exact) == 0), 'exact bins report draws');
  end
end
end

function mean_local_unbiased(root)
% Over repeated calls the sampled bins' meanLocal estimates average to the
% exact value within six standard errors of that average.
G = facebook(root);
binsep = [2 16 32 64 128 Inf];
E = clusteringstats(G, binsep);
calls = 60;
M = zeros(numel(binsep) - 1, calls);
sampled = true(numel(binsep) - 1, 1);
set_host_seed(17);
for k = 1:calls
  [M(:, k), S] = clusteringcurve(G, binsep, 'estimand', 'meanLocal', 'halfwidth', 0.02);
  sampled = sampled & strcmp(S.method, 'sampled');
end
check(any(sampled), 'no bin sampled in every call');
for b = find(sampled)'
  err = abs(mean(M(b, :)) - E.meanLocal(b));
  se = std(M(b, :)) / sqrt(calls);
  check(err <= 6 * se, 'bin %d: mean %.5f, exact %.5f, standard error %.5f', b, ...
        mean(M(b, :)), E.meanLocal(b), se);
end
% The closure estimand draws the wedge-weighted value, which differs here.
[C, S] = clusteringcurve(G, binsep, 'halfwidth', 0.005);
far = strcmp(S.method, 'sampled') & abs(E.closure - E.meanLocal) > 0.02;
check(all(abs(C(far) - E.closure(far)) < 0.01), 'closure estimates off the closure');
end

function halfwidth_met(root)
G = facebook(root);
binsep = [2 4 8 16 32 64 128 256 Inf];
for h = [0.02 0.005]
  [C, S] = clusteringcurve(G, binsep, 'halfwidth', h, 'confidence', 0.99);
  check(all(S.met), 'a bin short of %g without a budget', h);
  check(all(C - S.interval(:, 1) <= h & S.interval(:, 2) - C <= h), 'wider than %g', h);
  check(all(S.interval(:, 1) <= C & C <= S.interval(:, 2)), 'C outside its interval');
  check(isequal(S.closed(strcmp(S.method, 'sampled')) ./ S.draws(strcmp(S.method, 'sampled')), ...
                C(strcmp(S.method, 'sampled'))), 'C is not closed ./ draws');
  check(all(S.seconds >= 0) && iscellstr(S.method) && islogical(S.met), 'field kinds');
end
% A budget spent before any bin is done: every bin says so.
[C, S] = clusteringcurve(G, binsep, 'halfwidth', 1e-4, 'seconds', 1e-9);
check(~any(S.met), 'a budget of 1e-9 s met a half-width of 1e-4');
check(all(isnan(C)) && isequal(S.interval, repmat([0 1], numel(C), 1)), ...
      'bins without a round give NaN in [0, 1]');
end

function seed_and_threads()
G = random_graph(20000, 0.001, 5);
binsep = [2 16 20 24 Inf];
saved = getenv('OMP_NUM_THREADS');
restore = onCleanup(@() restore_threads(saved));
runs = {};
for threads = {'1', '4'}
  setenv('OMP_NUM_THREADS', threads{1});
  set_host_seed(9);
  [C, S] = clusteringcurve(G, binsep, 'halfwidth', 0.005);
  runs{end + 1} = {C, S.draws, S.closed, S.method}; %#ok<AGROW>
end
check(isequal(runs{1}, runs{2}), 'results differ between 1 and 4 threads');
check(any(strcmp(runs{1}{4}, 'sampled')), 'no bin sampled');
C2 = clusteringcurve(G, binsep, 'halfwidth', 0.005);
check(~isequal(C2, runs{2}{1}), 'consecutive calls drew alike');
end

function restore_threads(saved)
if isempty(saved)
  unsetenv('OMP_NUM_THREADS');
else
  setenv('OMP_NUM_THREADS', saved);
end
end

function not_simple_warning()
G = sparse([1 1 2 3], [2 3 3 3], 1, 3, 3);  %#ok<NASGU> one triangle stored one way, a loop
state = warning('query', 'clusteringcurve:notSimple');
restore = onCleanup(@() warning(state.state, 'clusteringcurve:notSimple'));
warning('on', 'clusteringcurve:notSimple');
lastwarn('', '');
shown = evalc('clusteringcurve(G, [0 1 Inf]);');  % the warning kept out of the log
[~, id] = lastwarn();
check(strcmp(id, 'clusteringcurve:notSimple'), 'no notSimple warning: "%s"', id);
check(~isempty(strfind(shown, 'not a simple graph')), 'warning text not shown');
lastwarn('', '');
H = sparse(ones(3) - eye(3)); %#ok<NASGU>
evalc('clusteringcurve(H, [0 1 Inf]);');
[~, id] = lastwarn();
check(isempty(id), 'warning for a simple graph: %s', id);
end

function interrupted_by_sigint()
% A child octave-cli starts a call of some seconds on one thread (G(5000,
% 1/2) to +-1e-4: the graph's tally, cheaper than the draws), is sent
% SIGINT once the call has begun, and must end the call with
% clusteringcurve:interrupted and then answer another call.
out = sigint_child('clusteringcurve', ...
  {'setenv(''OMP_NUM_THREADS'', ''1'');', ...
   'rand(''state'', 1); A = triu(sprand(5000, 5000, 0.5) > 0, 1); G = double(A | A'');', ...
   'K4 = sparse(ones(4) - eye(4));'}, ...
  'clusteringcurve(G, [0 Inf], ''halfwidth'', 1e-4);', ...
  {'printf(''next %g\n'', clusteringcurve(K4, [0 Inf]));'}, 0.5);
check(~isempty(strfind(out, 'clusteringcurve:interrupted')), 'not interrupted: %s', out);
check(~isempty(strfind(out, 'next 1')), 'no answer after the interrupt: %s', out);
end
