// Every heap request of the reader refused in turn, through the wrapped
// heap calls of heap_watch.h (zlib's and the thread library's own are not
// watched).
#include <gtest/gtest.h>
#if !defined(TRITALLY_NO_ZLIB)
#include <zlib.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "loader/edge_reader_internal.h"
#include "heap_watch.h"

namespace {

#if !defined(TRITALLY_NO_ZLIB)
std::string gzipped(const std::string &text)
{
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
#endif

// Lines enough to grow the pair array twice and cross text chunks, with a
// line longer than the first chunk, over ids `scale` apart.
std::string edgeText(int64_t scale)
{
    std::string text = "# a comment " + std::string(3000, 'c') + "\nsource target\n";
    for (int64_t k = 0; k < 150000; ++k)
        text += std::to_string(scale * (k % 997)) + ' ' + std::to_string(scale * ((7 * k) % 1009)) + '\n';
    return text;
}

} // namespace

TEST(AllocationFailure, ReaderReleasesEverythingWhateverRequestFails)
{
    const std::string table = edgeText(1);            // ids numbered through a table
    const std::string spread = edgeText(1000000007);  // ids numbered by sorting
    const std::string matrix = "%%MatrixMarket matrix coordinate pattern general\n5 5 3\n1 2\n2 3\n5 1\n";
    struct Case {
        const char *what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"edge list, ids by table", table},
        {"edge list, ids by sort", spread},
        {"MatrixMarket", matrix},
    };
#if !defined(TRITALLY_NO_ZLIB)  // without zlib, gzip is refused before any request
    cases.push_back({"gzip edge list", gzipped(table)});
#endif
    const RunControl control = singleThreadControl();
    for (const auto &c : cases) {
        EdgeGraph g;
        EdgeReadError e;
        auto call = [&] {
            return readEdgeBytes(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(),
                                 "g.txt", &control, &g, &e);
        };
        watch = HeapWatch();
        watch.watching = true;
        ASSERT_TRUE(call()) << c.what << ": " << e.message;
        freeEdgeGraph(&g);
        watch.watching = false;
        const long requests = watch.requests;
        ASSERT_EQ(watch.held, 0) << c.what;
        ASSERT_GT(requests, 3) << c.what;
        for (long k = 0; k < requests; ++k) {
            watch = HeapWatch();
            watch.refuse = k;
            watch.watching = true;
            const bool ok = call();
            watch.watching = false;
            EXPECT_FALSE(ok) << c.what << ": request " << k << " refused";
            EXPECT_EQ(e.status, kEdgeReadOutOfMemory) << c.what << ": request " << k;
            EXPECT_STREQ(e.message, "g.txt: out of memory reading the graph") << c.what;
            EXPECT_EQ(watch.held, 0) << c.what << ": request " << k << " refused";
            EXPECT_EQ(g.ir, nullptr);
        }
    }
}
