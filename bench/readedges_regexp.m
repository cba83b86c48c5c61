function [G, ids] = readedges_regexp(filename)
%READEDGES_REGEXP  The reader readedges replaced, kept to time against.
%   Whitespace pairs only, through fileread, regexprep and sscanf; a .gz
%   file unpacked to a temporary folder first.
if numel(filename) > 3 && strcmpi(filename(end-2:end), '.gz')
  tmp = tempname();
  mkdir(tmp);
  cleanup = onCleanup(@() rmdir(tmp, 's'));
  unpacked = gunzip(filename, tmp);
  text = fileread(unpacked{1});
else
  text = fileread(filename);
end
text = regexprep(text, '^[ \t]*[#%][^\n]*', '', 'lineanchors');
values = sscanf(text, '%f');
if mod(numel(values), 2) ~= 0
  error('readedges:format', '%s: expected pairs of vertex ids', filename);
end
pairs = reshape(values, 2, []);
[ids, ~, vertex] = unique(pairs(:));
vertex = reshape(vertex, 2, []);
n = numel(ids);
keep = vertex(1, :) ~= vertex(2, :);
u = vertex(1, keep);
v = vertex(2, keep);
G = spones(sparse([u, v], [v, u], 1, n, n));
end
