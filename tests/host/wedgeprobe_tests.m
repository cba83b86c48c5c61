function tests = wedgeprobe_tests(~)
%WEDGEPROBE_TESTS  Host tests of wedgeprobe: {name, function} rows.
tests = {
  'wedgeprobe: argument errors',             @argument_errors
  'wedgeprobe: separator and draw kinds',    @argument_kinds
  'wedgeprobe: tall matrices',               @tall_matrices
  'wedgeprobe: separator shapes',            @separator_shapes
  'wedgeprobe: empty graph',                 @empty_graph
  'wedgeprobe: draw count truncation',       @draw_count_truncation
  'wedgeprobe: small graphs',                @small_graphs
  'wedgeprobe: reproducible and fresh',      @reproducible_and_fresh
  'wedgeprobe: no output requested',         @no_output_requested
  'wedgeprobe: second output',               @second_output
  'wedgeprobe: same result on every thread count', @thread_counts
  'wedgeprobe: notSimple warning',           @not_simple_warning
  'wedgeprobe: argumentOrder warning',       @argument_order_warning
  'wedgeprobe: SIGINT stops a call of 2^31-1 draws', @interrupted_by_sigint
};
end

function G = fixture()
G = random_graph(300, 0.05, 11);
end

function expect_input_error(varargin)
check_error(@() wedgeprobe(varargin{:}), 'wedgeprobe:input', ...
            ['expects sparse matrix, #samples, and bin separators as input: ' ...
             'P = wedgeprobe(G, binsep, nsamples)']);
end

function argument_errors()
G = fixture();
expect_input_error(G, [0 4 Inf]);
expect_input_error(G, [0 4 Inf], 10, 0);
expect_input_error();
expect_input_error(full(G), [0 4 Inf], 10);
end

function argument_kinds()
G = fixture();
sep = [0 4 8 Inf];
bad = {[], zeros(0, 3), 'abc', true(1, 3), {0, 4, Inf}, struct('s', 1), ...
       [0 4 Inf] + 1i, sparse([0 4 Inf])};
for k = 1:numel(bad)
  expect_input_error(G, bad{k}, 10);
  expect_input_error(G, sep, bad{k});
end
for draws = {NaN, Inf, -Inf, 1e10, -1e10, 2^31}
  expect_input_error(G, sep, draws{1});
end
% Integer and single classes are read by value.
set_host_seed(1); expected = wedgeprobe(G, sep, 500);
set_host_seed(1); got = wedgeprobe(G, int32([0 4 8 2^31 - 1]), int16(500));
check(isequal(got, expected), 'integer arguments');
set_host_seed(1); got = wedgeprobe(G, single(sep), uint64(500));
check(isequal(got, expected), 'single separators, uint64 draws');
end

function tall_matrices()
check_error(@() wedgeprobe(sparse([5 1], [1 2], 1, 6, 3), [0 Inf], 10), ...
            'wedgeprobe:notSquare', ...
            'expects square sparse matrix: P = wedgeprobe(G, binsep, nsamples)');
triangle = sparse([0 1 1; 1 0 1; 1 1 0]);
check(isequal(wedgeprobe([triangle; sparse(2, 3)], [0 Inf], 10), 1), 'tall within rows 1..n');
end

function separator_shapes()
G = fixture();
shapes = {[0 3 5 8 Inf], 4; [0; 3; 5; 8; Inf], 4; reshape(1:12, 3, 4), 2; 5, 0; ...
          zeros(1, 1, 4), 3};
for k = 1:size(shapes, 1)
  P = wedgeprobe(G, shapes{k, 1}, 10);
  check(isequal(size(P), [shapes{k, 2} 1]), 'shape %d: %dx%d', k, size(P, 1), size(P, 2));
end
% A 3x4 matrix is read down its first column: the same as [1 2 3].
set_host_seed(2); a = wedgeprobe(G, reshape([0 5 Inf 1:9], 3, 4), 100);
set_host_seed(2); b = wedgeprobe(G, [0 5 Inf], 100);
check(isequal(a, b), 'first column of a matrix');
end

function empty_graph()
check(isequal(wedgeprobe(sparse(0, 0), [0 2 4 Inf], 10), zeros(3, 1)), '0x0 graph');
check(isequal(wedgeprobe(sparse(9, 9), [0 Inf], 10), 0), 'graph without edges');
end

function draw_count_truncation()
G = fixture();
sep = [0 6 Inf];
set_host_seed(3); a = wedgeprobe(G, sep, 100.9);
set_host_seed(3); b = wedgeprobe(G, sep, 100);
set_host_seed(3); c = wedgeprobe(G, sep, [100 7; 1 2]);
check(isequal(a, b) && isequal(c, b), '100.9 and [100 7; 1 2] draw 100 times');
check(all(round(b * 100) == b * 100), 'values are counts over 100');
P = wedgeprobe(G, [0 6 1000 Inf], 0.5);
check(all(isnan(P(1:2))) && P(3) == 0, 'zero draws: NaN in non-empty bins, 0 in empty ones');
P = wedgeprobe(G, [0 6 1000 Inf], -3.7);
check(all(P == 0) && all(1 ./ P(1:2) == -Inf) && 1 / P(3) == Inf, ...
      'negative draws: -0 in non-empty bins, +0 in empty ones');
end

function small_graphs()
K4 = sparse(ones(4) - eye(4));
check(isequal(wedgeprobe(K4, [0 Inf], 100), 1), 'K4');
star = sparse([1 1 1 1], [2 3 4 5], 1, 5, 5);
star = star + star';
check(isequal(wedgeprobe(star, [0 3 Inf], 100), [0; 0]), 'star: centre 0, leaves unbinned');
path = sparse([0 1 0; 1 0 1; 0 1 0]);
check(isequal(wedgeprobe(path, [0 Inf], 100), 0), 'lone degree-2 centre, open');
end

function reproducible_and_fresh()
G = fixture();
sep = [0 4 8 16 Inf];
set_host_seed(7); a = wedgeprobe(G, sep, 2000);
set_host_seed(7); b = wedgeprobe(G, sep, 2000);
c = wedgeprobe(G, sep, 2000);
check(isequal(a, b), 'same host state, same values');
check(~isequal(b, c), 'consecutive calls draw afresh');
% An empty bin in front takes no draws: the other bins keep their values.
set_host_seed(7); d = wedgeprobe(G, [0 2 4 8 16 Inf], 2000);
check(d(1) == 0 && isequal(d(2:end), a), 'an empty bin in front changes nothing else');
end

function no_output_requested()
wedgeprobe(fixture(), [0 4 Inf], 10);
check(isequal(size(ans), [2 1]), 'ans holds the result'); %#ok<NOANS>
end

function second_output()
G = fixture();
sep = [0 2 8 12 16 1000 Inf];  % bins [2, 2) and [1000, Inf) are empty
set_host_seed(4); P1 = wedgeprobe(G, sep, 3000);
set_host_seed(4); [P, S] = wedgeprobe(G, sep, 3000);
check(isequal(P, P1), 'a second output changes no value');
names = {'vertices'; 'wedges'; 'draws'; 'closed'; 'stderr'; 'interval'};
check(isequal(sort(fieldnames(S)), sort(names)), 'fields: %s', strjoin(fieldnames(S)', ', '));
nb = numel(sep) - 1;
for k = 1:5
  check(isequal(size(S.(names{k})), [nb 1]) && isa(S.(names{k}), 'double'), 'size of %s', names{k});
end
check(isequal(size(S.interval), [nb 2]), 'size of interval');
% The counts against the degree formula.
d = full(sum(spones(G), 1))';
vertices = zeros(nb, 1); wedges = zeros(nb, 1);
for b = 1:nb
  lo = max(2, sep(b) * (b > 1));
  in = d >= lo & d < sep(b + 1);
  vertices(b) = sum(in);
  wedges(b) = sum(d(in) .* (d(in) - 1));
end
check(isequal(S.vertices, vertices), 'vertices per bin');
check(isequal(S.wedges, wedges), 'wedges per bin: the sum of d(d-1)');
filled = vertices > 0;
check(isequal(S.draws, 3000 * filled), 'draws: 3000 in each non-empty bin');
check(isequal(P(filled), S.closed(filled) ./ S.draws(filled)), 'P = closed ./ draws');
p = P(filled);
check(max(abs(S.stderr(filled) - sqrt(p .* (1 - p) / 3000))) < 1e-15, 'stderr');
check(all(S.interval(filled, 1) <= p & p <= S.interval(filled, 2)), 'the interval holds P');
check(all(isnan(S.stderr(~filled))) && all(all(isnan(S.interval(~filled, :)))), ...
      'NaN errors in empty bins');
[~, S0] = wedgeprobe(G, sep, 0);
check(isequal(S0.wedges, wedges) && all(S0.draws == 0) && all(isnan(S0.stderr)) && ...
      all(isnan(S0.interval(:))), 'no draws: the counts stand, the errors are NaN');
[P, S] = wedgeprobe(G, 7, 10);
check(isempty(P) && isequal(size(S.interval), [0 2]), 'no bins: empty fields');
end

function thread_counts()
G = random_graph(600, 0.05, 12);
sep = [0 20 30 40 Inf];
old = getenv('OMP_NUM_THREADS');
restore = onCleanup(@() setenv('OMP_NUM_THREADS', old));
setenv('OMP_NUM_THREADS', '1');
set_host_seed(9); [one, S1] = wedgeprobe(G, sep, 40000);
for threads = {'3', '16', ''}
  setenv('OMP_NUM_THREADS', threads{1});
  set_host_seed(9); [many, S] = wedgeprobe(G, sep, 40000);
  check(isequal(many, one) && isequal(S, S1), 'same result with OMP_NUM_THREADS=''%s''', threads{1});
end
end

function argument_order_warning()
% One separator and a draw count of several elements: the swap the call
% form invites. The result stands as computed: no bin.
G = fixture();
id = 'wedgeprobe:argumentOrder';
state = warning('query', id);
restore = onCleanup(@() warning(state.state, id));
warning('on', id);
cases = {1e5, [2 4 8 Inf], true, 'wedgeprobe(G, 1e5, [2 4 8 Inf])'; ...
         3, 50, false, 'one separator, one draw count'; ...
         [0 4 Inf], [50 60], false, 'separators first, two draw counts'};
for k = 1:size(cases, 1)
  [sep, draws, warns, what] = cases{k, :};  %#ok<ASGLU> read by evalc
  lastwarn('', '');
  set_host_seed(1);
  shown = evalc('P = wedgeprobe(G, sep, draws);');
  [msg, got] = lastwarn();
  check(strcmp(got, id) == warns, '%s: warning "%s"', what, got);
  check(~warns || ~isempty(strfind(msg, 'P = wedgeprobe(G, binsep, nsamples)')), ...
        '%s: text "%s" without the call form', what, msg);
  check(isempty(strfind(shown, 'swapped')) ~= warns, '%s: text shown', what);
  warning('off', id);
  lastwarn('', '');
  set_host_seed(1);
  shown = evalc('Q = wedgeprobe(G, sep, draws);');
  [~, got] = lastwarn();
  warning('on', id);
  check(isempty(got) && isempty(shown) && isequal(P, Q), '%s: silenced by warning off', what);
  check(numel(P) == numel(sep) - 1, '%s: %d bins', what, numel(P));
end
end

function not_simple_warning()
K4 = sparse(ones(4) - eye(4));
state = warning('query', 'wedgeprobe:notSimple');
restore = onCleanup(@() warning(state.state, 'wedgeprobe:notSimple'));
warning('on', 'wedgeprobe:notSimple');
cases = {K4, false, 'K4'; K4 + speye(4), true, 'K4 with loops'; ...
         sparse([2 3 4], [1 1 1], 1, 4, 4), true, 'a star stored one way'};
for k = 1:size(cases, 1)
  G = cases{k, 1};  %#ok<NASGU> read by evalc
  lastwarn('', '');
  set_host_seed(1);
  shown = evalc('P = wedgeprobe(G, [0 Inf], 500);');  % the warning kept out of the log
  [~, id] = lastwarn();
  check(strcmp(id, 'wedgeprobe:notSimple') == cases{k, 2}, '%s: warning "%s"', cases{k, 3}, id);
  check(isempty(strfind(shown, 'not a simple graph')) ~= cases{k, 2}, '%s: text shown', cases{k, 3});
  % Silenced, with the same value.
  warning('off', 'wedgeprobe:notSimple');
  lastwarn('', '');
  set_host_seed(1);
  shown = evalc('Q = wedgeprobe(G, [0 Inf], 500);');
  [~, id] = lastwarn();
  warning('on', 'wedgeprobe:notSimple');
  check(isempty(id) && isempty(shown) && isequal(P, Q), '%s: silenced by warning off', cases{k, 3});
end
% The remedy the message gives, run as it stands, gives the simple graph,
% a tall matrix (accepted while its rows past n are empty) included: a
% triangle each time.
for G0 = {sparse([2 3 3], [1 1 2], 1, 3, 3) + speye(3), sparse([1 2 1], [2 3 3], 1, 6, 3)}
  G = G0{1};
  lastwarn('', '');
  set_host_seed(1);
  evalc('wedgeprobe(G, [0 Inf], 500);');
  [msg, id] = lastwarn();
  check(strcmp(id, 'wedgeprobe:notSimple'), 'remedy: warning "%s"', id);
  eval([msg(strfind(msg, ' use ') + 5:end) ';']);
  lastwarn('', '');
  shown = evalc('P = wedgeprobe(G, [0 Inf], 500);');
  [~, id] = lastwarn();
  check(isempty(id) && isempty(shown) && P == 1, 'remedy: %s gives %g, warning "%s"', msg, P, id);
end
end

function interrupted_by_sigint()
% A child octave-cli starts a call of 2^31-1 draws (tens of seconds on two
% cores), is sent SIGINT once the call has begun, and must end the call
% with wedgeprobe:interrupted and then answer another call.
out = sigint_child('wedgeprobe', {'K4 = sparse(ones(4) - eye(4));'}, ...
  'wedgeprobe(K4, [0 Inf], 2^31 - 1);', ...
  {'printf(''next %g\n'', wedgeprobe(K4, [0 Inf], 100));'}, 0.3);
check(~isempty(strfind(out, 'wedgeprobe:interrupted')), 'not interrupted: %s', out);
check(~isempty(strfind(out, 'next 1')), 'no answer after the interrupt: %s', out);
end
