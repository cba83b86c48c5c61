function tests = soak_tests(~)
%SOAK_TESTS  Ten thousand calls of each module, valid and invalid input in
%   turn, leave the resident memory of the host process flat.
tests = {'soak: 10^4 calls of each module, memory flat', @soak};
end

function soak()
G = random_graph(400, 0.03, 5);
sep = [0 4 8 16 Inf];
calls = 10000;
bound = 16;  % MiB
files = {[tempname() '.txt'], [tempname() '.txt']};  % a graph, a bad line
cleanup = onCleanup(@() cellfun(@delete, files));
fid = fopen(files{1}, 'w');
fprintf(fid, '%d %d\n', [randi(50, 1, 200); randi(50, 1, 200)]);
fclose(fid);
fid = fopen(files{2}, 'w');
fprintf(fid, '1 2\n2 x\n');
fclose(fid);
for k = 1:500  % warm-up: the host's own caches settle first
  one_round(G, sep, k, files);
end
before = resident_mib();
for k = 1:calls
  one_round(G, sep, k, files);
end
growth = resident_mib() - before;
if isnan(growth)
  fprintf('      resident memory not readable here; calls completed\n');
  return
end
fprintf('      resident memory grew %.1f MiB over %d calls of each module\n', growth, calls);
check(growth <= bound, 'resident memory grew %.1f MiB (bound %d MiB)', growth, bound);
end

function one_round(G, sep, k, files)
if mod(k, 2) == 0
  cornertally(G);
  wedgeprobe(G, sep, 50);
  [~, ~] = readedges(files{1});
else
  try
    readedges(files{2});
  catch
  end
  try
    cornertally(full(G));
  catch
  end
  try
    wedgeprobe(G, sep, NaN);
  catch
  end
end
end

function mib = resident_mib()
mib = NaN;
fid = fopen('/proc/self/statm', 'r');
if fid < 0
  return
end
fields = fscanf(fid, '%d');
fclose(fid);
mib = fields(2) * 4096 / 2^20;
end
