function tests = build_tests(root)
%BUILD_TESTS  build_modules compiles working modules from any folder.
tests = {'build_modules: builds working modules in a folder whose path holds spaces', ...
         @() builds_elsewhere(root)};
end

function builds_elsewhere(root)
% A copy of the source tree under a path with spaces (as under "/Users/Jane
% Doe" or "My Documents"), built from another folder into its own toolbox
% folder, as a user does: every module that sources.txt lists is built.
listed = regexp(fileread(fullfile(root, 'sources.txt')), '(?m)^MODULES\s*\+?=([^\n]*)', 'tokens');
listed = regexp(strjoin(cellfun(@(t) t{1}, listed, 'UniformOutput', false), ' '), '\S+', 'match');
tree = [tempname() ' tree with spaces'];
mkdir(tree);
for part = {'bridge', 'tally', 'closure', 'loader', 'toolbox', 'sources.txt'}
  copyfile(fullfile(root, part{1}), fullfile(tree, part{1}));
end
out = fullfile(tree, 'toolbox');
start = pwd;
addpath(out);
cleanup = onCleanup(@() leave(start, tree, out, listed));
cd(tempdir());
built = build_modules();
check(isequal(built, listed), 'built: %s', strjoin(built, ', '));
rehash();
check(strncmp(which('cornertally'), out, numel(out)), 'cornertally not taken from %s', out);
check(isequal(cornertally(sparse(ones(4) - eye(4))), [3; 3; 3; 3]), 'built cornertally');
check(isequal(wedgeprobe(sparse(ones(4) - eye(4)), [0 Inf], 10), 1), 'built wedgeprobe');
check(strncmp(which('readedges'), out, numel(out)), 'readedges not taken from %s', out);
bundled = fullfile(root, 'data', 'facebook_combined.txt');
check(nnz(readedges(bundled)) == 2 * 88234, 'built readedges');
end

function leave(start, tree, out, modules)
cd(start);
clear(modules{:});
rmpath(out);
rmdir(tree, 's');
rehash();
end
