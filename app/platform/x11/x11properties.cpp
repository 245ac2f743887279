/*
 * Reads a window property of 32-bit items into a vector, which comes back empty when the property
 * is missing or has another type or format.
 */
#include "x11desktop_p.h"

std::vector<unsigned long> x11PropertyValues(Display *display, unsigned long window, unsigned long property,
                                             unsigned long type, long limit)
{
    std::vector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, Window(window), Atom(property), 0, limit, False, Atom(type), &actual, &format,
                           &count, &after, &data) == Success
        && data && format == 32 && actual == Atom(type)) {
        // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}
