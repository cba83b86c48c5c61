// The heap calls of a test program linked with them wrapped
// (--wrap=malloc,calloc,realloc,free), so that the calls made by our code
// come here: while a test watches, each request is counted, the chosen one
// is refused, and the blocks still held when the call returns are the ones
// it leaked. Libraries built apart (zlib, the thread library) call the heap
// directly and are not watched.
#ifndef TESTS_UNIT_HEAP_WATCH_H
#define TESTS_UNIT_HEAP_WATCH_H

struct HeapWatch {
    bool watching = false;
    long requests = 0; // requests seen while watching
    long refuse = -1;  // the request number to refuse, -1 for none
    long held = 0;     // blocks handed out and not yet freed while watching
};

extern HeapWatch watch;

#endif
