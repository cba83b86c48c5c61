function out = sigint_child(fn, setup, call, after, settle)
%SIGINT_CHILD  Send SIGINT to a child octave-cli in the middle of a call.
%   OUT = SIGINT_CHILD(FN, SETUP, CALL, AFTER, SETTLE) writes a script that
%   adds the folder of the function FN to the path, runs the lines SETUP,
%   marks that it has started, runs CALL inside a try that prints the
%   error's identifier (or 'ran to its end'), then runs the lines AFTER.
%   The child is sent SIGINT SETTLE seconds after the mark appears, waited
%   for (and killed if it outlives the wait), and all it printed is OUT.
%   SETUP and AFTER are cell arrays of lines; CALL is one line.  Skips the
%   test where there is no SIGINT or no octave-cli beside this Octave.
if exist('OCTAVE_VERSION', 'builtin') == 0 || ispc()
  skip_test('needs Octave on a system with SIGINT');
end
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
if ~exist(octave, 'file')
  skip_test('no octave-cli beside this Octave');
end
base = tempname();
started = [base '.started'];
script = [base '.m'];
cleanup = onCleanup(@() delete_files({script, started, [base '.out'], [base '.pid']}));
fid = fopen(script, 'w');
fprintf(fid, 'addpath(''%s'');\n', fileparts(which(fn)));
fprintf(fid, '%s\n', setup{:});
fprintf(fid, 'fclose(fopen(''%s'', ''w''));\n', started);
fprintf(fid, 'try\n  %s\n  disp(''ran to its end'');\n', call);
fprintf(fid, 'catch err\n  disp(err.identifier);\nend\n');
fprintf(fid, '%s\n', after{:});
fclose(fid);
system(sprintf('"%s" --norc --no-history -q "%s" > "%s.out" 2>&1 & echo $! > "%s.pid"', ...
               octave, script, base, base));
pid = str2double(fileread([base '.pid']));
for wait = 1:1200
  if exist(started, 'file'), break; end
  pause(0.05);
end
pause(settle);
system(sprintf('kill -INT %d', pid));
for wait = 1:1200
  [~, alive] = system(sprintf('kill -0 %d 2>/dev/null; echo $?', pid));
  if str2double(alive) ~= 0, break; end
  pause(0.05);
end
if str2double(alive) == 0
  system(sprintf('kill -KILL %d', pid));
end
out = fileread([base '.out']);
end

function delete_files(names)
for k = 1:numel(names)
  if exist(names{k}, 'file'), delete(names{k}); end
end
end
