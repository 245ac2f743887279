#pragma once

#include <QtGlobal>

class QPoint;
class QPointF;
class QRect;
class QRectF;
class QStringList;
class QVariant;

// Hash functions that let points, rectangles, string lists and variants serve
// as keys of QHash and QSet.

uint qHash(const QStringList &list, uint seed = 0);
uint qHash(const QPoint &point, uint seed = 0);
uint qHash(const QPointF &point, uint seed = 0);
uint qHash(const QRect &rect, uint seed = 0);
uint qHash(const QRectF &rect, uint seed = 0);

// Hashes a variant by its type. Invalid variants and types without a stable
// hash log a warning; see the implementation for the values they get.
uint qHash(const QVariant &value, uint seed = 0);
