#pragma once

#include <QByteArray>

#include <initializer_list>

// The bytes of a list of small numbers: bytes({0x55, 0x01}).
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result += char(value);
    return result;
}
