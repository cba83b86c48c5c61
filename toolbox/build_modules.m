function built = build_modules(outdir)
%BUILD_MODULES  Compile the cornertally, wedgeprobe and readedges modules.
%   BUILD_MODULES compiles each module whose sources are present into the
%   folder that holds this file, with the host's own mex command (Octave:
%   mkoctfile --mex; MATLAB: mex -largeArrayDims with the optimiser on), and
%   says what it built. It works from any current folder.
%
%   BUILD_MODULES(OUTDIR) writes the modules to OUTDIR instead.
%
%   BUILT = BUILD_MODULES(...) returns the names of the modules built.
%
%   readedges reads gzip through zlib (-lz). Where that build fails (no
%   zlib, as with MATLAB on Windows) it is built again with
%   -DTRITALLY_NO_ZLIB: plain files only, gzip files refused with
%   readedges:compression; BUILD_MODULES says so.
%
%   See also CORNERTALLY, WEDGEPROBE, READEDGES.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if nargin < 1
  outdir = here;
end
bridge = {'bridge/graph_view.cpp', 'bridge/run_control.cpp', 'bridge/host_bridge.cpp'};
modules = {
  'cornertally', [bridge, {'tally/triangle_tally.cpp', 'tally/cornertally_mex.cpp'}], {}
  'wedgeprobe',  [bridge, {'closure/degree_bins.cpp', 'closure/random_source.cpp', ...
                           'closure/wedge_sampling.cpp', 'closure/wedgeprobe_mex.cpp'}], {}
  'readedges',   [bridge, {'loader/edge_reader.cpp', 'loader/readedges_mex.cpp'}], {'-lz'}
};
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
built = {};
for k = 1:size(modules, 1)
  name = modules{k, 1};
  sources = cellfun(@(f) fullfile(root, f), modules{k, 2}, 'UniformOutput', false);
  if ~all(cellfun(@(f) exist(f, 'file') == 2, sources))
    fprintf('build_modules: skipping %s (sources not found)\n', name);
    continue
  end
  clear(name);  % release a loaded copy before it is overwritten
  [status, output] = compile(isOctave, name, sources, modules{k, 3}, root, outdir);
  if status ~= 0 && ~isempty(modules{k, 3})
    fprintf('build_modules: %s without zlib (-DTRITALLY_NO_ZLIB): gzip files not read\n', name);
    [status, output] = compile(isOctave, name, sources, {'-DTRITALLY_NO_ZLIB'}, root, outdir);
  end
  if status ~= 0
    error('build_modules:failed', 'building %s failed:\n%s', name, output);
  end
  fprintf('build_modules: built %s in %s\n', name, outdir);
  built{end + 1} = name; %#ok<AGROW>
end
rehash();  % let the path see the new modules ahead of the help files
end

function [status, output] = compile(isOctave, name, sources, extra, root, outdir)
% Compiles one module; status 0 when it built.
if isOctave
  target = fullfile(outdir, [name '.mex']);
  [output, status] = mkoctfile('--mex', '-DNDEBUG', ['-I' root], '-o', target, sources{:}, extra{:});
  return
end
output = '';
status = 0;
try
  mex('-largeArrayDims', '-O', '-DNDEBUG', ['-I' root], '-outdir', outdir, ...
      '-output', name, sources{:}, extra{:});
catch err
  output = err.message;
  status = 1;
end
end
