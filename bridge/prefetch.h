// A hint to fetch a cache line that the caller will read soon.
#ifndef BRIDGE_PREFETCH_H
#define BRIDGE_PREFETCH_H

// Reads at random wait on memory; naming the address early lets the wait
// overlap other work. Never faults, whatever the address.
inline void prefetch(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

#endif
