function exact = exact_closure(G, binsep)
%EXACT_CLOSURE  Closed-wedge fraction per bin from the triangle counts,
%   for ascending separators: bin 1 holds degrees 2 up to below binsep(2),
%   bin b degrees from binsep(b) up to below binsep(b+1).
d = full(sum(spones(G), 1))';
T = cornertally(G);
exact = zeros(numel(binsep) - 1, 1);
for b = 1:numel(exact)
  lo = 2;
  if b > 1
    lo = max(2, binsep(b));
  end
  in = d >= lo & d < binsep(b + 1);
  wedges = sum(d(in) .* (d(in) - 1));
  if wedges > 0
    exact(b) = sum(2 * T(in)) / wedges;
  end
end
end
