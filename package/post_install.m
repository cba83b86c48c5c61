function post_install(desc)
% Puts each compiled module's help file beside the module, where help looks
% for the documentation of a compiled function.
modules = dir(fullfile(desc.archprefix, '*', '*.mex'));
for k = 1:numel(modules)
  [~, name] = fileparts(modules(k).name);
  source = fullfile(desc.dir, [name '.m']);
  if exist(source, 'file') == 2
    movefile(source, fullfile(modules(k).folder, [name '.m']));
  end
end
end
