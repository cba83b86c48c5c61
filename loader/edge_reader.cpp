// The reader in three stages: bytes (a file or memory, decompressed on the
// way where they are gzip), lines (parsed as they arrive into a growing
// array of id pairs, by the columns a header chose), and the graph (ids
// numbered, on each side apart for a two-mode file; both directions, or
// the one of a directed read, laid out by a counting pass, each column put
// in order and its repeats merged).
//
// Paths (what each buys is measured in docs/performance.md):
//   | path                 | taken when                        | bought                                  |
//   |----------------------|-----------------------------------|-----------------------------------------|
//   | numbering by table   | the ids span fewer values than    | a read of a few lookups an endpoint,    |
//   |                      | there are endpoints               |   not a sort of them                    |
//   | numbering by sort    | any other ids                     | -                                       |
//   | 32-bit work columns  | fewer than 2^32 vertices          | a lower peak of memory                  |
//   | large pages advised  | Linux                             | fewer page faults on the large arrays   |
//   | inflating ahead      | gzip, two threads or more         | inflating and parsing overlap           |
//   | columns in blocks    | two threads or more, four blocks  | the sort and merge of the columns on    |
//   |   on the threads     |   of columns a thread             |   every thread                          |
//   | columns placed in    | one thread, 2^21 vertices or      | no sort of the columns                  |
//   |   order, not sorted  |   fewer, undirected               |                                         |
//   | numbering and layout | two threads or more, eight blocks | the build's two longest passes on every |
//   |   in blocks of pairs |   of 2^16 pairs a thread          |   thread                                |
// The thread counts are the run layer's (kWorkPairBlocks and
// kWorkColumnBlocks in bridge/run_control.cpp).
#include "edge_reader_internal.h"

#include "../bridge/graph_view.h"
#include "../bridge/large_pages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <new>

#ifndef TRITALLY_NO_ZLIB
#include <zlib.h>
#endif
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif
#endif

// Kept out of the line loop, which each line of the usual files runs
// through: the first line's header and the columns a header chose.
#if defined(__GNUC__)
#define OUT_OF_LINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define OUT_OF_LINE __declspec(noinline)
#else
#define OUT_OF_LINE
#endif

namespace {

// Bytes read, and text parsed, at a time (the text buffer grows for longer
// lines). Input in memory takes chunks no larger than itself, so that
// small inputs cross chunk boundaries as large files do.
const size_t kRawChunk = size_t{1} << 18;
const size_t kTextChunk = size_t{1} << 20;
const uint64_t kFirstPairCapacity = uint64_t{1} << 16;

void setError(EdgeReadError *error, EdgeReadStatus status, const char *format, ...)
{
    error->status = status;
    va_list args;
    va_start(args, format);
    vsnprintf(error->message, sizeof error->message, format, args);
    va_end(args);
}

// ---------------------------------------------------------------- bytes

struct ByteInput {
    FILE *file;           // read from here when set,
    const uint8_t *data;  // else from these bytes
    size_t size;
    size_t position;
};

// Up to `capacity` bytes into `into`; 0 at the end. A read error leaves
// its errno in *failure.
size_t readInput(ByteInput *input, uint8_t *into, size_t capacity, int *failure)
{
    if (input->file != nullptr) {
        errno = 0;
        const size_t got = fread(into, 1, capacity, input->file);
        if (got == 0 && ferror(input->file))
            *failure = errno != 0 ? errno : EIO;
        return got;
    }
    const size_t got = std::min(capacity, input->size - input->position);
    memcpy(into, input->data + input->position, got);
    input->position += got;
    return got;
}

enum Encoding { kPlainText, kGzipText };

struct InflateAhead;

// The text of the input, decompressed where it is gzip. The first raw
// bytes are read ahead to tell the encoding.
struct TextSource {
    ByteInput *input;
    const char *name;
    Encoding encoding;
    uint8_t *raw;        // rawChunk bytes
    size_t rawChunk;
    size_t textChunk;
    size_t rawLength;    // bytes of raw read and not yet handed on
    size_t rawStart;
    bool inputEnded;
#ifndef TRITALLY_NO_ZLIB
    z_stream stream;
    bool streamOpen;
    bool memberEnded;
    bool failed;                 // the stream failed: `failure` once its text is handed on
    EdgeReadError failure;
    InflateAhead *ahead;  // inflating on another of the call's threads, when set
#endif
};

bool fillRaw(TextSource *source, EdgeReadError *error)
{
    int failure = 0;
    source->rawStart = 0;
    source->rawLength = readInput(source->input, source->raw, source->rawChunk, &failure);
    if (failure != 0) {
        setError(error, kEdgeReadNotFound, "%s: cannot read the file (%s)", source->name,
                 strerror(failure));
        return false;
    }
    if (source->rawLength == 0)
        source->inputEnded = true;
    return true;
}

bool startsWith(const uint8_t *bytes, size_t length, const char *magic, size_t magicLength)
{
    return length >= magicLength && memcmp(bytes, magic, magicLength) == 0;
}

// Tells the encoding from the first bytes; refuses the compressions it
// does not read.
bool openText(TextSource *source, EdgeReadError *error)
{
    if (!fillRaw(source, error))
        return false;
    const uint8_t *b = source->raw;
    const size_t len = source->rawLength;
    const char *refused = nullptr;
    // bzip2: "BZh", the block size digit, then the magic of a first block
    // or, for an empty stream, of the end of the stream.
    if (len >= 10 && startsWith(b, len, "BZh", 3) && b[3] >= '1' && b[3] <= '9' &&
        (memcmp(b + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
         memcmp(b + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0))
        refused = "bzip2";
    else if (startsWith(b, len, "\xFD" "7zXZ\0", 6))
        refused = "xz";
    else if (startsWith(b, len, "\x28\xB5\x2F\xFD", 4))
        refused = "zstd";
    else if (startsWith(b, len, "PK\x03\x04", 4))
        refused = "zip";
    if (refused != nullptr) {
        setError(error, kEdgeReadCompression,
                 "%s: %s-compressed files are not read: decompress it first, or compress "
                 "it with gzip", source->name, refused);
        return false;
    }
    source->encoding = startsWith(b, len, "\x1F\x8B", 2) ? kGzipText : kPlainText;
#ifdef TRITALLY_NO_ZLIB
    if (source->encoding == kGzipText) {
        setError(error, kEdgeReadCompression,
                 "%s: gzip-compressed, and this readedges was built without zlib "
                 "(TRITALLY_NO_ZLIB): decompress it first", source->name);
        return false;
    }
#else
    if (source->encoding == kGzipText) {
        memset(&source->stream, 0, sizeof source->stream);
        // 16 + window bits: gzip wrapper only.
        const int status = inflateInit2(&source->stream, 16 + MAX_WBITS);
        if (status != Z_OK) {
            setError(error, kEdgeReadOutOfMemory, "%s: out of memory reading the graph",
                     source->name);
            return false;
        }
        source->streamOpen = true;
        source->stream.next_in = source->raw;
        source->stream.avail_in = static_cast<uInt>(source->rawLength);
        source->rawLength = 0;
    }
#endif
    return true;
}

void closeText(TextSource *source)
{
#ifndef TRITALLY_NO_ZLIB
    if (source->streamOpen)
        inflateEnd(&source->stream);
    source->streamOpen = false;
#else
    (void)source;
#endif
}

#ifndef TRITALLY_NO_ZLIB
enum AfterMember { kNextMember, kInputPadded, kAfterMemberFailed };

// What follows a whole gzip member: another member (its magic bytes, one
// more chunk read when they straddle two), or the rest of the input,
// counted: zero bytes only (the padding of block-sized copies) end the
// stream; anything else is refused by its size.
AfterMember afterMember(TextSource *source, EdgeReadError *failure)
{
    z_stream *z = &source->stream;
    if (z->avail_in == 1 && !source->inputEnded) {
        source->raw[0] = *z->next_in;
        int readFailure = 0;
        const size_t got =
            readInput(source->input, source->raw + 1, source->rawChunk - 1, &readFailure);
        if (readFailure != 0) {
            setError(failure, kEdgeReadNotFound, "%s: cannot read the file (%s)", source->name,
                     strerror(readFailure));
            return kAfterMemberFailed;
        }
        if (got == 0)
            source->inputEnded = true;
        z->next_in = source->raw;
        z->avail_in = static_cast<uInt>(1 + got);
    }
    if (z->avail_in >= 2 && z->next_in[0] == 0x1F && z->next_in[1] == 0x8B)
        return kNextMember;
    uint64_t trailing = 0;
    bool zeros = true;
    for (;;) {
        for (uInt k = 0; k < z->avail_in; ++k)
            zeros = zeros && z->next_in[k] == 0;
        trailing += z->avail_in;
        z->avail_in = 0;
        if (source->inputEnded)
            break;
        if (!fillRaw(source, failure))
            return kAfterMemberFailed;
        z->next_in = source->raw;
        z->avail_in = static_cast<uInt>(source->rawLength);
        source->rawLength = 0;
    }
    if (zeros)
        return kInputPadded;
    setError(failure, kEdgeReadCompression, "%s: %llu %s after the last gzip member",
             source->name, static_cast<unsigned long long>(trailing),
             trailing == 1 ? "byte" : "bytes");
    return kAfterMemberFailed;
}

// Fills `into` as far as the stream goes. A failure after some text is
// held back until that text has been handed on, so that the parse sees
// every byte before the damage, whatever the chunk sizes: the first error
// in the stream's order is the one reported.
bool inflateInto(TextSource *source, uint8_t *into, size_t capacity, size_t *got,
                 EdgeReadError *error)
{
    if (source->failed) {
        *error = source->failure;
        return false;
    }
    z_stream *z = &source->stream;
    z->next_out = into;
    // zlib counts in 32 bits; the text chunk is far below that.
    z->avail_out = static_cast<uInt>(std::min<size_t>(capacity, 1u << 30));
    const uInt wanted = z->avail_out;
    EdgeReadError *failure = &source->failure;
    while (z->avail_out > 0 && !source->failed) {
        if (z->avail_in == 0 && !source->inputEnded) {
            if (!fillRaw(source, failure)) {
                source->failed = true;
                break;
            }
            z->next_in = source->raw;
            z->avail_in = static_cast<uInt>(source->rawLength);
            source->rawLength = 0;
        }
        if (source->memberEnded) {
            if (z->avail_in == 0)
                break;  // the input ended with a whole member
            const AfterMember after = afterMember(source, failure);
            if (after == kAfterMemberFailed) {
                source->failed = true;
                break;
            }
            if (after == kInputPadded)
                break;
            // Concatenated members read as one stream.
            inflateReset(z);
            source->memberEnded = false;
        }
        const uInt before = z->avail_out;
        const int status = inflate(z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            source->memberEnded = true;
        } else if (status == Z_MEM_ERROR) {
            setError(failure, kEdgeReadOutOfMemory, "%s: out of memory reading the graph",
                     source->name);
            source->failed = true;
        } else if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR) {
            setError(failure, kEdgeReadCompression, "%s: damaged gzip data (%s)", source->name,
                     z->msg != nullptr ? z->msg : "invalid data");
            source->failed = true;
        } else if (z->avail_out == before && z->avail_in == 0 && source->inputEnded) {
            setError(failure, kEdgeReadCompression,
                     "%s: the gzip data ends early (the file is cut short)", source->name);
            source->failed = true;
        }
    }
    *got = wanted - z->avail_out;
    if (source->failed && *got == 0) {
        *error = source->failure;
        return false;
    }
    return true;
}
#endif

#ifndef TRITALLY_NO_ZLIB
// Decompression on one of the call's threads, a few chunks ahead of the
// parse, so that inflating and parsing overlap. Only the calling thread
// parses and asks whether to stop.
struct InflateAhead {
    static const int kSlots = 4;
    TextSource *source;
    std::mutex lock;
    std::condition_variable changed;
    uint8_t *slot[kSlots];
    size_t length[kSlots];
    uint64_t produced;   // chunks filled
    uint64_t consumed;   // chunks handed on
    size_t offset;       // bytes of the oldest filled chunk already handed on
    bool finished;       // the inflating filled its last chunk (end or failure)
    bool quit;           // the parse wants no more
    bool failed;
    EdgeReadError failure;
};

// What the call's thread runs: fills the slots as the parse frees them.
void inflateAhead(InflateAhead *ahead)
{
    for (;;) {
        uint64_t next;
        {
            std::unique_lock<std::mutex> guard(ahead->lock);
            ahead->changed.wait(guard, [ahead] {
                return ahead->quit || ahead->produced - ahead->consumed < InflateAhead::kSlots;
            });
            if (ahead->quit)
                return;
            next = ahead->produced;
        }
        const int k = static_cast<int>(next % InflateAhead::kSlots);
        size_t got = 0;
        const bool ok = inflateInto(ahead->source, ahead->slot[k], ahead->source->textChunk, &got,
                                    &ahead->failure);
        std::lock_guard<std::mutex> guard(ahead->lock);
        ahead->length[k] = got;
        ahead->produced = next + 1;
        ahead->failed = !ok;
        ahead->finished = !ok || got == 0;
        ahead->changed.notify_all();
        if (ahead->finished)
            return;
    }
}

// Takes the slots; false, with nothing held, when they cannot be had.
bool takeInflateSlots(InflateAhead *ahead, TextSource *source)
{
    ahead->source = source;
    ahead->produced = ahead->consumed = 0;
    ahead->offset = 0;
    ahead->finished = ahead->quit = ahead->failed = false;
    int made = 0;
    for (; made < InflateAhead::kSlots; ++made) {
        ahead->slot[made] = static_cast<uint8_t *>(malloc(source->textChunk));
        if (ahead->slot[made] == nullptr)
            break;
    }
    if (made == InflateAhead::kSlots)
        return true;
    for (int k = 0; k < made; ++k)
        free(ahead->slot[k]);
    return false;
}

// Tells the inflating to end, from the parse as it ends.
void quitInflateAhead(InflateAhead *ahead)
{
    std::lock_guard<std::mutex> guard(ahead->lock);
    ahead->quit = true;
    ahead->changed.notify_all();
}

void freeInflateSlots(InflateAhead *ahead)
{
    for (int k = 0; k < InflateAhead::kSlots; ++k)
        free(ahead->slot[k]);
}

bool readAhead(InflateAhead *ahead, uint8_t *into, size_t capacity, size_t *got,
               EdgeReadError *error)
{
    std::unique_lock<std::mutex> guard(ahead->lock);
    ahead->changed.wait(guard, [ahead] { return ahead->produced > ahead->consumed; });
    const int k = static_cast<int>(ahead->consumed % InflateAhead::kSlots);
    if (ahead->failed && ahead->produced == ahead->consumed + 1) {
        *error = ahead->failure;
        return false;
    }
    guard.unlock();  // the worker never writes a filled chunk
    const size_t n = std::min(capacity, ahead->length[k] - ahead->offset);
    memcpy(into, ahead->slot[k] + ahead->offset, n);
    *got = n;
    ahead->offset += n;
    if (ahead->offset == ahead->length[k] && n > 0) {
        guard.lock();
        ahead->offset = 0;
        ++ahead->consumed;
        ahead->changed.notify_all();
    }
    return true;
}
#endif

// Up to `capacity` bytes of text into `into`; *got is 0 at the end.
bool readText(TextSource *source, uint8_t *into, size_t capacity, size_t *got,
              EdgeReadError *error)
{
#ifndef TRITALLY_NO_ZLIB
    if (source->ahead != nullptr)
        return readAhead(source->ahead, into, capacity, got, error);
    if (source->encoding == kGzipText)
        return inflateInto(source, into, capacity, got, error);
#endif
    if (source->rawLength > 0) {
        const size_t n = std::min(capacity, source->rawLength);
        memcpy(into, source->raw + source->rawStart, n);
        source->rawStart += n;
        source->rawLength -= n;
        *got = n;
        return true;
    }
    int failure = 0;
    *got = source->inputEnded ? 0 : readInput(source->input, into, capacity, &failure);
    if (failure != 0) {
        setError(error, kEdgeReadNotFound, "%s: cannot read the file (%s)", source->name,
                 strerror(failure));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- lines

// Whether p starts with `word` (lower case), ignoring case.
bool sameWordPrefix(const char *p, const char *word)
{
    for (; *word != '\0'; ++p, ++word)
        if ((*p | 0x20) != *word)
            return false;
    return true;
}

enum FieldKind { kFieldInteger, kFieldOther, kFieldOutOfRange };
enum FieldGap { kGapNone, kGapField, kGapEmptyField, kGapMixed };

// Spaces and tabs separate fields (a CR is met only as a line's end). A
// vertical tab or a form feed does not: a field holding one is no id, and
// the error says why.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The file's separator, fixed by its first non-comment line: ' ' for
// whitespace, ',' or ';'. Blanks end a field whatever the separator (they
// may stand around a comma or a semicolon).
inline bool endsField(char c, char separator)
{
    return isBlank(c) || c == '#' || c == separator;
}

// Reads the field at p (p < end, not a blank), leaving p just past it.
// *foreign is set when the field holds a comma or semicolon that is not
// the file's separator: a line that separates its fields otherwise.
inline FieldKind readField(const char *&p, const char *end, char separator, int64_t *value,
                           bool *foreign)
{
    const char *q = p;
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+')
        ++q;
    const char *digits = q;
    uint64_t magnitude = 0;
    bool overflow = false;
    while (q < end && static_cast<unsigned>(*q - '0') < 10u) {
        const unsigned d = static_cast<unsigned>(*q - '0');
        if (magnitude > (UINT64_MAX - d) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + d;
        ++q;
    }
    if (q == digits || (q < end && !endsField(*q, separator))) {
        while (q < end && !endsField(*q, separator)) {
            if (*q == ',' || *q == ';')
                *foreign = true;
            ++q;
        }
        p = q;
        return kFieldOther;
    }
    p = q;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (overflow || magnitude > limit)
        return kFieldOutOfRange;
    // Two's complement: 0 - 2^63 as unsigned is the bit pattern of INT64_MIN.
    const uint64_t bits = negative ? 0 - magnitude : magnitude;
    int64_t signedValue;
    memcpy(&signedValue, &bits, sizeof signedValue);
    *value = signedValue;
    return kFieldInteger;
}

// Steps over what separates a field from the next: blanks, or with a
// comma or semicolon separator that separator with blanks around it.
// kGapMixed: the next field is separated otherwise.
inline FieldGap nextField(const char *&p, const char *end, char separator)
{
    while (p < end && isBlank(*p))
        ++p;
    if (p == end || *p == '#')
        return kGapNone;
    if (separator == ' ')
        return *p == ',' || *p == ';' ? kGapMixed : kGapField;
    if (*p != separator)
        return kGapMixed;
    ++p;
    while (p < end && isBlank(*p))
        ++p;
    if (p == end || *p == '#' || *p == separator)
        return kGapEmptyField;
    return kGapField;
}

// After the second field of a comma- or semicolon-separated line: only a
// further separator, a comment or the line end may follow the blanks.
inline bool endsSecondField(const char *p, const char *end, char separator)
{
    if (separator == ' ')
        return true;
    while (p < end && isBlank(*p))
        ++p;
    return p == end || *p == '#' || *p == separator;
}

// The separator a first line uses: the one after its first field.
char separatorOf(const char *p, const char *end)
{
    while (p < end && !isBlank(*p) && *p != ',' && *p != ';' && *p != '#')
        ++p;
    while (p < end && isBlank(*p))
        ++p;
    return p < end && (*p == ',' || *p == ';') ? *p : ' ';
}

// The first code points of the runs of ten decimal digits, 0 to 9, of the
// scripts other than ASCII (Unicode's decimal digits, version 15).
const uint32_t kDigitRuns[] = {
    0x660, 0x6F0, 0x7C0, 0x966, 0x9E6, 0xA66, 0xAE6, 0xB66, 0xBE6, 0xC66, 0xCE6, 0xD66,
    0xDE6, 0xE50, 0xED0, 0xF20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80,
    0x1A90, 0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50,
    0xABF0, 0xFF10, 0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450,
    0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50,
    0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0,
    0x1E4F0, 0x1E950, 0x1FBF0};

// Whether p starts the UTF-8 bytes of a decimal digit of another script.
bool foreignDigitAt(const char *p, const char *end)
{
    const unsigned char c = static_cast<unsigned char>(*p);
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || end - p < length)
        return false;
    uint32_t code = c & (0x7Fu >> length);
    for (int k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(p[k]);
        if ((next & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (next & 0x3F);
    }
    for (uint32_t start : kDigitRuns)
        if (code >= start && code < start + 10)
            return true;
    return false;
}

// Whether a field could be meant as a number: a digit of any script after
// an optional sign or point, or NaN or Inf.
bool looksNumeric(const char *p, const char *end)
{
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    if (p < end && *p == '.')
        ++p;
    if (p < end && (static_cast<unsigned>(*p - '0') < 10u || foreignDigitAt(p, end)))
        return true;
    return end - p >= 3 && (sameWordPrefix(p, "nan") || sameWordPrefix(p, "inf"));
}

bool hasControlBytes(const char *p, const char *end)
{
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c < 32 && c != '\t') || c == 127)
            return true;
    }
    return false;
}

enum FileFormat { kEdgeList, kMatrixMarket };

struct LineParser {
    const char *name;
    FileFormat format;
    uint64_t line;        // lines begun so far
    bool sawData;         // a non-comment line has been seen
    bool sawComment;      // a comment line has been seen
    bool twoMode;         // "% bip" first: each line a left and a right id
    bool gzipped;         // the text was inflated from gzip
    char separator;       // ' ' (whitespace), ',' or ';'
    uint64_t separatorLine;  // the line that fixed it
    // The fields that hold the ids, low < high, and whether the high one
    // holds the edge's from end; `general` when they are not the first two
    // in that order.
    uint32_t low, high;
    bool swapped;
    bool general;
    bool header;          // the first non-comment line was a header
    uint64_t headerLine;
    char headerStart[48 * 4 + 4];
    char columnNames[2][kColumnNameSize];  // from end, to end
    // A whitespace header that starts with a blank: whether the blank is an
    // empty first field (an index column) or alignment, its first data line
    // tells; until then the columns are the index reading's.
    bool alignPending;
    uint32_t headerFields;  // the header's fields, an empty first one included
    // A header that names one end only: that field, its end and its name
    // (oneNamed UINT32_MAX otherwise).
    uint32_t oneNamed;
    int oneNamedEnd;
    char oneName[kColumnNameSize];
    bool sizeSeen;        // MatrixMarket: the size line has been read
    bool mmGeneral;       // MatrixMarket: symmetry "general"
    uint64_t mmOrder;     // MatrixMarket: n
    uint64_t mmEntries;   // MatrixMarket: entries the size line promises
    uint64_t memoryLimit; // bytes n-sized arrays may take; 0: ask the system
    int64_t *pairs;       // count pairs of ids, two words each
    uint64_t count;
    uint64_t capacity;
    int64_t minId;
    int64_t maxId;
    bool failed;
    EdgeReadError *error;
};

// The start of a line, for messages: at most 48 of its bytes, the line
// end dropped. What cannot be seen is escaped, since it is often what the
// user has to find: \t, \0, \\ and \xNN for other control bytes and
// for each byte of a non-ASCII character (a no-break space is \xC2\xA0).
// `out` holds at least kLineStartSize bytes.
const size_t kLineStartSize = 48 * 4 + 4;

void lineStart(const char *line, const char *end, char *out)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t k = 0;
    const char *p = line;
    for (size_t taken = 0; p < end && *p != '\r' && taken < 48; ++taken) {
        const unsigned char c = static_cast<unsigned char>(*p++);
        if (c == '\t' || c == '\0' || c == '\\') {
            out[k++] = '\\';
            out[k++] = c == '\t' ? 't' : c == '\0' ? '0' : '\\';
        } else if (c < 32 || c >= 127) {
            out[k++] = '\\';
            out[k++] = 'x';
            out[k++] = hex[c >> 4];
            out[k++] = hex[c & 15];
        } else {
            out[k++] = static_cast<char>(c);
        }
    }
    if (p < end && *p != '\r') {
        memcpy(out + k, "...", 3);
        k += 3;
    }
    out[k] = '\0';
}

void lineErrorAs(LineParser *parser, EdgeReadStatus status, const char *line, const char *end,
                 const char *what)
{
    char start[kLineStartSize];
    lineStart(line, end, start);
    setError(parser->error, status, "%s, line %llu: %s: \"%s\"", parser->name,
             static_cast<unsigned long long>(parser->line), what, start);
    parser->failed = true;
}

void lineError(LineParser *parser, const char *line, const char *end, const char *what)
{
    lineErrorAs(parser, kEdgeReadFormat, line, end, what);
}

// A line whose ids cannot be read: `what`, unless the line shows a likelier
// cause, a vertical tab or form feed or digits of another script.
void idError(LineParser *parser, const char *line, const char *end, const char *what)
{
    bool digit = false;
    for (const char *p = line; p < end; ++p) {
        if (*p == '\v' || *p == '\f') {
            lineError(parser, line, end,
                      "a vertical tab or form feed, which does not separate fields (spaces, "
                      "tabs, a comma or a semicolon do)");
            return;
        }
        digit = digit || foreignDigitAt(p, end);
    }
    lineError(parser, line, end, digit ? "vertex ids must be written with the digits 0-9" : what);
}

bool addPair(LineParser *parser, int64_t a, int64_t b)
{
    if (parser->count == parser->capacity) {
        const uint64_t grown = parser->capacity == 0 ? kFirstPairCapacity : parser->capacity * 2;
        void *block = grown > SIZE_MAX / 16 ? nullptr : realloc(parser->pairs, grown * 16);
        if (block == nullptr) {
            setError(parser->error, kEdgeReadOutOfMemory, "%s: out of memory reading the graph",
                     parser->name);
            parser->failed = true;
            return false;
        }
        parser->pairs = static_cast<int64_t *>(block);
        parser->capacity = grown;
    }
    parser->pairs[2 * parser->count] = a;
    parser->pairs[2 * parser->count + 1] = b;
    ++parser->count;
    if (a < parser->minId)
        parser->minId = a;
    if (a > parser->maxId)
        parser->maxId = a;
    if (b < parser->minId)
        parser->minId = b;
    if (b > parser->maxId)
        parser->maxId = b;
    return true;
}

bool sameWord(const char *p, const char *end, const char *word)
{
    const size_t n = strlen(word);
    if (static_cast<size_t>(end - p) != n)
        return false;
    for (size_t k = 0; k < n; ++k) {
        // Letters alone are folded: '_' | 0x20 is DEL, not '_'.
        const char c = p[k] >= 'A' && p[k] <= 'Z' ? static_cast<char>(p[k] | 0x20) : p[k];
        if (c != word[k])
            return false;
    }
    return true;
}

// Splits the next blank-separated word off [p, end).
bool nextWord(const char *&p, const char *end, const char **word, const char **wordEnd)
{
    while (p < end && isBlank(*p))
        ++p;
    *word = p;
    while (p < end && !isBlank(*p))
        ++p;
    *wordEnd = p;
    return *word < *wordEnd;
}

// "%%MatrixMarket matrix coordinate FIELD SYMMETRY".
void parseBanner(LineParser *parser, const char *line, const char *end)
{
    const char *p = line + 14;
    const char *w[4][2];
    bool complete = true;
    for (int k = 0; k < 4; ++k)
        complete = nextWord(p, end, &w[k][0], &w[k][1]) && complete;
    parser->format = kMatrixMarket;
    parser->separator = ' ';
    parser->separatorLine = parser->line;
    if (complete && sameWord(w[0][0], w[0][1], "matrix") &&
        !sameWord(w[1][0], w[1][1], "coordinate")) {
        lineError(parser, line, end, "only MatrixMarket coordinate files are read");
        return;
    }
    const bool field = complete && (sameWord(w[2][0], w[2][1], "pattern") ||
                                    sameWord(w[2][0], w[2][1], "integer") ||
                                    sameWord(w[2][0], w[2][1], "real") ||
                                    sameWord(w[2][0], w[2][1], "complex"));
    const bool symmetry = complete && (sameWord(w[3][0], w[3][1], "general") ||
                                       sameWord(w[3][0], w[3][1], "symmetric") ||
                                       sameWord(w[3][0], w[3][1], "skew-symmetric") ||
                                       sameWord(w[3][0], w[3][1], "hermitian"));
    parser->mmGeneral = symmetry && sameWord(w[3][0], w[3][1], "general");
    if (!complete || !sameWord(w[0][0], w[0][1], "matrix") || !field || !symmetry)
        lineError(parser, line, end,
                  "not a MatrixMarket header of the form \"%%MatrixMarket matrix coordinate "
                  "pattern|integer|real|complex general|symmetric|skew-symmetric|hermitian\"");
}

// The most vertices the functions take.
const uint64_t kMostVertices = kMaxGraphCount;

// What each vertex costs at least, in the reader and in the host's
// result: the ids, the column starts and fill cursors, and the host's
// column starts and ids.
const uint64_t kBytesPerVertex = 40;

void formatBytes(uint64_t bytes, char *out, size_t size)
{
    const double gib = static_cast<double>(bytes) / (1u << 30);
    if (gib >= 1)
        snprintf(out, size, "%.1f GiB", gib);
    else
        snprintf(out, size, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
}

void parseSizeLine(LineParser *parser, const char *line, const char *p, const char *end)
{
    int64_t size[3];
    bool foreign = false;
    for (int k = 0; k < 3; ++k) {
        const FieldGap gap = k == 0 ? kGapField : nextField(p, end, ' ');
        if (gap != kGapField || readField(p, end, ' ', &size[k], &foreign) != kFieldInteger ||
            size[k] < 0) {
            lineError(parser, line, end,
                      "expected the MatrixMarket size line \"rows columns entries\"");
            return;
        }
    }
    if (size[0] != size[1]) {
        char what[128];
        snprintf(what, sizeof what, "the MatrixMarket matrix is not square (%lld rows, %lld columns)",
                 static_cast<long long>(size[0]), static_cast<long long>(size[1]));
        lineError(parser, line, end, what);
        return;
    }
    // Refused before anything n-sized is taken, so that a three-line file
    // cannot ask for more memory than there is.
    const uint64_t n = static_cast<uint64_t>(size[0]);
    if (n > kMostVertices) {
        char what[128];
        snprintf(what, sizeof what, "%lld vertices: more than the 2^31 - 1 the functions take",
                 static_cast<long long>(size[0]));
        lineError(parser, line, end, what);
        return;
    }
    const uint64_t need = n * kBytesPerVertex;
    const uint64_t available = parser->memoryLimit != 0 ? parser->memoryLimit : memoryAvailable();
    if (need > available) {
        char needText[32], availableText[32], what[192];
        formatBytes(need, needText, sizeof needText);
        formatBytes(available, availableText, sizeof availableText);
        snprintf(what, sizeof what,
                 "%llu vertices need %s or more, and %s of memory is available",
                 static_cast<unsigned long long>(n), needText, availableText);
        lineErrorAs(parser, kEdgeReadOutOfMemory, line, end, what);
        return;
    }
    parser->sizeSeen = true;
    parser->mmOrder = n;
    parser->mmEntries = static_cast<uint64_t>(size[2]);
}

void separatorError(LineParser *parser, const char *line, const char *end)
{
    char what[96];
    const char separator = parser->separator;
    if (parser->format == kMatrixMarket)
        snprintf(what, sizeof what, "MatrixMarket fields must be separated by whitespace");
    else
        snprintf(what, sizeof what, "the fields must be separated by %s, as on line %llu",
                 separator == ',' ? "a comma" : separator == ';' ? "a semicolon" : "whitespace",
                 static_cast<unsigned long long>(parser->separatorLine));
    lineError(parser, line, end, what);
}

} // namespace

const EndpointName kEndpointNames[] = {
    {"source", 0}, {"target", 1}, {"src", 0}, {"dst", 1}, {"from", 0}, {"to", 1},
    {"u", 0}, {"v", 1}, {"i", 0}, {"j", 1}, {"node1", 0}, {"node2", 1},
    {"node_1", 0}, {"node_2", 1}, {"tail", 0}, {"head", 1},
    {"fromnodeid", 0}, {"tonodeid", 1}, {"from_node", 0}, {"to_node", 1},
    {"from_id", 0}, {"to_id", 1}, {"source_id", 0}, {"target_id", 1},
    {"src_id", 0}, {"dst_id", 1}, {"source node", 0}, {"target node", 1},
    {"id1", 0}, {"id2", 1}, {"v1", 0}, {"v2", 1}, {"vertex1", 0}, {"vertex2", 1},
    {"sender", 0}, {"receiver", 1}, {"destination", 1}, {"dest", 1},
};
const size_t kEndpointNameCount = sizeof kEndpointNames / sizeof kEndpointNames[0];

namespace {

// The end (0 from, 1 to) a header field's name stands for, or -1.
int endpointEnd(const char *p, const char *end)
{
    for (size_t k = 0; k < kEndpointNameCount; ++k)
        if (sameWord(p, end, kEndpointNames[k].name))
            return kEndpointNames[k].end;
    return -1;
}

// The next field of a header line at p: for a comma or semicolon
// separator everything up to it (blanks around it dropped, so that names
// may hold spaces), for whitespace up to a blank; one pair of double
// quotes around it dropped. False at the line's end (or a comment).
bool nextHeaderField(const char *&p, const char *end, char separator, bool first,
                     const char **field, const char **fieldEnd)
{
    if (!first) {
        while (p < end && isBlank(*p))
            ++p;
        if (p == end || *p == '#')
            return false;
        if (separator != ' ') {
            if (*p != separator)
                return false;
            ++p;
        }
    }
    while (p < end && isBlank(*p))
        ++p;
    const char *start = p;
    if (separator == ' ') {
        while (p < end && !isBlank(*p) && *p != '#')
            ++p;
    } else {
        while (p < end && *p != separator && *p != '#')
            ++p;
    }
    const char *stop = p;
    while (stop > start && isBlank(stop[-1]))
        --stop;
    if (stop - start >= 2 && *start == '"' && stop[-1] == '"') {
        ++start;
        --stop;
    }
    *field = start;
    *fieldEnd = stop;
    return true;
}

// Copies a header name, cut at a character's start to fit.
void copyName(char *into, const char *p, const char *end)
{
    size_t length = std::min<size_t>(static_cast<size_t>(end - p), kColumnNameSize - 1);
    while (length > 0 && length < static_cast<size_t>(end - p) &&
           (static_cast<unsigned char>(p[length]) & 0xC0) == 0x80)
        --length;
    memcpy(into, p, length);
    into[length] = '\0';
}

// Takes the first non-comment line, [text, end) with p its first
// non-blank byte, as a header when it is one: text of two fields or more,
// neither of the first two a number in any script, not all empty. Its
// names then choose the id columns. In a whitespace-separated file a line
// that starts with a blank has an empty first field (an unnamed index
// column), until the first data line tells otherwise (settleAlignment).
OUT_OF_LINE bool takeHeader(LineParser *parser, const char *line, const char *text,
                            const char *p, const char *end)
{
    if (hasControlBytes(text, end))
        return false;
    const char separator = parser->separator;
    const bool blankFirst = separator == ' ' && p > text;
    const char *field[2][2] = {{p, p}, {p, p}};
    uint32_t count = blankFirst ? 1 : 0;
    uint32_t named[2] = {0, 0};
    int ends[2] = {-1, -1};
    int found = 0;
    bool someText = false;  // some field is not empty
    const char *f, *fEnd;
    for (const char *q = p; nextHeaderField(q, end, separator, count == (blankFirst ? 1u : 0u), &f, &fEnd);) {
        if (count < 2) {
            field[count][0] = f;
            field[count][1] = fEnd;
        }
        someText = someText || f < fEnd;
        const int endOf = found < 2 ? endpointEnd(f, fEnd) : -1;
        if (endOf >= 0) {
            named[found] = count;
            ends[found] = endOf;
            ++found;
        }
        if (count == UINT32_MAX - 1)
            break;
        ++count;
    }
    if (count < 2 || !someText || looksNumeric(field[0][0], field[0][1]) ||
        looksNumeric(field[1][0], field[1][1]))
        return false;
    const bool emptyFirst = field[0][0] == field[0][1];
    if (found == 2) {
        parser->low = named[0];
        parser->high = named[1];
        parser->swapped = ends[0] == 1 && ends[1] == 0;
    } else if (emptyFirst && count >= 3) {
        parser->low = 1;
        parser->high = 2;
    } else {
        parser->low = 0;
        parser->high = 1;
    }
    parser->general = parser->low != 0 || parser->high != 1 || parser->swapped;
    parser->oneNamed = found == 1 ? named[0] : UINT32_MAX;
    parser->oneNamedEnd = ends[0];
    parser->headerFields = count;
    parser->alignPending = blankFirst && count >= 3;
    // The chosen columns' names, from end first, and the one end's name.
    const uint32_t last = found == 1 ? std::max(parser->high, named[0]) : parser->high;
    uint32_t k = blankFirst ? 1 : 0;
    for (const char *q = p; nextHeaderField(q, end, separator, k == (blankFirst ? 1u : 0u), &f, &fEnd); ++k) {
        const bool low = k == parser->low, high = k == parser->high;
        if (low || high)
            copyName(parser->columnNames[high != parser->swapped ? 1 : 0], f, fEnd);
        if (k == parser->oneNamed)
            copyName(parser->oneName, f, fEnd);
        if (k >= last)
            break;
    }
    parser->header = true;
    parser->headerLine = parser->line;
    lineStart(line, end, parser->headerStart);
    return true;
}

// The first data line after a whitespace header that starts with a blank,
// p its first non-blank byte: with one field fewer than the header counts,
// the blank only aligned the names over right-aligned columns (as a table
// printed without its index is), and every column is one to the left of
// where the index reading put it; with as many (an index ahead of the
// names) or any other count, the index reading stands. Decided once, on
// this line, so that every line is read by the same columns.
OUT_OF_LINE void settleAlignment(LineParser *parser, const char *p, const char *end)
{
    parser->alignPending = false;
    uint32_t fields = 0;
    while (p < end && *p != '#' && fields < parser->headerFields) {
        ++fields;
        while (p < end && !isBlank(*p) && *p != '#')
            ++p;
        while (p < end && isBlank(*p))
            ++p;
    }
    if (fields + 1 != parser->headerFields)
        return;
    --parser->low;
    --parser->high;
    if (parser->oneNamed != UINT32_MAX)
        --parser->oneNamed;
    parser->general = parser->low != 0 || parser->high != 1 || parser->swapped;
}

// A data line read by the columns a header chose: the fields before the
// high one stepped over (they may be empty), the two ids read where the
// header put them.
OUT_OF_LINE void parseColumns(LineParser *parser, const char *line, const char *p,
                              const char *end)
{
    const char separator = parser->separator;
    int64_t value[2] = {0, 0};
    FieldKind kind[2] = {kFieldOther, kFieldOther};
    bool foreign = false;
    for (uint32_t column = 0;; ++column) {
        const bool id = column == parser->low || column == parser->high;
        const bool empty = p == end || *p == '#' || *p == separator;
        if (!empty) {
            int64_t ignored;
            int64_t *into = id ? &value[column == parser->high] : &ignored;
            const FieldKind got = readField(p, end, separator, into, &foreign);
            if (id)
                kind[column == parser->high] = got;
        }
        if (column == parser->high)
            break;
        const FieldGap gap = nextField(p, end, separator);
        if (gap == kGapMixed) {
            separatorError(parser, line, end);
            return;
        }
        if (gap == kGapNone && foreign) {
            separatorError(parser, line, end);
            return;
        }
        if (gap == kGapNone) {
            char what[160];
            snprintf(what, sizeof what,
                     "expected %u fields or more (the ids in fields %u and %u, by the header "
                     "on line %llu), found %u", parser->high + 1, parser->low + 1,
                     parser->high + 1, static_cast<unsigned long long>(parser->headerLine),
                     column + 1);
            idError(parser, line, end, what);
            return;
        }
    }
    if (foreign || !endsSecondField(p, end, separator)) {
        separatorError(parser, line, end);
        return;
    }
    if (kind[0] == kFieldOther || kind[1] == kFieldOther) {
        char what[128];
        snprintf(what, sizeof what, "fields %u and %u must be integer vertex ids (by the header "
                 "on line %llu)", parser->low + 1, parser->high + 1,
                 static_cast<unsigned long long>(parser->headerLine));
        idError(parser, line, end, what);
        return;
    }
    if (kind[0] == kFieldOutOfRange || kind[1] == kFieldOutOfRange) {
        lineError(parser, line, end, "vertex id outside the signed 64-bit range");
        return;
    }
    if (parser->swapped)
        addPair(parser, value[1], value[0]);
    else
        addPair(parser, value[0], value[1]);
}

// "% bip ...": a two-mode file, each line a left and a right vertex.
bool twoModeComment(const char *p, const char *end)
{
    ++p;  // the %
    while (p < end && isBlank(*p))
        ++p;
    return end - p >= 3 && sameWordPrefix(p, "bip") && (end - p == 3 || isBlank(p[3]));
}

void parseLine(LineParser *parser, const char *line, const char *end)
{
    ++parser->line;
    const char *p = line;
    if (parser->line == 1) {
        if (parser->gzipped && end - p >= 2 && memcmp(p, "\x1F\x8B", 2) == 0) {
            setError(parser->error, kEdgeReadCompression,
                     "%s: gzip-compressed twice: decompress it twice, or compress the text once",
                     parser->name);
            parser->failed = true;
            return;
        }
        if (end - p >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        if (end - p >= 14 && sameWord(p, p + 14, "%%matrixmarket")) {
            parseBanner(parser, p, end);
            return;
        }
    }
    const char *text = p;
    while (p < end && isBlank(*p))
        ++p;
    if (p == end || *p == '#' || *p == '%') {
        // Blank or comment; a banner anywhere else would make a
        // MatrixMarket file an edge list of other edges.
        if (end - p >= 14 && sameWordPrefix(p, "%%matrixmarket")) {
            lineError(parser, line, end,
                      "\"%%MatrixMarket\" opens a MatrixMarket file only at the very start of "
                      "line 1; here it would be read as a comment");
            return;
        }
        if (p < end && !parser->sawComment && !parser->sawData) {
            parser->sawComment = true;
            parser->twoMode = *p == '%' && parser->format == kEdgeList && twoModeComment(p, end);
        }
        return;
    }
    if (parser->format == kMatrixMarket && !parser->sizeSeen) {
        parseSizeLine(parser, line, p, end);
        return;
    }
    if (parser->general) {
        if (parser->alignPending)
            settleAlignment(parser, p, end);
        if (parser->general) {
            parseColumns(parser, line, p, end);
            return;
        }
    }
    const bool firstOfList = !parser->sawData && parser->format == kEdgeList;
    parser->sawData = true;
    if (firstOfList) {
        parser->separator = separatorOf(p, end);
        parser->separatorLine = parser->line;
    }
    const char separator = parser->separator;
    int64_t a = 0, b = 0;
    bool foreign = false;
    const char *firstField = p;
    const FieldKind first = readField(p, end, separator, &a, &foreign);
    const FieldGap gap = nextField(p, end, separator);
    const FieldKind second = gap == kGapField ? readField(p, end, separator, &b, &foreign)
                                              : kFieldOther;
    const bool twoIntegers = first == kFieldInteger && gap == kGapField && second == kFieldInteger;
    if (firstOfList && !twoIntegers) {
        // A header is text, two fields, neither of them meant as a
        // number: "1.5 2.5", "1|2", digits of another script or binary
        // data is not a header.
        // A header's names may hold spaces ("Source Node,Target Node"): a
        // first line that holds a comma or semicolon is split by the first
        // of them, if it is a header so, before it is tried by whitespace.
        const char *mark = firstField;
        while (mark < end && *mark != ',' && *mark != ';' && *mark != '#')
            ++mark;
        if (separator == ' ' && mark < end && *mark != '#') {
            parser->separator = *mark;
            if (takeHeader(parser, line, text, firstField, end))
                return;
            parser->separator = ' ';
        }
        if (takeHeader(parser, line, text, firstField, end))
            return;
        if (hasControlBytes(line, end)) {
            bool binary = false;
            for (const char *q = line; q < end; ++q) {
                const unsigned char c = static_cast<unsigned char>(*q);
                binary = binary || (c < 32 && c != '\t' && c != '\v' && c != '\f') || c == 127;
            }
            if (binary)
                lineError(parser, line, end, "binary data, not a text edge list");
            else
                idError(parser, line, end, "binary data, not a text edge list");
            return;
        }
    }
    if (gap == kGapMixed || foreign || (gap == kGapField && !endsSecondField(p, end, separator))) {
        separatorError(parser, line, end);
        return;
    }
    if (gap == kGapNone) {
        idError(parser, line, end, "expected two vertex ids, found one field");
        return;
    }
    if (first == kFieldOther || second == kFieldOther) {
        idError(parser, line, end, "the first two fields must be integer vertex ids");
        return;
    }
    if (first == kFieldOutOfRange || second == kFieldOutOfRange) {
        lineError(parser, line, end, "vertex id outside the signed 64-bit range");
        return;
    }
    if (parser->format == kMatrixMarket) {
        const uint64_t n = parser->mmOrder;
        if (a < 1 || b < 1 || static_cast<uint64_t>(a) > n || static_cast<uint64_t>(b) > n) {
            char what[96];
            snprintf(what, sizeof what, "entry outside the matrix's rows and columns 1..%llu",
                     static_cast<unsigned long long>(n));
            lineError(parser, line, end, what);
            return;
        }
        if (parser->count == parser->mmEntries) {
            char what[96];
            snprintf(what, sizeof what, "more entries than the size line's %llu",
                     static_cast<unsigned long long>(parser->mmEntries));
            lineError(parser, line, end, what);
            return;
        }
    }
    addPair(parser, a, b);
}

// Parses every whole line of text[0 .. length) (and at the end of the
// input the last line, whole or not); returns the bytes consumed. A line
// ends at a line feed, a CR-LF pair or a lone CR (classic Mac files). The
// next line feed and the next CR are each found once and kept until
// passed, so that neither a file of CR-only lines nor one without CRs is
// searched to the end of the chunk line after line.
size_t parseLines(LineParser *parser, const char *text, size_t length, bool last)
{
    const char *p = text;
    const char *end = text + length;
    const char *feed = nullptr;  // the next line feed at or after p, or end
    const char *cr = nullptr;    // the next CR at or after p, or end
    while (p < end && !parser->failed) {
        if (feed == nullptr || feed < p) {
            feed = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (feed == nullptr)
                feed = end;
        }
        if (cr == nullptr || cr < p) {
            cr = static_cast<const char *>(memchr(p, '\r', static_cast<size_t>(end - p)));
            if (cr == nullptr)
                cr = end;
        }
        const char *lineEnd = feed;
        const char *next = feed < end ? feed + 1 : end;
        if (cr < feed) {
            lineEnd = cr;
            if (cr + 1 < feed)
                next = cr + 1;  // a lone CR
            else if (feed == end && !last)
                break;  // a CR ends the text: a line feed may follow it
        } else if (feed == end && !last) {
            break;
        }
        parseLine(parser, p, lineEnd);
        p = next;
    }
    return static_cast<size_t>(p - text);
}

void setInterrupted(EdgeReadError *error, const char *name)
{
    setError(error, kEdgeReadInterrupted, "%s: interrupted", name);
}

// Streams the text of `source` through the parser, asking between chunks
// whether to stop.
bool parseText(TextSource *source, LineParser *parser, RunCall *call,
               EdgeReadError *error)
{
    size_t capacity = source->textChunk;
    char *buffer = static_cast<char *>(malloc(capacity));
    if (buffer == nullptr) {
        setError(error, kEdgeReadOutOfMemory, "%s: out of memory reading the graph", source->name);
        return false;
    }
    size_t held = 0;  // the start of a line not yet whole
    bool ok = true;
    for (;;) {
        if (held == capacity) {
            if (capacity >= kLongestLine) {
                char start[kLineStartSize];
                lineStart(buffer, buffer + held, start);
                setError(error, kEdgeReadFormat,
                         "%s, line %llu: a line of 64 MiB or more, longer than any edge list's "
                         "(binary data, or text without line ends): \"%s\"", source->name,
                         static_cast<unsigned long long>(parser->line + 1), start);
                ok = false;
                break;
            }
            // One line longer than the buffer: take room for it.
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kLongestLine, uint64_t{2} * capacity));
            char *grown = static_cast<char *>(realloc(buffer, wanted));
            if (grown == nullptr) {
                setError(error, kEdgeReadOutOfMemory, "%s: out of memory reading the graph",
                         source->name);
                ok = false;
                break;
            }
            buffer = grown;
            capacity = wanted;
        }
        size_t got = 0;
        if (!readText(source, reinterpret_cast<uint8_t *>(buffer) + held, capacity - held, &got,
                      error)) {
            ok = false;
            break;
        }
        const bool last = got == 0;
        const size_t length = held + got;
        const size_t used = parseLines(parser, buffer, length, last);
        if (parser->failed) {
            ok = false;
            break;
        }
        held = length - used;
        if (held > 0)
            memmove(buffer, buffer + used, held);
        if (last)
            break;
        if (shouldStop(call)) {
            setInterrupted(error, source->name);
            ok = false;
            break;
        }
    }
    free(buffer);
    if (ok && parser->format == kMatrixMarket) {
        char what[160];
        if (!parser->sizeSeen)
            snprintf(what, sizeof what, "no MatrixMarket size line");
        else if (parser->count != parser->mmEntries)
            snprintf(what, sizeof what, "the size line promises %llu entries, the file holds %llu",
                     static_cast<unsigned long long>(parser->mmEntries),
                     static_cast<unsigned long long>(parser->count));
        else
            return true;
        setError(error, kEdgeReadFormat, "%s, line %llu: %s", source->name,
                 static_cast<unsigned long long>(parser->line), what);
        return false;
    }
    return ok;
}

// ---------------------------------------------------------------- graph

template <typename T>
T *allocate(uint64_t count)
{
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    const size_t bytes = static_cast<size_t>(std::max<uint64_t>(count, 1)) * sizeof(T);
    T *block = static_cast<T *>(malloc(bytes));
    if (block != nullptr)
        adviseLargePages(block, bytes);
    return block;
}

// Zeroed, with large pages advised.
template <typename T>
T *allocateZeroed(uint64_t count)
{
    T *block = allocate<T>(count);
    if (block != nullptr)
        memset(block, 0, static_cast<size_t>(std::max<uint64_t>(count, 1)) * sizeof(T));
    return block;
}

const uint64_t kPairsPerBlock = uint64_t{1} << 16;

// Numbers the ids in increasing order, writing each endpoint's vertex
// number over it (as unsigned) and the ids into *ids.
RunStatus numberVertices(int64_t *endpoints, uint64_t count, int64_t minId, int64_t maxId,
                         RunCall *call, uint64_t *n, int64_t **ids)
{
    if (count == 0) {
        *n = 0;
        *ids = allocate<int64_t>(0);
        return *ids != nullptr ? kRunDone : kRunOutOfMemory;
    }
    // The span fits in 64 bits unsigned whatever the two ends.
    const uint64_t span = static_cast<uint64_t>(maxId) - static_cast<uint64_t>(minId);
    if (span < count && span < UINT32_MAX) {
        // Vertex number plus one by id, 0 where the id is absent. Marked on
        // the calling thread; read in blocks of endpoints on the threads.
        uint32_t *slot = allocateZeroed<uint32_t>(span + 1);
        if (slot == nullptr)
            return kRunOutOfMemory;
        const uint64_t base = static_cast<uint64_t>(minId);
        for (uint64_t k = 0; k < count; ++k)
            slot[static_cast<uint64_t>(endpoints[k]) - base] = 1;
        uint32_t next = 0;
        for (uint64_t s = 0; s <= span; ++s)
            if (slot[s] != 0)
                slot[s] = ++next;
        int64_t *found = allocate<int64_t>(next);
        if (found == nullptr) {
            free(slot);
            return kRunOutOfMemory;
        }
        for (uint64_t s = 0; s <= span; ++s)
            if (slot[s] != 0)
                found[slot[s] - 1] = static_cast<int64_t>(base + s);
        const uint64_t blocks = (count + kPairsPerBlock - 1) / kPairsPerBlock;
        const uint32_t *numberOf = slot;
        auto numberBlock = [endpoints, count, base, numberOf](uint64_t block, uint32_t) {
            const uint64_t last = std::min(count, (block + 1) * kPairsPerBlock);
            for (uint64_t k = block * kPairsPerBlock; k < last; ++k) {
                const uint64_t v = numberOf[static_cast<uint64_t>(endpoints[k]) - base] - uint64_t{1};
                memcpy(&endpoints[k], &v, sizeof v);
            }
        };
        const RunStatus status =
            runPass(call, threadsFor(call, kWorkPairBlocks, blocks), blocks, numberBlock);
        free(slot);
        if (status != kRunDone) {
            free(found);
            return status;
        }
        *n = next;
        *ids = found;
        return kRunDone;
    }
    int64_t *sorted = allocate<int64_t>(count);
    if (sorted == nullptr)
        return kRunOutOfMemory;
    memcpy(sorted, endpoints, count * sizeof(int64_t));
    std::sort(sorted, sorted + count);
    const uint64_t distinct = static_cast<uint64_t>(std::unique(sorted, sorted + count) - sorted);
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t v = static_cast<uint64_t>(
            std::lower_bound(sorted, sorted + distinct, endpoints[k]) - sorted);
        memcpy(&endpoints[k], &v, sizeof v);
    }
    int64_t *found = allocate<int64_t>(distinct);
    if (found != nullptr)
        memcpy(found, sorted, distinct * sizeof(int64_t));
    free(sorted);
    if (found == nullptr)
        return kRunOutOfMemory;
    *ids = found;
    *n = distinct;
    return kRunDone;
}

const uint64_t kColumnsPerBlock = 4096;
const uint64_t kCursorsInCache = uint64_t{1} << 21;

enum BuildStatus { kBuilt, kBuildOutOfMemory, kBuildInterrupted };

// Both directions of every pair (directed: the pair (u, v) as row u of
// column v alone), self-loops dropped, placed by columns into *work
// (allocated here), with starts[v] (zeroed on entry) column v's first
// position. kRunOutOfMemory when *work cannot be had.
template <typename Index, bool Directed>
RunStatus layOut(const uint64_t *pairs, uint64_t count, uint64_t n, uint64_t *starts, Index **work)
{
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t u = pairs[2 * k], v = pairs[2 * k + 1];
        if (u != v) {
            if (!Directed)
                ++starts[u + 1];
            ++starts[v + 1];
        }
    }
    for (uint64_t v = 0; v < n; ++v)
        starts[v + 1] += starts[v];
    Index *placed = allocate<Index>(starts[n]);
    if (placed == nullptr)
        return kRunOutOfMemory;
    // starts[v] is column v's fill cursor: once filled it holds the start
    // of column v+1, and moves back one column. One array read at random,
    // not two.
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t u = pairs[2 * k], v = pairs[2 * k + 1];
        if (u != v) {
            if (!Directed)
                placed[starts[u]++] = static_cast<Index>(v);
            placed[starts[v]++] = static_cast<Index>(u);
        }
    }
    for (uint64_t v = n; v > 0; --v)
        starts[v] = starts[v - 1];
    starts[0] = 0;
    *work = placed;
    return kRunDone;
}

// layOut on several threads, blocks of pairs each: counts and cursors
// taken by atomic increments, so that the order within a column depends
// on the threads; the sort that follows makes the result the same.
template <typename Index, bool Directed>
RunStatus layOutOnThreads(const uint64_t *pairs, uint64_t count, uint64_t n,
                          RunCall *call, uint32_t workers, uint64_t *starts,
                          Index **work)
{
    typedef std::atomic<uint64_t> Counter;
    Counter *cursor = allocate<Counter>(n + 1);
    if (cursor == nullptr)
        return kRunOutOfMemory;
    for (uint64_t v = 0; v <= n; ++v)
        new (&cursor[v]) Counter(0);
    const uint64_t blocks = (count + kPairsPerBlock - 1) / kPairsPerBlock;
    auto countBlock = [&](uint64_t block, uint32_t) {
        const uint64_t last = std::min(count, (block + 1) * kPairsPerBlock);
        for (uint64_t k = block * kPairsPerBlock; k < last; ++k) {
            const uint64_t u = pairs[2 * k], v = pairs[2 * k + 1];
            if (u != v) {
                if (!Directed)
                    cursor[u + 1].fetch_add(1, std::memory_order_relaxed);
                cursor[v + 1].fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    RunStatus status = runPass(call, workers, blocks, countBlock);
    Index *placed = nullptr;
    if (status == kRunDone) {
        for (uint64_t v = 0; v < n; ++v) {
            starts[v + 1] = starts[v] + cursor[v + 1].load(std::memory_order_relaxed);
            cursor[v].store(starts[v], std::memory_order_relaxed);
        }
        placed = allocate<Index>(starts[n]);
        if (placed == nullptr)
            status = kRunOutOfMemory;
    }
    if (status == kRunDone) {
        auto placeBlock = [&](uint64_t block, uint32_t) {
            const uint64_t last = std::min(count, (block + 1) * kPairsPerBlock);
            for (uint64_t k = block * kPairsPerBlock; k < last; ++k) {
                const uint64_t u = pairs[2 * k], v = pairs[2 * k + 1];
                if (u != v) {
                    if (!Directed)
                        placed[cursor[u].fetch_add(1, std::memory_order_relaxed)] = static_cast<Index>(v);
                    placed[cursor[v].fetch_add(1, std::memory_order_relaxed)] = static_cast<Index>(u);
                }
            }
        };
        status = runPass(call, workers, blocks, placeBlock);
    }
    free(cursor);
    if (status != kRunDone) {
        free(placed);
        return status;
    }
    *work = placed;
    return kRunDone;
}

// Lays out both directions of every pair of vertex numbers (directed: the
// one; self-loops dropped) by columns in `Index` words, releases `pairs`,
// then sorts each column and merges its repeats (blocks of columns on the
// call's threads), and writes the result's 64-bit columns.
template <typename Index, bool Directed>
BuildStatus buildColumns(uint64_t *pairs, uint64_t count, uint64_t n, RunCall *call,
                         EdgeGraph *graph, uint64_t *laid)
{
    uint64_t *starts = allocateZeroed<uint64_t>(n + 1);
    uint64_t *jc = allocateZeroed<uint64_t>(n + 1);
    if (starts == nullptr || jc == nullptr) {
        free(starts);
        free(jc);
        free(pairs);
        return kBuildOutOfMemory;
    }
    Index *work = nullptr;
    const uint64_t pairBlocks = (count + kPairsPerBlock - 1) / kPairsPerBlock;
    const uint32_t layers = threadsFor(call, kWorkPairBlocks, pairBlocks);
    const RunStatus layOutStatus =
        layers > 1 ? layOutOnThreads<Index, Directed>(pairs, count, n, call, layers, starts, &work)
                   : layOut<Index, Directed>(pairs, count, n, starts, &work);
    free(pairs);
    if (layOutStatus != kRunDone) {
        free(starts);
        free(jc);
        return layOutStatus == kRunInterrupted ? kBuildInterrupted : kBuildOutOfMemory;
    }
    // Every pair but a self-loop laid out, in both directions unless directed.
    *laid = starts[n];
    const uint64_t blocks = (n + kColumnsPerBlock - 1) / kColumnsPerBlock;
    const uint32_t workers = threadsFor(call, kWorkColumnBlocks, blocks);
    // On one thread, with the fill cursors within the caches, the columns
    // come out sorted from a second placing pass: column c's entries r,
    // taken in increasing c, each place c in column r, which so receives
    // its entries in increasing order (the pattern is symmetric, so column
    // r holds the same entries as before; not so for a directed graph).
    // Beyond the caches the pass costs more than the sorts of short columns
    // it saves.
    const bool placedInOrder = !Directed && workers == 1 && n <= kCursorsInCache;
    if (placedInOrder) {
        Index *ordered = allocate<Index>(starts[n]);
        if (ordered == nullptr) {
            free(work);
            free(starts);
            free(jc);
            return kBuildOutOfMemory;
        }
        memcpy(jc, starts, static_cast<size_t>(n + 1) * sizeof(uint64_t));
        for (uint64_t c = 0; c < n; ++c)
            for (uint64_t k = starts[c]; k < starts[c + 1]; ++k)
                ordered[jc[work[k]]++] = static_cast<Index>(c);
        jc[0] = 0;
        free(work);
        work = ordered;
    }
    // Each column sorted, its repeats merged to its front; jc[v+1] its
    // length after the merge.
    auto sortBlock = [&](uint64_t block, uint32_t) {
        const uint64_t last = std::min(n, (block + 1) * kColumnsPerBlock);
        for (uint64_t v = block * kColumnsPerBlock; v < last; ++v) {
            Index *column = work + starts[v];
            const uint64_t length = starts[v + 1] - starts[v];
            if (!placedInOrder)
                std::sort(column, column + length);
            uint64_t kept = 0;
            for (uint64_t k = 0; k < length; ++k)
                if (k == 0 || column[k] != column[kept - 1])
                    column[kept++] = column[k];
            jc[v + 1] = kept;
        }
    };
    RunStatus status = runPass(call, workers, blocks, sortBlock);
    uint64_t *ir = nullptr;
    if (status == kRunDone) {
        for (uint64_t v = 0; v < n; ++v)
            jc[v + 1] += jc[v];
        ir = allocate<uint64_t>(jc[n]);
    }
    if (ir != nullptr) {
        auto copyBlock = [&](uint64_t block, uint32_t) {
            const uint64_t last = std::min(n, (block + 1) * kColumnsPerBlock);
            for (uint64_t v = block * kColumnsPerBlock; v < last; ++v) {
                const Index *column = work + starts[v];
                uint64_t *into = ir + jc[v];
                for (uint64_t k = 0, length = jc[v + 1] - jc[v]; k < length; ++k)
                    into[k] = column[k];
            }
        };
        status = runPass(call, workers, blocks, copyBlock);
    }
    free(work);
    free(starts);
    if (ir == nullptr || status != kRunDone) {
        free(ir);
        free(jc);
        return status == kRunInterrupted ? kBuildInterrupted : kBuildOutOfMemory;
    }
    graph->n = n;
    graph->jc = jc;
    graph->ir = ir;
    return kBuilt;
}

const int64_t kDoubleExact = int64_t{1} << 53;

bool idsFitDouble(const int64_t *ids, uint64_t n)
{
    return n == 0 || (ids[0] > -kDoubleExact && ids[n - 1] < kDoubleExact);
}

// Two-mode files: each side's ids numbered on its own, the left side's
// vertices first, writing each endpoint's vertex number over it (as
// unsigned) and both sides' ids, left then right, into *ids.
RunStatus numberTwoSides(int64_t *pairs, uint64_t count, RunCall *call, uint64_t *n,
                         uint64_t *left, int64_t **ids, bool *fitDouble)
{
    int64_t *right = allocate<int64_t>(count);
    if (right == nullptr)
        return kRunOutOfMemory;
    int64_t low[2] = {INT64_MAX, INT64_MAX}, high[2] = {INT64_MIN, INT64_MIN};
    // The left ends moved to the front of `pairs` (the word written, k,
    // was read as part of pair k / 2 before), the right ones apart.
    for (uint64_t k = 0; k < count; ++k) {
        const int64_t l = pairs[2 * k], r = pairs[2 * k + 1];
        pairs[k] = l;
        right[k] = r;
        low[0] = std::min(low[0], l);
        high[0] = std::max(high[0], l);
        low[1] = std::min(low[1], r);
        high[1] = std::max(high[1], r);
    }
    uint64_t sides[2] = {0, 0};
    int64_t *sideIds[2] = {nullptr, nullptr};
    RunStatus status = numberVertices(pairs, count, low[0], high[0], call, &sides[0], &sideIds[0]);
    if (status == kRunDone)
        status = numberVertices(right, count, low[1], high[1], call, &sides[1], &sideIds[1]);
    int64_t *both = nullptr;
    if (status == kRunDone) {
        both = allocate<int64_t>(sides[0] + sides[1]);
        if (both == nullptr)
            status = kRunOutOfMemory;
    }
    if (status == kRunDone) {
        memcpy(both, sideIds[0], sides[0] * sizeof(int64_t));
        memcpy(both + sides[0], sideIds[1], sides[1] * sizeof(int64_t));
        // Back into pairs from the end: pair k's two words lie at or after
        // word k, which is read first.
        for (uint64_t k = count; k-- > 0;) {
            uint64_t l, r;
            memcpy(&l, &pairs[k], sizeof l);
            memcpy(&r, &right[k], sizeof r);
            r += sides[0];
            memcpy(&pairs[2 * k], &l, sizeof l);
            memcpy(&pairs[2 * k + 1], &r, sizeof r);
        }
        *n = sides[0] + sides[1];
        *left = sides[0];
        *ids = both;
        *fitDouble = idsFitDouble(sideIds[0], sides[0]) && idsFitDouble(sideIds[1], sides[1]);
    }
    free(sideIds[0]);
    free(sideIds[1]);
    free(right);
    return status;
}

// Why a graph without an edge has none, in graph->info.warning.
void explainNoEdge(const LineParser *parser, EdgeGraph *graph)
{
    char *out = graph->info.warning;
    const size_t size = sizeof graph->info.warning;
    const char *name = parser->name;
    const unsigned long long lines = static_cast<unsigned long long>(parser->count);
    if (parser->count > 0)  // every line a self-loop
        snprintf(out, size, lines == 1 ? "%s: no edge: its one data line is a self-loop, and "
                                         "self-loops are dropped"
                                       : "%s: no edge: each of its %llu data lines is a self-loop, "
                                         "and self-loops are dropped", name, lines);
    else if (parser->format == kMatrixMarket)
        snprintf(out, size, "%s: no edge: the MatrixMarket size line declares no entries", name);
    else if (parser->header)
        snprintf(out, size, "%s: no edge: line %llu, \"%s\", was read as a header (column "
                 "names), and no line of vertex ids follows it", name,
                 static_cast<unsigned long long>(parser->headerLine), parser->headerStart);
    else if (parser->line == 0)
        snprintf(out, size, "%s: no edge: the file is empty", name);
    else
        snprintf(out, size, "%s: no edge: the file holds only comments and blank lines", name);
}

// A header that names one end only, where that name's column is not read
// as its end: which columns were read and why, in info->headerWarning.
void explainOneName(const LineParser *parser, EdgeReadInfo *info)
{
    info->headerWarning[0] = '\0';
    if (!parser->header || parser->oneNamed == UINT32_MAX ||
        info->columns[parser->oneNamedEnd] == parser->oneNamed)
        return;
    snprintf(info->headerWarning, sizeof info->headerWarning,
             "%s: the header on line %llu names one end only, \"%s\" (field %u): the ids were "
             "read by place, from fields %u and %u (\"%s\" and \"%s\"); name both ends "
             "(source and target, from and to, ...) for the names to choose the columns",
             parser->name, static_cast<unsigned long long>(parser->headerLine), parser->oneName,
             parser->oneNamed + 1, info->columns[0] + 1, info->columns[1] + 1,
             info->columnNames[0], info->columnNames[1]);
}

bool buildGraph(LineParser *parser, const EdgeReadOptions *options, RunCall *call,
                EdgeGraph *graph, EdgeReadError *error)
{
    int64_t *ids = nullptr;
    uint64_t n = 0, left = 0;
    bool fitDouble = true;
    uint64_t *vertices = reinterpret_cast<uint64_t *>(parser->pairs);
    RunStatus numbered = kRunDone;
    if (parser->format == kMatrixMarket) {
        n = parser->mmOrder;
        ids = allocate<int64_t>(n);
        if (ids == nullptr)
            numbered = kRunOutOfMemory;
        for (uint64_t v = 0; ids != nullptr && v < n; ++v)
            ids[v] = static_cast<int64_t>(v + 1);
        for (uint64_t k = 0; ids != nullptr && k < 2 * parser->count; ++k)
            vertices[k] = static_cast<uint64_t>(parser->pairs[k]) - 1;
    } else if (parser->twoMode) {
        numbered = numberTwoSides(parser->pairs, parser->count, call, &n, &left, &ids, &fitDouble);
    } else {
        numbered = numberVertices(parser->pairs, 2 * parser->count, parser->minId, parser->maxId,
                                  call, &n, &ids);
        if (numbered == kRunDone)
            fitDouble = idsFitDouble(ids, n);
    }
    parser->pairs = nullptr;  // buildColumns takes it
    if (numbered == kRunDone && n > kMostVertices) {
        free(ids);
        free(vertices);
        setError(error, kEdgeReadFormat,
                 "%s: %llu distinct vertex ids: more than the 2^31 - 1 the functions take",
                 parser->name, static_cast<unsigned long long>(n));
        return false;
    }
    // A MatrixMarket file of any symmetry but general means both directions.
    const bool directed =
        options->directed && !(parser->format == kMatrixMarket && !parser->mmGeneral);
    const bool ok = numbered == kRunDone;
    uint64_t laid = 0;
    BuildStatus built = numbered == kRunInterrupted ? kBuildInterrupted : kBuildOutOfMemory;
    if (ok && n <= UINT32_MAX)
        built = directed ? buildColumns<uint32_t, true>(vertices, parser->count, n, call, graph, &laid)
                         : buildColumns<uint32_t, false>(vertices, parser->count, n, call, graph, &laid);
    else if (ok)
        built = directed ? buildColumns<uint64_t, true>(vertices, parser->count, n, call, graph, &laid)
                         : buildColumns<uint64_t, false>(vertices, parser->count, n, call, graph, &laid);
    else
        free(vertices);
    if (built != kBuilt) {
        free(ids);
        if (built == kBuildInterrupted)
            setInterrupted(error, parser->name);
        else
            setError(error, kEdgeReadOutOfMemory, "%s: out of memory reading the graph",
                     parser->name);
        return false;
    }
    graph->ids = ids;
    graph->idsFitDouble = fitDouble;
    EdgeReadInfo *info = &graph->info;
    info->format = parser->format == kMatrixMarket ? kEdgeFileMatrixMarket
                   : parser->twoMode               ? kEdgeFileTwoMode
                                                   : kEdgeFileList;
    info->gzip = parser->gzipped;
    info->header = parser->header;
    info->columns[0] = parser->swapped ? parser->high : parser->low;
    info->columns[1] = parser->swapped ? parser->low : parser->high;
    memcpy(info->columnNames, parser->columnNames, sizeof info->columnNames);
    explainOneName(parser, info);
    // Every line but a self-loop was laid out (a two-mode line names two
    // vertices, one on each side, whatever its ids); those beyond the
    // entries kept repeated an edge.
    const uint64_t stored = graph->jc[n];
    const uint64_t loops = parser->count - (directed ? laid : laid / 2);
    info->edges = parser->count;
    info->selfLoops = loops;
    info->duplicates = parser->count - loops - (directed ? stored : stored / 2);
    info->left = left;
    if (stored == 0)
        explainNoEdge(parser, graph);
    return true;
}

void emptyGraph(EdgeGraph *graph)
{
    graph->n = 0;
    graph->jc = nullptr;
    graph->ir = nullptr;
    graph->ids = nullptr;
    graph->idsFitDouble = true;
    memset(&graph->info, 0, sizeof graph->info);
    graph->info.columns[1] = 1;
}

bool readFrom(ByteInput *input, const char *name, const EdgeReadOptions *options,
              const RunControl *control, EdgeGraph *graph, EdgeReadError *error)
{
    TextSource source;
    memset(&source, 0, sizeof source);
    source.input = input;
    source.name = name;
    source.rawChunk = kRawChunk;
    source.textChunk = kTextChunk;
    if (input->file == nullptr) {
        source.rawChunk = std::min(kRawChunk, std::max<size_t>(input->size, 16));
        source.textChunk = std::min(kTextChunk, std::max<size_t>(input->size, 16));
    }
    source.raw = static_cast<uint8_t *>(malloc(source.rawChunk));
    if (source.raw == nullptr) {
        setError(error, kEdgeReadOutOfMemory, "%s: out of memory reading the graph", name);
        return false;
    }
    LineParser parser;
    memset(&parser, 0, sizeof parser);
    parser.name = name;
    parser.format = kEdgeList;
    parser.separator = ' ';
    parser.minId = INT64_MAX;
    parser.maxId = INT64_MIN;
    parser.high = 1;
    parser.memoryLimit = options->memoryLimit;
    parser.error = error;
    bool ok = openText(&source, error);
    parser.gzipped = ok && source.encoding == kGzipText;
    RunCall call(control);
    bool parsed = false;
#ifndef TRITALLY_NO_ZLIB
    // Gzip text on two threads or more: inflated beside the parse.
    InflateAhead ahead;
    if (ok && source.encoding == kGzipText && call.threads >= 2 &&
        takeInflateSlots(&ahead, &source)) {
        source.ahead = &ahead;
        auto inflate = [&ahead] { inflateAhead(&ahead); };
        auto parse = [&] {
            ok = parseText(&source, &parser, &call, error);
            quitInflateAhead(&ahead);
        };
        parsed = runBeside(&call, inflate, parse);
        source.ahead = nullptr;
        freeInflateSlots(&ahead);
    }
#endif
    if (!parsed)
        ok = ok && parseText(&source, &parser, &call, error);
    closeText(&source);
    free(source.raw);
    if (!ok) {
        free(parser.pairs);
        return false;
    }
    if (shouldStop(&call)) {
        free(parser.pairs);
        setInterrupted(error, name);
        return false;
    }
    return buildGraph(&parser, options, &call, graph, error);
}

const EdgeReadOptions kDefaultOptions = {false, 0};

} // namespace

const char *edgeReadErrorKind(EdgeReadStatus status)
{
    switch (status) {
    case kEdgeReadNotFound:    return "notFound";
    case kEdgeReadFormat:      return "format";
    case kEdgeReadCompression: return "compression";
    case kEdgeReadOutOfMemory: return "outOfMemory";
    case kEdgeReadInterrupted: return "interrupted";
    default:                   return "";
    }
}

uint64_t memoryAvailable()
{
    uint64_t bytes = UINT64_MAX;
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        bytes = std::min<uint64_t>(status.ullAvailPageFile, status.ullAvailVirtual);
#else
#if defined(__linux__)
    // MemAvailable and SwapFree, read without the heap.
    const int fd = open("/proc/meminfo", O_RDONLY);
    if (fd >= 0) {
        char text[8192];
        const ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        if (got > 0) {
            text[got] = '\0';
            const char *available = strstr(text, "MemAvailable:");
            const char *swap = strstr(text, "SwapFree:");
            if (available != nullptr) {
                uint64_t kib = strtoull(available + 13, nullptr, 10);
                if (swap != nullptr)
                    kib += strtoull(swap + 9, nullptr, 10);
                bytes = kib * 1024;
            }
        }
    }
#elif defined(__APPLE__)
    uint64_t installed = 0;
    size_t length = sizeof installed;
    if (sysctlbyname("hw.memsize", &installed, &length, nullptr, 0) == 0 && installed > 0)
        bytes = installed;
#endif
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        bytes = std::min<uint64_t>(bytes, limit.rlim_cur);
#if defined(RLIMIT_DATA)
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        bytes = std::min<uint64_t>(bytes, limit.rlim_cur);
#endif
#endif
    return bytes;
}

char *expandHomeFolder(const char *path)
{
    const char *home = nullptr;
    const bool tilde = path[0] == '~' && (path[1] == '\0' || path[1] == '/'
#if defined(_WIN32)
                                          || path[1] == '\\'
#endif
                                          );
    if (tilde) {
        home = getenv("HOME");
#if defined(_WIN32)
        if (home == nullptr || home[0] == '\0')
            home = getenv("USERPROFILE");
#endif
        if (home != nullptr && home[0] == '\0')
            home = nullptr;
    }
    const char *rest = home != nullptr ? path + 1 : path;
    const size_t homeLength = home != nullptr ? strlen(home) : 0;
    const size_t restLength = strlen(rest);
    char *out = static_cast<char *>(malloc(homeLength + restLength + 1));
    if (out == nullptr)
        return nullptr;
    if (homeLength > 0)
        memcpy(out, home, homeLength);
    memcpy(out + homeLength, rest, restLength + 1);
    return out;
}

bool readEdgeFile(const char *path, const char *name, const RunControl *control,
                  EdgeGraph *graph, EdgeReadError *error)
{
    return readEdgeFileWith(path, name, nullptr, control, graph, error);
}

bool readEdgeFileWith(const char *path, const char *name, const EdgeReadOptions *options,
                      const RunControl *control, EdgeGraph *graph, EdgeReadError *error)
{
    emptyGraph(graph);
    error->status = kEdgeReadOk;
    error->message[0] = '\0';
    if (name == nullptr)
        name = path;
    if (options == nullptr)
        options = &kDefaultOptions;
    char *expanded = expandHomeFolder(path);
    if (expanded == nullptr) {
        setError(error, kEdgeReadOutOfMemory, "%s: out of memory reading the graph", name);
        return false;
    }
    bool ok = false;
#if !defined(_WIN32)
    // Opening a named pipe waits, beyond the reach of Ctrl-C, until a
    // writer comes, and a socket cannot be opened as a file at all: refuse
    // both before opening.
    struct stat about;
    if (stat(expanded, &about) == 0 && (S_ISFIFO(about.st_mode) || S_ISSOCK(about.st_mode))) {
        setError(error, kEdgeReadNotFound,
                 "%s: cannot read the file (a named pipe or socket, not a file)", name);
        free(expanded);
        return false;
    }
#endif
    errno = 0;
    FILE *file = fopen(expanded, "rb");
    if (file == nullptr) {
        setError(error, kEdgeReadNotFound, "%s: cannot open the file (%s)", name,
                 strerror(errno != 0 ? errno : ENOENT));
    } else {
        ByteInput input = {file, nullptr, 0, 0};
        ok = readFrom(&input, name, options, control, graph, error);
        fclose(file);
    }
    free(expanded);
    return ok;
}

bool readEdgeBytes(const uint8_t *bytes, size_t size, const char *name,
                   const RunControl *control, EdgeGraph *graph, EdgeReadError *error)
{
    return readEdgeBytesWith(bytes, size, name, nullptr, control, graph, error);
}

bool readEdgeBytesWith(const uint8_t *bytes, size_t size, const char *name,
                       const EdgeReadOptions *options, const RunControl *control,
                       EdgeGraph *graph, EdgeReadError *error)
{
    emptyGraph(graph);
    error->status = kEdgeReadOk;
    error->message[0] = '\0';
    ByteInput input = {nullptr, bytes, size, 0};
    return readFrom(&input, name, options != nullptr ? options : &kDefaultOptions, control, graph,
                    error);
}

void freeEdgeGraph(EdgeGraph *graph)
{
    free(graph->jc);
    free(graph->ir);
    free(graph->ids);
    emptyGraph(graph);
}
