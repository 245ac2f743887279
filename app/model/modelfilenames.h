#pragma once

#include <QString>

// File-name rules of the model, the same as the platform layer's.
namespace ModelFileNames {
// The longest file name the file system accepts.
constexpr int maximumFileNameLength = 255;
// "." gives "_", ".." gives "__"; otherwise "/" and ":" become "_" and the
// result is cut to the longest file name.
QString sanitizeFileName(QString name);
} // namespace ModelFileNames
