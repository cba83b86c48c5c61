function built = build_modules(outdir)
%BUILD_MODULES  Compile the tritally modules from source.
%   BUILD_MODULES compiles each module whose sources are present into the
%   folder that holds this file, with the host's own mex command, and says
%   what it built. It works from any current folder. The modules, their
%   sources and the flags come from sources.txt at the root of the source
%   tree, the list that CMake and the Octave package read too:
%
%     Octave          mkoctfile --mex, with CXXFLAGS set to the
%                     optimisation and symbol visibility of sources.txt
%                     (-O3 -DNDEBUG -falign-loops=64 -fvisibility=hidden)
%     MATLAB, GCC or  mex -R2018a (the interleaved-complex API, R2018a or
%     Clang           later), CXXOPTIMFLAGS='-O3 -DNDEBUG -falign-loops=64'
%     MATLAB,         mex -R2018a, OPTIMFLAGS='/O2 /DNDEBUG'
%     Microsoft C++
%
%   The C++ standard is the compiler's own default: the sources are C++11,
%   and a compiler whose default is older stops with an error that names
%   the flag to add. In MATLAB, choose the C++ compiler once with
%   mex -setup C++.
%
%   In MATLAB every module is linked with -lut as well (libut, in MATLAB's
%   own library folder on every platform): Ctrl-C reaches a running call
%   through utIsInterruptPending, a function of libut that MATLAB exports
%   but does not document, the one undocumented symbol the modules use.
%   A MATLAB release without it cannot link the modules (mex leaves no
%   symbol undefined on any platform): BUILD_MODULES stops with
%   build_modules:failed and the linker's message naming the symbol. A
%   module built elsewhere and loaded into such a release fails to load,
%   with MATLAB's message naming the same symbol; it never runs without it.
%
%   readedges reads gzip through zlib (-lz). Where that build fails (no
%   zlib, as with MATLAB on Windows) it is built again with
%   -DTRITALLY_NO_ZLIB, and BUILD_MODULES says so once that build has
%   succeeded: that readedges reads plain files only and refuses gzip files
%   with readedges:compression. Where both fail, the error gives the
%   compiler's output of both builds.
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
  if ~isOctave
    libs = [libs, field_or_empty(list, 'MATLAB_LIBS')];
  end
  if ~all(cellfun(@(f) exist(f, 'file') == 2, sources))
    fprintf('build_modules: skipping %s (sources not found)\n', name);
    continue
  end
  clear(name);  % release a loaded copy before it is overwritten
  [status, output] = build_module(isOctave, flags, root, outdir, name, sources, libs);
  withoutZlib = false;
  if status ~= 0 && any(strcmp(libs, '-lz'))
    first = output;
    libs = [libs(~strcmp(libs, '-lz')), {'-DTRITALLY_NO_ZLIB'}];
    [status, output] = build_module(isOctave, flags, root, outdir, name, sources, libs);
    withoutZlib = status == 0;
    if status ~= 0
      output = sprintf('with zlib (-lz):\n%s\nwithout zlib (-DTRITALLY_NO_ZLIB):\n%s', first, output);
    end
  end
  if status ~= 0
    error('build_modules:failed', 'building %s failed:\n%s', name, output);
  end
  if withoutZlib
    fprintf('build_modules: built %s in %s without zlib (-DTRITALLY_NO_ZLIB): gzip files not read\n', ...
            name, outdir);
  else
    fprintf('build_modules: built %s in %s\n', name, outdir);
  end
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
flags = sprintf('%s %s', strjoin(list.GCC_OPTIMIZE, ' '), strjoin(list.GCC_VISIBILITY, ' '));
end

function [output, status] = build_in_octave(cxxflags, args)
previous = getenv('CXXFLAGS');
restore = onCleanup(@() setenv('CXXFLAGS', previous));
setenv('CXXFLAGS', cxxflags);
[output, status] = mkoctfile(args{:});
end

function flags = matlab_flags(list)
% Microsoft's compiler and those that take its options read OPTIMFLAGS;
% GCC and Clang (Linux, macOS, MinGW on Windows) CXXOPTIMFLAGS. Only the
% optimisation is replaced: mex's own flags (position-independent code,
% threads, exceptions, the standard) stay.
compiler = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(compiler)
  error('build_modules:noCompiler', 'no C++ compiler is set up for mex: run mex -setup C++');
end
if ispc() && ~strcmpi(compiler(1).Manufacturer, 'GNU')
  flags = {'-R2018a', ['OPTIMFLAGS=' strjoin(list.MSVC_OPTIMIZE, ' ')]};
else
  flags = {'-R2018a', ['CXXOPTIMFLAGS=' strjoin(list.GCC_OPTIMIZE, ' ')]};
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
for required = {'MODULES', 'BRIDGE', 'HOST', 'GCC_OPTIMIZE', 'GCC_VISIBILITY', 'MSVC_OPTIMIZE'}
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
