function readedges_host_bench(folder)
%READEDGES_HOST_BENCH  readedges in the host against gzip -dc FILE | wc -l.
%   READEDGES_HOST_BENCH(FOLDER) times the whole host call on each graph
%   file of FOLDER named below, in turn with the decompression alone, round
%   after round, and prints the medians of five rounds.
files = {'facebook_combined.txt', 'CA-HepPh.txt.gz', 'email-Enron.txt.gz', ...
         'soc-Slashdot0902.txt.gz'};
fprintf('| file | readedges s | gzip -dc + wc -l s | ratio | regexp reader s | its time / readedges |\n');
fprintf('|---|---:|---:|---:|---:|---:|\n');
for k = 1:numel(files)
  file = fullfile(folder, files{k});
  if exist(file, 'file') ~= 2
    continue
  end
  if numel(file) > 3 && strcmp(file(end-2:end), '.gz')
    count = sprintf('gzip -dc ''%s'' | wc -l > /dev/null', file);
  else
    count = sprintf('wc -l < ''%s'' > /dev/null', file);
  end
  readedges(file);  % loaded and the file cached before timing
  rounds = 5;
  t = zeros(rounds, 2);
  for r = 1:rounds
    tic; G = readedges(file); t(r, 1) = toc; %#ok<NASGU>
    tic; system(count); t(r, 2) = toc;
  end
  m = median(t, 1);
  before = zeros(3, 1);
  for r = 1:3
    tic; readedges_regexp(file); before(r) = toc;
  end
  fprintf('| %s | %.4f | %.4f | %.2f | %.3f | %.1f |\n', files{k}, m(1), m(2), m(1) / m(2), ...
          median(before), median(before) / m(1));
end
end
