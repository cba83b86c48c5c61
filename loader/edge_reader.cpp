// The reader in three stages: bytes (a file or memory, decompressed on the
// way where they are gzip), lines (parsed as they arrive into a growing
// array of id pairs), and the graph (ids numbered, both directions laid
// out by a counting pass, each column put in order and its repeats
// merged).
//
// Paths (times single runs' medians; "Slashdot" is soc-Slashdot0902,
// 948k lines, and "random" a generated list of 12M random edges over 2^24
// ids, 400 MB):
//   | path                 | taken when                        | bought                                  |
//   |----------------------|-----------------------------------|-----------------------------------------|
//   | numbering by table   | the ids span fewer values than    | Slashdot, plain text, one thread:       |
//   |                      | there are endpoints               | 210 -> 62 ms                            |
//   | numbering by sort    | any other ids                     | -                                       |
//   | 32-bit work columns  | fewer than 2^32 vertices          | peak memory on random: 677 -> 583 MiB   |
//   | large pages advised  | Linux                             | random, one thread: 2.65 -> 2.1 s       |
//   | inflating ahead      | gzip, two threads or more         | Slashdot .gz: 92 -> 61 ms               |
//   | columns in blocks    | two threads or more, four blocks  | Slashdot, plain text: 60 -> 45 ms on    |
//   |   on the threads     |   of columns a thread             |   four threads                          |
//   | columns placed in    | one thread, 2^21 vertices or      | Slashdot, plain text, one thread:       |
//   |   order, not sorted  |   fewer                           |   60 -> 45 ms                           |
//   | numbering and layout | two threads or more, eight blocks | random, 15 threads, the build:          |
//   |   in blocks of pairs |   of 2^16 pairs a thread          |   1.04 -> 0.57 s                        |
#include "edge_reader.h"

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
#include <thread>

#ifndef TRITALLY_NO_ZLIB
#include <zlib.h>
#endif
#if !defined(_WIN32)
#include <sys/stat.h>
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
    InflateAhead *ahead;  // inflating on a thread of its own, when set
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
// Decompression on a thread of its own, a few chunks ahead of the parse,
// so that inflating and parsing overlap. Only the calling thread parses
// and asks whether to stop.
struct InflateAhead {
    static const int kSlots = 4;
    TextSource *source;
    std::thread worker;
    std::mutex lock;
    std::condition_variable changed;
    uint8_t *slot[kSlots];
    size_t length[kSlots];
    uint64_t produced;   // chunks filled
    uint64_t consumed;   // chunks handed on
    size_t offset;       // bytes of the oldest filled chunk already handed on
    bool finished;       // the worker filled its last chunk (end or failure)
    bool quit;           // the caller wants no more
    bool failed;
    EdgeReadError failure;
};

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

// Starts the worker; false (nothing held) when it or its chunks cannot be
// had, and the caller inflates on its own thread.
bool startInflateAhead(InflateAhead *ahead, TextSource *source)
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
    bool started = made == InflateAhead::kSlots;
    if (started) {
        try {
            ahead->worker = std::thread(inflateAhead, ahead);
        } catch (...) {
            started = false;
        }
    }
    if (!started)
        for (int k = 0; k < made; ++k)
            free(ahead->slot[k]);
    return started;
}

void stopInflateAhead(InflateAhead *ahead)
{
    {
        std::lock_guard<std::mutex> guard(ahead->lock);
        ahead->quit = true;
        ahead->changed.notify_all();
    }
    ahead->worker.join();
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

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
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

// Whether a header's field could be meant as a number: a digit after an
// optional sign or point, or NaN or Inf.
bool looksNumeric(const char *p, const char *end)
{
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    if (p < end && *p == '.')
        ++p;
    if (p < end && static_cast<unsigned>(*p - '0') < 10u)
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
    bool gzipped;         // the text was inflated from gzip
    char separator;       // ' ' (whitespace), ',' or ';'
    uint64_t separatorLine;  // the line that fixed it
    bool sizeSeen;        // MatrixMarket: the size line has been read
    uint64_t mmOrder;     // MatrixMarket: n
    uint64_t mmEntries;   // MatrixMarket: entries the size line promises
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

void lineError(LineParser *parser, const char *line, const char *end, const char *what)
{
    char start[kLineStartSize];
    lineStart(line, end, start);
    setError(parser->error, kEdgeReadFormat, "%s, line %llu: %s: \"%s\"", parser->name,
             static_cast<unsigned long long>(parser->line), what, start);
    parser->failed = true;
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
    for (size_t k = 0; k < n; ++k)
        if ((p[k] | 0x20) != word[k])
            return false;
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
    if (!complete || !sameWord(w[0][0], w[0][1], "matrix") || !field || !symmetry)
        lineError(parser, line, end,
                  "not a MatrixMarket header of the form \"%%MatrixMarket matrix coordinate "
                  "pattern|integer|real|complex general|symmetric|skew-symmetric|hermitian\"");
}

// The most vertices the functions take: their indices are 31-bit.
const uint64_t kMostVertices = (uint64_t{1} << 31) - 1;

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
    // cannot ask for all of memory.
    if (static_cast<uint64_t>(size[0]) > kMostVertices) {
        char what[128];
        snprintf(what, sizeof what, "%lld vertices: more than the 2^31 - 1 the functions take",
                 static_cast<long long>(size[0]));
        lineError(parser, line, end, what);
        return;
    }
    parser->sizeSeen = true;
    parser->mmOrder = static_cast<uint64_t>(size[0]);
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
    while (p < end && isBlank(*p))
        ++p;
    if (p == end || *p == '#' || *p == '%')
        return;  // blank or comment
    if (parser->format == kMatrixMarket && !parser->sizeSeen) {
        parseSizeLine(parser, line, p, end);
        return;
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
    const char *firstEnd = p;
    const FieldGap gap = nextField(p, end, separator);
    const char *secondField = p;
    const FieldKind second = gap == kGapField ? readField(p, end, separator, &b, &foreign)
                                              : kFieldOther;
    const bool twoIntegers = first == kFieldInteger && gap == kGapField && second == kFieldInteger;
    if (firstOfList && !twoIntegers) {
        // A header is text, two fields, neither of them meant as a
        // number: "1.5 2.5", "1|2" or binary data is not a header.
        const bool text = !hasControlBytes(line, end);
        if (text && gap == kGapField && !looksNumeric(firstField, firstEnd) &&
            !looksNumeric(secondField, p))
            return;
        if (!text) {
            lineError(parser, line, end, "binary data, not a text edge list");
            return;
        }
    }
    if (gap == kGapMixed || foreign || (gap == kGapField && !endsSecondField(p, end, separator))) {
        separatorError(parser, line, end);
        return;
    }
    if (gap == kGapNone) {
        lineError(parser, line, end, "expected two vertex ids, found one field");
        return;
    }
    if (first == kFieldOther || second == kFieldOther) {
        lineError(parser, line, end, "the first two fields must be integer vertex ids");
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

bool stopRequested(const RunControl *control)
{
    return control != nullptr && control->stopRequested != nullptr &&
           control->stopRequested(control->context);
}

void setInterrupted(EdgeReadError *error, const char *name)
{
    setError(error, kEdgeReadInterrupted, "%s: interrupted", name);
}

// Streams the text of `source` through the parser, asking between chunks
// whether to stop.
bool parseText(TextSource *source, LineParser *parser, const RunControl *control,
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
            // One line longer than the buffer: take room for it.
            char *grown = capacity > SIZE_MAX / 2 ? nullptr
                                                  : static_cast<char *>(realloc(buffer, capacity * 2));
            if (grown == nullptr) {
                setError(error, kEdgeReadOutOfMemory, "%s: out of memory reading the graph",
                         source->name);
                ok = false;
                break;
            }
            buffer = grown;
            capacity *= 2;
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
        if (stopRequested(control)) {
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
                         const RunControl *control, uint64_t *n, int64_t **ids)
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
            runBlocksOf(control, workersFor(control, blocks, 8), blocks, numberBlock);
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

// Both directions of every pair (self-loops dropped) placed by columns
// into *work (allocated here), with starts[v] (zeroed on entry) column
// v's first position. kRunOutOfMemory when *work cannot be had.
template <typename Index>
RunStatus layOut(const uint64_t *pairs, uint64_t count, uint64_t n, uint64_t *starts, Index **work)
{
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t u = pairs[2 * k], v = pairs[2 * k + 1];
        if (u != v) {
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
template <typename Index>
RunStatus layOutOnThreads(const uint64_t *pairs, uint64_t count, uint64_t n,
                          const RunControl *control, uint32_t workers, uint64_t *starts,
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
                cursor[u + 1].fetch_add(1, std::memory_order_relaxed);
                cursor[v + 1].fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    RunStatus status = runBlocksOf(control, workers, blocks, countBlock);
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
                    placed[cursor[u].fetch_add(1, std::memory_order_relaxed)] = static_cast<Index>(v);
                    placed[cursor[v].fetch_add(1, std::memory_order_relaxed)] = static_cast<Index>(u);
                }
            }
        };
        status = runBlocksOf(control, workers, blocks, placeBlock);
    }
    free(cursor);
    if (status != kRunDone) {
        free(placed);
        return status;
    }
    *work = placed;
    return kRunDone;
}

// Lays out both directions of every pair of vertex numbers (self-loops
// dropped) by columns in `Index` words, releases `pairs`, then sorts each
// column and merges its repeats (blocks of columns on the control's
// threads), and writes the result's 64-bit columns.
template <typename Index>
BuildStatus buildColumns(uint64_t *pairs, uint64_t count, uint64_t n, const RunControl *control,
                         EdgeGraph *graph)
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
    const uint32_t layers = workersFor(control, pairBlocks, 8);
    const RunStatus laid = layers > 1 ? layOutOnThreads(pairs, count, n, control, layers, starts, &work)
                                      : layOut(pairs, count, n, starts, &work);
    free(pairs);
    if (laid != kRunDone) {
        free(starts);
        free(jc);
        return laid == kRunInterrupted ? kBuildInterrupted : kBuildOutOfMemory;
    }
    const uint64_t blocks = (n + kColumnsPerBlock - 1) / kColumnsPerBlock;
    const uint32_t workers = workersFor(control, blocks, 4);
    // On one thread, with the fill cursors within the caches, the columns
    // come out sorted from a second placing pass: column c's entries r,
    // taken in increasing c, each place c in column r, which so receives
    // its entries in increasing order (the pattern is symmetric, so column
    // r holds the same entries as before). Beyond the caches the pass
    // costs more than the sorts of short columns it saves.
    const bool placedInOrder = workers == 1 && n <= kCursorsInCache;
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
    RunStatus status = runBlocksOf(control, workers, blocks, sortBlock);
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
        status = runBlocksOf(control, workers, blocks, copyBlock);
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

bool buildGraph(LineParser *parser, const RunControl *control, EdgeGraph *graph,
                EdgeReadError *error)
{
    int64_t *ids = nullptr;
    uint64_t n = 0;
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
    } else {
        numbered = numberVertices(parser->pairs, 2 * parser->count, parser->minId, parser->maxId,
                                  control, &n, &ids);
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
    const bool ok = numbered == kRunDone;
    BuildStatus built = numbered == kRunInterrupted ? kBuildInterrupted : kBuildOutOfMemory;
    if (ok && n <= UINT32_MAX)
        built = buildColumns<uint32_t>(vertices, parser->count, n, control, graph);
    else if (ok)
        built = buildColumns<uint64_t>(vertices, parser->count, n, control, graph);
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
    const int64_t limit = int64_t{1} << 53;
    graph->ids = ids;
    graph->idsFitDouble = n == 0 || (ids[0] > -limit && ids[n - 1] < limit);
    return true;
}

void emptyGraph(EdgeGraph *graph)
{
    graph->n = 0;
    graph->jc = nullptr;
    graph->ir = nullptr;
    graph->ids = nullptr;
    graph->idsFitDouble = true;
}

bool readFrom(ByteInput *input, const char *name, const RunControl *control, EdgeGraph *graph,
              EdgeReadError *error)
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
    parser.error = error;
    bool ok = openText(&source, error);
    parser.gzipped = ok && source.encoding == kGzipText;
#ifndef TRITALLY_NO_ZLIB
    InflateAhead ahead;
    if (ok && source.encoding == kGzipText && control != nullptr && control->threads >= 2 &&
        startInflateAhead(&ahead, &source))
        source.ahead = &ahead;
#endif
    ok = ok && parseText(&source, &parser, control, error);
#ifndef TRITALLY_NO_ZLIB
    if (source.ahead != nullptr)
        stopInflateAhead(&ahead);
#endif
    closeText(&source);
    free(source.raw);
    if (!ok) {
        free(parser.pairs);
        return false;
    }
    if (stopRequested(control)) {
        free(parser.pairs);
        setInterrupted(error, name);
        return false;
    }
    return buildGraph(&parser, control, graph, error);
}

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

bool readEdgeFile(const char *path, const char *name, const RunControl *control,
                  EdgeGraph *graph, EdgeReadError *error)
{
    emptyGraph(graph);
    error->status = kEdgeReadOk;
    error->message[0] = '\0';
    if (name == nullptr)
        name = path;
#if !defined(_WIN32)
    // Opening a named pipe waits, beyond the reach of Ctrl-C, until a
    // writer comes, and a socket cannot be opened as a file at all: refuse
    // both before opening.
    struct stat about;
    if (stat(path, &about) == 0 && (S_ISFIFO(about.st_mode) || S_ISSOCK(about.st_mode))) {
        setError(error, kEdgeReadNotFound,
                 "%s: cannot read the file (a named pipe or socket, not a file)", name);
        return false;
    }
#endif
    errno = 0;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        setError(error, kEdgeReadNotFound, "%s: cannot open the file (%s)", name,
                 strerror(errno != 0 ? errno : ENOENT));
        return false;
    }
    ByteInput input = {file, nullptr, 0, 0};
    const bool ok = readFrom(&input, name, control, graph, error);
    fclose(file);
    return ok;
}

bool readEdgeBytes(const uint8_t *bytes, size_t size, const char *name,
                   const RunControl *control, EdgeGraph *graph, EdgeReadError *error)
{
    emptyGraph(graph);
    error->status = kEdgeReadOk;
    error->message[0] = '\0';
    ByteInput input = {nullptr, bytes, size, 0};
    return readFrom(&input, name, control, graph, error);
}

void freeEdgeGraph(EdgeGraph *graph)
{
    free(graph->jc);
    free(graph->ir);
    free(graph->ids);
    emptyGraph(graph);
}
