function [G, ids] = readedges(filename)
%READEDGES  Read an edge list into a symmetric sparse adjacency matrix.
%   [G, IDS] = READEDGES(FILENAME) reads a text file of whitespace-separated
%   vertex id pairs, one edge a line, and returns the n-by-n symmetric 0/1
%   sparse adjacency matrix G of the undirected simple graph they form: each
%   edge stored in both directions once, however often or in whichever
%   direction it is listed, and no diagonal entries (self-loops are
%   dropped). Vertices are the distinct ids of the file, numbered 1..n in
%   increasing id order; IDS(i) is the file's id of vertex i. Lines that
%   start with # or % are comments. A name ending in .gz is read through
%   gunzip.
%
%   Example:
%     file = [tempname() '.txt'];
%     fid = fopen(file, 'w');
%     fprintf(fid, '# two triangles that share the edge 20-30\n');
%     fprintf(fid, '10 20\n20 30\n30 10\n20 40\n40 30\n');
%     fclose(fid);
%     [G, ids] = readedges(file);   % ids: 10 20 30 40
%     sum(cornertally(G)) / 3       % 2
%     delete(file);
%
%   See also CORNERTALLY, WEDGEPROBE.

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
