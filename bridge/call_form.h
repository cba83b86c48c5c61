// Input errors end with the call form of their function, so that a caller
// who passed the wrong thing sees at once what goes where:
//   "expects sparse matrix: T = cornertally(G)"
// Every host function does the same: its algorithms' header holds one
// constant with its call form, as the user types it, outputs included
// (kCornertallyCall in tally/triangle_tally.h), and its entry point passes
// it to raiseInputError or raiseGraphError (bridge/host_bridge.h), which
// join the message and the form with withCallForm below. The message
// before the colon is the error's own text and stays as it is, so that
// scripts matching a message's start keep working.
//
// Host-free: the Python binding reads the same texts.
#ifndef BRIDGE_CALL_FORM_H
#define BRIDGE_CALL_FORM_H

#include <cstddef>
#include <cstdio>

// The message of a row index at or beyond the column count.
const char kExpectsSquare[] = "expects square sparse matrix";

// Room for any message joined with its call form.
const size_t kCallMessageSize = 512;

// "message: callForm" into text (cut short to size bytes, always ended);
// the message alone when there is no call form.
inline void withCallForm(const char *message, const char *callForm, char *text, size_t size)
{
    if (size == 0)
        return;
    if (callForm == nullptr || callForm[0] == '\0')
        std::snprintf(text, size, "%s", message);
    else
        std::snprintf(text, size, "%s: %s", message, callForm);
}

#endif
