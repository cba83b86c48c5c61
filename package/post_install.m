function post_install(desc)
% Puts the modules' help files beside the modules, where help looks for
% the documentation of a compiled function.
found = dir(fullfile(desc.archprefix, '*', 'cornertally.mex'));
if isempty(found)
  return
end
archdir = found(1).folder;
for name = {'cornertally.m', 'wedgeprobe.m', 'readedges.m'}
  source = fullfile(desc.dir, name{1});
  if exist(source, 'file') == 2
    movefile(source, fullfile(archdir, name{1}));
  end
end
end
