function tests = help_tests(root)
%HELP_TESTS  Every function's help text exists and its example runs.
names = {'cornertally', 'edgetally', 'directedtally', 'wedgeprobe', 'clusteringstats', ...
         'readedges', 'build_modules'};
tests = cell(numel(names), 2);
for k = 1:numel(names)
  tests(k, :) = {['help: ' names{k}], @() help_and_example(names{k}, root)};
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
