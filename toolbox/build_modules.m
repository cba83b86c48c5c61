function built = build_modules(outdir)
%BUILD_MODULES  Compile the tritally modules from source.
%   BUILD_MODULES compiles each module whose sources are present into the
%   folder that holds this file, with the host's own mex command, and says
%   what it built. It works from any current folder. The modules, their
%   sources and the flags come from sources.txt at the root of the source
%   tree, the list that CMake and the Octave package read too:
%
%     Octave          mkoctfile --mex, with CXXFLAGS set to the
%                     optimisation, symbol visibility and C++ standard
%                     of sources.txt (-O3 -DNDEBUG -falign-loops=64
%                     -fvisibility=hidden -std=c++17)
%     MATLAB, GCC or  mex -R2018a (the interleaved-complex API, R2018a or
%     Clang           later), CXXFLAGS='$CXXFLAGS -std=c++17',
%                     CXXOPTIMFLAGS='-O3 -DNDEBUG -falign-loops=64'
%     MATLAB,         mex -R2018a, COMPFLAGS='$COMPFLAGS /std:c++17',
%     Microsoft C++   OPTIMFLAGS='/O2 /DNDEBUG'
%
%   In MATLAB, choose the C++ compiler once with mex -setup C++.
%
%   readedges reads gzip through zlib (-lz). Where that build fails (no
%   zlib, as with MATLAB on Windows) it is built again with
%   -DTRITALLY_NO_ZLIB, and BUILD_MODULES says so: that readedges reads
%   plain files only and refuses gzip files with readedges:compression.
%
%   BUILD_MODULES(OUTDIR) writes the modules to OUTDIR instead.
%
%   BUILT = BUILD_MODULES(...) returns the names of the modules built.
%
%   See also CORNERTALLY, WEDGEPROBE, READEDGES.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if nargin < 1
  outdir = here;
end
list = read_source_list(fullfile(root, 'sources.txt'));
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if isOctave
  flags = octave_flags(list);
else
  flags = matlab_flags(list);
end
built = {};
for k = 1:numel(list.MODULES)
  name = list.MODULES{k};
  files = [list.BRIDGE, list.HOST, field_or_empty(list, [name '_ALGORITHMS']), ...
           field_or_empty(list, [name '_ENTRY'])];
  sources = cellfun(@(f) fullfile(root, f), files, 'UniformOutput', false);
  libs = field_or_empty(list, [name '_LIBS']);
  if ~all(cellfun(@(f) exist(f, 'file') == 2, sources))
    fprintf('build_modules: skipping %s (sources not found)\n', name);
    continue
  end
  clear(name);  % release a loaded copy before it is overwritten
  [status, output] = build_module(isOctave, flags, root, outdir, name, sources, libs);
  if status ~= 0 && any(strcmp(libs, '-lz'))
    fprintf('build_modules: %s without zlib (-DTRITALLY_NO_ZLIB): gzip files not read\n', name);
    libs = [libs(~strcmp(libs, '-lz')), {'-DTRITALLY_NO_ZLIB'}];
    [status, output] = build_module(isOctave, flags, root, outdir, name, sources, libs);
  end
  if status ~= 0
    error('build_modules:failed', 'building %s failed:\n%s', name, output);
  end
  fprintf('build_modules: built %s in %s\n', name, outdir);
  built{end + 1} = name; %#ok<AGROW>
end
rehash();  % let the path see the new modules ahead of the help files
end

function [status, output] = build_module(isOctave, flags, root, outdir, name, sources, libs)
% Compiles one module; status 0 when it built.
if isOctave
  % mkoctfile quotes the sources but not the output when it links, so a
  % folder whose path holds a space would be split there: the module is
  % then linked from within OUTDIR under its bare name. Only then, since a
  % change of folder breaks the caller's relative path entries
  % (addpath toolbox), which Octave warns about and drops.
  % (The sources and root are absolute: this file's own folder.)
  target = fullfile(make_absolute_filename(outdir), [name '.mex']);
  if any(isspace(target))
    previous = cd(outdir);
    back = onCleanup(@() cd(previous)); %#ok<NASGU>
    target = [name '.mex'];
  end
  [output, status] = build_in_octave(flags, {'--mex', ['-I' root], '-o', target, ...
                                             sources{:}, libs{:}});
  return
end
status = 0;
output = '';
try
  mex(flags{:}, ['-I' root], '-outdir', outdir, '-output', name, sources{:}, libs{:});
catch err
  status = 1;
  output = err.message;
end
end

function flags = octave_flags(list)
% mkoctfile reads the compiler flags from CXXFLAGS in its environment, in
% place of its default -g -O2.
flags = sprintf('%s %s -std=c++%s', strjoin(list.GCC_OPTIMIZE, ' '), ...
                strjoin(list.GCC_VISIBILITY, ' '), list.CXX_STANDARD{1});
end

function [output, status] = build_in_octave(cxxflags, args)
previous = getenv('CXXFLAGS');
restore = onCleanup(@() setenv('CXXFLAGS', previous));
setenv('CXXFLAGS', cxxflags);
[output, status] = mkoctfile(args{:});
end

function flags = matlab_flags(list)
% Microsoft's compiler and those that take its options read COMPFLAGS and
% OPTIMFLAGS; GCC and Clang (Linux, macOS, MinGW on Windows) CXXFLAGS and
% CXXOPTIMFLAGS. Each default is extended or replaced, not dropped: mex's
% own flags (position-independent code, threads, exceptions) stay.
standard = list.CXX_STANDARD{1};
compiler = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(compiler)
  error('build_modules:noCompiler', 'no C++ compiler is set up for mex: run mex -setup C++');
end
if ispc() && ~strcmpi(compiler(1).Manufacturer, 'GNU')
  flags = {'-R2018a', ['COMPFLAGS=$COMPFLAGS /std:c++' standard], ...
           ['OPTIMFLAGS=' strjoin(list.MSVC_OPTIMIZE, ' ')]};
else
  flags = {'-R2018a', ['CXXFLAGS=$CXXFLAGS -std=c++' standard], ...
           ['CXXOPTIMFLAGS=' strjoin(list.GCC_OPTIMIZE, ' ')]};
end
end

function list = read_source_list(file)
% Each line NAME = words (or NAME += words) of the file becomes the field
% NAME, a cell array of the words; '#' starts a comment.
if exist(file, 'file') ~= 2
  error('build_modules:noSourceList', 'the source list %s is missing', file);
end
lines = regexp(fileread(file), '\r?\n', 'split');
list = struct();
for k = 1:numel(lines)
  parts = regexp(lines{k}, '^\s*([A-Za-z_]\w*)\s*(\+?)=(.*)$', 'tokens', 'once');
  if isempty(parts)
    continue
  end
  words = regexp(regexprep(parts{3}, '#.*$', ''), '\S+', 'match');  % a comment, as make reads it
  if ~isempty(parts{2}) && isfield(list, parts{1})
    words = [list.(parts{1}), words];
  end
  list.(parts{1}) = words;
end
for required = {'MODULES', 'BRIDGE', 'HOST', 'CXX_STANDARD', 'GCC_OPTIMIZE', 'GCC_VISIBILITY', ...
                'MSVC_OPTIMIZE'}
  if ~isfield(list, required{1})
    error('build_modules:noSourceList', '%s gives no %s', file, required{1});
  end
end
end

function value = field_or_empty(list, name)
if isfield(list, name)
  value = list.(name);
else
  value = {};
end
end
