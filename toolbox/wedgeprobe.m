function varargout = wedgeprobe(varargin)
%WEDGEPROBE  Clustering per degree bin, estimated by random wedge sampling.
%   P = WEDGEPROBE(G, BINSEP, NSAMPLES) takes the sparse adjacency matrix G
%   of an undirected graph, a vector BINSEP of bin separators s(1), ...,
%   s(nb+1) and a number of draws, and returns an nb-by-1 column P. P(b)
%   estimates the fraction of closed wedges among the wedges centred at the
%   vertices of bin b: a wedge is a vertex with two of its neighbours, and
%   it is closed when those two are adjacent. This is the clustering
%   coefficient of the bin, weighted by each vertex's number of wedges.
%
%   Bins. Only vertices of degree 2 or more are binned (the degree of a
%   vertex is the number of entries stored in its column). With ascending
%   separators, bin 1 holds the degrees from 2 up to below s(2), bin b the
%   degrees d with s(b) <= d < s(b+1), and degrees at or above s(nb+1) are
%   in no bin; s(1) is not used. In general a vertex passes separators from
%   s(2) on while its degree is at least the separator, and stops at the
%   first one it is below (or at a NaN). Use Inf as the last separator to
%   bin every vertex. Separators are the elements of a row or column
%   vector, or the first column of a matrix with several rows.
%
%   Draws. For each non-empty bin, NSAMPLES wedges are drawn, each with the
%   same probability among all wedges of the bin. NSAMPLES is truncated
%   toward zero; only its first element is used. An empty bin gives 0; a
%   non-empty bin gives NaN for 0 draws and -0 for a negative count.
%
%   Accuracy. The estimate is unbiased: a bin's closed draws are binomial,
%   with standard error sqrt(p*(1-p)/NSAMPLES) for the bin's exact value p.
%   Draws for an error below epsilon at confidence 1-delta (z = 1.96 for
%   95%, 3.29 for 99.9%):
%     by the standard error  NSAMPLES >= z^2 * p*(1-p) / epsilon^2, at
%                            most z^2 / (4*epsilon^2) (p = 0.5);
%     by Hoeffding's bound   NSAMPLES >= log(2/delta) / (2*epsilon^2),
%                            whatever p: a guarantee, at 95% twice the
%                            draws of the standard error's rule for
%                            p = 0.5 and 5 times those for p = 0.1.
%   Half-widths of a bin's error for each rule:
%               Hoeffding's bound    standard error, 95%     99.9%
%     draws       95%     99.9%       p = 0.5   p = 0.1     p = 0.5
%     1e3       0.043     0.062        0.031     0.019       0.052
%     1e4       0.014     0.020        0.0098    0.0059      0.016
%     1e5       0.0043    0.0062       0.0031    0.0019      0.0052
%     1e6       0.0014    0.0019       0.0010    0.0006      0.0016
%     1e7       0.0004    0.0006       0.0003    0.0002      0.0005
%   [P, S] = wedgeprobe(...) gives each bin's standard error and 95%
%   interval from its own draws (S.stderr, S.interval).
%
%   Exact or sampled. clusteringstats(G, BINSEP) gives every bin's value
%   exactly (S.closure) for the cost of one cornertally call: 0.001 to
%   0.039 s on ten real graphs of 1.4e4 to 5e5 edges. That costs as much as
%   2.3e3 to 4.0e4 draws a bin on one thread (7.0e3 on the bundled graph),
%   and 5.0e3 to 2.9e5 draws on eight (3.7e4). With so few draws the error
%   is still +-0.002 to +-0.02 at 95%: where cornertally takes seconds or
%   less, take the exact values, and sample graphs too large for it.
%
%   Which clustering. wedgeprobe estimates the wedge-weighted closure of a
%   bin: sum(2*t) / sum(d.*(d-1)) over its vertices, each vertex's local
%   clustering weighted by its d*(d-1) wedges, so the bin's high-degree
%   vertices count most. The C(k) curve often drawn is instead the plain
%   mean of the local clustering of the bin's vertices. They differ where
%   local clustering varies inside a bin: on ca-GrQc the bin [4, 8) has
%   closure 0.559 and mean local clustering 0.593, on ca-HepPh the bin
%   [128, 256) 0.775 and 0.681. Both come exactly from
%   S = clusteringstats(G, BINSEP), as S.closure and S.meanLocal; only the
%   first has this sampled estimate.
%
%   [P, S] = WEDGEPROBE(G, BINSEP, NSAMPLES) also returns a struct S of
%   nb-by-1 fields for each bin: vertices (the vertices in the bin), wedges
%   (the wedges centred in it, the sum of d*(d-1) over its vertices), draws
%   (the draws made: NSAMPLES, or 0 for an empty bin or a count that is
%   not positive), closed (the closed draws, so that P = S.closed ./ S.draws
%   where S.draws > 0), stderr (sqrt(P.*(1-P)./S.draws), the standard error
%   of P) and interval (nb-by-2, the 95% Wilson score interval for the
%   bin's closed-wedge fraction). stderr and interval are NaN where a bin
%   is empty or takes no draws. S is built only when asked for: with one
%   output the call does exactly the same work and returns the same P.
%
%   Reproducibility. Each call seeds its generator from one value of the
%   host's own random stream, so rng(s) in MATLAB or rand("state", s) in
%   Octave makes calls repeatable, and consecutive calls draw afresh. The
%   draws of each bin come in fixed blocks, each with its own stream
%   derived from that seed, so the result is the same whatever the number
%   of threads, and an empty bin changes no other bin's values.
%
%   Threads. The draws run on several threads where they are many enough
%   to repay them: as many as the environment variable OMP_NUM_THREADS
%   says when it holds a positive integer (read at each call, so
%   setenv('OMP_NUM_THREADS', '1') takes effect at once), otherwise in
%   MATLAB maxNumCompThreads, otherwise the processors available to the
%   process (taskset is respected). Small calls run on one thread. The
%   threads stay, asleep, between calls; clear wedgeprobe (or clear
%   functions) ends them.
%
%   Interrupting. Ctrl-C stops a call within a fraction of a second, even
%   one of 2^31-1 draws a bin: the call ends with the error
%   wedgeprobe:interrupted, frees all its memory, and the session stays
%   usable.
%
%   Patterns that are not simple graphs. G should be symmetric with an
%   empty diagonal. wedgeprobe does not check this in full, since that
%   would cost a pass over the whole graph; it looks only at what its draws
%   read, and warns wedgeprobe:notSimple when a drawn wedge has an end equal
%   to its centre (a diagonal entry), two equal ends (a vertex listed twice
%   in a column), or, for one draw in 256, an end whose column lacks the
%   centre (an entry G(i,j) without G(j,i)). Entries at vertices that no
%   draw reaches, such as those of degree below 2, in no bin or in bins of
%   zero draws, go unseen, and so do most entries without their mirror: use
%   cornertally, whose check covers the whole pattern, or
%   issymmetric(spones(G)) && ~any(diag(G)). The values stand as
%   computed (every stored entry counts as an edge);
%   warning('off', 'wedgeprobe:notSimple') silences the warning.
%
%   Example:
%     G = sprand(2000, 2000, 0.01) > 0;  G = double(G | G');
%     G = G - diag(diag(G));
%     binsep = [2 4 8 16 32 64 Inf];
%     P = wedgeprobe(G, binsep, 1e5);
%     S = clusteringstats(G, binsep);   % the exact values
%     [P S.closure]
%
%   Errors (identifier: message):
%     wedgeprobe:input        expects sparse matrix, #samples, and bin
%                             separators as input (also for empty,
%                             non-numeric, complex or sparse separators or
%                             draw counts, and draw counts that are NaN,
%                             Inf or outside the 32-bit integer range)
%     wedgeprobe:notSquare    expects square sparse matrix
%     wedgeprobe:tooLarge     graph too large: needs fewer than 2^31
%                             vertices and stored entries
%     wedgeprobe:outOfMemory  out of memory
%     wedgeprobe:interrupted  interrupted (Ctrl-C)
%   The input and notSquare messages end with the call form,
%   ": P = wedgeprobe(G, binsep, nsamples)".
%   When the host cannot create the result itself (P, or the fields of
%   S), its own error appears instead, without an identifier: in Octave
%   "failed to allocate N bytes of memory", in MATLAB "Out of memory";
%   nothing of wedgeprobe's is held at that point.
%
%   Warnings:
%     wedgeprobe:notSimple    the draws met a pattern that is not a simple
%                             graph (see above)
%     wedgeprobe:explicitZeros  G stores entries of value 0, which count as
%                             edges (their number; G = G * 1 drops them)
%     wedgeprobe:argumentOrder  one separator and a draw count of several
%                             elements, as wedgeprobe(G, 1e5, [2 4 8 Inf])
%                             has: the arguments look swapped (the call
%                             form is P = wedgeprobe(G, binsep, nsamples));
%                             the result, empty, stands as computed
%   warning('off', ID) silences each.
%
%   See also CLUSTERINGSTATS, CORNERTALLY, BUILD_MODULES, READEDGES.

% The function itself is the compiled module, which the host takes ahead of
% this file in the same folder; this file carries its help, and answers
% only where the module is missing or another folder's copy of this file
% comes first on the path.
error('wedgeprobe:notBuilt', ...
      ['wedgeprobe is not built, or this help file comes ahead of the module on ' ...
       'the path: run build_modules in the folder of wedgeprobe.m, or put the ' ...
       'folder of the built module first on the path']);
end
