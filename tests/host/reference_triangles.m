function T = reference_triangles(G)
%REFERENCE_TRIANGLES  Triangles per vertex by the host's sparse algebra.
A = spones(G);
T = full(sum((A * A) .* A, 2) / 2);
end
