#pragma once

// Elements of a list that came from the code under test or from another
// process (events, log lines, requests), as copies. A list without the
// element fails the test, which reads on in a default value rather than
// crash and take the tests after it along.

#include <gtest/gtest.h>

// The element at `index`, counted from the end where it is negative.
template <class List>
typename List::value_type elementOf(const List &list, int index)
{
    const int at = index < 0 ? int(list.size()) + index : index;
    if (at < 0 || at >= int(list.size())) {
        ADD_FAILURE() << "no element " << index << " in a list of " << list.size();
        return {};
    }
    return list.at(at);
}

template <class List>
typename List::value_type firstOf(const List &list)
{
    return elementOf(list, 0);
}

template <class List>
typename List::value_type lastOf(const List &list)
{
    return elementOf(list, -1);
}
