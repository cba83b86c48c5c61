function tests = hostile_tests(~)
%HOSTILE_TESTS  Every kind of argument the host can make, in every slot:
%   each call ends in a result of the right shape or in one of the module's
%   own errors, and the host goes on.
tests = {
  'hostile: cornertally, every argument kind', @cornertally_kinds
  'hostile: wedgeprobe, every argument kind in every slot', @wedgeprobe_kinds
  'hostile: clusteringstats, every argument kind in every slot', @clusteringstats_kinds
  'hostile: clusteringcurve, every argument kind in every slot', @clusteringcurve_kinds
};
end

function kinds = argument_kinds()
set_host_seed(9);
triangle = sparse([0 1 1; 1 0 1; 1 1 0]);
kinds = {
  'double scalar', 3;  'NaN', NaN;  'Inf', Inf;  '-Inf', -Inf;  'beyond 2^31', 2^31 + 5;
  '1e300', 1e300;  '-1e300', -1e300;  'negative', -7;  'fraction', 0.25;
  'row vector', 1:5;  'column vector', (1:5)';  'matrix', magic(4);  '3-D', ones(2, 2, 2);
  'empty 0x0', [];  'empty 0x3', zeros(0, 3);  'empty 3x0', zeros(3, 0);
  'single', single([0 4 Inf]);  'int8', int8([0 4 100]);  'uint8', uint8([0 4 200]);
  'int16', int16([0 4 100]);  'uint16', uint16([0 4 100]);  'int32', int32([0 4 100]);
  'uint32', uint32([0 4 100]);  'int64', int64([0 4 100]);  'uint64', uint64([0 4 100]);
  'int64 beyond 2^31', int64(2)^40;  'logical', true(1, 3);  'char', 'abc';
  'empty char', '';  'cell', {0, 4, Inf};  'empty cell', {};  'struct', struct('a', 1);
  'function handle', @sin;  'complex', [1 + 2i, 3];  'sparse double', triangle;
  'sparse logical', triangle ~= 0;  'sparse complex', triangle * 1i;
  'sparse 0x0', sparse(0, 0);  'sparse tall', sparse([5 1], [1 2], 1, 6, 2);
  'sparse wide', sparse([1 2], [3 1], 1, 2, 6);  'sparse row', sparse([0 4 1e3]);
  'separators 1e6 sorted', sort(rand(1e6, 1)) * 100;
  'separators 1e6 unsorted', rand(1e6, 1) * 100;
  'separators 1e6 NaN', [0; NaN(1e6, 1)];
};
end

function survive(module, call, label, rows)
% Runs the call; a result must be a real double column of `rows` rows
% when rows is known, an error must be the module's own. Patterns that are
% not simple graphs draw the module's documented notSimple warning, which
% is kept out of the output here.
quiet = warning('off', [module ':notSimple']);
restore = onCleanup(@() warning(quiet));
try
  out = call();
  check(isa(out, 'double') && isreal(out) && ~issparse(out) && size(out, 2) == 1, ...
        '%s: result is not a real double column', label);
  if ~isempty(rows)
    check(size(out, 1) == rows, '%s: %d rows, expected %d', label, size(out, 1), rows);
  end
catch err
  check(strncmp(err.identifier, [module ':'], numel(module) + 1), ...
        '%s: foreign error %s (%s)', label, err.identifier, err.message);
end
end

function cornertally_kinds()
kinds = argument_kinds();
G = random_graph(30, 0.2, 1);
for k = 1:size(kinds, 1)
  value = kinds{k, 2};
  survive('cornertally', @() cornertally(value), kinds{k, 1}, size(value, 2));
  survive('cornertally', @() cornertally(G, value), [kinds{k, 1} ' as a second argument'], []);
end
check(isequal(cornertally(sparse(ones(4) - eye(4))), [3; 3; 3; 3]), 'the module still works');
end

function wedgeprobe_kinds()
kinds = argument_kinds();
G = random_graph(30, 0.2, 2);
for k = 1:size(kinds, 1)
  for slot = 1:3
    args = {G, [0 4 8 Inf], 100};
    args{slot} = kinds{k, 2};
    survive('wedgeprobe', @() wedgeprobe(args{:}), sprintf('%s in slot %d', kinds{k, 1}, slot), []);
  end
end
tic;
P = wedgeprobe(G, rand(1e6, 1) * 100, 100);
check(toc < 5, 'a million unsorted separators took %.1f s', toc);
check(numel(P) == 1e6 - 1, 'one value a bin');
check(isequal(wedgeprobe(sparse(ones(4) - eye(4)), [0 Inf], 10), 1), 'the module still works');
end

function clusteringstats_kinds()
% Each kind in each of the four slots of the weighted, binned call: a
% struct of real double columns, or an error of clusteringstats or of the
% modules it calls (cornertally checks the graph, edgetally the weights).
kinds = argument_kinds();
G = random_graph(30, 0.2, 3);
quiet = warning('off', 'all');
restore = onCleanup(@() warning(quiet));
for k = 1:size(kinds, 1)
  for slot = 1:4
    args = {G, [0 4 8 Inf], 'weights', 'onnela'};
    args{slot} = kinds{k, 2};
    label = sprintf('%s in slot %d', kinds{k, 1}, slot);
    try
      S = clusteringstats(args{:});
      fields = struct2cell(S);
      check(all(cellfun(@(f) isa(f, 'double') && isreal(f) && size(f, 2) == 1, fields)), ...
            '%s: a field is not a real double column', label);
    catch err
      module = strtok(err.identifier, ':');
      check(any(strcmp(module, {'clusteringstats', 'cornertally', 'edgetally'})), ...
            '%s: foreign error %s (%s)', label, err.identifier, err.message);
    end
  end
end
S = clusteringstats(sparse(ones(4) - eye(4)), [0 Inf]);
check(isequal(S.triangles, [3; 3; 3; 3]) && S.closure == 1, 'the module still works');
end

function clusteringcurve_kinds()
% Every kind as the graph, the separators, an option's name and each
% option's value; a result is C of one row a bin, and S beside it of the
% same rows, whatever the kinds that were accepted.
kinds = argument_kinds();
G = random_graph(30, 0.2, 3);
sep = [0 4 8 Inf];
names = {'halfwidth', 'confidence', 'seconds', 'estimand'};
for k = 1:size(kinds, 1)
  value = kinds{k, 2};
  label = kinds{k, 1};
  survive_curve(@() clusteringcurve(value, sep), [label ' as G'], 3);
  survive_curve(@() clusteringcurve(G, value), [label ' as binsep'], []);
  survive_curve(@() clusteringcurve(G, sep, value, 0.1), [label ' as a name'], 3);
  for n = 1:numel(names)
    survive_curve(@() clusteringcurve(G, sep, names{n}, value), ...
                  sprintf('%s as %s', label, names{n}), 3);
  end
end
% A budget far too short for the draws, and one too long to matter.
H = random_graph(400, 0.5, 4);
for seconds = [1e-300 realmin 1e300]
  [C, S] = clusteringcurve(H, [0 Inf], 'halfwidth', 1e-3, 'seconds', seconds);
  check(numel(C) == 1 && islogical(S.met), 'seconds %g: a curve of one bin', seconds);
  check(S.met || isnan(C) || (S.interval(1) <= C && C <= S.interval(2)), ...
        'seconds %g: the value outside its interval', seconds);
end
tic;
C = clusteringcurve(G, rand(1e6, 1) * 100);
check(toc < 10, 'a million unsorted separators took %.1f s', toc);
check(numel(C) == 1e6 - 1, 'one value a bin');
check(isequal(clusteringcurve(sparse(ones(4) - eye(4)), [0 Inf]), 1), 'the module still works');
end

function survive_curve(call, label, rows)
% survive's rule for both outputs: C a real double column (of `rows` rows
% when known), S a struct whose fields have C's rows; or the module's own
% error.
quiet = warning('off', 'clusteringcurve:notSimple');
restore = onCleanup(@() warning(quiet));
try
  [C, S] = call();
  check(isa(C, 'double') && isreal(C) && ~issparse(C) && size(C, 2) == 1, ...
        '%s: C is not a real double column', label);
  if ~isempty(rows)
    check(size(C, 1) == rows, '%s: %d rows, expected %d', label, size(C, 1), rows);
  end
  fields = {'vertices', 'wedges', 'method', 'draws', 'closed', 'interval', 'seconds', 'met'};
  for f = 1:numel(fields)
    check(size(S.(fields{f}), 1) == size(C, 1), '%s: S.%s has %d rows, C %d', label, ...
          fields{f}, size(S.(fields{f}), 1), size(C, 1));
  end
catch err
  check(strncmp(err.identifier, 'clusteringcurve:', 16), ...
        '%s: foreign error %s (%s)', label, err.identifier, err.message);
end
end
