function tests = cornertally_tests(~)
%CORNERTALLY_TESTS  Host tests of cornertally: {name, function} rows.
tests = {
  'cornertally: argument errors',           @argument_errors
  'cornertally: tall matrices',             @tall_matrices
  'cornertally: any sparse class',          @any_sparse_class
  'cornertally: empty graphs',              @empty_graphs
  'cornertally: small graphs',              @small_graphs
  'cornertally: no output requested',       @no_output_requested
  'cornertally: input untouched, repeats',  @input_untouched
  'cornertally: agrees with host algebra',  @agrees_with_host_algebra
  'cornertally: notSimple warning',         @not_simple_warning
  'explicitZeros warning of cornertally, wedgeprobe, clusteringstats', @explicit_zeros_warning
  'cornertally: any thread count',          @any_thread_count
  'cornertally: clear joins its threads',   @clear_joins_threads
  'modules keep threads of their own',      @modules_keep_own_threads
};
end

function argument_errors()
G = sparse([0 1; 1 0]);
msg = 'expects sparse matrix: T = cornertally(G)';
check_error(@() cornertally(), 'cornertally:input', msg);
check_error(@() cornertally(G, G), 'cornertally:input', msg);
check_error(@() cornertally(full(G)), 'cornertally:input', msg);
check_error(@() cornertally('text'), 'cornertally:input', msg);
check_error(@() cornertally({G}), 'cornertally:input', msg);
end

function tall_matrices()
% A row index of n or more is refused; a tall matrix within rows 1..n is fine.
bad = sparse([4 1], [1 2], 1, 5, 3);
square = 'expects square sparse matrix: T = cornertally(G)';
check_error(@() cornertally(bad), 'cornertally:notSquare', square);
check_error(@() cornertally(sparse(2^40, 1, 1, 2^40, 1)), 'cornertally:notSquare', square);
triangle = sparse([0 1 1; 1 0 1; 1 1 0]);
padded = [triangle; sparse(4, 3)];
check(isequal(cornertally(padded), [1; 1; 1]), 'tall matrix with rows below n');
wide = [triangle, sparse(3, 2)];
check(isequal(cornertally(wide), [1; 1; 1; 0; 0]), 'wide matrix: empty columns 4 and 5');
end

function any_sparse_class()
G = random_graph(60, 0.15, 3);
T = cornertally(G);
check(any(T > 0), 'the fixture should hold triangles');
check(isequal(cornertally(G ~= 0), T), 'logical sparse');
check(isequal(cornertally(G * (2 + 3i)), T), 'complex sparse');
check(isequal(cornertally(G .* sprand(G)), T), 'other values, same pattern');
check(strcmp(class(T), 'double') && isreal(T) && ~issparse(T), 'result is a real full double');
end

function empty_graphs()
T = cornertally(sparse(0, 0));
check(isequal(size(T), [0 1]), '0x0 gives 0x1, got %dx%d', size(T, 1), size(T, 2));
check(isequal(cornertally(sparse(7, 7)), zeros(7, 1)), 'n x n without entries');
check(isequal(size(cornertally(sparse(3, 0))), [0 1]), '3x0 gives 0x1');
end

function small_graphs()
K4 = sparse(ones(4) - eye(4));
check(isequal(cornertally(K4), [3; 3; 3; 3]), 'K4');
check(isequal(cornertally(sparse([0 1 1; 1 0 1; 1 1 0])), [1; 1; 1]), 'triangle');
check(isequal(cornertally(sparse([0 1 0; 1 0 1; 0 1 0])), [0; 0; 0]), 'path');
% The path 1-2-3 with a diagonal entry at (1,1); evalc keeps the warning
% off the log.
evalc('T = cornertally(sparse([1 1 0; 1 0 1; 0 1 0]));');
check(isequal(T, [2; 1; 0]), 'diagonal entry');
end

function no_output_requested()
G = sparse(ones(5) - eye(5));
cornertally(G);
check(isequal(ans, 6 * ones(5, 1)), 'ans holds the result'); %#ok<NOANS>
end

function input_untouched()
G = random_graph(200, 0.05, 4);
copy = G;
first = cornertally(G);
check(isequal(G, copy), 'the input changed');
check(isequal(cornertally(G), first), 'a second call differs');
end

function agrees_with_host_algebra()
sizes = [10 0.5; 100 0.1; 1000 0.01; 3000 0.004];
for k = 1:size(sizes, 1)
  G = random_graph(sizes(k, 1), sizes(k, 2), k);
  check(isequal(cornertally(G), reference_triangles(G)), 'n = %d', sizes(k, 1));
end
end

function G = with_stored_zeros(edges)
% K4 whose first EDGES edges (in column order) hold 0 both ways: Octave
% keeps a sparse matrix's stored zeros as a file gives them (its own text
% format here, a MAT file another program wrote alike); its operators
% never make one.
if ~exist('OCTAVE_VERSION', 'builtin')
  skip_test('a host matrix with stored zeros is made here by Octave''s text loader');
end
[r, c] = find(sparse(ones(4) - eye(4)));
values = ones(size(r));
[u, v] = find(triu(sparse(ones(4) - eye(4))));
for e = 1:edges
  values((r == u(e) & c == v(e)) | (r == v(e) & c == u(e))) = 0;
end
file = [tempname() '.txt'];
cleanup = onCleanup(@() delete(file));
fid = fopen(file, 'w');
fprintf(fid, '# name: G\n# type: sparse matrix\n# nnz: %d\n# rows: 4\n# columns: 4\n', numel(r));
fprintf(fid, '%d %d %d\n', [r, c, values]');
fclose(fid);
loaded = load(file);
G = loaded.G;
end

function explicit_zeros_warning()
calls = {'cornertally', @(G) cornertally(G), 'cornertally:explicitZeros'; ...
         'wedgeprobe', @(G) wedgeprobe(G, [0 Inf], 100), 'wedgeprobe:explicitZeros'; ...
         'clusteringstats', @(G) clusteringstats(G).triangles, 'cornertally:explicitZeros'};
for k = 1:size(calls, 1)
  [name, call, id] = calls{k, :};
  state = warning('query', id);
  restore = onCleanup(@() warning(state.state, id));
  warning('on', id);
  for edges = [0 1 2]
    zeros = 2 * edges;
    G = with_stored_zeros(edges);
    [~, stored] = cornertally_quietly(G);
    check(sum(stored) == 12, 'the fixture stores %d entries, not 12', sum(stored));
    lastwarn('', '');
    set_host_seed(1);
    shown = evalc('value = call(G);');
    [msg, got] = lastwarn();
    if zeros == 0
      check(isempty(got), '%s, no zero: warning "%s"', name, got);
      continue
    end
    check(strcmp(got, id), '%s, %d zeros: warning "%s"', name, zeros, got);
    check(~isempty(strfind(msg, sprintf('stores %d explicit zero', zeros))) && ...
          ~isempty(strfind(msg, 'G = G * 1 drops them')), '%s: text "%s"', name, msg);
    check(~isempty(strfind(shown, 'explicit zero')), '%s: text not shown', name);
    % Silenced, with the same value; the remedy as the text gives it.
    warning('off', id);
    lastwarn('', '');
    set_host_seed(1);
    shown = evalc('quiet = call(G);');
    [~, got] = lastwarn();
    warning('on', id);
    check(isempty(got) && isempty(shown) && isequal(value, quiet), '%s: silenced by warning off', name);
    eval([msg(strfind(msg, '; ') + 2:strfind(msg, ' drops them') - 1) ';']);
    lastwarn('', '');
    evalc('call(G);');
    [~, got] = lastwarn();
    [~, stored] = cornertally_quietly(G);
    check(isempty(got) && sum(stored) == 12 - zeros, '%s: the remedy leaves %d entries, warning "%s"', ...
          name, sum(stored), got);
  end
end
end

function [T, D] = cornertally_quietly(G)
state = warning('off', 'cornertally:explicitZeros');
restore = onCleanup(@() warning(state));
[T, D] = cornertally(G);
end

function not_simple_warning()
% Raised exactly when the pattern is not a simple graph, after counts as
% documented; silenced by warning off.
K4 = sparse(ones(4) - eye(4));
cases = {
  % graph                                 warns  counts
  K4,                                      false, [3; 3; 3; 3]
  sparse([1 1 0; 1 0 1; 0 1 0]),           true,  [2; 1; 0]
  triu(K4),                                true,  [0; 0; 0; 0]
  sparse([2 3 1], [1 2 3], 1, 3, 3),       true,  [0; 0; 0]
  K4 + speye(4),                           true,  []
  sparse(5, 5),                            false, zeros(5, 1)
};
for k = 1:size(cases, 1)
  G = cases{k, 1};
  lastwarn('');
  evalc('T = cornertally(G);');
  [msg, id] = lastwarn();
  if cases{k, 2}
    check(strcmp(id, 'cornertally:notSimple'), 'case %d: warning "%s", expected notSimple', k, id);
    n = size(G, 2);
    check(~isempty(strfind(msg, sprintf('G(1:%d:end) = 0', n + 1))), 'case %d: %s', k, msg);
  else
    check(isempty(id), 'case %d: unexpected warning %s', k, id);
  end
  if ~isempty(cases{k, 3})
    check(isequal(T, cases{k, 3}), 'case %d: counts', k);
  end
end
% The remedy the message gives, run as it stands, gives the graph's own
% triangles: on a square matrix with a loop, and on a tall one (accepted
% while its rows past n are empty) that holds each edge once.
remedies = {K4 + speye(4), [3; 3; 3; 3]
            sparse([1 2 1], [2 3 3], 1, 6, 3), [1; 1; 1]};
for k = 1:size(remedies, 1)
  G = remedies{k, 1};
  lastwarn('');
  evalc('cornertally(G);');
  [msg, id] = lastwarn();
  check(strcmp(id, 'cornertally:notSimple'), 'remedy case %d: warning %s', k, id);
  eval(msg(strfind(msg, ' use ') + 5:end));
  check(isequal(cornertally(G), remedies{k, 2}), 'remedy case %d: %s', k, msg);
end
% The counts of what was found, in the message.
lastwarn('');
evalc('cornertally(sparse([1 2 2 3], [1 1 3 3], 1, 3, 3));');
msg = lastwarn();
check(~isempty(strfind(msg, '2 diagonal, 2 unpaired, 0 repeated')), 'census: %s', msg);
state = warning('query', 'cornertally:notSimple');
warning('off', 'cornertally:notSimple');
lastwarn('');
T = cornertally(K4 + speye(4));
[~, id] = lastwarn();
warning(state);
check(isempty(id), 'warning off: still warned %s', id);
check(isequal(size(T), [4 1]), 'warning off: counts still returned');
end

function any_thread_count()
% OMP_NUM_THREADS, read at each call, sets the threads; the counts are the
% same for every count, the general path's included.
G = random_graph(3000, 0.02, 7);
loopy = G; loopy(5, 5) = 1;
saved = getenv('OMP_NUM_THREADS');
cleanup = onCleanup(@() setenv('OMP_NUM_THREADS', saved));
setenv('OMP_NUM_THREADS', '1');
one = cornertally(G);
evalc('oneLoopy = cornertally(loopy);');
for threads = {'2', '3', '7', 'not a number', ''}
  setenv('OMP_NUM_THREADS', threads{1});
  check(isequal(cornertally(G), one), 'OMP_NUM_THREADS=%s', threads{1});
  evalc('T = cornertally(loopy);');
  check(isequal(T, oneLoopy), 'OMP_NUM_THREADS=%s, with a loop', threads{1});
end
check(isequal(one, reference_triangles(G)), 'against host algebra');
end

function clear_joins_threads()
% The threads kept between calls run the module's code: clearing the
% module joins them before the host unloads it, and the next call starts
% them again.
[G, cleanup] = graph_on_four_threads(); %#ok<ASGLU> restores the thread count
clear cornertally
alone = numel(dir('/proc/self/task'));
T = cornertally(G);
check(numel(dir('/proc/self/task')) > alone, 'the threads stay for the next call');
clear cornertally
check(threads_settle_at(alone), 'clear joins every thread');
check(isequal(cornertally(G), T), 'the next call starts them again');
end

function modules_keep_own_threads()
% Each module runs its own bridge, kept threads included: clearing one
% joins its threads and leaves those of the other.
[G, cleanup] = graph_on_four_threads(); %#ok<ASGLU> restores the thread count
clear cornertally wedgeprobe
alone = numel(dir('/proc/self/task'));
cornertally(G);
tally = numel(dir('/proc/self/task')) - alone;
wedgeprobe(G, [0 Inf], 100000);
both = numel(dir('/proc/self/task')) - alone;
check(tally > 0 && both > tally, 'threads of each module: %d, then %d with wedgeprobe''s', ...
      tally, both);
clear cornertally
check(threads_settle_at(alone + both - tally), 'clear cornertally leaves wedgeprobe''s threads');
clear wedgeprobe
check(threads_settle_at(alone), 'clear wedgeprobe joins the rest');
end

function [G, cleanup] = graph_on_four_threads()
% The threads' tests: a graph large enough for threads, and four of them
% until CLEANUP goes.
if ~exist('/proc/self/task', 'dir')
  skip_test('no /proc/self/task to count threads in');
end
G = random_graph(3000, 0.06, 11);
saved = getenv('OMP_NUM_THREADS');
cleanup = onCleanup(@() setenv('OMP_NUM_THREADS', saved));
setenv('OMP_NUM_THREADS', '4');
end

function settled = threads_settle_at(count)
% A joined thread can still be listed for a moment while it is reaped.
for wait = 1:100
  if numel(dir('/proc/self/task')) == count
    break;
  end
  pause(0.01);
end
settled = numel(dir('/proc/self/task')) == count;
end
