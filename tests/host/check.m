function check(condition, varargin)
%CHECK  Fail the running test with a formatted message unless CONDITION.
if ~(islogical(condition) || isnumeric(condition)) || ~isscalar(condition) || ~condition
  error('hosttest:check', varargin{:});
end
end
