function tests = readedges_tests(~)
%READEDGES_TESTS  Host tests of readedges: {name, function} rows.
tests = {
  'readedges: files give the graphs they describe, plain and gzip', @good_files
  'readedges: bad files give their error naming file and line',     @bad_files
  'readedges: argument errors',                                     @argument_errors
  'readedges: result classes, ids beyond 2^53 as int64',            @result_classes
  'readedges: agrees with host algebra on a random list',           @agrees_with_host_algebra
  'readedges: gzip read in place, folder and path untouched',       @gzip_in_place
  'readedges: files as pandas writes them, columns by the header',  @written_by_pandas
  'readedges: two-mode files, left vertices first, sides in info',  @two_mode_files
  'readedges: info says what was read',                             @third_output
  'readedges: readedges:empty exactly when no edge, silenced',      @empty_warning
  'readedges: readedges:header when one end is named elsewhere',    @header_warning
  'readedges: directed keeps each line''s direction',               @directed_files
  'readedges: ~ is the home folder',                                @home_folder
  'readedges: a size line beyond the memory, an endless line',      @bounded_memory
};
end

function folder = scratch()
folder = tempname();
mkdir(folder);
end

function path = write_file(folder, name, bytes)
path = fullfile(folder, name);
fid = fopen(path, 'wb');
fwrite(fid, bytes, 'uint8');
fclose(fid);
end

function path = gzip_file(path)
gzip(path);
path = [path '.gz'];
end

function [ids, edges] = graph_of(G, ids)
% The undirected edges as rows of id pairs, smaller id first, sorted.
[r, c] = find(triu(G));
edges = sortrows([ids(r(:)), ids(c(:))]);
ids = ids(:)';
end

function good_files()
nl = sprintf('\n');
cr = sprintf('\r');
cases = {
  % what, text, ids, edges (rows, smaller id first)
  'CSV with a header',       ['source,target' nl '1,2' nl '2,3' nl '3,1' nl], [1 2 3], [1 2; 1 3; 2 3]
  'whitespace with a header',['FromNodeId ToNodeId' nl '5 7' nl], [5 7], [5 7]
  'inline comment',          ['1 2 # first' nl '2 3' nl '3 4' nl], [1 2 3 4], [1 2; 2 3; 3 4]
  'weights column ignored',  ['1 2 0.5' nl '2 3 4' nl], [1 2 3], [1 2; 2 3]
  'attribute dicts ignored', ['0 1 {''weight'': 4}' nl '1 2 {''weight'': 1}' nl], [0 1 2], [0 1; 1 2]
  'four fields on a line',   ['1 2 1 3' nl], [1 2], [1 2]
  'CRLF and tabs',           ['1' sprintf('\t') '2' cr nl '2' sprintf('\t') '3 0.5' cr nl], [1 2 3], [1 2; 2 3]
  'semicolons, CRLF',        ['1;2' cr nl '2 ; 3;0,5' cr nl], [1 2 3], [1 2; 2 3]
  'negative ids',            ['-1 2' nl '2 -7' nl], [-7 -1 2], [-7 2; -1 2]
  'self-loop keeps vertex',  ['9 9' nl '1 2' nl '2 1' nl '1 2' nl], [1 2 9], [1 2]
  'MatrixMarket, odd count', ['%%MatrixMarket matrix coordinate real general' nl '% c' nl ...
                              '5 5 3' nl '1 2 0.5' nl '2 3 1' nl '4 2 2' nl], 1:5, [1 2; 2 3; 2 4]
  'MatrixMarket symmetric',  ['%%MatrixMarket matrix coordinate pattern symmetric' nl ...
                              '3 3 2' nl '2 1' nl '3 2' nl], 1:3, [1 2; 2 3]
  'comments only',           ['# nothing' nl '% here' nl], zeros(1, 0), zeros(0, 2)
  'header only: empty graph', ['source,target' nl], zeros(1, 0), zeros(0, 2)
  'CR-only line ends',       ['1 2' cr '2 3' cr '3 1' cr], [1 2 3], [1 2; 1 3; 2 3]
  'CR-only CSV with header', ['source,target' cr '1,2' cr '2,3' cr '3,1' cr], [1 2 3], [1 2; 1 3; 2 3]
  'dicts with commas',       ['0 1 {''weight'': 4, ''x'': 1}' nl], [0 1], [0 1]
};
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
quiet = silenced('readedges:empty');  % the empty cases' warning: empty_warning tests it
for k = 1:size(cases, 1)
  plain = write_file(folder, sprintf('case%d.txt', k), cases{k, 2});
  for path = {plain, gzip_file(plain)}
    [G, ids] = readedges(path{1});
    n = numel(cases{k, 3});
    check(issparse(G) && isa(G, 'double') && isequal(size(G), [n n]), '%s: G is %dx%d %s', ...
          cases{k, 1}, size(G, 1), size(G, 2), class(G));
    check(isequal(G, G') && all(nonzeros(G) == 1) && ~any(diag(G)), '%s: not a simple graph', ...
          cases{k, 1});
    check(iscolumn(ids) || n == 0, '%s: ids not a column', cases{k, 1});
    [gotIds, gotEdges] = graph_of(G, ids);
    check(isequal(gotIds, cases{k, 3}), '%s (%s): ids %s', cases{k, 1}, path{1}, mat2str(gotIds));
    check(isequal(gotEdges, cases{k, 4}) || (isempty(gotEdges) && isempty(cases{k, 4})), ...
          '%s (%s): edges %s', cases{k, 1}, path{1}, mat2str(gotEdges));
  end
end
end

function bad_files()
nl = sprintf('\n');
tab = sprintf('\t');
cases = {
  % text, identifier, message after the file name
  ['1 2' nl '2 3' nl 'x 3' nl '3 1' nl], 'readedges:format', ...
      ', line 3: the first two fields must be integer vertex ids: "x 3"'
  ['1 2' nl '1.5 2' nl], 'readedges:format', ...
      ', line 2: the first two fields must be integer vertex ids: "1.5 2"'
  ['1 2' nl 'NaN 2' nl], 'readedges:format', ...
      ', line 2: the first two fields must be integer vertex ids: "NaN 2"'
  ['1 2' nl '3' nl], 'readedges:format', ', line 2: expected two vertex ids, found one field: "3"'
  ['1 99999999999999999999' nl], 'readedges:format', ...
      ', line 1: vertex id outside the signed 64-bit range: "1 99999999999999999999"'
  ['%%MatrixMarket matrix coordinate pattern general' nl '2 3 1' nl '1 2' nl], 'readedges:format', ...
      ', line 2: the MatrixMarket matrix is not square (2 rows, 3 columns): "2 3 1"'
  ['%%MatrixMarket matrix array real general' nl '2 2' nl], 'readedges:format', ...
      ', line 1: only MatrixMarket coordinate files are read: "%%MatrixMarket matrix array real general"'
  ['1.5 2.5' nl], 'readedges:format', ', line 1: the first two fields must be integer vertex ids: "1.5 2.5"'
  '1|2', 'readedges:format', ', line 1: expected two vertex ids, found one field: "1|2"'
  ['source' tab 'target' nl '1,234' tab '5,678' nl '5,678' tab '9,012' nl], 'readedges:format', ...
      ', line 2: the fields must be separated by whitespace, as on line 1: "1,234\t5,678"'
  ['1 2' nl '3 ' char([194 160]) '4' nl], 'readedges:format', ...
      ', line 2: the first two fields must be integer vertex ids: "3 \xC2\xA04"'
  ['%%MatrixMarket matrix coordinate pattern general' nl '3000000000 3000000000 1' nl '1 2' nl], ...
      'readedges:format', [', line 2: 3000000000 vertices: more than the 2^31 - 1 the functions ' ...
      'take: "3000000000 3000000000 1"']
  % Misreads refused: digits of another script, a banner off line 1, a vertical tab.
  [char([217 161]) ' ' char([217 162]) nl], 'readedges:format', ...
      ', line 1: vertex ids must be written with the digits 0-9: "\xD9\xA1 \xD9\xA2"'
  ['% c' nl '%%MatrixMarket matrix coordinate pattern general' nl '3 3 1' nl '1 2' nl], ...
      'readedges:format', [', line 2: "%%MatrixMarket" opens a MatrixMarket file only at the very ' ...
      'start of line 1; here it would be read as a comment: "%%MatrixMarket matrix coordinate ' ...
      'pattern general"']
  ['1 2' nl '3' char(11) '4' nl], 'readedges:format', [', line 2: a vertical tab or form feed, ' ...
      'which does not separate fields (spaces, tabs, a comma or a semicolon do): "3\x0B4"']
};
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
for k = 1:size(cases, 1)
  plain = write_file(folder, sprintf('bad%d.txt', k), cases{k, 1});
  for path = {plain, gzip_file(plain)}
    check_error(@() readedges(path{1}), cases{k, 2}, [path{1} cases{k, 3}]);
  end
end
compressed = {
  'g.bz2', [double('BZh91AY&SY') 0 0 0], 'bzip2'
  'g.xz',  [253 double('7zXZ') 0 0 4], 'xz'
};
for k = 1:size(compressed, 1)
  path = write_file(folder, compressed{k, 1}, compressed{k, 2});
  check_error(@() readedges(path), 'readedges:compression', sprintf(['%s: %s-compressed files ' ...
              'are not read: decompress it first, or compress it with gzip'], path, compressed{k, 3}));
end
missing = fullfile(folder, 'missing.txt');
check_error(@() readedges(missing), 'readedges:notFound', ...
            [missing ': cannot open the file (No such file or directory)']);
check_error(@() readedges(folder), 'readedges:notFound', [folder ': cannot read the file (Is a directory)']);
% Compressed twice: gzip of a .gz file.
twice = gzip_file(gzip_file(write_file(folder, 'twice.txt', ['1 2' nl])));
check_error(@() readedges(twice), 'readedges:compression', ...
            [twice ': gzip-compressed twice: decompress it twice, or compress the text once']);
end

function argument_errors()
msg = 'expects a file name: [G, ids, info] = readedges(file)';
flag = 'the second argument, when given, is ''directed'': [G, ids, info] = readedges(file, ''directed'')';
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
file = write_file(folder, 'g.txt', sprintf('1 2\n'));
check_error(@() readedges(), 'readedges:input', msg);
check_error(@() readedges(file, 'directed', 1), 'readedges:input', msg);
check_error(@() readedges(42), 'readedges:input', msg);
check_error(@() readedges(''), 'readedges:input', msg);
check_error(@() readedges(['ab'; 'cd']), 'readedges:input', msg);
check_error(@() readedges({file}), 'readedges:input', msg);
check_error(@() readedges(file, file), 'readedges:input', flag);
check_error(@() readedges(file, 'direct'), 'readedges:input', flag);
check_error(@() readedges(file, true), 'readedges:input', flag);
check_error(@() four_outputs(file), 'readedges:input', 'too many outputs: [G, ids, info] = readedges(file)');
% A NUL would cut the name short, and another file be read: here g.txt.
check_error(@() readedges([file char(0) '.gz']), 'readedges:input', 'the file name holds a NUL character: [G, ids, info] = readedges(file)');
end

function four_outputs(file)
[a, b, c, d] = readedges(file); %#ok<ASGLU>
end

function restore = silenced(id)
% Turns the warning ID off until RESTORE is cleared.
before = warning('query', id);
warning('off', id);
restore = onCleanup(@() warning(before.state, id));
end

function result_classes()
nl = sprintf('\n');
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
% 2^53 + 1 and 2^53 are one double: as int64 they stay two vertices, and
% the triangle among them and 1 survives.
big = write_file(folder, 'big.txt', ['9007199254740993 9007199254740992' nl ...
                 '1 9007199254740993' nl '9007199254740992 1' nl]);
[G, ids] = readedges(big);
two53 = int64(2) ^ 53;
check(isa(ids, 'int64') && isequal(ids, [1; two53; two53 + 1]), 'ids beyond 2^53: %s %s', ...
      class(ids), sprintf('%d ', ids));
check(isequal(cornertally(G), [1; 1; 1]), 'the triangle among the large ids');
small = write_file(folder, 'small.txt', ['-9007199254740991 9007199254740991' nl]);
[~, ids] = readedges(small);
check(isa(ids, 'double') && isequal(ids, [-9007199254740991; 9007199254740991]), ...
      'ids below 2^53 are exact doubles');
G = readedges(small);  % one output: the matrix alone
check(isequal(full(G), [0 1; 1 0]), 'one output');
quiet = silenced('readedges:empty');
[G, ids] = readedges(write_file(folder, 'empty.txt', ''));
check(isequal(size(G), [0 0]) && issparse(G) && isequal(size(ids), [0 1]), 'empty file');
end

function agrees_with_host_algebra()
set_host_seed(5);
n = 3000;
pairs = [randi(n, 20000, 2); [7 7]];  % repeats, both directions, a self-loop
ids = sort(randperm(10 * n, n))' - 5 * n;  % negative and positive, spread out
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
path = fullfile(folder, 'random.tsv');
fid = fopen(path, 'w');
fprintf(fid, '%d\t%d\t%.3f\n', [ids(pairs(:, 1)), ids(pairs(:, 2)), rand(size(pairs, 1), 1)]');
fclose(fid);
used = unique(pairs(:));
[~, vertex] = ismember(pairs, used);
keep = vertex(:, 1) ~= vertex(:, 2);
m = numel(used);
expected = spones(sparse([vertex(keep, 1); vertex(keep, 2)], [vertex(keep, 2); vertex(keep, 1)], 1, m, m));
for file = {path, gzip_file(path)}
  [G, got] = readedges(file{1});
  check(isequal(got, ids(used)), '%s: ids differ', file{1});
  check(isequal(G, expected), '%s: the matrix differs from the host''s', file{1});
end
end

function gzip_in_place()
% A .gz read while a relative folder is on the path: no change of folder,
% no temporary file (the host's temporary folder is one of the test's own
% during the call), the path kept, no warning.
folder = scratch();
mkdir(fullfile(folder, 'tools'));
mkdir(fullfile(folder, 'tmp'));
gzip_file(write_file(folder, 'g.txt', sprintf('1 2\n2 3\n')));
start = pwd;
read = @readedges;  % the module under test, found before the folder changes
cleanup = onCleanup(@() leave(start, folder));
cd(folder);
addpath('tools');
before = path_entries();
lastwarn('');
previous = getenv('TMPDIR');
setenv('TMPDIR', fullfile(folder, 'tmp'));
G = read('g.txt.gz');
setenv('TMPDIR', previous);
check(nnz(G) == 4, 'the graph');
check(strcmp(pwd, folder), 'the folder changed to %s', pwd);
check(isequal(path_entries(), before), 'the path changed');
check(isempty(lastwarn()), 'a warning: %s', lastwarn());
left = dir(fullfile(folder, 'tmp'));
check(numel(left) == 2, 'files left in the temporary folder: %s', strjoin({left.name}, ' '));
end

function leave(start, folder)
rmpath('tools');
cd(start);
rmdir(folder, 's');
end

function entries = path_entries()
entries = strsplit(path(), pathsep());
end


function expected = graph_from_pairs(pairs, ids)
% The simple graph of id pairs over the vertices IDS (sorted), built with
% the host's own sparse algebra.
[~, u] = ismember(pairs(:, 1), ids);
[~, v] = ismember(pairs(:, 2), ids);
keep = u ~= v;
n = numel(ids);
expected = spones(sparse([u(keep); v(keep)], [v(keep); u(keep)], 1, n, n));
end

function written_by_pandas()
% The text DataFrame.to_csv writes for an edge table, index and all, in
% each of its usual forms, for a random graph with repeats and loops: read
% by the header's names, it is the graph, never the index as an endpoint.
set_host_seed(11);
m = 2000;
pairs = [randi(300, m, 2) + 1000; 1001 1001];
m = size(pairs, 1);
weight = round(rand(m, 1) * 1000) / 1000;
index = (0:m - 1)';
order = randperm(m)';  % shuffled rows keep their index
nl = sprintf('\n');
forms = {
  % name, header, row format, row values
  'default',            [',source,target,weight' nl],        '%d,%d,%d,%g\n', [index pairs weight]
  'tab',                [sprintf('\tsource\ttarget\tweight') nl], '%d\t%d\t%d\t%g\n', [index pairs weight]
  'named index',        ['edge_id,source,target' nl],        '%d,%d,%d\n',    [index pairs]
  'columns reordered',  ['weight,target,source' nl],         '%g,%d,%d\n',    [weight pairs(:, [2 1])]
  'shuffled, index',    [',source,target,weight' nl],        '%d,%d,%d,%g\n', [index(order) pairs(order, :) weight(order)]
  'no index',           ['source,target,weight' nl],         '%d,%d,%g\n',    [pairs weight]
  'to_string, no index', [sprintf('%7s%8s%8s', 'source', 'target', 'weight') nl], '%7d%8d%8.3f\n', [pairs weight]
};
ids = unique(pairs(:));
expected = graph_from_pairs(pairs, ids);
triangles = reference_triangles(expected);
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
for k = 1:size(forms, 1)
  path = fullfile(folder, sprintf('edges%d.csv', k));
  fid = fopen(path, 'w');
  fprintf(fid, '%s', forms{k, 2});
  fprintf(fid, forms{k, 3}, forms{k, 4}');
  fclose(fid);
  [G, got, info] = readedges(path);
  check(isequal(got, ids), '%s: ids differ (%d vertices, expected %d)', forms{k, 1}, numel(got), numel(ids));
  check(isequal(G, expected), '%s: the graph differs', forms{k, 1});
  check(isequal(cornertally(G), triangles), '%s: triangles differ', forms{k, 1});
  check(isequal(info.columnNames, {'source', 'target'}) || k == 3, '%s: names %s', forms{k, 1}, ...
        strjoin(info.columnNames, ' '));
  loops = sum(pairs(:, 1) == pairs(:, 2));
  check(info.edges == m && info.selfLoops == loops && info.duplicates == m - loops - nnz(expected) / 2, ...
        '%s: %d edges, %d loops, %d duplicates', forms{k, 1}, info.edges, info.selfLoops, info.duplicates);
end
end

function two_mode_files()
% K_{4,3} as network archives write it, each side numbered from 1: the two
% ranges kept apart, no triangle.
text = sprintf('%% bip unweighted\n%% 12 4 3\n');
for l = 1:4
  text = [text sprintf('%d %d 1\n', [repmat(l, 1, 3); 1:3])]; %#ok<AGROW>
end
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
plain = write_file(folder, 'k43.txt', text);
for path = {plain, gzip_file(plain)}
  [G, ids, info] = readedges(path{1});
  check(isequal(full(G), [zeros(4) ones(4, 3); ones(3, 4) zeros(3)]), '%s: not K_{4,3}', path{1});
  check(isequal(ids, [1; 2; 3; 4; 1; 2; 3]), 'ids %s', mat2str(ids'));
  check(isequal(info.side, [1; 1; 1; 1; 2; 2; 2]), 'side %s', mat2str(info.side'));
  check(~any(cornertally(G)), 'triangles in a two-mode graph');
  check(strncmp(info.format, 'two-mode edge list', 18), 'format %s', info.format);
end
[~, ~, info] = readedges(write_file(folder, 'one.txt', sprintf('1 2\n')));
check(isequal(size(info.side), [0 1]), 'side of a one-mode file');
end

function third_output()
nl = sprintf('\n');
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
% Repeats in both directions, self-loops, a header in another order.
plain = write_file(folder, 'g.csv', ['to,w,from' nl '2,0.5,1' nl '1,1,2' nl '3,1,3' nl '2,1,1' nl ...
                                     '3,1,2' nl '4,1,4' nl]);
for path = {plain, gzip_file(plain)}
  [G, ids, info] = readedges(path{1});
  [G1, ids1] = readedges(path{1});
  check(isequal(G, G1) && isequal(ids, ids1), 'three outputs change the first two');
  zipped = numel(path{1}) > 3 && strcmp(path{1}(end-2:end), '.gz');
  formats = {'edge list', 'edge list, gzip'};
  check(strcmp(info.format, formats{1 + zipped}), 'format %s', info.format);
  check(isequal(info.columns, [3 1]) && isequal(info.columnNames, {'from', 'to'}), 'columns %s', ...
        mat2str(info.columns));
  check(info.edges == 6 && info.duplicates == 2 && info.selfLoops == 2, ...
        'edges %d, duplicates %d, selfLoops %d', info.edges, info.duplicates, info.selfLoops);
  check(isequal(sort(fieldnames(info))', sort({'format', 'columns', 'columnNames', 'edges', ...
        'duplicates', 'selfLoops', 'side'})), 'fields %s', strjoin(fieldnames(info)', ' '));
end
[~, ~, info] = readedges(write_file(folder, 'g.mtx', ['%%MatrixMarket matrix coordinate pattern general' ...
                         nl '3 3 2' nl '1 2' nl '2 1' nl]));
check(strcmp(info.format, 'MatrixMarket') && info.duplicates == 1 && isequal(info.columnNames, {'', ''}), ...
      'MatrixMarket info');
end

function empty_warning()
% Raised exactly when the file yields no edge, naming why; off with
% warning('off', ID).
nl = sprintf('\n');
cases = {
  % text, warns, words of the warning
  '',                                   true,  'the file is empty'
  ['# a' nl '% b' nl nl],               true,  'only comments and blank lines'
  ['source,target' nl],                 true,  'line 1, "source,target", was read as a header'
  'alice bob',                          true,  'line 1, "alice bob", was read as a header'
  ['7 7' nl],                           true,  'its one data line is a self-loop'
  ['%%MatrixMarket matrix coordinate pattern general' nl '3 3 0' nl], true, 'declares no entries'
  ['alice bob' nl '1 2' nl],            false, ''
  ['7 7' nl '1 2' nl],                  false, ''
};
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
for k = 1:size(cases, 1)
  path = write_file(folder, sprintf('w%d.txt', k), cases{k, 1});
  lastwarn('');
  evalc('G = readedges(path);');  % evalc keeps the warning's text off the log
  [msg, id] = lastwarn();
  if cases{k, 2}
    check(strcmp(id, 'readedges:empty'), 'case %d: warning "%s", expected readedges:empty', k, id);
    check(~isempty(strfind(msg, [path ': no edge: '])) && ~isempty(strfind(msg, cases{k, 3})), ...
          'case %d: %s', k, msg);
    check(nnz(G) == 0, 'case %d: edges', k);
    quiet = silenced('readedges:empty');
    lastwarn('');
    out = evalc('readedges(path);');
    [~, id] = lastwarn();
    check(isempty(id) && isempty(strfind(out, 'warning')), 'case %d: warned while off: %s', k, out);
    clear quiet
  else
    check(isempty(id), 'case %d: unexpected warning %s', k, id);
  end
end
end

function header_warning()
% A header that names one end only, not where it is read, says which
% columns were read; off with warning('off', ID).
nl = sprintf('\n');
cases = {
  % text, columns read, words of the warning ('' for none)
  ['id,source,weight' nl '7,1,2' nl],             [1 2], 'names one end only, "source" (field 2): the ids were read by place, from fields 1 and 2 ("id" and "source")'
  ['edge_id origin destination' nl '7 1 2' nl],   [1 2], 'names one end only, "destination" (field 3)'
  ['source,dest_node' nl '1,2' nl],               [1 2], ''
  ['   id  source' nl '    7       1' nl],        [1 2], 'names one end only, "source" (field 2)'
};
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
for k = 1:size(cases, 1)
  path = write_file(folder, sprintf('h%d.txt', k), cases{k, 1});
  lastwarn('');
  evalc('[G, ~, info] = readedges(path);');
  [msg, id] = lastwarn();
  check(nnz(G) == 2 && isequal(info.columns, cases{k, 2}), 'case %d: columns %s', k, mat2str(info.columns));
  if isempty(cases{k, 3})
    check(isempty(id), 'case %d: unexpected warning %s', k, id);
    continue
  end
  check(strcmp(id, 'readedges:header'), 'case %d: warning "%s", expected readedges:header', k, id);
  check(~isempty(strfind(msg, [path ': the header on line 1 '])) && ...
        ~isempty(strfind(msg, cases{k, 3})), 'case %d: %s', k, msg);
  quiet = silenced('readedges:header');
  lastwarn('');
  out = evalc('readedges(path);');
  [~, id] = lastwarn();
  check(isempty(id) && isempty(strfind(out, 'warning')), 'case %d: warned while off: %s', k, out);
  clear quiet
end
end

function directed_files()
nl = sprintf('\n');
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
set_host_seed(3);
pairs = [randi(200, 3000, 2); 5 5];
path = fullfile(folder, 'arcs.tsv');
fid = fopen(path, 'w');
fprintf(fid, '%d\t%d\n', pairs');
fclose(fid);
ids = unique(pairs(:));
[~, u] = ismember(pairs(:, 1), ids);
[~, v] = ismember(pairs(:, 2), ids);
keep = u ~= v;
expected = spones(sparse(u(keep), v(keep), 1, numel(ids), numel(ids)));
for file = {path, gzip_file(path)}
  [G, got, info] = readedges(file{1}, 'directed');
  check(isequal(got, ids) && isequal(G, expected), '%s: not the arcs listed', file{1});
  check(info.duplicates == sum(keep) - nnz(expected), 'duplicates %d', info.duplicates);
end
G = readedges(write_file(folder, 'rev.csv', ['target,source' nl '2,1' nl]), "directed");
check(isequal(full(G), [0 1; 0 0]), 'target before source: %s', mat2str(full(G)));
end

function home_folder()
folder = scratch();
before = getenv('HOME');
cleanup = onCleanup(@() restore_home(before, folder));
write_file(folder, 'g.txt', sprintf('1 2\n2 3\n'));
setenv('HOME', folder);
G = readedges('~/g.txt');
check(nnz(G) == 4, 'the graph read through ~/');
end

function restore_home(home, folder)
setenv('HOME', home);
rmdir(folder, 's');
end

function bounded_memory()
% Neither a size line nor an endless line can ask for all of memory.
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
huge = write_file(folder, 'huge.mtx', sprintf(['%%%%MatrixMarket matrix coordinate pattern general\n' ...
                  '2147483647 2147483647 1\n1 2\n']));
try
  readedges(huge);
  error('hosttest:check', 'a size line of 2^31 - 1 vertices read (80 GiB or more)');
catch err
  if strcmp(err.identifier, 'hosttest:check')
    rethrow(err);
  end
  check(strcmp(err.identifier, 'readedges:outOfMemory'), 'identifier %s: %s', err.identifier, err.message);
  check(~isempty(strfind(err.message, [huge ', line 2: 2147483647 vertices need 80.0 GiB or more'])), ...
        'message %s', err.message);
end
if exist('/dev/zero', 'file')
  check_error(@() readedges('/dev/zero'), 'readedges:format', ['/dev/zero, line 1: a line of 64 MiB ' ...
              'or more, longer than any edge list''s (binary data, or text without line ends): "' ...
              repmat('\0', 1, 48) '..."']);
end
end
