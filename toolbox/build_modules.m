function built = build_modules(outdir)
%BUILD_MODULES  Compile the cornertally and wedgeprobe modules from source.
%   BUILD_MODULES compiles each module whose sources are present into the
%   folder that holds this file, with the host's own mex command (Octave:
%   mkoctfile --mex; MATLAB: mex -largeArrayDims with the optimiser on), and
%   says what it built. It works from any current folder.
%
%   BUILD_MODULES(OUTDIR) writes the modules to OUTDIR instead.
%
%   BUILT = BUILD_MODULES(...) returns the names of the modules built.
%
%   See also CORNERTALLY, WEDGEPROBE.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if nargin < 1
  outdir = here;
end
bridge = {'bridge/graph_view.cpp', 'bridge/run_control.cpp', 'bridge/host_bridge.cpp'};
modules = {
  'cornertally', [bridge, {'tally/triangle_tally.cpp', 'tally/cornertally_mex.cpp'}]
  'wedgeprobe',  [bridge, {'closure/degree_bins.cpp', 'closure/random_source.cpp', ...
                           'closure/wedge_sampling.cpp', 'closure/wedgeprobe_mex.cpp'}]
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
  if isOctave
    target = fullfile(outdir, [name '.mex']);
    [output, status] = mkoctfile('--mex', '-DNDEBUG', ['-I' root], '-o', target, sources{:});
    if status ~= 0
      error('build_modules:failed', 'building %s failed:\n%s', name, output);
    end
  else
    mex('-largeArrayDims', '-O', '-DNDEBUG', ['-I' root], '-outdir', outdir, ...
        '-output', name, sources{:});
  end
  fprintf('build_modules: built %s in %s\n', name, outdir);
  built{end + 1} = name; %#ok<AGROW>
end
rehash();  % let the path see the new modules ahead of the help files
end
