function readedges_host_bench(folder, baseline)
%READEDGES_HOST_BENCH  readedges in the host against gzip -dc FILE | wc -l.
%   READEDGES_HOST_BENCH(FOLDER) times the whole host call on each graph
%   file of FOLDER named below, in turn with the decompression alone, round
%   after round, and prints the medians of five rounds. A second table
%   times the call with two outputs and with three (the info struct too),
%   alternating, over 21 rounds.
%
%   READEDGES_HOST_BENCH(FOLDER, BASELINE) adds to the second table the
%   function named BASELINE, another build's readedges module copied under
%   that name onto the path (say readedges_before.mex, built from an
%   earlier commit), timed in the same rounds with two outputs.
files = {'facebook_combined.txt', 'CA-HepPh.txt.gz', 'email-Enron.txt.gz', ...
         'soc-Slashdot0902.txt.gz'};
fprintf('| file | readedges s | gzip -dc + wc -l s | ratio | regexp reader s | its time / readedges |\n');
fprintf('|---|---:|---:|---:|---:|---:|\n');
present = {};
for k = 1:numel(files)
  file = fullfile(folder, files{k});
  if exist(file, 'file') ~= 2
    continue
  end
  present{end + 1} = file; %#ok<AGROW>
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
withBaseline = nargin >= 2 && ~isempty(baseline);
fprintf('\n| file | [G, ids] s | [G, ids, info] s | 3 outputs / 2 |');
if withBaseline
  fprintf(' %s [G, ids] s | this / %s |', baseline, baseline);
end
fprintf('\n|---|---:|---:|---:|%s\n', repmat('---:|', 1, 2 * withBaseline));
for k = 1:numel(present)
  file = present{k};
  [G, ids, info] = readedges(file); %#ok<ASGLU>
  if withBaseline
    [G, ids] = feval(baseline, file); %#ok<ASGLU>
  end
  rounds = 21;
  t = zeros(rounds, 3);
  for r = 1:rounds
    % The order within a round turns, so that none is always first.
    for c = circshift(1:3, [0, r])
      if c == 1
        tic; [G, ids] = readedges(file); t(r, 1) = toc; %#ok<ASGLU>
      elseif c == 2
        tic; [G, ids, info] = readedges(file); t(r, 2) = toc; %#ok<ASGLU>
      elseif withBaseline
        tic; [G, ids] = feval(baseline, file); t(r, 3) = toc; %#ok<ASGLU>
      end
    end
  end
  m = median(t, 1);
  [~, name] = fileparts(file);
  fprintf('| %s | %.4f | %.4f | %.3f |', name, m(1), m(2), m(2) / m(1));
  if withBaseline
    fprintf(' %.4f | %.3f |', m(3), m(1) / m(3));
  end
  fprintf('\n');
end
end
