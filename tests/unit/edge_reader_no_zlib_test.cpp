// The reader built without zlib (TRITALLY_NO_ZLIB), as for a host where
// zlib is not at hand: plain files read as ever, gzip files refused by
// name, the other compressions as in the full build.
#include <gtest/gtest.h>

#include <string>

#include "loader/edge_reader_internal.h"

namespace {

bool readText(const std::string &bytes, EdgeGraph *g, EdgeReadError *e)
{
    const RunControl control = singleThreadControl();
    return readEdgeBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "g.txt.gz",
                         &control, g, e);
}

} // namespace

TEST(EdgeReaderWithoutZlib, ReadsPlainFilesAndRefusesGzip)
{
    EdgeGraph g;
    EdgeReadError e;
    ASSERT_TRUE(readText("1 2\n2 3\n", &g, &e)) << e.message;
    EXPECT_EQ(g.n, 3u);
    EXPECT_EQ(g.jc[g.n], 4u);
    freeEdgeGraph(&g);
    // "1 2\n" compressed by gzip.
    const std::string gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x33\x54\x30\xE2\x02\x00"
                           "\x57\xBB\x3B\x5C\x04\x00\x00\x00", 24);
    EXPECT_FALSE(readText(gzip, &g, &e));
    EXPECT_EQ(e.status, kEdgeReadCompression);
    EXPECT_STREQ(e.message, "g.txt.gz: gzip-compressed, and this readedges was built without zlib "
                            "(TRITALLY_NO_ZLIB): decompress it first");
    EXPECT_FALSE(readText("BZh91AY&SY", &g, &e));
    EXPECT_EQ(e.status, kEdgeReadCompression);
}
