function file = tritally_data(name)
%TRITALLY_DATA  Full path of a graph file that comes with tritally.
%   FILE = TRITALLY_DATA('facebook') returns the full path of the bundled
%   ego-Facebook edge list (facebook_combined.txt: 4,039 vertices, 88,234
%   edges, 1,612,010 triangles), wherever tritally is: in the installed
%   Octave package or in a source tree's toolbox folder. The examples of
%   the help texts and of the README read it this way, so that they run
%   from any folder. TRITALLY_DATA() is TRITALLY_DATA('facebook').
%
%   Example:
%     G = readedges(tritally_data('facebook'));
%     sum(cornertally(G)) / 3      % 1612010
%
%   Errors (identifier: message):
%     tritally_data:input     expects the name of a bundled graph
%                             ('facebook'): file = tritally_data(name)
%     tritally_data:notFound  the bundled graph NAME is not in FOLDER, nor
%                             in FOLDER: a copy of the toolbox without its
%                             data folder
%
%   See also READEDGES, CORNERTALLY.

call = 'file = tritally_data(name)';
if nargin < 1
  name = 'facebook';
end
if isa(name, 'string') && isscalar(name)
  name = char(name);
end
known = {'facebook', 'facebook_combined.txt'};
if ~ischar(name) || size(name, 1) ~= 1 || ~any(strcmpi(name, known(:, 1)))
  error('tritally_data:input', "expects the name of a bundled graph ('%s'): %s", ...
        strjoin(known(:, 1)', "', '"), call);
end
base = known{strcmpi(name, known(:, 1)), 2};
here = fileparts(mfilename('fullpath'));
% The installed package keeps the data beside its functions; a source tree
% keeps it at its root, beside the toolbox folder.
folders = {fullfile(here, 'data'), fullfile(fileparts(here), 'data')};
for k = 1:numel(folders)
  file = fullfile(folders{k}, base);
  if exist(file, 'file') == 2
    return
  end
end
error('tritally_data:notFound', 'the bundled graph %s is not in %s, nor in %s', ...
      base, folders{:});
end
