// The out-of-memory tests ask the heap for more than it has: under the
// sanitizers such a request must fail with NULL, as it does in ordinary
// runs, rather than abort.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" const char *__tsan_default_options()
{
    return "allocator_may_return_null=1";
}
