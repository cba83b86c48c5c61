function G = random_graph(n, density, seed)
%RANDOM_GRAPH  Symmetric 0/1 sparse adjacency matrix, empty diagonal.
set_host_seed(seed);
A = triu(sprand(n, n, density) > 0, 1);
G = double(A | A');
end
