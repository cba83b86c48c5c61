function tests = build_tests(root)
%BUILD_TESTS  build_modules compiles working modules from any folder.
tests = {'build_modules: builds working modules elsewhere', @() builds_elsewhere(root)};
end

function builds_elsewhere(root)
% Every module that sources.txt lists is built.
listed = regexp(fileread(fullfile(root, 'sources.txt')), '(?m)^MODULES\s*\+?=([^\n]*)', 'tokens');
listed = regexp(strjoin(cellfun(@(t) t{1}, listed, 'UniformOutput', false), ' '), '\S+', 'match');
out = tempname();
mkdir(out);
start = pwd;
cleanup = onCleanup(@() leave(start, out, listed));
cd(tempdir());
built = build_modules(out);
check(isequal(built, listed), 'built: %s', strjoin(built, ', '));
cd(out);  % the current folder comes first on the path
rehash();
check(strncmp(which('cornertally'), out, numel(out)), 'cornertally not taken from %s', out);
check(isequal(cornertally(sparse(ones(4) - eye(4))), [3; 3; 3; 3]), 'built cornertally');
check(isequal(wedgeprobe(sparse(ones(4) - eye(4)), [0 Inf], 10), 1), 'built wedgeprobe');
check(strncmp(which('readedges'), out, numel(out)), 'readedges not taken from %s', out);
bundled = fullfile(root, 'data', 'facebook_combined.txt');
check(nnz(readedges(bundled)) == 2 * 88234, 'built readedges');
end

function leave(start, out, modules)
cd(start);
clear(modules{:});
rmdir(out, 's');
rehash();
end
