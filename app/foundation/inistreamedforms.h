#pragma once

#include <QByteArray>
#include <QStringList>

// QSettings reads "@Variant(...)" and "@DateTime(...)" values with
// QDataStream, which trusts what it reads: a list's count is reserved before
// its items are read, and nesting is followed as deep as it goes. Whether
// every such value in the INI text, found as QSettings finds it, is of a type
// whose stream form is known here, nests a few levels at most and holds
// counts and lengths that its bytes can carry.
bool iniStreamedFormsAreSafe(const QByteArray &text);
// The text without the lines whose values hold streamed forms that the check
// refuses; their keys ("section/key", as the text writes them) go to
// `droppedKeys`.
QByteArray iniTextWithoutUnsafeStreamedForms(const QByteArray &text, QStringList *droppedKeys);

// How many bytes of `bytes` the QVariant streamed at their start in the stream
// `version` takes, as far as the check follows it; -1 when the check refuses
// it, or cannot tell where it ends.
int streamedVariantLength(const QByteArray &bytes, int version);
