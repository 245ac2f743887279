#pragma once

class QMimeData;

// Drag and clipboard data that carries addresses means something only in the
// process that wrote it. The writer marks it with this process's random
// token; a reader refuses data without the same token (from another process,
// or forged) before it looks at any address.
void markAsFromThisProcess(QMimeData *data);
bool isFromThisProcess(const QMimeData *data);
