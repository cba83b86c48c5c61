function tests = package_tests(~)
%PACKAGE_TESTS  The installed Octave package describes itself.
%   Run against an installed and loaded package (run_host_tests with
%   'pkg:tritally'), from a folder outside the source tree.
tests = {
  'package: INDEX names every installed function', @() indexes_installed()
  'package: help tritally lists every function', @() lists_functions()
  'package: pkg describe tritally', @() describes_itself()
};
end

function indexes_installed()
% Every function file the package installs, compiled or not, is in the INDEX
% (and so in pkg describe); tritally.m and Contents.m are the listing itself.
desc = pkg('list', 'tritally');
files = [dir(fullfile(desc{1}.dir, '*.m')); dir(fullfile(desc{1}.archprefix, '*', '*.mex'))];
[~, names] = cellfun(@fileparts, {files.name}, 'UniformOutput', false);
names = setdiff(unique(names), {'tritally', 'Contents'});
check(any(strcmp(names, 'cornertally')), 'no compiled modules installed');
missing = setdiff(names, indexed_functions());
check(isempty(missing), 'installed but not in the INDEX: %s', strjoin(missing, ', '));
end

function names = indexed_functions()
% The function names in the package's INDEX: the lines indented by one space.
desc = pkg('list', 'tritally');
check(~isempty(desc), 'tritally is not installed');
text = fileread(fullfile(desc{1}.dir, 'packinfo', 'INDEX'));
names = regexp(text, '(?m)^ (\w+)\s*$', 'tokens');
names = cellfun(@(c) c{1}, names, 'UniformOutput', false);
check(~isempty(names), 'no functions in the INDEX');
end

function lists_functions()
text = evalc('help tritally');
for name = indexed_functions()
  check(~isempty(regexp(text, ['\<' name{1} '\s+-'], 'once')), ...
        'help tritally does not list %s:\n%s', name{1}, text);
  check(exist(name{1}) ~= 0, '%s is listed but not on the path', name{1}); %#ok<EXIST>
end
end

function describes_itself()
[desc, flag] = pkg('describe', 'tritally');
check(strcmp(flag{1}, 'Loaded'), 'tritally is %s, not Loaded', flag{1});
check(strcmp(desc{1}.name, 'tritally'), 'described as %s', desc{1}.name);
provides = [desc{1}.provides{:}];
check(isequal(sort(indexed_functions()), sort([provides.functions])), ...
      'pkg describe lists %s', strjoin([provides.functions], ', '));
text = evalc('pkg describe -verbose tritally');
check(~isempty(strfind(text, 'cornertally')), 'pkg describe -verbose:\n%s', text);
end
