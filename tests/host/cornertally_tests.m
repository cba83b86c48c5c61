function tests = cornertally_tests(~)
%CORNERTALLY_TESTS  Host tests of cornertally: {name, function} rows.
tests = {
  'cornertally: argument errors',           @argument_errors
  'cornertally: tall matrices',             @tall_matrices
  'cornertally: any sparse class',          @any_sparse_class
  'cornertally: empty graphs',              @empty_graphs
  'cornertally: small graphs',              @small_graphs
  'cornertally: no output requested',       @no_output_requested
  'cornertally: input untouched, repeats',  @input_untouched
  'cornertally: agrees with host algebra',  @agrees_with_host_algebra
};
end

function argument_errors()
G = sparse([0 1; 1 0]);
msg = 'expects sparse matrix';
check_error(@() cornertally(), 'cornertally:input', msg);
check_error(@() cornertally(G, G), 'cornertally:input', msg);
check_error(@() cornertally(full(G)), 'cornertally:input', msg);
check_error(@() cornertally('text'), 'cornertally:input', msg);
check_error(@() cornertally({G}), 'cornertally:input', msg);
end

function tall_matrices()
% A row index of n or more is refused; a tall matrix within rows 1..n is fine.
bad = sparse([4 1], [1 2], 1, 5, 3);
check_error(@() cornertally(bad), 'cornertally:notSquare', 'expects square sparse matrix');
check_error(@() cornertally(sparse(2^40, 1, 1, 2^40, 1)), 'cornertally:notSquare', ...
            'expects square sparse matrix');
triangle = sparse([0 1 1; 1 0 1; 1 1 0]);
padded = [triangle; sparse(4, 3)];
check(isequal(cornertally(padded), [1; 1; 1]), 'tall matrix with rows below n');
wide = [triangle, sparse(3, 2)];
check(isequal(cornertally(wide), [1; 1; 1; 0; 0]), 'wide matrix: empty columns 4 and 5');
end

function any_sparse_class()
G = random_graph(60, 0.15, 3);
T = cornertally(G);
check(any(T > 0), 'the fixture should hold triangles');
check(isequal(cornertally(G ~= 0), T), 'logical sparse');
check(isequal(cornertally(G * (2 + 3i)), T), 'complex sparse');
check(isequal(cornertally(G .* sprand(G)), T), 'other values, same pattern');
check(strcmp(class(T), 'double') && isreal(T) && ~issparse(T), 'result is a real full double');
end

function empty_graphs()
T = cornertally(sparse(0, 0));
check(isequal(size(T), [0 1]), '0x0 gives 0x1, got %dx%d', size(T, 1), size(T, 2));
check(isequal(cornertally(sparse(7, 7)), zeros(7, 1)), 'n x n without entries');
check(isequal(size(cornertally(sparse(3, 0))), [0 1]), '3x0 gives 0x1');
end

function small_graphs()
K4 = sparse(ones(4) - eye(4));
check(isequal(cornertally(K4), [3; 3; 3; 3]), 'K4');
check(isequal(cornertally(sparse([0 1 1; 1 0 1; 1 1 0])), [1; 1; 1]), 'triangle');
check(isequal(cornertally(sparse([0 1 0; 1 0 1; 0 1 0])), [0; 0; 0]), 'path');
% The path 1-2-3 with a diagonal entry at (1,1).
check(isequal(cornertally(sparse([1 1 0; 1 0 1; 0 1 0])), [2; 1; 0]), 'diagonal entry');
end

function no_output_requested()
G = sparse(ones(5) - eye(5));
cornertally(G);
check(isequal(ans, 6 * ones(5, 1)), 'ans holds the result'); %#ok<NOANS>
end

function input_untouched()
G = random_graph(200, 0.05, 4);
copy = G;
first = cornertally(G);
check(isequal(G, copy), 'the input changed');
check(isequal(cornertally(G), first), 'a second call differs');
end

function agrees_with_host_algebra()
sizes = [10 0.5; 100 0.1; 1000 0.01; 3000 0.004];
for k = 1:size(sizes, 1)
  G = random_graph(sizes(k, 1), sizes(k, 2), k);
  check(isequal(cornertally(G), reference_triangles(G)), 'n = %d', sizes(k, 1));
end
end
