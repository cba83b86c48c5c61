function skip_test(varargin)
%SKIP_TEST  End the running test as skipped, giving the formatted reason.
%   The runner counts it as skipped, neither passed nor failed.
error('tests:skipped', varargin{:});
end
