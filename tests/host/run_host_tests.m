function failures = run_host_tests(moduleDir, root, suites)
%RUN_HOST_TESTS  Run every host test against the modules in MODULEDIR.
%   FAILURES = RUN_HOST_TESTS(MODULEDIR, ROOT) puts MODULEDIR ahead of the
%   toolbox of the source tree ROOT on the path, runs each test, prints one
%   line per test and the closing line "N passed, N failed, N skipped", and
%   returns the number of failures. A test that cannot run here (its data
%   is absent, or the module lacks what it tests) calls SKIP_TEST and is
%   counted as skipped, not passed. Runs in Octave and MATLAB.
%
%   With MODULEDIR 'pkg:NAME', the installed Octave package NAME is loaded
%   and tested instead, the toolbox only trailing the path.
%
%   RUN_HOST_TESTS(MODULEDIR, ROOT, SUITES) runs only the named suites, a
%   cell array such as {'cornertally_tests'}.

here = fileparts(mfilename('fullpath'));
addpath(here);
if strncmp(moduleDir, 'pkg:', 4)
  pkg('load', moduleDir(5:end));
  addpath(fullfile(root, 'toolbox'), '-end');
else
  addpath(fullfile(root, 'toolbox'));
  addpath(moduleDir);  % ahead of any modules built into the toolbox
end
rehash();
fprintf('testing cornertally from %s\n', which('cornertally'));
if nargin < 3
  suites = {'cornertally_tests', 'measures_tests', 'wedgeprobe_tests', 'clusteringstats_tests', ...
            'clusteringcurve_tests', ...
            'hostile_tests', 'help_tests', 'readedges_tests', 'real_graph_tests', ...
            'soak_tests', 'build_tests'};
end
passed = 0;
failures = 0;
skipped = 0;
for s = 1:numel(suites)
  tests = feval(suites{s}, root);
  for t = 1:size(tests, 1)
    name = tests{t, 1};
    try
      tests{t, 2}();
      passed = passed + 1;
      fprintf('ok    %s\n', name);
    catch err
      if strcmp(err.identifier, 'tests:skipped')
        skipped = skipped + 1;
        fprintf('skip  %s\n      %s\n', name, err.message);
        continue
      end
      failures = failures + 1;
      fprintf('FAIL  %s\n      %s\n', name, strrep(err.message, sprintf('\n'), sprintf('\n      ')));
    end
  end
end
fprintf('%d passed, %d failed, %d skipped\n', passed, failures, skipped);
end
