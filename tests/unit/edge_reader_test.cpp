// The reader over files in memory: every rule and error as a table of small
// files, read plain and gzip'd; the result's invariants; chunk and line
// boundaries; threads, interrupts and the file entry.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif
#if !defined(TRITALLY_NO_ZLIB)
#include <zlib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "environment.h"
#include "loader/edge_reader_internal.h"

namespace {

// A vector keeps repeats, order and direction as written, so each test decides how to normalise
// the pairs before comparing them with a result.
typedef std::vector<std::pair<int64_t, int64_t>> IdPairs;

// The graph as the file's ids: its vertices and its edges (smaller id
// first), after checking the layout every reader result must have.
struct IdGraph {
    // Position v holds the id of vertex v, so comparing the whole vector also checks the
    // numbering, not just which ids are present.
    std::vector<int64_t> ids;
    // A set, so the order in which edges are met does not matter when two graphs are compared.
    std::set<std::pair<int64_t, int64_t>> edges;
};

// Fits undirected results of one id space only: it demands a mirror entry for every stored one and
// ids that increase throughout. The checks are non-fatal, so a broken layout is reported and the
// walk goes on. The graph is only read here; the caller still frees it.
IdGraph asIdGraph(const EdgeGraph &g)
{
    IdGraph out;
    out.ids.assign(g.ids, g.ids + g.n);
    std::vector<std::pair<uint64_t, uint64_t>> stored;
    // Read even when the graph has no vertex, so a successful read of an empty file must still
    // provide one column offset, and it must be 0.
    EXPECT_EQ(g.jc[0], 0u);
    for (uint64_t v = 0; v < g.n; ++v) {
        if (v > 0) {
            EXPECT_LT(g.ids[v - 1], g.ids[v]) << "ids not increasing";
        }
        // Column v occupies entries jc[v] up to, not including, jc[v + 1]. Offsets that fell would
        // make the loop below skip the column without a word, hence a check of their own.
        EXPECT_LE(g.jc[v], g.jc[v + 1]);
        for (uint64_t k = g.jc[v]; k < g.jc[v + 1]; ++k) {
            const uint64_t u = g.ir[k];
            EXPECT_LT(u, g.n);
            EXPECT_NE(u, v) << "self-loop kept";
            // The first entry of a column has no predecessor to compare with. Strict increase from
            // there on also rules out a neighbour stored twice.
            if (k > g.jc[v]) {
                EXPECT_LT(g.ir[k - 1], u) << "column " << v << " not strictly increasing";
            }
            // Entries are kept as (row, column), so the mirror of an entry is the same pair with
            // its halves swapped.
            stored.push_back({u, v});
        }
    }
    // binary_search below needs the entries in order; columns were walked by v, which leaves them
    // ordered by the second half of the pair instead.
    std::sort(stored.begin(), stored.end());
    for (const auto &e : stored) {
        if (!std::binary_search(stored.begin(), stored.end(), std::make_pair(e.second, e.first)))
            ADD_FAILURE() << "asymmetric entry";
        // Of the two entries of an edge only the one with the smaller row is taken: for vertices 0
        // and 1, (0,1) is inserted and (1,0) passed over. As ids increase with the vertex number,
        // the smaller id comes first. The range tests matter because a failed EXPECT_LT above does
        // not stop the walk, and a bad row must not index ids.
        if (e.first < e.second && e.first < g.n && e.second < g.n)
            out.edges.insert({g.ids[e.first], g.ids[e.second]});
    }
    return out;
}

#if defined(TRITALLY_NO_ZLIB)
// Built without zlib, the reader refuses gzip (edge_reader_no_zlib_test
// shows how): the tables read their plain forms alone, the cases of gzip
// alone are skipped.
const bool kGzip = false;
// Lets the tests call gzipped() without conditions of their own; the empty string must not reach
// the reader as a gzip form, so each use is guarded by kGzip or by SKIP_WITHOUT_ZLIB.
std::string gzipped(const std::string &) { return std::string(); }
// A macro rather than a function, since GTEST_SKIP returns from the function it stands in: inside
// a helper it would leave the helper and the test would run on.
#define SKIP_WITHOUT_ZLIB() GTEST_SKIP() << "built without zlib (TRITALLY_NO_ZLIB): no gzip to read"
#else
// An ordinary constant, so the guarded branches are compiled in both builds and cannot go stale in
// one of them.
const bool kGzip = true;
// An expression with no effect, so that the semicolon after the macro closes a statement here as
// well.
#define SKIP_WITHOUT_ZLIB() (void)0

// Makes one complete gzip member in a single deflate call. Joining two results gives a file of two
// members, which the tests use to put a member boundary inside the text.
std::string gzipped(const std::string &text)
{
    z_stream z = {};
    // Adding 16 to the window bits asks zlib for a gzip header and trailer in place of its own
    // wrapper, which the reader would take for binary text, as a row of kBadCases shows.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound must follow deflateInit2, because the bound depends on the chosen settings and
    // wrapper. Room for the worst case is what lets one Z_FINISH call suffice.
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END says that the trailer was written too; Z_OK would mean that the output ran out
    // of room and the member is cut short.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case. Left uncut, its spare zero bytes would follow the
    // member, and the reader accepts those as padding, so the tests would quietly read a different
    // kind of file.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
#endif

// A new folder of its own in the system's temporary folder.
std::string newTempFolder()
{
    // The number only makes a clash unlikely; what guarantees a new folder is that
    // create_directory reports whether it made one.
    std::random_device random;
    for (;;) {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("edge_reader_" + std::to_string(random()));
        std::error_code failure;
        // False without an error means that the folder was there already, so the loop tries
        // another number. A real error, such as a folder that cannot be written to, would repeat
        // for ever and ends the loop with an empty string, which callers must test for.
        if (std::filesystem::create_directory(folder, failure))
            return folder.string();
        if (failure) {
            ADD_FAILURE() << "cannot make " << folder << ": " << failure.message();
            return std::string();
        }
    }
}

// Fixes the shown name to g.txt, with which the expected messages begin, and gives no stop
// callback. The bytes go in with their length, so zero bytes inside them are read like others.
bool readText(const std::string &bytes, EdgeGraph *g, EdgeReadError *e, uint32_t threads = 1)
{
    const RunControl control = {threads, nullptr, nullptr};
    return readEdgeBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "g.txt",
                         &control, g, e);
}

// One row of a table of readable files. The expected graph is written in the file's ids, so a row
// says nothing about vertex numbers except through the order of its ids.
struct GoodCase {
    const char *what;
    const char *text;
    // In increasing order, and including vertices that have no edge: "4 4" expects the id 4 and no
    // edges.
    std::vector<int64_t> ids;
    // Either direction will do, as the test puts the smaller id first before it compares.
    IdPairs edges;
};

const int64_t kMax = INT64_MAX;
const int64_t kMin = INT64_MIN;

const GoodCase kGoodCases[] = {
    {"empty file", "", {}, {}},
    {"comments and blanks only", "# a\n% b\n\n  \t\n", {}, {}},
    {"header only", "source,target\n", {}, {}},
    {"header only, no line end", "FromNodeId\tToNodeId", {}, {}},
    {"whitespace pairs", "1 2\n2 3\n", {1, 2, 3}, {{1, 2}, {2, 3}}},
    {"tabs, CRLF, no final line feed", "1\t2\r\n3\t1\r\n2\t3", {1, 2, 3}, {{1, 2}, {1, 3}, {2, 3}}},
    {"CSV header", "source,target\n1,2\n2,3\n", {1, 2, 3}, {{1, 2}, {2, 3}}},
    {"whitespace header", "FromNodeId ToNodeId\n5 7\n", {5, 7}, {{5, 7}}},
    {"header after comments", "# c\nfrom;to;w\n1;2;0.5\n", {1, 2}, {{1, 2}}},
    {"blanks around semicolons", "1 ; 2\n3;4 ;0,5\n", {1, 2, 3, 4}, {{1, 2}, {3, 4}}},
    {"blanks around commas", "1 , 2\n3,\t4, w\n", {1, 2, 3, 4}, {{1, 2}, {3, 4}}},
    {"CR-only line ends", "1 2\r2 3\r3 1\r", {1, 2, 3}, {{1, 2}, {1, 3}, {2, 3}}},
    {"CR-only with a CSV header", "source,target\r1,2\r2,3\r3,1", {1, 2, 3},
     {{1, 2}, {1, 3}, {2, 3}}},
    {"CR, CR-LF and LF mixed", "1 2\r\n2 3\r3 4\n\r4 5\n", {1, 2, 3, 4, 5},
     {{1, 2}, {2, 3}, {3, 4}, {4, 5}}},
    {"tab header, thousands in further fields", "source\ttarget\tweight\n1\t2\t1,234\n", {1, 2},
     {{1, 2}}},
    {"header starting with BZh", "BZhang,Li\n1,2\n", {1, 2}, {{1, 2}}},
    {"attribute dicts with commas and spaces", "0 1 {'weight': 4, 'x': 1}\n", {0, 1}, {{0, 1}}},
    {"weights ignored", "1 2 0.25\n2 3 7\n", {1, 2, 3}, {{1, 2}, {2, 3}}},
    {"attribute dicts ignored", "0 1 {'weight': 4}\n1 2 {'weight': 1}\n", {0, 1, 2},
     {{0, 1}, {1, 2}}},
    {"four fields on a line", "1 2 1 3\n", {1, 2}, {{1, 2}}},
    {"inline comments", "1 2 # first\n2 3# second\n# 4 5\n", {1, 2, 3}, {{1, 2}, {2, 3}}},
    {"indented comments", "  # c\n\t% d\n1 2\n", {1, 2}, {{1, 2}}},
    {"duplicates and both directions merged", "1 2\n2 1\n1 2\n", {1, 2}, {{1, 2}}},
    {"self-loop dropped, vertex kept", "1 1\n2 3\n", {1, 2, 3}, {{2, 3}}},
    {"only self-loops", "4 4\n", {4}, {}},
    {"ids numbered in increasing order", "30 10\n20 30\n", {10, 20, 30}, {{10, 30}, {20, 30}}},
    {"negative and signed ids", "-5 +3\n-5 0\n", {-5, 0, 3}, {{-5, 0}, {-5, 3}}},
    {"leading zeros", "007 08\n", {7, 8}, {{7, 8}}},
    {"byte-order mark", "\xEF\xBB\xBF" "1 2\n", {1, 2}, {{1, 2}}},
    {"ids beyond 2^53 kept apart", "9007199254740993 9007199254740992\n1 9007199254740993\n",
     {1, 9007199254740992, 9007199254740993}, {{1, 9007199254740993}, {9007199254740992, 9007199254740993}}},
    {"the 64-bit extremes", "9223372036854775807 -9223372036854775808\n", {kMin, kMax}, {{kMin, kMax}}},
    {"spread ids", "1000000000000 1\n1 77\n", {1, 77, 1000000000000}, {{1, 77}, {1, 1000000000000}}},
    {"MatrixMarket pattern general",
     "%%MatrixMarket matrix coordinate pattern general\n% c\n4 4 3\n1 2\n3 2\n2 3\n", {1, 2, 3, 4},
     {{1, 2}, {2, 3}}},
    {"MatrixMarket real symmetric, values ignored",
     "%%MatrixMarket matrix coordinate real symmetric\n3 3 3\n2 1 0.5\n3 3 1.0\n3 1 -2\n", {1, 2, 3},
     {{1, 2}, {1, 3}}},
    {"MatrixMarket integer, CRLF, case",
     "%%matrixmarket MATRIX Coordinate Integer General\r\n2 2 1\r\n1 2 7\r\n", {1, 2}, {{1, 2}}},
    {"MatrixMarket without entries", "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 0\n",
     {1, 2, 3}, {}},
    // Headers whose names choose the columns, as the usual writers write them.
    {"pandas to_csv with its index", ",source,target,weight\n0,10,20,1.0\n1,20,30,0.5\n2,30,10,2\n",
     {10, 20, 30}, {{10, 20}, {20, 30}, {10, 30}}},
    {"pandas to_csv, tab, with its index", "\tsource\ttarget\n0\t10\t20\n1\t20\t30\n", {10, 20, 30},
     {{10, 20}, {20, 30}}},
    {"pandas to_csv, a named index", "edge_id,source,target\n5,1,2\n6,2,3\n", {1, 2, 3},
     {{1, 2}, {2, 3}}},
    {"names in another order", "weight,target,source\n0.5,2,1\n7,3,1\n", {1, 2, 3}, {{1, 2}, {1, 3}}},
    {"an unnamed index, other names", ",a,b\n0,4,5\n1,5,6\n", {4, 5, 6}, {{4, 5}, {5, 6}}},
    {"quoted names, any case", "\"time\";\"FROM\";\"To\"\n99;1;2\n", {1, 2}, {{1, 2}}},
    {"SNAP names after another field", "t FromNodeId ToNodeId\n1.5 7 8\n", {7, 8}, {{7, 8}}},
    {"empty skipped fields", ",,source,target\n,,1,2\n", {1, 2}, {{1, 2}}},
    {"a header without endpoint names keeps the first two", "a b w\n1 2 3\n", {1, 2}, {{1, 2}}},
    {"a vertical tab in an ignored field", "1 2 a\vb\n", {1, 2}, {{1, 2}}},
    // A blank before a whitespace header: alignment over data lines of one
    // field fewer, an unnamed index over lines of as many.
    {"a right-aligned table without its index",
     " source  target  weight\n      1       2       5\n      2       3       5\n"
     "      3       1       5\n", {1, 2, 3}, {{1, 2}, {2, 3}, {1, 3}}},
    {"a right-aligned table, names in another order", "  weight  target  source\n     0.5       2"
     "       1\n       7       3       1\n", {1, 2, 3}, {{1, 2}, {1, 3}}},
    {"a right-aligned table without endpoint names", "   a   b   w\n  10  20   1\n  20  30   1\n",
     {10, 20, 30}, {{10, 20}, {20, 30}}},
    {"space-separated, with its index", " source target weight\n0 1 2 7\n1 2 3 7\n", {1, 2, 3},
     {{1, 2}, {2, 3}}},
    {"a right-aligned table with its index", "   source  target\n0       1       2\n1       2"
     "       3\n", {1, 2, 3}, {{1, 2}, {2, 3}}},
    {"names with spaces, comma-separated", "Edge Weight,Target Node,Source Node\n0.5,2,1\n1,3,2\n",
     {1, 2, 3}, {{1, 2}, {2, 3}}},
};

// Found by GoogleTest through the argument's namespace. Without it a failing row would be printed
// as the raw bytes of the struct.
void PrintTo(const GoodCase &c, std::ostream *os)
{
    *os << c.what;
}

// A suite takes one parameter type, so each table has a fixture class of its own.
class GoodFiles : public ::testing::TestWithParam<GoodCase> {};

// Reads every row as plain text, as one gzip member and as two members joined, and expects the
// same graph from all of them.
TEST_P(GoodFiles, GiveTheGraphTheFileDescribesPlainAndGzipped)
{
    const GoodCase &c = GetParam();
    // The expected pairs go through the same smaller-id-first rule as asIdGraph, so the two sets
    // can be compared directly.
    std::set<std::pair<int64_t, int64_t>> edges;
    for (const auto &e : c.edges)
        edges.insert({std::min(e.first, e.second), std::max(e.first, e.second)});
    const std::string text = c.text;
    // The cut ignores line ends on purpose: "4 4\n" becomes "4 " and "4\n", so a line starts in
    // one member and ends in the next. For the empty file both members decompress to nothing.
    const std::string half = text.substr(0, text.size() / 2);
    std::vector<std::string> forms = {text};
    if (kGzip) {
        forms.push_back(gzipped(text));
        forms.push_back(gzipped(half) + gzipped(text.substr(half.size())));
    }
    for (const std::string &bytes : forms) {
        EdgeGraph g;
        EdgeReadError e;
        // Fatal, because the checks that follow read through the graph's pointers, which a failed
        // read leaves null.
        ASSERT_TRUE(readText(bytes, &g, &e)) << c.what << ": " << e.message;
        IdGraph got = asIdGraph(g);
        EXPECT_EQ(got.ids, c.ids) << c.what;
        EXPECT_EQ(got.edges, edges) << c.what;
        // Doubles hold each integer strictly between -2^53 and 2^53 apart from its neighbours;
        // 2^53 + 1 would round to 2^53. So an id of 1000000000000 fits, while 9007199254740992,
        // which is 2^53 itself, already makes the flag false. With no ids at all it stays true.
        bool fit = true;
        for (int64_t id : c.ids)
            fit = fit && id > -(int64_t{1} << 53) && id < (int64_t{1} << 53);
        EXPECT_EQ(g.idsFitDouble, fit) << c.what;
        freeEdgeGraph(&g);
    }
}

// Every row becomes a test of its own, so a fatal failure in one row does not keep the rest from
// running.
INSTANTIATE_TEST_SUITE_P(Table, GoodFiles, ::testing::ValuesIn(kGoodCases));

// One row of a table of files that must be refused, with the exact words of the refusal.
struct BadCase {
    const char *what;
    // A std::string rather than a C string, as one built with an explicit length can hold zero
    // bytes: "ab\0cd ef\n1 2\n" is given as 13 bytes, where the literal alone would end after
    // "ab".
    std::string bytes;
    EdgeReadStatus status;
    const char *message;  // the whole message after "g.txt"
};

// Line numbers count from 1 and include comments: in "# c\n1,2\n3 4\n" the bad line is 3 and the
// line that set the comma is 2. A quoted line longer than 48 characters is cut there and followed
// by three dots: the 52-character line starting with x shows its first 48, while the 48-character
// MatrixMarket banner is shown whole. Unprintable bytes appear as escapes.
const BadCase kBadCases[] = {
    {"fraction", "1 2\n1.5 2\n", kEdgeReadFormat,
     ", line 2: the first two fields must be integer vertex ids: \"1.5 2\""},
    {"malformed line in the middle", "1 2\n2 3\nthree 4\n4 1\n", kEdgeReadFormat,
     ", line 3: the first two fields must be integer vertex ids: \"three 4\""},
    {"NaN", "1 2\nNaN 1\n", kEdgeReadFormat,
     ", line 2: the first two fields must be integer vertex ids: \"NaN 1\""},
    {"exponent", "1 2\n1e3 2\n", kEdgeReadFormat,
     ", line 2: the first two fields must be integer vertex ids: \"1e3 2\""},
    {"one field", "1 2\n3\n", kEdgeReadFormat,
     ", line 2: expected two vertex ids, found one field: \"3\""},
    {"one field then a comment", "1 2 \n3 # x\r\n", kEdgeReadFormat,
     ", line 2: expected two vertex ids, found one field: \"3 # x\""},
    {"one integer on the first line", "7\n", kEdgeReadFormat,
     ", line 1: expected two vertex ids, found one field: \"7\""},
    {"empty field", "1,,2\n", kEdgeReadFormat,
     ", line 1: the first two fields must be integer vertex ids: \"1,,2\""},
    {"half a header on the first line", "1 x\n", kEdgeReadFormat,
     ", line 1: the first two fields must be integer vertex ids: \"1 x\""},
    {"a second header", "a b\nc d\n", kEdgeReadFormat,
     ", line 2: the first two fields must be integer vertex ids: \"c d\""},
    {"id above the 64-bit range", "1 9223372036854775808\n", kEdgeReadFormat,
     ", line 1: vertex id outside the signed 64-bit range: \"1 9223372036854775808\""},
    {"id below the 64-bit range", "# c\n-9223372036854775809 1\n", kEdgeReadFormat,
     ", line 2: vertex id outside the signed 64-bit range: \"-9223372036854775809 1\""},
    {"long line shown by its start",
     "1 2\nx 00000000001111111111222222222233333333334444444444\n", kEdgeReadFormat,
     ", line 2: the first two fields must be integer vertex ids: "
     "\"x 0000000000111111111122222222223333333333444444...\""},
    {"invisible bytes shown escaped", std::string("1 2\n\x01\x7F\t\\ 3\0 4\n", 14), kEdgeReadFormat,
     ", line 2: the first two fields must be integer vertex ids: \"\\x01\\x7F\\t\\\\ 3\\0 4\""},
    {"no-break space shown by its bytes", "1 2\n3 \xC2\xA0" "4\n", kEdgeReadFormat,
     ", line 2: the first two fields must be integer vertex ids: \"3 \\xC2\\xA04\""},
    {"one line of fractions", "1.5 2.5\n", kEdgeReadFormat,
     ", line 1: the first two fields must be integer vertex ids: \"1.5 2.5\""},
    {"one line of whole numbers written as reals", "# c\n1.0 2.0", kEdgeReadFormat,
     ", line 2: the first two fields must be integer vertex ids: \"1.0 2.0\""},
    {"one line with an exponent and a word", "1e3 x\n", kEdgeReadFormat,
     ", line 1: the first two fields must be integer vertex ids: \"1e3 x\""},
    {"one line of NaN", "nan nan\n", kEdgeReadFormat,
     ", line 1: the first two fields must be integer vertex ids: \"nan nan\""},
    {"first line one field", "1|2\n", kEdgeReadFormat,
     ", line 1: expected two vertex ids, found one field: \"1|2\""},
    {"first line one word", "edges\n1 2\n", kEdgeReadFormat,
     ", line 1: expected two vertex ids, found one field: \"edges\""},
    {"binary first line", std::string("ab\0cd ef\n1 2\n", 13), kEdgeReadFormat,
     ", line 1: binary data, not a text edge list: \"ab\\0cd ef\""},
    {"zlib stream of \"1 2\\n2 3\\n\"",
     std::string("\x78\x9C\x33\x54\x30\xE2\x32\x52\x30\xE6\x02\x00\x05\x66\x01\x1D", 16),
     kEdgeReadFormat, ", line 1: binary data, not a text edge list: "
     "\"x\\x9C3T0\\xE22R0\\xE6\\x02\\0\\x05f\\x01\\x1D\""},
    {"thousands separators in a tab-separated file", "source\ttarget\n1,234\t5,678\n", kEdgeReadFormat,
     ", line 2: the fields must be separated by whitespace, as on line 1: \"1,234\\t5,678\""},
    {"thousands separators, no header", "1,234\t5,678\n", kEdgeReadFormat,
     ", line 1: the fields must be separated by a comma, as on line 1: \"1,234\\t5,678\""},
    {"spaces in a comma-separated file", "# c\n1,2\n3 4\n", kEdgeReadFormat,
     ", line 3: the fields must be separated by a comma, as on line 2: \"3 4\""},
    {"a comma in a space-separated file", "a b\n1 2\n3 ,4\n", kEdgeReadFormat,
     ", line 3: the fields must be separated by whitespace, as on line 1: \"3 ,4\""},
    {"a comma in a semicolon-separated file", "1;2\n3,4\n", kEdgeReadFormat,
     ", line 2: the fields must be separated by a semicolon, as on line 1: \"3,4\""},
    {"a comma between MatrixMarket fields",
     "%%MatrixMarket matrix coordinate pattern general\n3 3 1\n1,2\n", kEdgeReadFormat,
     ", line 3: MatrixMarket fields must be separated by whitespace: \"1,2\""},
    {"CR-only, bad third line", "1 2\r2 3\r3 x\r", kEdgeReadFormat,
     ", line 3: the first two fields must be integer vertex ids: \"3 x\""},
    {"MatrixMarket of 2^31 vertices",
     "%%MatrixMarket matrix coordinate pattern general\n2147483648 2147483648 1\n1 2\n",
     kEdgeReadFormat,
     ", line 2: 2147483648 vertices: more than the 2^31 - 1 the functions take: "
     "\"2147483648 2147483648 1\""},
    {"MatrixMarket of 3e9 vertices", "%%MatrixMarket matrix coordinate real symmetric\n"
     "3000000000 3000000000 0\n", kEdgeReadFormat,
     ", line 2: 3000000000 vertices: more than the 2^31 - 1 the functions take: "
     "\"3000000000 3000000000 0\""},
    {"MatrixMarket array", "%%MatrixMarket matrix array real general\n2 2\n1\n2\n3\n4\n",
     kEdgeReadFormat,
     ", line 1: only MatrixMarket coordinate files are read: "
     "\"%%MatrixMarket matrix array real general\""},
    {"MatrixMarket not square", "%%MatrixMarket matrix coordinate pattern general\n3 4 1\n1 2\n",
     kEdgeReadFormat,
     ", line 2: the MatrixMarket matrix is not square (3 rows, 4 columns): \"3 4 1\""},
    {"MatrixMarket entry outside 1..n",
     "%%MatrixMarket matrix coordinate pattern general\n3 3 2\n1 2\n0 3\n", kEdgeReadFormat,
     ", line 4: entry outside the matrix's rows and columns 1..3: \"0 3\""},
    {"MatrixMarket too few entries",
     "%%MatrixMarket matrix coordinate pattern general\n3 3 3\n1 2\n2 3\n", kEdgeReadFormat,
     ", line 4: the size line promises 3 entries, the file holds 2"},
    {"MatrixMarket too many entries",
     "%%MatrixMarket matrix coordinate pattern general\n3 3 1\n1 2\n2 3\n", kEdgeReadFormat,
     ", line 4: more entries than the size line's 1: \"2 3\""},
    {"MatrixMarket bad size line",
     "%%MatrixMarket matrix coordinate pattern general\n3 3\n", kEdgeReadFormat,
     ", line 2: expected the MatrixMarket size line \"rows columns entries\": \"3 3\""},
    {"MatrixMarket unknown field",
     "%%MatrixMarket matrix coordinate weird general\n1 1 0\n", kEdgeReadFormat,
     ", line 1: not a MatrixMarket header of the form \"%%MatrixMarket matrix coordinate "
     "pattern|integer|real|complex general|symmetric|skew-symmetric|hermitian\": "
     "\"%%MatrixMarket matrix coordinate weird general\""},
    {"one line of Arabic-Indic digits", "\xD9\xA1 \xD9\xA2\n", kEdgeReadFormat,
     ", line 1: vertex ids must be written with the digits 0-9: \"\\xD9\\xA1 \\xD9\\xA2\""},
    {"one line of full-width digits", "\xEF\xBC\x91,\xEF\xBC\x92", kEdgeReadFormat,
     ", line 1: vertex ids must be written with the digits 0-9: \"\\xEF\\xBC\\x91,\\xEF\\xBC\\x92\""},
    {"Devanagari digits after a line of ids", "1 2\n\xE0\xA5\xA9 4\n", kEdgeReadFormat,
     ", line 2: vertex ids must be written with the digits 0-9: \"\\xE0\\xA5\\xA9 4\""},
    {"a MatrixMarket banner after a comment",
     "% written by a tool\n%%MatrixMarket matrix coordinate pattern general\n3 3 1\n1 2\n",
     kEdgeReadFormat, ", line 2: \"%%MatrixMarket\" opens a MatrixMarket file only at the very "
     "start of line 1; here it would be read as a comment: \"%%MatrixMarket matrix coordinate "
     "pattern general\""},
    {"a MatrixMarket banner after a space",
     " %%MatrixMarket matrix coordinate pattern general\n3 3 1\n1 2\n", kEdgeReadFormat,
     ", line 1: \"%%MatrixMarket\" opens a MatrixMarket file only at the very start of line 1; "
     "here it would be read as a comment: \" %%MatrixMarket matrix coordinate pattern genera...\""},
    {"a second MatrixMarket banner",
     "%%MatrixMarket matrix coordinate pattern general\n%%MatrixMarket matrix coordinate real general\n",
     kEdgeReadFormat, ", line 2: \"%%MatrixMarket\" opens a MatrixMarket file only at the very "
     "start of line 1; here it would be read as a comment: \"%%MatrixMarket matrix coordinate "
     "real general\""},
    {"a vertical tab between ids", "1 2\n3\v4\n", kEdgeReadFormat,
     ", line 2: a vertical tab or form feed, which does not separate fields (spaces, tabs, a comma "
     "or a semicolon do): \"3\\x0B4\""},
    {"a form feed on the first line", "1\f2\n", kEdgeReadFormat,
     ", line 1: a vertical tab or form feed, which does not separate fields (spaces, tabs, a comma "
     "or a semicolon do): \"1\\x0C2\""},
    {"a line short of the header's columns", ",source,target\n0,1\n", kEdgeReadFormat,
     ", line 2: expected 3 fields or more (the ids in fields 2 and 3, by the header on line 1), "
     "found 2: \"0,1\""},
    {"a text id in a header's column", "edge_id,source,target\n7,1,x\n", kEdgeReadFormat,
     ", line 2: fields 2 and 3 must be integer vertex ids (by the header on line 1): \"7,1,x\""},
    {"another separator before a header's column", "id,source,target\n7;1,2\n", kEdgeReadFormat,
     ", line 2: the fields must be separated by a comma, as on line 1: \"7;1,2\""},
    {"bzip2", "BZh91AY&SY", kEdgeReadCompression,
     ": bzip2-compressed files are not read: decompress it first, or compress it with gzip"},
    {"empty bzip2 stream", "BZh9\x17\x72\x45\x38\x50\x90\0\0\0\0", kEdgeReadCompression,
     ": bzip2-compressed files are not read: decompress it first, or compress it with gzip"},
    {"xz", std::string("\xFD" "7zXZ\0\0", 7), kEdgeReadCompression,
     ": xz-compressed files are not read: decompress it first, or compress it with gzip"},
    {"zstd", "\x28\xB5\x2F\xFD\x01", kEdgeReadCompression,
     ": zstd-compressed files are not read: decompress it first, or compress it with gzip"},
    {"zip", "PK\x03\x04rest", kEdgeReadCompression,
     ": zip-compressed files are not read: decompress it first, or compress it with gzip"},
};

// Prints the label only, since the bytes of a row may hold control characters that would garble
// the test log.
void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << c.what;
}

class BadFiles : public ::testing::TestWithParam<BadCase> {};

// Compares the complete message, so any change of wording in the reader has to be made in the
// table as well. Wrapping a file in gzip must change neither the line number nor the text.
TEST_P(BadFiles, GiveTheirErrorNamingFileAndLinePlainAndGzipped)
{
    const BadCase &c = GetParam();
    std::vector<std::string> forms = {c.bytes};
    // The compression rows are recognised by the first bytes of the file itself; inside gzip those
    // bytes would no longer stand at its start, so they are read in their plain form only.
    if (c.status == kEdgeReadFormat && kGzip)
        forms.push_back(gzipped(c.bytes));
    for (const std::string &bytes : forms) {
        EdgeGraph g;
        EdgeReadError e;
        EXPECT_FALSE(readText(bytes, &g, &e)) << c.what;
        EXPECT_EQ(e.status, c.status) << c.what;
        EXPECT_EQ(std::string(e.message), std::string("g.txt") + c.message) << c.what;
        // A failed read hands back an empty graph with null pointers. That is why no failing path
        // in these tests calls freeEdgeGraph, and why a graph variable can be used again after a
        // refusal.
        EXPECT_EQ(g.n, 0u);
        EXPECT_EQ(g.jc, nullptr);
        EXPECT_EQ(g.ir, nullptr);
        EXPECT_EQ(g.ids, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BadFiles, ::testing::ValuesIn(kBadCases));

// Pins the exact spelling of each kind. Note that notFound is wider than its name: a folder and a
// named pipe, which both exist, are reported with the same status further down.
TEST(EdgeReader, ErrorKindsNameTheIdentifiers)
{
    EXPECT_STREQ(edgeReadErrorKind(kEdgeReadNotFound), "notFound");
    EXPECT_STREQ(edgeReadErrorKind(kEdgeReadFormat), "format");
    EXPECT_STREQ(edgeReadErrorKind(kEdgeReadCompression), "compression");
    EXPECT_STREQ(edgeReadErrorKind(kEdgeReadOutOfMemory), "outOfMemory");
    EXPECT_STREQ(edgeReadErrorKind(kEdgeReadInterrupted), "interrupted");
}

// Each case starts from a valid member and spoils one thing. The expected texts are prefixes, and
// each case is read with one thread and with two, which must agree on the first error.
TEST(EdgeReader, DamagedAndCutShortGzipAreCompressionErrors)
{
    SKIP_WITHOUT_ZLIB();
    const std::string good = gzipped("1 2\n2 3\n3 1\n");
    std::string damaged = good;
    // The first 10 bytes are the gzip header and the last 8 the checksum and length. Both are left
    // alone, so the file is still recognised as gzip and the damage lies in the compressed data.
    // XOR with a nonzero value changes every byte it touches.
    for (size_t k = 10; k < damaged.size() - 8; ++k)
        damaged[k] = static_cast<char>(damaged[k] ^ 0x5A);
    // Takes 6 of the 8 trailer bytes. All the text can still be decompressed, so the case shows
    // that a missing trailer alone is enough for an error.
    const std::string cut = good.substr(0, good.size() - 6);
    const std::string trailing = good + "junk";
    // The outer layer is intact and its content is again a gzip file, which must be named as such
    // rather than reported as a binary first line.
    const std::string twice = gzipped(good);
    // A bad line whole before the gzip data ends is the first error, for
    // every chunk size and thread count.
    const std::string badFirst = gzipped("1 2\n2 " + std::string(300, '7') + "x\n3 4\n");
    // Removes the 8-byte trailer and the last 4 bytes of compressed data, so both errors are
    // present: the bad second line and the early end.
    const std::string badThenCut = badFirst.substr(0, badFirst.size() - 12);
    // Zero bytes count as padding only if nothing else follows them: three zeros and one further
    // byte are reported together as 4 bytes. The single stray byte checks the singular form of the
    // message.
    const struct {
        std::string bytes;
        EdgeReadStatus status;
        const char *message;
    } cases[] = {
        {damaged, kEdgeReadCompression, "g.txt: damaged gzip data ("},
        {cut, kEdgeReadCompression, "g.txt: the gzip data ends early (the file is cut short)"},
        {trailing, kEdgeReadCompression, "g.txt: 4 bytes after the last gzip member"},
        {good + std::string(3, '\0') + "\x1F", kEdgeReadCompression,
         "g.txt: 4 bytes after the last gzip member"},
        {good + "\x1F", kEdgeReadCompression, "g.txt: 1 byte after the last gzip member"},
        {twice, kEdgeReadCompression,
         "g.txt: gzip-compressed twice: decompress it twice, or compress the text once"},
        {badThenCut, kEdgeReadFormat, "g.txt, line 2: the first two fields must be integer vertex ids"},
    };
    for (const auto &c : cases) {
        for (uint32_t threads : {1u, 2u}) {
            EdgeGraph g;
            EdgeReadError e;
            EXPECT_FALSE(readText(c.bytes, &g, &e, threads));
            EXPECT_EQ(e.status, c.status) << e.message;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. It is needed because some messages go on with a reason or a quoted line not
            // spelled out here.
            EXPECT_EQ(std::string(e.message).rfind(c.message, 0), 0u) << e.message;
        }
    }
}

// The counterpart of the trailing bytes refused in the test above: zeros up to the end of the file
// are accepted, however many there are.
TEST(EdgeReader, ZeroBytesAfterTheLastGzipMemberArePadding)
{
    SKIP_WITHOUT_ZLIB();
    const std::string text = "1 2\n2 3\n3 1\n";
    // Cuts after "1 2\n2", so the second line begins in one member and ends in the other; the
    // padding then has to be told apart from a further member.
    const std::string members = gzipped(text.substr(0, 5)) + gzipped(text.substr(5));
    // Padding of one byte, of a few, and beyond a raw chunk (read in pieces).
    for (size_t zeros : {size_t{1}, size_t{512}, size_t{600000}}) {
        for (uint32_t threads : {1u, 2u}) {
            EdgeGraph g;
            EdgeReadError e;
            ASSERT_TRUE(readText(members + std::string(zeros, '\0'), &g, &e, threads)) << e.message;
            EXPECT_EQ(asIdGraph(g).edges,
                      (std::set<std::pair<int64_t, int64_t>>{{1, 2}, {1, 3}, {2, 3}}));
            freeEdgeGraph(&g);
        }
    }
}

// Text of `lines` edges over ids up to `spread`, long enough to cross many
// chunks, with every few lines a comment, a CRLF or a weight.
std::string largeText(uint64_t lines, uint64_t spread, IdPairs *pairs)
{
    // The header names three columns although most lines below have two fields: a line must only
    // reach the id columns, and a missing weight is no error.
    std::string text = "# generated\nsource target weight\n";
    // A fixed seed, so every run reads the same text and a failure can be repeated. It must not be
    // zero, since the three shifts below would then give zero for ever.
    uint64_t state = 88172645463325252ull;
    for (uint64_t k = 0; k < lines; ++k) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int64_t a = static_cast<int64_t>(state % spread);
        // Taken from higher bits than the first id, so that the two ends of a line differ instead
        // of giving self-loops throughout.
        const int64_t b = static_cast<int64_t>((state >> 20) % spread);
        // Recorded just as written, repeats, self-loops and direction included; the caller works
        // out the expected graph from them.
        pairs->push_back({a, b});
        text += std::to_string(a) + (k % 3 ? "\t" : " ") + std::to_string(b);
        text += k % 5 == 0 ? " 0.5\r\n" : k % 7 == 0 ? " # note\n" : "\n";
    }
    return text;
}

// Checks the first read of each spread in full against sets built from the pairs, then holds the
// other forms and thread counts to the row indices of that first read.
TEST(EdgeReader, LargeInputsAcrossChunksAgreeWithTheirPairsForAnyThreadCount)
{
    for (uint64_t spread : {uint64_t{50000}, uint64_t{1} << 40}) {  // numbered by table, by sort
        IdPairs pairs;
        const std::string text = largeText(120000, spread, &pairs);
        // Guards the premise: below 1.5 MiB the text might fit in one chunk, and the test would
        // pass without crossing a boundary.
        ASSERT_GT(text.size(), size_t{3} << 19);  // more than one chunk of text
        std::set<std::pair<int64_t, int64_t>> edges;
        std::set<int64_t> ids;
        // The expectation is built without the reader. A pair such as 5 5 adds the id 5 but no
        // edge, and 1 2 and 2 1 fall together once the smaller id is put first.
        for (const auto &p : pairs) {
            ids.insert(p.first);
            ids.insert(p.second);
            if (p.first != p.second)
                edges.insert({std::min(p.first, p.second), std::max(p.first, p.second)});
        }
        const std::string zipped = gzipped(text);
        std::string crOnly = text;  // lone CRs, and CR-CR where CR-LF was
        // Where a line ended in CR-LF there are now two CRs, the second of which ends an empty
        // line. Empty lines are skipped, so the same graph is expected.
        std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
        // Declared inside the loop, so each spread starts afresh. Being empty marks the first
        // read, which works because these graphs are known to have edges.
        std::vector<uint64_t> firstIr;
        // Pointers, so that texts of more than a megabyte are not copied; the strings they refer
        // to stay alive until the loop ends.
        std::vector<const std::string *> forms = {&text, &crOnly};
        if (kGzip)
            forms.push_back(&zipped);
        for (const std::string *bytes : forms) {
            for (uint32_t threads : {1u, 3u}) {
                EdgeGraph g;
                EdgeReadError e;
                ASSERT_TRUE(readText(*bytes, &g, &e, threads)) << e.message;
                if (firstIr.empty()) {
                    IdGraph got = asIdGraph(g);
                    EXPECT_EQ(got.ids, std::vector<int64_t>(ids.begin(), ids.end()));
                    EXPECT_EQ(got.edges, edges);
                    firstIr.assign(g.ir, g.ir + g.jc[g.n]);
                } else {
                    EXPECT_EQ(std::vector<uint64_t>(g.ir, g.ir + g.jc[g.n]), firstIr)
                        << "threads " << threads;
                }
                freeEdgeGraph(&g);
            }
        }
    }
}

// The graph read on one thread is the reference for all three arrays, so any dependence on the
// order in which threads finish would show.
TEST(EdgeReader, ListsLongEnoughToNumberAndLayOutOnThreadsGiveTheSameGraph)
{
    // Sixteen blocks of 2^16 pairs and more: two threads or more number the
    // ids and lay out the columns in blocks, with atomic counts.
    std::string text;
    text.reserve(12 << 20);
    uint64_t state = 0x2545F4914F6CDD1Dull;
    // 17 times 65536 is 1114112 pairs, one block more than the sixteen at which the threaded paths
    // begin.
    for (int k = 0; k < (17 << 16); ++k) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The two ends come from the remainder of the whole state and from its upper 32 bits, over
        // at most 200000 ids, so vertices are shared by many lines and the blocks compete for the
        // same counts.
        text += std::to_string(state % 200000) + ' ' + std::to_string((state >> 32) % 200000) + '\n';
    }
    EdgeGraph one, many;
    EdgeReadError e;
    ASSERT_TRUE(readText(text, &one, &e, 1)) << e.message;
    ASSERT_TRUE(readText(text, &many, &e, 4)) << e.message;
    ASSERT_EQ(one.n, many.n);
    // There is one offset more than there are vertices, and the last one is the length of ir.
    // Comparing the offsets first shows whether a later difference lies in the column sizes or
    // only in their contents.
    EXPECT_EQ(std::vector<uint64_t>(one.jc, one.jc + one.n + 1),
              std::vector<uint64_t>(many.jc, many.jc + many.n + 1));
    EXPECT_EQ(std::vector<uint64_t>(one.ir, one.ir + one.jc[one.n]),
              std::vector<uint64_t>(many.ir, many.ir + many.jc[many.n]));
    EXPECT_EQ(std::vector<int64_t>(one.ids, one.ids + one.n),
              std::vector<int64_t>(many.ids, many.ids + many.n));
    freeEdgeGraph(&one);
    freeEdgeGraph(&many);
}

// Puts the same 3 MiB run of digits into a comment, an ignored third field and an id. Only the
// last is an error, so the reader must carry long lines over chunks without judging fields that it
// skips.
TEST(EdgeReader, LinesLongerThanAChunkAreReadWhole)
{
    const std::string weight(3 << 20, '7');
    const std::string text = "# " + weight + "\n1 2 " + weight + "\n2 3\n4 " + weight + "\n";
    EdgeGraph g;
    EdgeReadError e;
    EXPECT_FALSE(readText(text, &g, &e));
    EXPECT_EQ(e.status, kEdgeReadFormat);
    // A prefix only, since the message goes on to quote the start of the line.
    EXPECT_EQ(std::string(e.message).rfind("g.txt, line 4: vertex id outside the signed 64-bit range", 0), 0u)
        << e.message;
    ASSERT_TRUE(readText(text.substr(0, text.rfind("4 ")), &g, &e)) << e.message;
    EXPECT_EQ(asIdGraph(g).edges, (std::set<std::pair<int64_t, int64_t>>{{1, 2}, {2, 3}}));
    freeEdgeGraph(&g);
}

// The stop callback of a RunControl: returning true asks the reader to give up. The counter is a
// plain int reached through the control's third field, so it relies on the reader not asking from
// two threads at once.
bool stopAtOnce(void *asked)
{
    ++*static_cast<int *>(asked);
    return true;
}

// Covers plain and gzip input on one thread and on three, where the other threads must wind down
// as well before the call returns.
TEST(EdgeReader, StopsWhenAskedHoldingNothing)
{
    IdPairs pairs;
    // Long enough that the reader has cause to ask before it is done; a tiny file could be
    // finished without a question.
    const std::string text = largeText(200000, 1000, &pairs);
    const std::string zipped = gzipped(text);
    std::vector<const std::string *> forms = {&text};
    if (kGzip)
        forms.push_back(&zipped);
    for (const std::string *bytes : forms) {
        for (uint32_t threads : {1u, 3u}) {
            int asked = 0;
            const RunControl control = {threads, stopAtOnce, &asked};
            EdgeGraph g;
            EdgeReadError e;
            EXPECT_FALSE(readEdgeBytes(reinterpret_cast<const uint8_t *>(bytes->data()),
                                       bytes->size(), "g.txt", &control, &g, &e));
            EXPECT_EQ(e.status, kEdgeReadInterrupted);
            EXPECT_STREQ(e.message, "g.txt: interrupted");
            // Once it has been told to stop, the reader must not ask again, whichever thread got
            // the answer.
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(g.ir, nullptr);
        }
    }
}

// Both paths give the same status, so only the message tells them apart; it ends in the operating
// system's own text for the error.
TEST(EdgeReader, FilesMissingOrFoldersAreNotFound)
{
    const std::string folder = newTempFolder();
    ASSERT_FALSE(folder.empty());
    // The system's own reason: a folder opens and then cannot be read on
    // POSIX systems, and cannot be opened on Windows.
#if defined(_WIN32)
    const std::string asFolder = folder + ": cannot open the file (" + std::strerror(EACCES) + ")";
#else
    // The expected words come from strerror at run time, because their wording differs between C
    // libraries.
    const std::string asFolder = folder + ": cannot read the file (" + std::strerror(EISDIR) + ")";
#endif
    const std::string missing = folder + "/graph.txt";
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {missing, missing + ": cannot open the file (" + std::strerror(ENOENT) + ")"},
        {folder, asFolder},
    };
    for (const auto &c : cases) {
        EdgeGraph g;
        EdgeReadError e;
        // With no shown name the path itself opens the message, and a null control is accepted: no
        // stop callback and no thread count of the caller's.
        EXPECT_FALSE(readEdgeFile(c.path.c_str(), nullptr, nullptr, &g, &e));
        EXPECT_EQ(e.status, kEdgeReadNotFound);
        EXPECT_EQ(std::string(e.message), c.message);
    }
    // Removes an empty folder only, which is all that is expected here, as no case creates a file.
    std::filesystem::remove(folder);
}

#if !defined(_WIN32)
// The refusal has to come from looking at what the path is, not from trying to read it. A
// regression would show as a hanging test rather than a failed check.
TEST(EdgeReader, NamedPipeIsRefusedWithoutWaitingForAWriter)
{
    // With no writer, opening the pipe would block the call for ever.
    const std::string folder = newTempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string pipe = folder + "/edges";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EdgeGraph g;
    EdgeReadError e;
    EXPECT_FALSE(readEdgeFile(pipe.c_str(), "edges", nullptr, &g, &e));
    EXPECT_EQ(e.status, kEdgeReadNotFound);
    EXPECT_STREQ(e.message, "edges: cannot read the file (a named pipe or socket, not a file)");
    EXPECT_EQ(g.ir, nullptr);
    // The pipe goes first, as rmdir removes only an empty folder.
    unlink(pipe.c_str());
    rmdir(folder.c_str());
}
#endif

// Runs the path entry on a real file and checks that the content decides how it is read: the file
// on disk is called just graph, with no ending to hint at gzip or MatrixMarket.
TEST(EdgeReader, ReadsAFileByPathUnderItsGivenName)
{
    const std::string folder = newTempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/graph";
    // The size line declares three vertices and the one entry joins 1 and 3, so vertex 2 must
    // appear among the ids without an edge.
    const std::string text = "%%MatrixMarket matrix coordinate pattern general\n3 3 1\n1 3\n";
    const std::string bytes = kGzip ? gzipped(text) : text;
    // Binary mode, as text mode on Windows would turn each line feed byte into CR-LF and ruin the
    // gzip data.
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    EdgeGraph g;
    EdgeReadError e;
    ASSERT_TRUE(readEdgeFile(path.c_str(), "shown.mtx.gz", nullptr, &g, &e)) << e.message;
    IdGraph got = asIdGraph(g);
    EXPECT_EQ(got.ids, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(got.edges, (std::set<std::pair<int64_t, int64_t>>{{1, 3}}));
    freeEdgeGraph(&g);
    // Freeing resets the graph's pointers, which is what makes the second call below harmless.
    EXPECT_EQ(g.ir, nullptr);
    freeEdgeGraph(&g);  // an empty graph is left as it is
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// The same call as readText with options added: the first option field asks for a directed graph,
// the second gives the memory in bytes that the reader may count on.
bool readWith(const std::string &bytes, const EdgeReadOptions &options, EdgeGraph *g,
              EdgeReadError *e, uint32_t threads = 1)
{
    const RunControl control = {threads, nullptr, nullptr};
    return readEdgeBytesWith(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "g.txt",
                             &options, &control, g, e);
}

// One row per file for the report that comes with a graph. All of these files are read with
// success; having no edge is a warning, not an error.
struct InfoCase {
    const char *what;
    const char *text;
    EdgeFileFormat format;
    // Counted from 0, whereas the messages count fields from 1: columns 0 and 1 are called fields
    // 1 and 2 in the header warnings.
    uint32_t from, to;
    // Both are empty when the file has no header line, and the test derives the expected header
    // flag from that.
    const char *fromName, *toName;
    // edges counts the data lines before anything is dropped; the other two say how many of those
    // lines added nothing to the graph.
    uint64_t edges, duplicates, selfLoops;
    const char *warning;  // after "g.txt: no edge: ", or "" for a graph with an edge
    const char *headerWarning;  // after "g.txt: the header on line ", or ""
};

// In the first row six lines hold the loop 3 3 twice, and 1 2 three times counting both
// directions: 6 edges, 2 self-loops, 2 duplicates, which leaves the two edges 1 2 and 2 3. In the
// two-mode row 1 1 joins a left vertex to a right one, so its repeat is a duplicate and no line is
// a self-loop.
const InfoCase kInfoCases[] = {
    {"repeats both ways and loops", "1 2\n2 1\n1 2\n3 3\n2 3\n3 3\n", kEdgeFileList, 0, 1, "", "",
     6, 2, 2, "", ""},
    {"pandas with its index", ",source,target,weight\n0,1,2,1\n1,2,1,1\n2,4,4,1\n", kEdgeFileList,
     1, 2, "source", "target", 3, 1, 1, "", ""},
    {"the to name first", "head,weight,tail\n1,0,2\n", kEdgeFileList, 2, 0, "tail", "head", 1, 0,
     0, "", ""},
    {"names with an underscore after an index", "edge_id,from_node,to_node\n7,1,2\n8,2,3\n",
     kEdgeFileList, 1, 2, "from_node", "to_node", 2, 0, 0, "", ""},
    {"names with an underscore, the to name first", "to_id;from_id\n1;2\n", kEdgeFileList, 1, 0,
     "from_id", "to_id", 1, 0, 0, "", ""},
    {"MatrixMarket, both triangles given", "%%MatrixMarket matrix coordinate pattern general\n"
     "3 3 3\n1 2\n2 1\n3 3\n", kEdgeFileMatrixMarket, 0, 1, "", "", 3, 1, 1, "", ""},
    {"two-mode: equal ids are two vertices", "% bip unweighted\n% 3 2 2\n1 1\n1 2\n2 1\n1 1\n",
     kEdgeFileTwoMode, 0, 1, "", "", 4, 1, 0, "", ""},
    {"empty", "", kEdgeFileList, 0, 1, "", "", 0, 0, 0, "the file is empty", ""},
    {"comments only", "# a\n\n% b\n", kEdgeFileList, 0, 1, "", "", 0, 0, 0,
     "the file holds only comments and blank lines", ""},
    {"a one-line file of two names", "alice bob", kEdgeFileList, 0, 1, "alice", "bob", 0, 0, 0,
     "line 1, \"alice bob\", was read as a header (column names), and no line of vertex ids "
     "follows it", ""},
    {"a header alone after comments", "# c\nsource\ttarget\n\n", kEdgeFileList, 0, 1, "source",
     "target", 0, 0, 0, "line 2, \"source\\ttarget\", was read as a header (column names), and "
     "no line of vertex ids follows it", ""},
    {"self-loops only", "4 4\n5 5\n", kEdgeFileList, 0, 1, "", "", 2, 0, 2,
     "each of its 2 data lines is a self-loop, and self-loops are dropped", ""},
    {"one self-loop", "4 4\n", kEdgeFileList, 0, 1, "", "", 1, 0, 1,
     "its one data line is a self-loop, and self-loops are dropped", ""},
    {"MatrixMarket of no entries", "%%MatrixMarket matrix coordinate real symmetric\n3 3 0\n",
     kEdgeFileMatrixMarket, 0, 1, "", "", 0, 0, 0, "the MatrixMarket size line declares no entries", ""},
    {"a right-aligned table", "  source  target\n       1       2\n", kEdgeFileList, 0, 1,
     "source", "target", 1, 0, 0, "", ""},
    {"one end named, after an index", "id,source,weight\n7,1,2\n", kEdgeFileList, 0, 1, "id",
     "source", 1, 0, 0, "", "1 names one end only, \"source\" (field 2): the ids were read by "
     "place, from fields 1 and 2 (\"id\" and \"source\"); name both ends (source and target, "
     "from and to, ...) for the names to choose the columns"},
    {"one end named, past the columns read", "# c\nedge_id origin destination\n7 1 2\n",
     kEdgeFileList, 0, 1, "edge_id", "origin", 1, 0, 0, "", "2 names one end only, "
     "\"destination\" (field 3): the ids were read by place, from fields 1 and 2 (\"edge_id\" "
     "and \"origin\"); name both ends (source and target, from and to, ...) for the names to "
     "choose the columns"},
    {"one end named, in a right-aligned table", "  id  source  w\n   7       1  2\n",
     kEdgeFileList, 0, 1, "id", "source", 1, 0, 0, "", "1 names one end only, \"source\" "
     "(field 2): the ids were read by place, from fields 1 and 2 (\"id\" and \"source\"); name "
     "both ends (source and target, from and to, ...) for the names to choose the columns"},
    {"one end named where it is read", "source,dest_node\n1,2\n", kEdgeFileList, 0, 1, "source",
     "dest_node", 1, 0, 0, "", ""},
};

void PrintTo(const InfoCase &c, std::ostream *os)
{
    *os << c.what;
}

class InfoOfFiles : public ::testing::TestWithParam<InfoCase> {};

// Checks the report for plain and gzip input. Apart from the gzip flag it must be the same for
// both.
TEST_P(InfoOfFiles, SayWhatWasReadAndWhyThereIsNoEdge)
{
    const InfoCase &c = GetParam();
    const std::string forms[] = {c.text, gzipped(c.text)};
    // The index also serves as the expected gzip flag: form 0 is plain, form 1 compressed. Without
    // zlib the loop stops before the empty second string.
    for (int form = 0; form < (kGzip ? 2 : 1); ++form) {
        EdgeGraph g;
        EdgeReadError e;
        ASSERT_TRUE(readText(forms[form], &g, &e)) << e.message;
        const EdgeReadInfo &info = g.info;
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.gzip, form == 1);
        EXPECT_EQ(info.columns[0], c.from);
        EXPECT_EQ(info.columns[1], c.to);
        // Names follow the role, not the place in the file: for head,weight,tail the first name is
        // tail, read from column 2.
        EXPECT_STREQ(info.columnNames[0], c.fromName);
        EXPECT_STREQ(info.columnNames[1], c.toName);
        EXPECT_EQ(info.header, c.fromName[0] != '\0');
        EXPECT_EQ(info.edges, c.edges);
        EXPECT_EQ(info.duplicates, c.duplicates);
        EXPECT_EQ(info.selfLoops, c.selfLoops);
        // The common opening is added only where a warning is expected, so an empty entry in the
        // table demands a wholly empty warning.
        const std::string warning = c.warning[0] != '\0' ? std::string("g.txt: no edge: ") + c.warning : "";
        EXPECT_EQ(std::string(info.warning), warning);
        // Ties the warning to the graph in both directions: it is there exactly when no entry is
        // stored. For a file without vertices this reads the single offset, 0.
        EXPECT_EQ(warning.empty(), g.jc[g.n] > 0);
        const std::string headerWarning =
            c.headerWarning[0] != '\0' ? std::string("g.txt: the header on line ") + c.headerWarning : "";
        EXPECT_EQ(std::string(info.headerWarning), headerWarning);
        freeEdgeGraph(&g);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InfoOfFiles, ::testing::ValuesIn(kInfoCases));

// The same number on the left and on the right means two different vertices. The ids therefore
// start again after the left side, and asIdGraph, which wants them increasing throughout, cannot
// be used here.
TEST(EdgeReader, TwoModeFilesNumberEachSideOnItsOwnLeftFirst)
{
    // K_{4,3} as a network archive writes it: left 1..4, right 1..3.
    std::string text = "% bip unweighted\n% 12 4 3\n";
    // Left ids are written from 4 down to 1, so the expected order can come only from sorting, not
    // from the order of appearance.
    for (int l = 4; l >= 1; --l)
        for (int r = 1; r <= 3; ++r)
            text += std::to_string(l) + ' ' + std::to_string(r) + " 1\n";
    std::vector<std::string> forms = {text};
    if (kGzip)
        forms.push_back(gzipped(text));
    for (const std::string &bytes : forms) {
        for (uint32_t threads : {1u, 3u}) {
            EdgeGraph g;
            EdgeReadError e;
            ASSERT_TRUE(readText(bytes, &g, &e, threads)) << e.message;
            // Four left and three right vertices; ids shared by the two sides would have given 4.
            ASSERT_EQ(g.n, 7u);
            EXPECT_EQ(g.info.left, 4u);
            EXPECT_EQ(std::vector<int64_t>(g.ids, g.ids + 7), (std::vector<int64_t>{1, 2, 3, 4, 1, 2, 3}));
            for (uint64_t v = 0; v < 7; ++v) {
                std::vector<uint64_t> expected;
                // Every left vertex 0 to 3 is joined to 4, 5 and 6, and every right vertex to 0,
                // 1, 2 and 3, in increasing order.
                for (uint64_t u = v < 4 ? 4 : 0; u < (v < 4 ? 7u : 4u); ++u)
                    expected.push_back(u);
                EXPECT_EQ(std::vector<uint64_t>(g.ir + g.jc[v], g.ir + g.jc[v + 1]), expected) << v;
            }
            freeEdgeGraph(&g);
        }
    }
    // Only a first comment line makes a file two-mode, and only as a word.
    for (const char *other : {"# bip\n1 1\n1 2\n", "% c\n% bip\n1 1\n1 2\n", "% bipartite\n1 1\n1 2\n",
                              "1 1\n% bip\n1 2\n"}) {
        EdgeGraph g;
        EdgeReadError e;
        ASSERT_TRUE(readText(other, &g, &e)) << e.message;
        EXPECT_EQ(g.info.format, kEdgeFileList) << other;
        EXPECT_EQ(g.n, 2u) << other;
        freeEdgeGraph(&g);
    }
}

// Here an entry need not have a mirror. The direction comes from the columns chosen by the header,
// from the sides of a two-mode file, or from both ways of a symmetric matrix entry.
TEST(EdgeReader, DirectedKeepsEachLinesDirection)
{
    typedef std::set<std::pair<int64_t, int64_t>> Arcs;  // (from id, to id)
    const struct {
        const char *what;
        std::string text;
        Arcs arcs;
        // Only a repeat in the same direction counts. Of 1 2, 2 1 and 1 2 the last is the one
        // duplicate; read without directions, the same lines would count two.
        uint64_t duplicates;
    } cases[] = {
        {"both ways, repeats, a loop", "1 2\n2 1\n1 2\n3 3\n3 1\n", {{1, 2}, {2, 1}, {3, 1}}, 1},
        {"the to name first", "target,source\n2,1\n3,1\n", {{1, 2}, {1, 3}}, 0},
        {"MatrixMarket general", "%%MatrixMarket matrix coordinate pattern general\n3 3 2\n1 2\n3 2\n",
         {{1, 2}, {3, 2}}, 0},
        {"MatrixMarket symmetric means both", "%%MatrixMarket matrix coordinate real symmetric\n"
         "3 3 1\n2 1 0.5\n", {{1, 2}, {2, 1}}, 0},
        {"two-mode, left to right", "% bip\n1 1\n2 1\n", {{1, 1}, {2, 1}}, 0},
    };
    const EdgeReadOptions directed = {true, 0};
    for (const auto &c : cases) {
        for (uint32_t threads : {1u, 4u}) {
            EdgeGraph g;
            EdgeReadError e;
            ASSERT_TRUE(readWith(c.text, directed, &g, &e, threads)) << c.what << ": " << e.message;
            Arcs got;
            for (uint64_t v = 0; v < g.n; ++v)
                for (uint64_t k = g.jc[v]; k < g.jc[v + 1]; ++k) {
                    // The arcs are gathered in a set, which would hide an entry stored twice;
                    // strict increase within the column is what rules that out.
                    if (k > g.jc[v]) {
                        EXPECT_LT(g.ir[k - 1], g.ir[k]) << c.what;
                    }
                    got.insert({g.ids[g.ir[k]], g.ids[v]});  // row: from, column: to
                }
            EXPECT_EQ(got, c.arcs) << c.what;
            EXPECT_EQ(g.info.duplicates, c.duplicates) << c.what;
            freeEdgeGraph(&g);
        }
    }
}

// Directed lists need no mirror entries, so their layout is checked on threads separately from the
// undirected one above, with the same number of pairs but half the range of ids.
TEST(EdgeReader, DirectedListsOnThreadsGiveTheOneThreadGraph)
{
    std::string text;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < (17 << 16); ++k) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        text += std::to_string(state % 100000) + ' ' + std::to_string((state >> 32) % 100000) + '\n';
    }
    const EdgeReadOptions directed = {true, 0};
    EdgeGraph one, many;
    EdgeReadError e;
    ASSERT_TRUE(readWith(text, directed, &one, &e, 1)) << e.message;
    ASSERT_TRUE(readWith(text, directed, &many, &e, 4)) << e.message;
    ASSERT_EQ(one.n, many.n);
    EXPECT_EQ(std::vector<uint64_t>(one.jc, one.jc + one.n + 1),
              std::vector<uint64_t>(many.jc, many.jc + many.n + 1));
    EXPECT_EQ(std::vector<uint64_t>(one.ir, one.ir + one.jc[one.n]),
              std::vector<uint64_t>(many.ir, many.ir + many.jc[many.n]));
    // Each arc once: the stored entries are the distinct ordered pairs.
    std::set<std::pair<int64_t, int64_t>> arcs;
    // Vertex numbers are enough here, as the aim is to count distinct arcs rather than to name
    // them.
    for (uint64_t v = 0; v < one.n; ++v)
        for (uint64_t k = one.jc[v]; k < one.jc[v + 1]; ++k)
            arcs.insert({static_cast<int64_t>(one.ir[k]), static_cast<int64_t>(v)});
    // A set drops repeats, so equal sizes prove that no arc is stored twice.
    EXPECT_EQ(arcs.size(), one.jc[one.n]);
    // Each data line is a self-loop, a duplicate or one stored arc, so the report must balance
    // with the graph. Undirected graphs store two entries for each edge, and this sum would give
    // half of their count.
    EXPECT_EQ(one.info.edges - one.info.selfLoops - one.info.duplicates, one.jc[one.n]);
    freeEdgeGraph(&one);
    freeEdgeGraph(&many);
}

// Tests the limit from both sides, with the long line second so that the error has to name a line
// other than the first.
TEST(EdgeReader, ALineOf64MiBOrMoreIsAFormatErrorNamingIt)
{
    // One byte short of the limit is read; the limit itself is refused,
    // however the bytes arrive, holding no more than the limit.
    for (const bool gzip : {false, true}) {
        if (gzip && !kGzip)
            continue;
        // The prefix "1 2 " takes 4 bytes, so the line is kLongestLine - 1 bytes long, its line
        // end not counted.
        std::string line = "1 2 " + std::string(kLongestLine - 5, '7');
        std::string text = "3 4\n" + line + "\n";
        EdgeGraph g;
        EdgeReadError e;
        ASSERT_TRUE(readText(gzip ? gzipped(text) : text, &g, &e)) << e.message;
        EXPECT_EQ(g.n, 4u);
        freeEdgeGraph(&g);
        // One more digit brings the line to exactly kLongestLine, the first length that is
        // refused.
        line += '7';
        text = "3 4\n" + line + "\n";
        EXPECT_FALSE(readText(gzip ? gzipped(text) : text, &g, &e));
        EXPECT_EQ(e.status, kEdgeReadFormat);
        // The excerpt is 48 characters as for other long lines: 4 of "1 2 " and 44 sevens.
        EXPECT_EQ(std::string(e.message),
                  "g.txt, line 2: a line of 64 MiB or more, longer than any edge list's (binary "
                  "data, or text without line ends): \"1 2 " + std::string(44, '7') + "...\"");
    }
}

// A size line alone fixes how many vertices there are, so a few bytes of text can ask for a huge
// graph. The refusal must come at that line, before the entries are read.
TEST(EdgeReader, AMatrixMarketSizeBeyondTheMemoryIsRefusedAtItsLine)
{
    const std::string text = "%%MatrixMarket matrix coordinate pattern general\n% c\n"
                             "100000 100000 1\n1 2\n";
    const EdgeReadOptions small = {false, 1 << 20};
    EdgeGraph g;
    EdgeReadError e;
    EXPECT_FALSE(readWith(text, small, &g, &e));
    EXPECT_EQ(e.status, kEdgeReadOutOfMemory);
    EXPECT_STREQ(e.message, "g.txt, line 3: 100000 vertices need 3.8 MiB or more, and 1.0 MiB of "
                            "memory is available: \"100000 100000 1\"");
    EXPECT_EQ(g.ir, nullptr);
    // The messages agree with 40 bytes a vertex: 100000 vertices take 4000000 bytes, or 3.8 MiB.
    // The 1 MiB above falls short of that, and the 4194304 bytes given here suffice.
    const EdgeReadOptions enough = {false, 4 << 20};
    ASSERT_TRUE(readWith(text, enough, &g, &e)) << e.message;
    // All declared vertices are kept, though the single entry touches only two of them.
    EXPECT_EQ(g.n, 100000u);
    freeEdgeGraph(&g);
    // The machine's own figure: the largest size line the functions take
    // needs 80 GiB, more than a test machine holds.
    const std::string largest = "%%MatrixMarket matrix coordinate pattern general\n"
                                "2147483647 2147483647 1\n1 2\n";
    // On a machine with 80 GiB or more to spare the size would not be refused and the test would
    // really build the graph, so the check is left out there.
    if (memoryAvailable() < (uint64_t{80} << 30)) {
        EXPECT_FALSE(readText(largest, &g, &e));
        EXPECT_EQ(e.status, kEdgeReadOutOfMemory);
        // Stops before the available amount, which differs from machine to machine.
        EXPECT_EQ(std::string(e.message).rfind("g.txt, line 2: 2147483647 vertices need 80.0 GiB "
                                               "or more, and ", 0), 0u) << e.message;
    }
}

// Only a lone ~ or a leading ~/ stands for the home folder. The test changes variables of the
// whole process, so it puts them back for the tests that follow.
TEST(EdgeReader, HomeFolderExpandsAtTheStartOfAPathOnly)
{
    // Windows falls back on USERPROFILE where HOME is unset: both are
    // saved, and both cleared for the case without a home folder.
    const char *names[] = {"HOME", "USERPROFILE"};
    std::string before[2];
    // Keeps a variable that was unset apart from one that was set to nothing; the saved string is
    // empty for both.
    bool had[2];
    for (int k = 0; k < 2; ++k) {
        const char *saved = getenv(names[k]);
        had[k] = saved != nullptr;
        // Copied, since the pointer from getenv may no longer be valid once the environment is
        // changed below.
        before[k] = had[k] ? saved : "";
    }
    const std::string home = newTempFolder();
    ASSERT_FALSE(home.empty());
    setEnvironment("HOME", home.c_str());
    const struct {
        const char *path;
        std::string expanded;
    } cases[] = {
        {"~", home}, {"~/g.txt", home + "/g.txt"}, {"~other/g.txt", "~other/g.txt"},
        {"a/~/g.txt", "a/~/g.txt"}, {"/x~", "/x~"},
    };
    for (const auto &c : cases) {
        // The result is a heap string that the caller frees, also when the path comes back
        // unchanged.
        char *got = expandHomeFolder(c.path);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got), c.expanded) << c.path;
        free(got);
    }
    FILE *file = fopen((home + "/g.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("1 2\n", file);
    fclose(file);
    EdgeGraph g;
    EdgeReadError e;
    // Shows that readEdgeFile expands the path itself, so callers pass it as the user typed it.
    ASSERT_TRUE(readEdgeFile("~/g.txt", nullptr, nullptr, &g, &e)) << e.message;
    EXPECT_EQ(g.n, 2u);
    freeEdgeGraph(&g);
    setEnvironment("HOME", "");  // no home folder: the path as it is
    setEnvironment("USERPROFILE", nullptr);
    EXPECT_FALSE(readEdgeFile("~/g.txt", nullptr, nullptr, &g, &e));
    // The message keeps the path as it was given. Unexpanded, ~ is just a folder name relative to
    // the working folder, and the system reports it as missing.
    EXPECT_EQ(std::string(e.message),
              std::string("~/g.txt: cannot open the file (") + std::strerror(ENOENT) + ")");
    // A null value removes the variable, which restores one that was not set before; an empty
    // string would leave it set.
    for (int k = 0; k < 2; ++k)
        setEnvironment(names[k], had[k] ? before[k].c_str() : nullptr);
    std::filesystem::remove_all(home);
}

} // namespace
