// The reader's speed and memory: each graph file read on one thread and on
// all, against `gzip -dc FILE | wc -l` (or `wc -l` for plain files) on the
// same file; peak memory of each read in a child process of its own,
// against the size of the result. With --large, a generated edge list of
// at least the given size (read, then deleted) and a file of more than
// 2^31 lines.
//
//   loader_bench [--shared DIR] [--large BYTES --scratch DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bridge/run_control.h"
#include "loader/edge_reader.h"

namespace {

struct ReadFigures {
    bool ok;
    double seconds;
    double peakMiB;     // the process's high-water mark over the read
    double resultMiB;   // jc, ir and ids
    uint64_t n;
    uint64_t entries;
    char message[1024];
};

long statusKiB(const char *field)
{
    FILE *f = fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long value = -1;
    const size_t len = strlen(field);
    while (fgets(line, sizeof line, f) != nullptr)
        if (strncmp(line, field, len) == 0)
            value = strtol(line + len, nullptr, 10);
    fclose(f);
    return value;
}

// One read in a child process: its time, and its peak memory above what
// the child held before it (the high-water mark reset first).
ReadFigures readInChild(const std::string &path, uint32_t threads)
{
    ReadFigures figures;
    memset(&figures, 0, sizeof figures);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return figures;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        FILE *reset = fopen("/proc/self/clear_refs", "w");
        if (reset != nullptr) {
            fputs("5", reset);
            fclose(reset);
        }
        const long before = statusKiB("VmRSS:");
        const RunControl control = {threads, nullptr, nullptr};
        EdgeGraph g;
        EdgeReadError e;
        const double start = clockSeconds();
        figures.ok = readEdgeFile(path.c_str(), nullptr, &control, &g, &e);
        figures.seconds = clockSeconds() - start;
        figures.peakMiB = (statusKiB("VmHWM:") - before) / 1024.0;
        if (figures.ok) {
            figures.n = g.n;
            figures.entries = g.jc[g.n];
            figures.resultMiB = 8.0 * (2 * g.n + 1 + g.jc[g.n]) / (1 << 20);
        } else {
            snprintf(figures.message, sizeof figures.message, "%s", e.message);
        }
        freeEdgeGraph(&g);
        if (write(pipeEnds[1], &figures, sizeof figures) != sizeof figures)
            _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures)
        figures.ok = false;
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return figures;
}

double shellSeconds(const std::string &command)
{
    const double start = clockSeconds();
    if (system(command.c_str()) != 0)
        return -1;
    return clockSeconds() - start;
}

bool isGzip(const std::string &path)
{
    return path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
}

void benchFile(const std::string &path, uint32_t allThreads, int rounds)
{
    const std::string quoted = "'" + path + "'";
    const std::string counter = (isGzip(path) ? "gzip -dc " + quoted + " | wc -l" : "wc -l < " + quoted) +
                                " > /dev/null";
    std::vector<double> one, all, count;
    ReadFigures last;
    memset(&last, 0, sizeof last);
    // In turn, round after round, so that a drift of the machine weighs on all alike.
    for (int r = 0; r < rounds; ++r) {
        count.push_back(shellSeconds(counter));
        last = readInChild(path, 1);
        one.push_back(last.seconds);
        ReadFigures many = readInChild(path, allThreads);
        all.push_back(many.seconds);
        if (!last.ok || !many.ok) {
            printf("%s: %s\n", path.c_str(), last.ok ? many.message : last.message);
            return;
        }
    }
    const char *name = strrchr(path.c_str(), '/');
    const double c = median(count);
    printf("| %-24s | %9" PRIu64 " | %10" PRIu64 " | %8.1f | %8.1f | %8.1f | %5.2f | %7.1f | %7.1f | %4.1f |\n",
           name != nullptr ? name + 1 : path.c_str(), last.n, last.entries, 1e3 * c, 1e3 * median(one),
           1e3 * median(all), median(all) / c, last.resultMiB, last.peakMiB,
           last.peakMiB / last.resultMiB);
    fflush(stdout);
}

void printHeader(uint32_t allThreads)
{
    printf("| file | n | entries | count ms | 1 thread ms | %u threads ms | x count | result MiB | peak MiB | peak/result |\n",
           allThreads);
    printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
}

// Writes an edge list of at least `bytes` bytes: random pairs over 2^24
// ids with a weight and a time column, as a dump of a large network might
// look.
bool writeLargeList(const std::string &path, uint64_t bytes, uint64_t *lines)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::vector<char> buffer(1 << 22);
    size_t used = 0;
    uint64_t written = 0, state = 0x9E3779B97F4A7C15ull;
    *lines = 0;
    fputs("# generated: source target weight time\n", f);
    while (written < bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        char line[96];
        const int len = snprintf(line, sizeof line, "%" PRIu64 "\t%" PRIu64 "\t0.%03u\t%u\n",
                                 state & 0xFFFFFF, (state >> 24) & 0xFFFFFF,
                                 static_cast<unsigned>((state >> 48) % 1000),
                                 1200000000u + static_cast<unsigned>(state >> 40));
        if (used + len > buffer.size()) {
            if (fwrite(buffer.data(), 1, used, f) != used) {
                fclose(f);
                return false;
            }
            used = 0;
        }
        memcpy(buffer.data() + used, line, len);
        used += len;
        written += len;
        ++*lines;
    }
    const bool ok = fwrite(buffer.data(), 1, used, f) == used;
    return fclose(f) == 0 && ok;
}

// 2^31 + 9 blank or comment lines and then a bad one: the read must get
// there and name its line number, beyond 32 bits.
bool writeManyLines(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::vector<char> block(1 << 20, '\n');
    const uint64_t total = (uint64_t{1} << 31) + 9;
    bool ok = fputs("1 2\n", f) >= 0;
    for (uint64_t done = 1; ok && done < total;) {
        const uint64_t n = std::min<uint64_t>(block.size(), total - done);
        ok = fwrite(block.data(), 1, n, f) == n;
        done += n;
    }
    ok = ok && fputs("2 x\n", f) >= 0;
    return fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::string shared, scratch;
    uint64_t large = 0;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (strcmp(argv[k], "--shared") == 0)
            shared = argv[k + 1];
        else if (strcmp(argv[k], "--large") == 0)
            large = strtoull(argv[k + 1], nullptr, 10);
        else if (strcmp(argv[k], "--scratch") == 0)
            scratch = argv[k + 1];
    }
    const uint32_t allThreads = processorsAvailable();
    printf("loader_bench: medians of 5 rounds; count = gzip -dc FILE | wc -l (wc -l for plain files)\n\n");
    printHeader(allThreads);
    std::vector<std::string> files = {"data/facebook_combined.txt"};
    for (const char *name : {"CA-HepPh.txt.gz", "email-Enron.txt.gz", "soc-Slashdot0902.txt.gz"})
        if (!shared.empty())
            files.push_back(shared + "/" + name);
    for (const std::string &file : files)
        benchFile(file, allThreads, 5);

    if (large > 0 && !scratch.empty()) {
        const std::string path = scratch + "/loader_bench_large.tsv";
        uint64_t lines = 0;
        const double start = clockSeconds();
        const bool made = writeLargeList(path, large, &lines);
        printf("\nlarge edge list: %" PRIu64 " lines, %.2f GB, written in %.1f s\n\n", lines,
               large / 1e9, clockSeconds() - start);
        if (made) {
            printHeader(allThreads);
            benchFile(path, allThreads, 1);
        } else {
            printf("could not write %s\n", path.c_str());
        }
        remove(path.c_str());
        const std::string many = scratch + "/loader_bench_lines.txt";
        if (writeManyLines(many)) {
            ReadFigures r = readInChild(many, allThreads);
            printf("\n2^31 + 10 lines (%.2f GB): %.1f s, peak %.1f MiB: %s\n",
                   ((uint64_t{1} << 31) + 13) / 1e9, r.seconds, r.peakMiB,
                   r.ok ? "read (an error was expected)" : r.message);
        }
        remove(many.c_str());
    }
    return 0;
}
