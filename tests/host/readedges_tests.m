function tests = readedges_tests(~)
%READEDGES_TESTS  Host tests of readedges: {name, function} rows.
tests = {
  'readedges: files give the graphs they describe, plain and gzip', @good_files
  'readedges: bad files give their error naming file and line',     @bad_files
  'readedges: argument errors',                                     @argument_errors
  'readedges: result classes, ids beyond 2^53 as int64',            @result_classes
  'readedges: agrees with host algebra on a random list',           @agrees_with_host_algebra
  'readedges: gzip read in place, folder and path untouched',       @gzip_in_place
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
msg = 'expects a file name: [G, ids] = readedges(file)';
folder = scratch();
cleanup = onCleanup(@() rmdir(folder, 's'));
file = write_file(folder, 'g.txt', sprintf('1 2\n'));
check_error(@() readedges(), 'readedges:input', msg);
check_error(@() readedges(file, file), 'readedges:input', msg);
check_error(@() readedges(42), 'readedges:input', msg);
check_error(@() readedges(''), 'readedges:input', msg);
check_error(@() readedges(['ab'; 'cd']), 'readedges:input', msg);
check_error(@() readedges({file}), 'readedges:input', msg);
check_error(@() three_outputs(file), 'readedges:input', 'too many outputs: [G, ids] = readedges(file)');
% A NUL would cut the name short, and another file be read: here g.txt.
check_error(@() readedges([file char(0) '.gz']), 'readedges:input', 'the file name holds a NUL character: [G, ids] = readedges(file)');
end

function three_outputs(file)
[a, b, c] = readedges(file); %#ok<ASGLU>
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

