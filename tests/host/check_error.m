function check_error(call, id, message)
%CHECK_ERROR  Fail unless CALL() raises the error ID with text MESSAGE.
%   The host may put the function name in front of the text
%   ("cornertally: expects sparse matrix"); either form passes.
try
  call();
catch err
  module = strtok(id, ':');
  check(strcmp(err.identifier, id), 'identifier %s, expected %s (%s)', ...
        err.identifier, id, err.message);
  check(strcmp(err.message, message) || strcmp(err.message, [module ': ' message]), ...
        'message "%s", expected "%s"', err.message, message);
  return
end
error('hosttest:check', 'no error raised, expected %s', id);
end
