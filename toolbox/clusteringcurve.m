function varargout = clusteringcurve(varargin)
%CLUSTERINGCURVE  Clustering by degree bin to a stated precision.
%   C = CLUSTERINGCURVE(G, BINSEP) takes the sparse adjacency matrix G of
%   an undirected graph and bin separators BINSEP (the bins of wedgeprobe)
%   and returns an nb-by-1 column C of each bin's clustering, each within
%   +-0.01 of the bin's exact value at 95% confidence. Instead of a draw
%   count, you state the precision; the function draws in each bin until
%   its interval is that narrow, and counts a bin exactly where that costs
%   less than the draws would.
%
%   [C, S] = CLUSTERINGCURVE(G, BINSEP, Name, Value, ...) takes options
%   (names in any case):
%     'halfwidth'   (0.01) the most each bin's interval may reach on each
%                   side of C, from 1e-4 to 0.5
%     'confidence'  (0.95) the probability that a bin's interval holds its
%                   exact value, from 0.5 to 0.999999
%     'seconds'     (Inf) a time budget: when it runs out, each bin keeps
%                   what it reached, and S.met says which bins fall short
%     'estimand'    'closure' (the default) or 'meanLocal', see below
%
%   S is a struct of nb-by-1 fields:
%     vertices  the vertices in the bin
%     wedges    the ordered wedges centred in the bin, sum(d.*(d-1))
%     method    a cell of 'exact' (counted), 'sampled' (drawn) or 'empty'
%     draws     the draws C rests on (0 for exact and empty bins)
%     closed    the closed draws, so that C = S.closed ./ S.draws for a
%               sampled bin; for an exact bin the closed wedges counted
%     interval  nb-by-2: the interval at the confidence asked; [C C] for
%               an exact bin, NaN for an empty one
%     seconds   the time spent on the bin, summed over the threads
%     met       true where the interval is within the half-width: every
%               bin, unless the budget ran out
%   An empty bin gives C = 0 for 'closure' and NaN for 'meanLocal', as
%   clusteringstats does. A bin that the budget left without a single
%   round of draws gives NaN, draws 0 and the interval [0 1].
%
%   Which estimand. 'closure' is the fraction of closed wedges among all
%   wedges centred in the bin, what wedgeprobe estimates: each vertex's
%   local clustering weighted by its d*(d-1) wedges, so the bin's
%   high-degree vertices count most; use it for the share of triangles
%   that the bin's wedges close (transitivity by degree). 'meanLocal' is
%   the plain mean of the local clustering of the bin's vertices, the
%   C(k) curve usually drawn in the literature, each vertex counting
%   alike; use it to compare with published C(k) curves or with models
%   that predict a vertex's clustering. They agree where every vertex of
%   a bin has the same degree and differ where local clustering varies
%   inside a bin. clusteringstats(G, BINSEP) gives both exactly, as
%   closure and meanLocal. For 'closure' a draw takes a wedge alike among
%   the bin's wedges; for 'meanLocal' a vertex alike among the bin's
%   vertices, then one of its wedges. Either way a draw is closed with
%   the probability of the bin's value, so the estimate is unbiased for
%   a fixed number of draws.
%
%   The stopping rule. Hoeffding's count for the half-width and
%   confidence, log(2/(1-confidence))/(2*halfwidth^2) (18,445 draws at
%   0.01 and 95%), is what a fixed-draw call needs for the same promise
%   whatever the value; no bin takes more. Every bin first draws to a
%   first check, the count at which a bin near 0 or 1 can stop (768 at
%   0.01 and 95%), and stops there if it can. A bin that cannot uses
%   those draws as a pilot and then throws them away: from their
%   estimate, moved towards 0.5 by its own uncertainty, it fixes its own
%   schedule of checks on fresh draws, before making any of them: a main
%   check at the count where it expects to stop, a few fallback checks,
%   each 1.5 times the one before, and a last one where the pilot and the
%   fresh draws together reach Hoeffding's count. At each check the bin's
%   exact binomial (Clopper-Pearson) interval is formed at a share of the
%   miss probability 1-confidence, the first check's share and the own
%   checks' adding up to it: the main check takes most of it, so its
%   interval is nearly as narrow as one look at the full confidence would
%   give. The bin stops at the first check whose interval is within the
%   half-width and reports that interval; one short of it draws on to the
%   check at which its estimate so far says it would stop (a check not
%   looked at spends nothing of its share). On graphs of fewer than about
%   half a million stored entries the pilot is instead one block of 256
%   draws made before any check, which saves a round there; a bin near 0
%   or 1 then stops at its own main check.
%
%   Why it keeps its promise: the chance that any of a bin's intervals
%   misses its value is at most the sum of the shares (a union bound), so
%   the reported interval keeps its confidence although when to stop
%   depends on the draws; this holds because the bin's own schedule is
%   fixed before the fresh draws it looks at, which are independent of
%   the pilot's. Stopping on an interval formed at the full confidence at every
%   look would not: its misses add up over the looks. Why this rule and
%   not a confidence sequence (an interval valid at every draw): with one
%   main check and a few fallbacks each costs little widening, the
%   interval is exact for the binomial, not a bound, and it narrows with
%   p*(1-p): a bin near 0 or 1 stops at a fraction of the draws of a bin
%   near 0.5. In the tests the intervals held the exact value in about 97%
%   of 2,000 bins at 95% and 93% at 90%. Where Hoeffding's count is below
%   2,048 (wide half-widths) a pilot would cost more than it saves, and
%   the bins share one schedule of checks from the start instead, each
%   about 1.5 times the one before, their shares alike.
%
%   Exact where cheaper. A bin whose exact value costs less than the
%   draws of the schedule's first check is counted before any draw, and
%   so are all bins where the graph's triangle count costs less than the
%   draws of a fixed-draw call. After the pilot and each round, each bin
%   still short of the half-width weighs the draws it
%   would still need (from its estimate so far) against the entries that
%   an exact count of its vertices reads (each vertex's list and its
%   neighbours' lists), and is counted where that costs less; where the
%   bins still short would together take longer than the whole graph's
%   triangle count (cornertally's), that count gives all of them at once;
%   the two are weighed by time, each on the threads it would run on in a
%   call of 16 threads (the triangle count of a graph below a few hundred
%   thousand entries runs on one), not on the call's, so that the choice
%   never depends on the thread count.
%   A counted bin's interval has zero width and its value equals
%   clusteringstats'. Small graphs are mostly counted; the large bins of
%   large graphs are drawn.
%
%   Reproducibility, threads, interrupting. Each call seeds its draws from
%   one value of the host's random stream, as wedgeprobe does: rng(s) in
%   MATLAB or rand("state", s) in Octave makes calls repeatable, and the
%   result is the same on any number of threads (unless the budget runs
%   out, which depends on the machine). Threads as for wedgeprobe
%   (OMP_NUM_THREADS, else maxNumCompThreads in MATLAB, else the
%   processors available); they stay, asleep, between calls, and
%   clear clusteringcurve ends them. Ctrl-C stops a call within a second
%   with clusteringcurve:interrupted, freeing all its memory.
%
%   Example:
%     G = sprand(20000, 20000, 5e-4) > 0;  G = double(G | G');
%     G = G - diag(diag(G));
%     binsep = [2 4 8 16 32 Inf];
%     [C, S] = clusteringcurve(G, binsep, 'halfwidth', 0.005);
%     [M, T] = clusteringcurve(G, binsep, 'estimand', 'meanLocal');
%     [C M S.interval]             % the two curves, C's intervals
%     S.method'                    % which bins were counted, which drawn
%
%   Errors (identifier: message; the first four end with the call form
%   ": [C, S] = clusteringcurve(G, binsep, Name, Value)"):
%     clusteringcurve:input        expects sparse matrix and bin
%                                  separators as input
%     clusteringcurve:input        expects Name, Value pairs after the
%                                  bin separators
%     clusteringcurve:option       option names are halfwidth,
%                                  confidence, seconds and estimand
%     clusteringcurve:option       halfwidth must be a real number from
%                                  1e-4 to 0.5 (and likewise for
%                                  confidence, seconds and estimand)
%     clusteringcurve:notSquare    expects square sparse matrix
%     clusteringcurve:tooLarge     graph too large: needs fewer than 2^31
%                                  vertices and stored entries
%     clusteringcurve:outOfMemory  out of memory
%     clusteringcurve:interrupted  interrupted (Ctrl-C)
%
%   Warnings:
%     clusteringcurve:notSimple    the draws or the exact counts met a
%                                  pattern that is not a simple graph (a
%                                  diagonal entry, a repeated entry, or an
%                                  entry without its mirror); the values
%                                  count every stored entry as an edge
%
%   See also WEDGEPROBE, CLUSTERINGSTATS, CORNERTALLY.

% The function itself is the compiled module, which the host takes ahead of
% this file in the same folder; this file carries its help, and answers
% only where the module is missing or another folder's copy of this file
% comes first on the path.
error('clusteringcurve:notBuilt', ...
      ['clusteringcurve is not built, or this help file comes ahead of the module on ' ...
       'the path: run build_modules in the folder of clusteringcurve.m, or put the ' ...
       'folder of the built module first on the path']);
end
