function set_host_seed(seed)
%SET_HOST_SEED  Reset the host's uniform random stream to SEED.
if exist('OCTAVE_VERSION', 'builtin') ~= 0
  rand('state', seed);
else
  rng(seed);
end
end
