function tests = help_tests(root)
%HELP_TESTS  Every function's help text exists and its example runs.
names = {'cornertally', 'edgetally', 'directedtally', 'wedgeprobe', 'clusteringstats', ...
         'clusteringcurve', 'readedges', 'tritally_data', 'build_modules'};
tests = cell(numel(names), 2);
for k = 1:numel(names)
  tests(k, :) = {['help: ' names{k}], @() help_and_example(names{k}, root)};
end
tests(end + 1, :) = {'tritally_data: the bundled graph, names refused', @() bundled_data(root)};
tests(end + 1, :) = {'Contents and README: the release that sources.txt gives', @() release(root)};
tests(end + 1, :) = {'README: the example under Use runs as written from any folder', ...
                     @() readme_example(root)};
end

function release(root)
% Contents.m holds the release as a literal, which ver reads; the README
% names the package file. Both say what sources.txt says.
listed = regexp(fileread(fullfile(root, 'sources.txt')), '(?m)^VERSION\s*=\s*(\S+)', ...
                'tokens', 'once');
check(~isempty(listed), 'sources.txt gives no VERSION');
contents = regexp(fileread(fullfile(root, 'toolbox', 'Contents.m')), ...
                  '(?m)^% Version (\S+)', 'tokens', 'once');
check(~isempty(contents) && strcmp(contents{1}, listed{1}), ...
      'Contents.m names version %s, sources.txt %s', strjoin(contents, ''), listed{1});
named = regexp(fileread(fullfile(root, 'README.md')), 'tritally-(\d[\w.]*\d)\.tar', 'tokens');
check(~isempty(named), 'the README names no package file');
for k = 1:numel(named)
  check(strcmp(named{k}{1}, listed{1}), 'the README names tritally-%s, sources.txt %s', ...
        named{k}{1}, listed{1});
end
end

function readme_example(root)
% The indented block after "## Use", run from an empty folder of its own:
% it reads the bundled graph and counts its published triangles.
text = fileread(fullfile(root, 'README.md'));
section = regexp(text, '## Use\s*\n\n((?:    [^\n]*\n)+)', 'tokens', 'once');
check(~isempty(section), 'no example under "## Use" in the README');
code = regexprep(section{1}, '(?m)^    ', '');
check(~isempty(strfind(code, 'readedges(')), 'the README example reads no file:\n%s', code);
start = pwd;
scratch = tempname();
mkdir(scratch);
back = onCleanup(@() leave(start, scratch));
cd(scratch);
[T, P] = readme_run(code);
check(sum(T) / 3 == 1612010, 'the README example counts %d triangles', sum(T) / 3);
check(numel(P) == 8, 'the README example gives %d bins', numel(P));
end

function [T, P] = readme_run(code__)
evalc(code__);
end

function bundled_data(root)
% The same file by every name the help gives, from another folder; any
% other argument refused with the call form.
start = pwd;
back = onCleanup(@() cd(start));
cd(tempdir());
file = tritally_data('facebook');
check(exist(file, 'file') == 2, 'tritally_data gives %s, not a file', file);
check(strcmp(tritally_data(), file) && strcmp(tritally_data('FaceBook'), file), ...
      'tritally_data: another file by another name');
% Byte for byte the source tree's copy (the package installs its own).
fid = fopen(file, 'rb'); got = fread(fid, Inf, 'uint8=>uint8'); fclose(fid);
fid = fopen(fullfile(root, 'data', 'facebook_combined.txt'), 'rb');
want = fread(fid, Inf, 'uint8=>uint8'); fclose(fid);
check(isequal(got, want), '%s is not the bundled graph', file);
message = 'expects the name of a bundled graph (''facebook''): file = tritally_data(name)';
for bad = {'karate', 'data/facebook_combined.txt', 42, {'facebook'}, ['facebook'; 'facebook']}
  check_error(@() tritally_data(bad{1}), 'tritally_data:input', message);
end
end

function help_and_example(name, ~)
text = evalc(['help ' name]);
check(~isempty(strfind(upper(text), [upper(name) '  '])), 'no H1 line in help %s', name);
check(~isempty(strfind(text, 'See also')), 'no "See also" in help %s', name);
example = example_code(text);
if strcmp(name, 'build_modules')
  return  % its use is the build itself, tested elsewhere
end
check(~isempty(example), 'no example in help %s', name);
% An example runs from any folder: here an empty one of its own.
start = pwd;
scratch = tempname();
mkdir(scratch);
back = onCleanup(@() leave(start, scratch));
cd(scratch);
run_example(example);
end

function leave(start, scratch)
cd(start);
rmdir(scratch, 's');
end

function code = example_code(text)
% The lines after "Example:" that are indented deeper than it.
lines = strsplit(text, sprintf('\n'));
at = find(~cellfun(@isempty, regexp(lines, '^\s*Example:\s*$')), 1);
code = '';
if isempty(at)
  return
end
depth = numel(regexp(lines{at}, '^\s*', 'match', 'once'));
for k = at + 1:numel(lines)
  if isempty(strtrim(lines{k})) || numel(regexp(lines{k}, '^\s*', 'match', 'once')) <= depth
    break
  end
  code = [code, strtrim(lines{k}), sprintf('\n')]; %#ok<AGROW>
end
end

function run_example(code__)
evalc(code__);
end
